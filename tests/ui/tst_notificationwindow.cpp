// SPDX-License-Identifier: GPL-3.0-or-later
// The client's own notification window on a real X display: where it goes, how long it stays,
// and that typing goes on where it was.
#include "support/testtime.h"
#include "ui/notifications/notificationtext.h"
#include "ui/notifications/notificationwindow.h"
#include "ui/windows/appicon.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QtMath>
#include <QtTest>

// WCAG's relative luminance of a colour, and the contrast ratio of two.
static double luminance(QColor colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : qPow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

static double contrast(QColor one, QColor other)
{
    const double lighter = qMax(luminance(one), luminance(other));
    const double darker = qMin(luminance(one), luminance(other));
    return (lighter + 0.05) / (darker + 0.05);
}

class TestNotificationWindow : public QObject
{
    Q_OBJECT

private slots:
    void placedByClient_data();
    void placedByClient();
    void position_data();
    void position();
    void shownText_data();
    void shownText();
    void showsTitleIconAndText();
    void titleSaidOnce_data();
    void titleSaidOnce();
    void textReadsUnderTheStyle();
    void textFollowsANewTheme();
    void readByScreenReaders_data();
    void readByScreenReaders();
    void topRightOfThePointersScreen();
    void goneAfterItsTimeOrOnAClick();
    void typingGoesOnWhereItWas();
};

// The answer depends on the platform name alone: true for the two X11 names, false for the others.
// A Wayland client cannot choose the position of its own top-level windows.
void TestNotificationWindow::placedByClient_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("byClient");
    QTest::newRow("X11") << QStringLiteral("xcb") << true;
    QTest::newRow("Deepin's X11") << QStringLiteral("dxcb") << true;
    QTest::newRow("Wayland") << QStringLiteral("wayland") << false;
    QTest::newRow("Wayland, XDG shell") << QStringLiteral("wayland-xcomposite-egl") << false;
    QTest::newRow("offscreen") << QStringLiteral("offscreen") << false;
}

void TestNotificationWindow::placedByClient()
{
    QFETCH(QString, platform);
    QFETCH(bool, byClient);
    QCOMPARE(notificationWindowPlacedByClient(platform), byClient);
}

// The window stands 12 pixels from the top and right of the available area: x = left + width -
// window width - 12, so 0 + 1920 - 400 - 12 = 1508. With panels it is 48 + 1872 - 400 - 12 = 1508
// and y = 32 + 12 = 44. QRect::right() is one less than left + width and would miss these values
// by a pixel.
void TestNotificationWindow::position_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("one screen") << QRect(0, 0, 1920, 1080) << QSize(400, 100) << QPoint(1508, 12);
    QTest::newRow("below a top panel, right of a side one")
        << QRect(48, 32, 1872, 1048) << QSize(400, 100) << QPoint(1508, 44);
    QTest::newRow("the second of two screens")
        << QRect(1920, 0, 1280, 1024) << QSize(400, 100) << QPoint(2788, 12);
    // Never off the left or top edge, however small the screen.
    QTest::newRow("a screen narrower than the window")
        << QRect(0, 0, 300, 200) << QSize(400, 100) << QPoint(0, 12);
    // The width leaves room, 800 - 400 - 12 = 388, but a window 100 high does not fit into 90, so
    // y gives up its margin and becomes 0. In the row before, x would be 300 - 400 - 12 = -112 and
    // is held at 0.
    QTest::newRow("a screen lower than the window")
        << QRect(0, 0, 800, 90) << QSize(400, 100) << QPoint(388, 0);
}

void TestNotificationWindow::position()
{
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QFETCH(QPoint, expected);
    QCOMPARE(notificationWindowPosition(available, size, 12), expected);
}

void TestNotificationWindow::shownText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("lines"); // -1: as many as the font makes

    const auto repeated = [](const QString &piece, int times) {
        QString text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    QTest::newRow("short") << QStringLiteral("wrong password") << false << 1;
    QTest::newRow("empty") << QString() << false << 1;
    QTest::newRow("its own line breaks") << QStringLiteral("first\nsecond") << false << 2;
    QTest::newRow("four lines") << QStringLiteral("1\n2\n3\n4") << false << 4;
    QTest::newRow("five lines") << QStringLiteral("1\n2\n3\n4\n5") << true << 4;
    QTest::newRow("blank lines") << repeated(QStringLiteral("\n"), 10) << true << 4;
    QTest::newRow("many words") << repeated(QStringLiteral("refused "), 500) << true << 4;
    QTest::newRow("one long word") << repeated(QStringLiteral("x"), 5000) << true << 4;
    // Cut where a character takes two UTF-16 units: never between them.
    QTest::newRow("characters outside the BMP")
        << repeated(QString::fromUtf8("\xF0\x9F\x96\xA8"), 3000) << true << -1;
    QTest::newRow("Chinese") << repeated(QString::fromUtf8("\xE7\x99\xBB\xE5\xBD\x95"), 400) << true
                             << 4;
}

// What is shown of a message is a few lines in the window's width; a cut message ends in an
// ellipsis, and what comes before it is the message's own start.
void TestNotificationWindow::shownText()
{
    QFETCH(QString, message);
    QFETCH(bool, cut);
    QFETCH(int, lines);

    const QFont font = QApplication::font("QLabel");
    const NotificationText shown = notificationText(message, font, 320, 4);
    if (lines >= 0)
        QCOMPARE(shown.lines.size(), lines);
    QVERIFY(shown.lines.size() <= 4);
    const QFontMetrics metrics(font);
    for (const QString &line : shown.lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= 320, qPrintable(line));
    QVERIFY(shown.text.isValidUtf16());
    if (!cut) {
        QCOMPARE(shown.text, message);
        QCOMPARE(shown.lines.join(QLatin1Char('\n')), message);
        return;
    }
    const QChar ellipsis(0x2026);
    QVERIFY(shown.text.endsWith(ellipsis));
    QVERIFY(shown.lines.last().endsWith(ellipsis));
    QVERIFY(message.startsWith(shown.text.chopped(1)));
    QVERIFY(shown.text.size() <= 320 * 4 + 1);
    // The same bound again keeps it as it is.
    QCOMPARE(notificationText(shown.text, font, 320, 4).text, shown.text);
}

void TestNotificationWindow::showsTitleIconAndText()
{
    NotificationWindow window(makeAppIcon(), true);
    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("wrong password"), 4000);
    QVERIFY(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    QCOMPARE(window.windowTitle(), QStringLiteral("Talvik"));
    QStringList texts;
    bool picture = false;
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        texts << label->text();
        picture = picture || !label->pixmap(Qt::ReturnByValue).isNull();
    }
    QVERIFY(texts.contains(QStringLiteral("Talvik")));
    QVERIFY(texts.contains(QStringLiteral("wrong password")));
    QVERIFY2(picture, "no printer icon");
    QVERIFY(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    // A newer message takes the place of the one shown.
    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("welcome"), 4000);
    QCOMPARE(window.text(), QStringLiteral("welcome"));
}

void TestNotificationWindow::titleSaidOnce_data()
{
    QTest::addColumn<bool>("placedByClient");
    QTest::addColumn<QStringList>("labels");

    // A bubble without a frame says what it is in its own heading.
    QTest::newRow("X11: no frame, its own heading")
        << true << QStringList{QStringLiteral("Talvik"), QStringLiteral("welcome")};
    // The compositor's title bar, or Qt's own frame on Wayland, shows the window's title.
    QTest::newRow("Wayland: the frame's title only")
        << false << QStringList{QStringLiteral("welcome")};
}

// The title is said once: in the window's own heading where nothing frames it, otherwise in
// the frame's title bar alone.
void TestNotificationWindow::titleSaidOnce()
{
    QFETCH(bool, placedByClient);
    QFETCH(QStringList, labels);

    NotificationWindow window(makeAppIcon(), placedByClient);
    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("welcome"), 4000);
    QVERIFY(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    QCOMPARE(window.windowTitle(), QStringLiteral("Talvik"));
    QCOMPARE(window.windowFlags().testFlag(Qt::FramelessWindowHint), placedByClient);
    QStringList shown;
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&window) && !label->text().isEmpty())
            shown << label->text();
    }
    QCOMPARE(shown, labels);
}

// The text meets WCAG AA (4.5:1) against the window's background in the colours the style
// draws it in: the window is never the active one, which some styles draw dimmed. Runs under
// Qt's default integration and Deepin's (TALVIK_EXPECTED_STYLE says which style that loads).
void TestNotificationWindow::textReadsUnderTheStyle()
{
    const QString expectedStyle = qEnvironmentVariable("TALVIK_EXPECTED_STYLE");
    if (!expectedStyle.isEmpty())
        QCOMPARE(QApplication::style()->objectName().toLower(), expectedStyle);

    QWidget form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, TestTime::scaled(5000)));
    form.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &form, TestTime::scaled(5000));
    NotificationWindow window(makeAppIcon(), true);
    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("wrong password"), 4000);
    QVERIFY(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    QVERIFY(!window.isActiveWindow());

    const QImage drawn = window.grab().toImage();
    const QColor background = window.palette().color(QPalette::Inactive, window.backgroundRole());
    int labels = 0;
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (label->text().isEmpty())
            continue;
        ++labels;
        const QColor text = label->palette().color(QPalette::Inactive, label->foregroundRole());
        const double ratio = contrast(text, background);
        // What was drawn: the pixel of the label's area that stands out most from the
        // background (the edges of glyphs are blended with it).
        const QRect area(label->mapTo(&window, QPoint(0, 0)), label->size());
        double drawnRatio = 1;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                drawnRatio = qMax(drawnRatio, contrast(drawn.pixelColor(x, y), background));
        }
        qInfo("%s: %s on %s, %.2f:1 (drawn: %.2f:1)", qPrintable(label->text()),
              qPrintable(text.name()), qPrintable(background.name()), ratio, drawnRatio);
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
        QVERIFY2(drawnRatio >= 4.5, qPrintable(QString::number(drawnRatio)));
    }
    QCOMPARE(labels, 2);
}

// A theme changed while a message is shown (Deepin's light and dark ones): the window takes
// the new colours, still drawn as the active ones.
void TestNotificationWindow::textFollowsANewTheme()
{
    NotificationWindow window(makeAppIcon(), true);
    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("wrong password"), 4000);
    QVERIFY(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Active, QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0x60, 0x60, 0x60));
    dark.setColor(QPalette::Active, QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Inactive, QPalette::Window, QColor(0x20, 0x20, 0x20));
    QApplication::setPalette(dark);
    const QColor text = window.palette().color(QPalette::Inactive, QPalette::WindowText);
    const QColor background = window.palette().color(QPalette::Inactive, QPalette::Window);
    QApplication::setPalette(before);
    QCOMPARE(text, QColor(0xf0, 0xf0, 0xf0));
    QCOMPARE(background, QColor(0x20, 0x20, 0x20));
}

void TestNotificationWindow::readByScreenReaders_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("read");

    QTest::newRow("short") << QStringLiteral("wrong password") << QStringLiteral("wrong password");
    QTest::newRow("its own line breaks")
        << QStringLiteral("first\nsecond") << QStringLiteral("first\nsecond");
    // Wrapped in the window, read as one text: no line break where the window breaks a line.
    const QString words = QStringLiteral("the server refused the sign-in for this user ");
    QTest::newRow("wrapped") << words + words + words << words + words + words;
    QString longer;
    for (int i = 0; i < 100; ++i)
        longer += words;
    QTest::newRow("cut") << longer
                         << notificationText(longer, QApplication::font("QLabel"),
                                             notificationTextWidth(), notificationTextLines())
                                .text;
}

// A screen reader reads the window by its title and its message as the description, and the
// message's label as the message, whole and unbroken as far as it is shown.
void TestNotificationWindow::readByScreenReaders()
{
    QFETCH(QString, message);
    QFETCH(QString, read);

    NotificationWindow window(makeAppIcon(), true);
    window.showMessage(QStringLiteral("Talvik"), message, 4000);
    QVERIFY(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Talvik"));
    QCOMPARE(accessible->text(QAccessible::Description), read);
    QStringList labels;
    for (int i = 0; i < accessible->childCount(); ++i) {
        const QAccessibleInterface *child = accessible->child(i);
        if (child->role() == QAccessible::StaticText &&
            child->text(QAccessible::Name) != QLatin1String("Talvik"))
            labels << child->text(QAccessible::Name);
    }
    QCOMPARE(labels, QStringList{read});
}

void TestNotificationWindow::topRightOfThePointersScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    QCursor::setPos(screen->geometry().center());
    NotificationWindow window(makeAppIcon(), true);
    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("welcome"), 4000);
    QVERIFY(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    const QRect available = screen->availableGeometry();
    QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry().topLeft(),
                              notificationWindowPosition(available, window.size(), 12),
                              TestTime::scaled(5000));
    QVERIFY(available.contains(window.frameGeometry()));
}

void TestNotificationWindow::goneAfterItsTimeOrOnAClick()
{
    NotificationWindow window(makeAppIcon(), true);
    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("welcome"), 300);
    QVERIFY(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    // Gone after its time is what is checked here: the bound stays as it is.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 2000);

    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("welcome"), 60000);
    QVERIFY(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, window.rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), TestTime::scaled(5000));
}

// A message that comes while the user types a password leaves the typing where it was.
void TestNotificationWindow::typingGoesOnWhereItWas()
{
    QWidget form;
    auto *field = new QLineEdit(&form);
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(field);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, TestTime::scaled(5000)));
    form.activateWindow();
    field->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), field, TestTime::scaled(5000));

    NotificationWindow window(makeAppIcon(), true);
    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("welcome"), 4000);
    QVERIFY(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    QTest::qWait(300);
    QCOMPARE(QApplication::activeWindow(), &form);
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
    QCOMPARE(field->text(), QStringLiteral("pw"));
}

QTEST_MAIN(TestNotificationWindow)
#include "tst_notificationwindow.moc"
