// SPDX-License-Identifier: GPL-3.0-or-later
// The client's own notification window on a real X display: where it goes, how long it stays,
// and that typing goes on where it was.
#include "appicon.h"
#include "notificationwindow.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

// Checks the rules for placing the window apart from the window itself. Two table-driven tests
// call free functions and show nothing; the others show a real window, wait until it is exposed
// and then judge it, polling where the window system answers late. The placement test joins both
// halves: the window on screen has to stand where notificationWindowPosition() puts it. Those
// tests need a display on which windows can be activated and clicked.
class TestNotificationWindow : public QObject
{
    Q_OBJECT

private slots:
    void placedByClient_data();
    void placedByClient();
    void position_data();
    void position();
    void showsTitleIconAndText();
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

void TestNotificationWindow::showsTitleIconAndText()
{
    NotificationWindow window(makeAppIcon(), true);
    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("wrong password"), 4000);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Talvik"));
    QStringList texts;
    bool picture = false;
    // The labels are searched by content, not by name or order, so the layout may change freely;
    // one label with a non-null pixmap is enough for the icon.
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        texts << label->text();
        picture = picture || !label->pixmap(Qt::ReturnByValue).isNull();
    }
    QVERIFY(texts.contains(QStringLiteral("Talvik")));
    QVERIFY(texts.contains(QStringLiteral("wrong password")));
    QVERIFY2(picture, "no printer icon");
    // The flag asks the window system not to give this window the focus, which the typing test
    // relies on.
    QVERIFY(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    // A newer message takes the place of the one shown.
    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("welcome"), 4000);
    QCOMPARE(window.text(), QStringLiteral("welcome"));
}

void TestNotificationWindow::topRightOfThePointersScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Puts the pointer on a known screen, so that the expected position can be computed from that
    // screen's available area.
    QCursor::setPos(screen->geometry().center());
    NotificationWindow window(makeAppIcon(), true);
    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("welcome"), 4000);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect available = screen->availableGeometry();
    // Polled, because the final place may be known only after the window system has answered,
    // later than the exposure.
    QTRY_COMPARE(window.frameGeometry().topLeft(),
                 notificationWindowPosition(available, window.size(), 12));
    QVERIFY(available.contains(window.frameGeometry()));
}

void TestNotificationWindow::goneAfterItsTimeOrOnAClick()
{
    NotificationWindow window(makeAppIcon(), true);
    // Shown for 300 ms and given up to 2000 ms to vanish, which leaves room for a slow machine.
    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("welcome"), 300);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 2000);

    // The same window is shown again after it has hidden itself. With 60000 ms to run, the timer
    // cannot be what hides it within the wait below, so the click must be.
    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("welcome"), 60000);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, window.rect().center());
    QTRY_VERIFY(!window.isVisible());
}

// A message that comes while the user types a password leaves the typing where it was.
void TestNotificationWindow::typingGoesOnWhereItWas()
{
    QWidget form;
    auto *field = new QLineEdit(&form);
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(field);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The field has to hold the focus before the message comes, or the checks below would prove
    // nothing.
    form.activateWindow();
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);

    NotificationWindow window(makeAppIcon(), true);
    window.showMessage(QStringLiteral("Talvik"), QStringLiteral("welcome"), 4000);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Leaves time for a change of activation to arrive; checked at once, the focus could still
    // look right and move a moment later.
    QTest::qWait(300);
    QCOMPARE(QApplication::activeWindow(), &form);
    QCOMPARE(QApplication::focusWidget(), field);
    // The keys go to whichever widget has the focus rather than to the field directly, so the text
    // proves where typing really ends up.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
    QCOMPARE(field->text(), QStringLiteral("pw"));
}

QTEST_MAIN(TestNotificationWindow)
#include "tst_notificationwindow.moc"
