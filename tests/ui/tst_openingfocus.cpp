// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/dialogtesting.h"
#include "support/loopbackhttppeer.h"
#include "support/settingsfile.h"
#include "support/testtime.h"
#include "ui/dialogs/prefdialog.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/dialogs/printerdirectdialog.h"
#include "ui/dialogs/userdialog.h"
#include "ui/windows/openingfocus.h"
#include "ui/windows/typingstart.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

// Every dialog opens with the focus where typing starts and is completed by the keyboard
// alone (Tab, Return, Escape, and the arrows in the device list), under Qt's default style and
// under the Deepin desktop's chameleon style. Runs inside a private network namespace: the
// device list asks the quota service on port 8090 of loopback.
class TestOpeningFocus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void typingStartNamed_data();
    void typingStartNamed();
    void signIn_data();
    void signIn();
    void preference_data();
    void preference();
    void printerWithDevice_data();
    void printerWithDevice();
    void reopenedAfterClosingOnOk_data();
    void reopenedAfterClosingOnOk();
    void restoredFromMinimisedKeepsFocusAndText_data();
    void restoredFromMinimisedKeepsFocusAndText();

private:
    void styles();

    SettingsFile m_file;
    LoopbackHttpPeer m_quotaService;
    OpeningFocus m_openingFocus;
};

// Where the keyboard's keys go: the focus widget of the active window, as on a desktop.
static QWidget *keyTarget(QDialog *dialog)
{
    if (QApplication::activeWindow() == dialog && QApplication::focusWidget())
        return QApplication::focusWidget();
    return dialog->focusWidget() ? dialog->focusWidget() : dialog;
}

static void press(QDialog *dialog, Qt::Key key)
{
    QTest::keyClick(keyTarget(dialog), key);
}

static void type(QDialog *dialog, const QString &text)
{
    typeText(keyTarget(dialog), text);
}

static QLineEdit *lineEdit(QDialog *dialog, int row)
{
    return qobject_cast<QLineEdit *>(rowWidget(dialog, row, 1));
}

// Waits until the dialog is the active window, so that the keys reach it as they would.
static bool activated(QDialog *dialog)
{
    return QTest::qWaitForWindowActive(dialog, TestTime::scaled(5000));
}

void TestOpeningFocus::initTestCase()
{
    QVERIFY(m_file.isValid());
    QVERIFY2(m_quotaService.listen(8090), "port 8090 on loopback is taken");
    m_quotaService.setResponse("/quota/findDeviceInfo", CannedResponse::jsonFile(QStringLiteral(
                                                            "replies/devices-hall-lab.json")));
    qApp->installEventFilter(&m_openingFocus);
}

void TestOpeningFocus::init()
{
    QFETCH(QString, style);
    QStyle *created = QStyleFactory::create(style);
    QVERIFY2(created, qPrintable(QStringLiteral("style not available: ") + style));
    QApplication::setStyle(created);
}

void TestOpeningFocus::styles()
{
    QTest::addColumn<QString>("style");
}

void TestOpeningFocus::typingStartNamed_data()
{
    styles();
    QTest::addColumn<QString>("dialogKind");
    QTest::addColumn<int>("row"); // the row whose field is named; -1 for none
    const QString style = QStringLiteral("Fusion");
    QTest::newRow("sign-in, no name") << style << "sign-in" << 0;
    QTest::newRow("sign-in, name stored") << style << "sign-in, alice" << 1;
    QTest::newRow("printer") << style << "printer" << 1;
    QTest::newRow("preference") << style << "preference" << 0;
    QTest::newRow("device list") << style << "device list" << 0;
    QTest::newRow("another dialog") << style << "other" << -1;
}

// Each dialog names its own field, whatever comes before it in the focus chain.
void TestOpeningFocus::typingStartNamed()
{
    QFETCH(QString, dialogKind);
    QFETCH(int, row);
    std::unique_ptr<QDialog> dialog;
    if (dialogKind.startsWith(QStringLiteral("sign-in"))) {
        auto *user = new UserDialog;
        user->setUsername(dialogKind.endsWith(QStringLiteral("alice")) ? QStringLiteral("alice")
                                                                       : QString());
        dialog.reset(user);
    } else if (dialogKind == QStringLiteral("printer")) {
        dialog.reset(new PrinterDialog);
    } else if (dialogKind == QStringLiteral("preference")) {
        dialog.reset(new PrefDialog);
    } else if (dialogKind == QStringLiteral("device list")) {
        dialog.reset(new PrinterDirectDialog(QStringLiteral("http://127.0.0.1")));
    } else {
        dialog.reset(new QDialog);
        auto *layout = new QVBoxLayout(dialog.get());
        layout->addWidget(new QLineEdit);
    }

    QWidget *expected = nullptr;
    if (dialogKind == QStringLiteral("device list"))
        expected = dialog->findChild<QTableView *>();
    else if (row >= 0)
        expected = lineEdit(dialog.get(), row);
    QCOMPARE(typingStartOf(dialog.get()), expected);

    // A field put in front of the others does not move where typing starts.
    if (expected != nullptr && dialogKind != QStringLiteral("device list")) {
        auto *added = new QLineEdit;
        static_cast<QBoxLayout *>(dialog->layout())->insertWidget(0, added);
        QWidget::setTabOrder(added, dialog->nextInFocusChain());
        QCOMPARE(typingStartOf(dialog.get()), expected);
    }
}

void TestOpeningFocus::signIn_data()
{
    styles();
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("expectedName");
    for (const char *style : {"Fusion", "chameleon"}) {
        QTest::addRow("%s, first sign-in", style) << style << QString() << "alice"
                                                  << "alice";
        QTest::addRow("%s, name stored", style) << style << "alice" << QString() << "alice";
    }
}

void TestOpeningFocus::signIn()
{
    QFETCH(QString, stored);
    QFETCH(QString, typedName);
    QFETCH(QString, expectedName);

    UserDialog dialog;
    dialog.setUsername(stored);
    QWidget *focused = nullptr;
    auto answered = whenModal<UserDialog>([&](UserDialog *d) {
        if (!activated(d))
            return;
        focused = keyTarget(d);
        if (!typedName.isEmpty()) {
            type(d, typedName);
            press(d, Qt::Key_Tab);
        }
        type(d, QStringLiteral("alice-pass"));
        press(d, Qt::Key_Return);
    });
    const int result = dialog.exec();
    QVERIFY(*answered);
    QCOMPARE(focused, stored.isEmpty() ? lineEdit(&dialog, 0) : lineEdit(&dialog, 1));
    QCOMPARE(result, int(QDialog::Accepted));
    QPair<QString, QString> typed;
    dialog.getUserResult(typed);
    QCOMPARE(typed.first, expectedName);
    QCOMPARE(typed.second, QStringLiteral("alice-pass"));
}

void TestOpeningFocus::preference_data()
{
    styles();
    QTest::addColumn<QString>("stored");
    for (const char *style : {"Fusion", "chameleon"}) {
        QTest::addRow("%s, first run", style) << style << QString();
        // Typing replaces the stored URL rather than adding to it.
        QTest::addRow("%s, URL stored", style) << style << "http://10.1.1.1";
    }
}

void TestOpeningFocus::preference()
{
    QFETCH(QString, stored);

    PrefDialog dialog;
    dialog.setServerUrl(stored);
    QWidget *focused = nullptr;
    auto answered = whenModal<PrefDialog>([&](PrefDialog *d) {
        if (!activated(d))
            return;
        focused = keyTarget(d);
        type(d, QStringLiteral("http://192.168.1.10"));
        press(d, Qt::Key_Return);
    });
    const int result = dialog.exec();
    QVERIFY(*answered);
    QCOMPARE(focused, lineEdit(&dialog, 0));
    QCOMPARE(result, int(QDialog::Accepted));
    QString serverUrl;
    dialog.getServerUrlResult(serverUrl);
    QCOMPARE(serverUrl, QStringLiteral("http://192.168.1.10"));
}

void TestOpeningFocus::printerWithDevice_data()
{
    styles();
    QTest::addColumn<QList<int>>("listKeys");
    for (const char *style : {"Fusion", "chameleon"}) {
        QTest::addRow("%s, arrows", style) << style << QList<int>{Qt::Key_Down, Qt::Key_Up};
        // Tab moves between the cells, and the row of the new cell is chosen.
        QTest::addRow("%s, Tab", style) << style << QList<int>{Qt::Key_Tab};
    }
}

// Address, port, and a device from the list: Tab to the direct-output box, Space opens the
// list, whose table has the focus; Down and Up, or Tab, choose the first device, Return takes
// it, and Return in the printer dialog accepts.
void TestOpeningFocus::printerWithDevice()
{
    QFETCH(QList<int>, listKeys);
    PrinterDialog dialog;
    dialog.setPrinterUrl(QStringLiteral("http"), QString(), 0);
    dialog.setServerUrl(QStringLiteral("http://127.0.0.1"));
    QWidget *focused = nullptr;
    bool listFocusOnTable = false;
    std::shared_ptr<ModalWatch> listAnswered;
    auto answered = whenModal<PrinterDialog>([&](PrinterDialog *d) {
        if (!activated(d))
            return;
        focused = keyTarget(d);
        type(d, QStringLiteral("127.0.0.1"));
        press(d, Qt::Key_Tab);
        type(d, QStringLiteral("9100"));
        press(d, Qt::Key_Tab);
        listAnswered = whenModal<PrinterDirectDialog>([&](PrinterDirectDialog *list) {
            if (!activated(list))
                return;
            // The list is gone once it is closed: judged here.
            listFocusOnTable = keyTarget(list) == list->findChild<QTableView *>();
            for (const int key : listKeys)
                press(list, Qt::Key(key));
            press(list, Qt::Key_Return);
            // Back in the printer dialog once the list has closed; a window manager would
            // give it the focus again, the offscreen platform is told to.
            QTimer::singleShot(0, d, [d] {
                d->activateWindow();
                if (activated(d))
                    press(d, Qt::Key_Return);
                else
                    d->reject();
            });
        });
        press(d, Qt::Key_Space);
    });
    const int result = dialog.exec();
    QVERIFY(*answered);
    QVERIFY(listAnswered && *listAnswered);
    QCOMPARE(focused, lineEdit(&dialog, 1));
    QVERIFY(listFocusOnTable);
    QCOMPARE(result, int(QDialog::Accepted));
    QString url;
    dialog.getPrinterResult(url);
    QCOMPARE(url, QStringLiteral("http://127.0.0.1:9100"));
    QString directInfo;
    dialog.getDirectPrinterResult(directInfo);
    QCOMPARE(directInfo,
             QStringLiteral(R"({"brand":"Ricoh","deviceName":"Hall","ip":"10.0.0.5"})"));
}

void TestOpeningFocus::reopenedAfterClosingOnOk_data()
{
    styles();
    QTest::addColumn<int>("kind");
    for (const char *style : {"Fusion", "chameleon"}) {
        QTest::addRow("%s, sign-in", style) << style << 0;
        QTest::addRow("%s, printer", style) << style << 1;
        QTest::addRow("%s, preference", style) << style << 2;
    }
}

// A dialog left with the focus on "ok" (reached by Tab, then closed by Escape) opens again
// with the focus where typing starts.
void TestOpeningFocus::reopenedAfterClosingOnOk()
{
    QFETCH(int, kind);
    std::unique_ptr<QDialog> dialog;
    QWidget *start = nullptr;
    if (kind == 0) {
        auto *user = new UserDialog;
        user->setUsername(QStringLiteral("alice"));
        dialog.reset(user);
        start = lineEdit(user, 1);
    } else if (kind == 1) {
        dialog.reset(new PrinterDialog);
        start = lineEdit(dialog.get(), 1);
    } else {
        dialog.reset(new PrefDialog);
        start = lineEdit(dialog.get(), 0);
    }
    QPushButton *ok = buttonWithText(dialog.get(), QStringLiteral("ok"));
    QVERIFY(ok);

    bool reachedOk = false;
    auto first = whenModal<QDialog>([&](QDialog *d) {
        if (!activated(d))
            return;
        for (int i = 0; i < 10 && keyTarget(d) != ok; ++i)
            press(d, Qt::Key_Tab);
        reachedOk = keyTarget(d) == ok;
        press(d, Qt::Key_Escape);
    });
    QCOMPARE(dialog->exec(), int(QDialog::Rejected));
    QVERIFY(*first);
    QVERIFY2(reachedOk, "Tab does not reach ok");
    QCOMPARE(dialog->focusWidget(), ok);

    QWidget *focused = nullptr;
    auto second = whenModal<QDialog>([&](QDialog *d) {
        if (!activated(d))
            return;
        focused = keyTarget(d);
        press(d, Qt::Key_Escape);
    });
    QCOMPARE(dialog->exec(), int(QDialog::Rejected));
    QVERIFY(*second);
    QCOMPARE(focused, start);
}

void TestOpeningFocus::restoredFromMinimisedKeepsFocusAndText_data()
{
    reopenedAfterClosingOnOk_data();
}

// The desktop maps a minimised dialog again when it is restored: that is no opening, so the
// focus stays where the user left it and nothing typed gets selected for replacing.
void TestOpeningFocus::restoredFromMinimisedKeepsFocusAndText()
{
    QFETCH(int, kind);
    std::unique_ptr<QDialog> dialog;
    if (kind == 0)
        dialog.reset(new UserDialog);
    else if (kind == 1)
        dialog.reset(new PrinterDialog);
    else
        dialog.reset(new PrefDialog);
    QList<QLineEdit *> edits = dialog->findChildren<QLineEdit *>();
    QVERIFY(!edits.isEmpty());
    // Away from where typing starts: the last field in the tab order.
    QLineEdit *left = nullptr;
    for (QWidget *w = dialog->nextInFocusChain(); w != dialog.get(); w = w->nextInFocusChain()) {
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            left = edit;
    }
    QVERIFY(left);

    QString textAfter;
    QString selectedAfter;
    QWidget *focusAfter = nullptr;
    bool restored = false;
    auto answered = whenModal<QDialog>([&](QDialog *d) {
        if (!activated(d))
            return;
        left->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(left, QStringLiteral("61")); // digits: the port field takes only those
        d->setWindowState(Qt::WindowMinimized);
        d->setWindowState(Qt::WindowNoState);
        restored = !d->isMinimized() && d->isVisible();
        focusAfter = d->focusWidget();
        textAfter = left->text();
        selectedAfter = left->selectedText();
        press(d, Qt::Key_Escape);
    });
    QCOMPARE(dialog->exec(), int(QDialog::Rejected));
    QVERIFY(*answered);
    QVERIFY(restored);
    QCOMPARE(focusAfter, left);
    QVERIFY2(textAfter.endsWith(QStringLiteral("61")), qPrintable(textAfter));
    QCOMPARE(selectedAfter, QString());
}

QTEST_MAIN(TestOpeningFocus)
#include "tst_openingfocus.moc"
