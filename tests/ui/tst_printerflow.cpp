// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingskeys.h"
#include "support/dialogtesting.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"
#include "support/menuflowfixture.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/dialogs/printerdirectdialog.h"
#include "ui/flows/printeracceptance.h"
#include "ui/flows/printerflow.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Borrowed pointers into a PrinterDialog, usable as long as that dialog lives. A field stays null
// if the widget at its place has another type.
struct PrinterFields
{
    QCheckBox *https = nullptr;
    QLineEdit *address = nullptr;
    QLineEdit *port = nullptr;
    QCheckBox *direct = nullptr;
    QLabel *deviceName = nullptr;
};

// Finds the widgets by their position in the layout, so moving a row or adding an item to one
// changes what this returns.
PrinterFields fieldsOf(QDialog *dialog)
{
    PrinterFields fields;
    // Rows: HTTPS, IP, port, direct output; the field follows each row's label.
    fields.https = qobject_cast<QCheckBox *>(rowWidget(dialog, 0, 1));
    fields.address = qobject_cast<QLineEdit *>(rowWidget(dialog, 1, 1));
    fields.port = qobject_cast<QLineEdit *>(rowWidget(dialog, 2, 1));
    fields.direct = qobject_cast<QCheckBox *>(rowWidget(dialog, 3, 1));
    fields.deviceName = qobject_cast<QLabel *>(rowWidget(dialog, 3, 2));
    return fields;
}

// Enters the text as key presses, so whatever the field does on typing applies, which setText
// would bypass. An empty text leaves the field cleared.
void type(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// The device treated as already stored. Its address differs from the one the quota service offers
// below, so a check can tell a kept device from a newly chosen one.
const QString directInfo =
    QStringLiteral(R"({"brand":"Acme","deviceName":"Hall","ip":"10.0.0.7"})");
// A service reply, with the key spelled "devicename"; the stored form above spells it
// "deviceName".
const QByteArray oneDevice =
    R"({"code":200,"data":[{"brand":"Ricoh","devicename":"Lobby","ip":"10.0.0.5"}]})";

} // namespace

// Checks what the printer menu action does from opening the dialog to storing settings and
// registering at the station. A case fills in the fixture's values, calls runFlow to trigger the
// action and answer the dialog, then compares the values in memory, the settings file, the menu
// actions and the requests the station received. The fixture and the dialog are new for every
// case, so nothing stored or sent by one is seen by another.
class TestPrinterFlow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void acceptanceRule_data();
    void acceptanceRule();
    void priming_data();
    void priming();
    void accepted_data();
    void accepted();
    void directOutputUnchecked();
    void firstOpeningWithoutStoredDevice();
    void cancelledDuringDeviceQuery();

private:
    // Runs the flow through its menu action; `answerDialog` plays the user.
    void runFlow(std::function<void(PrinterDialog *)> answerDialog);
    // The quota service lists one device; the server URL points at it, alice is signed in at
    // the test's station.
    void offerOneDevice(LoopbackHttpPeer &quotaService);

    std::unique_ptr<MenuFlowFixture> m_flow;
    // The flow is handed this pointer together with the fixture's context, so the dialog is
    // destroyed before the fixture.
    std::unique_ptr<PrinterDialog> m_dialog;
};

// Call it before runFlow, as the values prime the dialog. The server URL carries no port because
// the device list adds its own, so the peer passed in has to listen on 8090. The station's URL is
// set as well, which lets a case press ok without typing an address.
void TestPrinterFlow::offerOneDevice(LoopbackHttpPeer &quotaService)
{
    quotaService.setResponse("/quota/findDeviceInfo", CannedResponse::json(oneDevice));
    m_flow->values.serverUrl = QStringLiteral("http://127.0.0.1");
    m_flow->values.targetPrinter = m_flow->station.baseUrl();
    m_flow->values.currentUser = QStringLiteral("alice");
}

void TestPrinterFlow::init()
{
    m_flow.reset(new MenuFlowFixture);
    QVERIFY(m_flow->isValid());
    // The acceptance rule rejects ports up to 5000, so a station on a lower port would make the
    // online cases fail for the wrong reason.
    QVERIFY(m_flow->station.port() > 5000);
    m_dialog.reset(new PrinterDialog);
    // Starts disabled, so finding it enabled later shows that the flow did it.
    m_flow->userAction.setEnabled(false);
    // The flow is a callable invoked on each trigger. With the dialog as context object, the
    // connection ends when the dialog is destroyed, and the flow's pointer to it is not used
    // afterwards.
    QObject::connect(&m_flow->printerAction, &QAction::triggered, m_dialog.get(),
                     PrinterFlow(m_dialog.get(), m_flow->context()));
}

void TestPrinterFlow::cleanup()
{
    // Every file here takes its writes: nothing may be reported as unsaved.
    QVERIFY2(m_flow->sink.shown.isEmpty(), qPrintable(m_flow->sink.shown.value(0).text));
    m_dialog.reset();
    m_flow.reset();
}

// Returns once the dialog has been answered, so callers can check results straight away. The
// callback runs while the dialog is open.
void TestPrinterFlow::runFlow(std::function<void(PrinterDialog *)> answerDialog)
{
    QVERIFY2(m_flow->run(m_flow->printerAction, answerDialog), "the printer dialog did not open");
}

void TestPrinterFlow::acceptanceRule_data()
{
    QTest::addColumn<QString>("composedUrl");
    QTest::addColumn<bool>("accepted");

    // The limit is exclusive: 5001 passes and 5000 does not.
    QTest::newRow("port 5001") << "http://abc:5001" << true;
    QTest::newRow("port 5000") << "http://abc:5000" << false;
    QTest::newRow("port 0") << "http://abc:0" << false;
    QTest::newRow("https") << "https://abc:8077" << true;
    QTest::newRow("no address") << "http://:8077" << false;
    // The word "none" is an address like any other here, although the dialog shows it when a
    // stored URL has no address.
    QTest::newRow("address none") << "http://none:8077" << true;
    // A single blank is enough: the address must not be empty, but it is not trimmed first.
    QTest::newRow("blank address") << "http:// :8077" << true;
    // Colons inside the address do no harm: 9000, behind the last one, still counts as the port.
    QTest::newRow("colons in address") << "https://a:b:9000" << true;
    QTest::newRow("no port digits") << "http://abc:" << false;
}

void TestPrinterFlow::acceptanceRule()
{
    QFETCH(QString, composedUrl);
    QFETCH(bool, accepted);
    QCOMPARE(isAcceptablePrinterUrl(composedUrl), accepted);
}

void TestPrinterFlow::priming_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("httpsChecked");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");

    QTest::newRow("nothing stored") << "" << false << ""
                                    << "";
    QTest::newRow("https with port") << "https://abc:8077" << true << "abc"
                                     << "8077";
    // A port that would not be accepted is dropped while the address is kept, so the user sees
    // "abc" with an empty port.
    QTest::newRow("port not above 5000") << "http://abc:4000" << false << "abc"
                                         << "";
    // A missing address is shown as "none", whereas with nothing stored at all the field stays
    // empty.
    QTest::newRow("no address") << "http://:8077" << false << "none"
                                << "8077";
    // Without a colon the text is not taken as an address either: "none" is shown and the port is
    // empty.
    QTest::newRow("no colon") << "abc" << false << "none"
                              << "";
}

void TestPrinterFlow::priming()
{
    QFETCH(QString, stored);
    QFETCH(bool, httpsChecked);
    QFETCH(QString, address);
    QFETCH(QString, port);

    // Set before the action is triggered, since opening the dialog is what fills its fields.
    m_flow->values.targetPrinter = stored;
    PrinterFields seen;
    QString shownAddress, shownPort;
    bool shownHttps = false;
    LogCapture log;
    // The contents are copied out before cancelling, so the checks do not depend on what the
    // fields hold once the dialog has closed.
    runFlow([&](PrinterDialog *dialog) {
        seen = fieldsOf(dialog);
        shownHttps = seen.https->isChecked();
        shownAddress = seen.address->text();
        shownPort = seen.port->text();
        answer(dialog, Answer::Cancel);
    });

    QCOMPARE(shownHttps, httpsChecked);
    QCOMPARE(shownAddress, address);
    QCOMPARE(shownPort, port);
    QVERIFY(log.contains(QStringLiteral("printer dialog is cancelled")));
    // Cancelling leaves the stored URL as it was, even one the dialog could display only in part.
    QCOMPARE(m_flow->values.targetPrinter, stored);
}

void TestPrinterFlow::accepted_data()
{
    // "<station>" stands for the loopback print station's port.
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("currentUser");
    QTest::addColumn<QString>("storedDirectInfo");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("userEnabled");
    QTest::addColumn<QByteArray>("requestPath"); // empty: nothing sent
    QTest::addColumn<QByteArray>("requestBody");
    QTest::addColumn<QString>("logLine");

    const QString none;
    // Being offline does not stop the acceptance: the URL is stored, the menu label changes and
    // the user action is enabled. Just the request to the station is left out, and the log says
    // so.
    QTest::newRow("5001 passes, offline")
        << false << "abc"
        << "5001" << false << "alice" << none << "http://abc:5001"
        << "currentprinter - abc" << true << QByteArray() << QByteArray()
        << "printer url confirmed but network disconnected";
    QTest::newRow("https, offline")
        << true << "abc"
        << "5001" << false << "alice" << none << "https://abc:5001"
        << "currentprinter - abc" << true << QByteArray() << QByteArray()
        << "printer url confirmed but network disconnected";
    // An unacceptable URL is not kept as typed. The stored target becomes empty, the label falls
    // back to "none" and the user action stays disabled, with nothing sent although the network is
    // up.
    QTest::newRow("5000 fails") << false << "abc"
                                << "5000" << true << "alice" << none << ""
                                << "currentprinter - none" << false << QByteArray() << QByteArray()
                                << none;
    QTest::newRow("empty address fails")
        << false << ""
        << "8077" << true << "alice" << none << ""
        << "currentprinter - none" << false << QByteArray() << QByteArray() << none;
    // With no device stored, "direct" is still part of the request, as an empty text.
    QTest::newRow("register at the station")
        << false << "127.0.0.1"
        << "<station>" << true << "alice" << none << "http://127.0.0.1:<station>"
        << "currentprinter - 127.0.0.1" << true << QByteArray("/ipinfo")
        << QByteArray(R"({"direct":"","username":"alice"})") << "send ip info succeed.";
    QTest::newRow("register with the stored device")
        << false << "127.0.0.1"
        << "<station>" << true << "alice" << directInfo << "http://127.0.0.1:<station>"
        << "currentprinter - 127.0.0.1" << true << QByteArray("/ipinfo")
        << QByteArray(R"({"direct":"10.0.0.7","username":"alice"})") << "send ip info succeed.";
    // An empty user turns the registration into a withdrawal: another path and no body.
    QTest::newRow("withdraw when nobody is signed in")
        << false << "127.0.0.1"
        << "<station>" << true << "" << none << "http://127.0.0.1:<station>"
        << "currentprinter - 127.0.0.1" << true << QByteArray("/remove") << QByteArray()
        << "remove username succeed.";
}

void TestPrinterFlow::accepted()
{
    QFETCH(bool, https);
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(bool, online);
    QFETCH(QString, currentUser);
    QFETCH(QString, storedDirectInfo);
    QFETCH(QString, target);
    QFETCH(QString, label);
    QFETCH(bool, userEnabled);
    QFETCH(QByteArray, requestPath);
    QFETCH(QByteArray, requestBody);
    QFETCH(QString, logLine);

    // The station's port is known only at run time, so the data rows carry a placeholder. The
    // fetched values are copies, and replacing it here leaves the rows unchanged.
    const QString stationPort = QString::number(m_flow->station.port());
    port.replace(QStringLiteral("<station>"), stationPort);
    target.replace(QStringLiteral("<station>"), stationPort);
    // Network state, user and stored device have to be in place before the action is triggered, as
    // the flow acts on them when the dialog is accepted.
    m_flow->online.setOnline(online);
    m_flow->values.currentUser = currentUser;
    m_flow->values.directInfo = storedDirectInfo;
    // The server URL plays no part: the user action follows the printer URL alone.
    m_flow->values.serverUrl = QString();

    LogCapture log;
    runFlow([&](PrinterDialog *dialog) {
        const PrinterFields fields = fieldsOf(dialog);
        // Clicked just when the state differs, because a click toggles the box.
        if (fields.https->isChecked() != https)
            fields.https->click();
        type(fields.address, address);
        type(fields.port, port);
        answer(dialog, Answer::Ok);
    });

    QCOMPARE(m_flow->values.targetPrinter, target);
    QCOMPARE(m_flow->values.directInfo, storedDirectInfo);
    QCOMPARE(m_flow->printerAction.text(), label);
    QCOMPARE(m_flow->userAction.isEnabled(), userEnabled);
    // Both keys are written on every acceptance, changed or not.
    QVERIFY(m_flow->file.fileHas(TARGET_PRINTER));
    QVERIFY(m_flow->file.fileHas(DIRECT_INFO));
    // The file is compared as well as the value in memory, so a setting that was changed but never
    // written is noticed.
    QCOMPARE(m_flow->file.fileValue(TARGET_PRINTER), target);
    QCOMPARE(m_flow->file.fileValue(DIRECT_INFO), storedDirectInfo);

    const QList<RecordedRequest> requests = m_flow->station.requests();
    // With no request expected, the log must also be free of any registration or withdrawal
    // message, which rules out an attempt that failed before reaching the station.
    if (requestPath.isEmpty()) {
        QVERIFY(requests.isEmpty());
        QVERIFY(!log.anyContains(QStringLiteral("ip info")));
        QVERIFY(!log.anyContains(QStringLiteral("remove username")));
    } else {
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).method, QByteArray("POST"));
        QCOMPARE(requests.at(0).path, requestPath);
        QCOMPARE(requests.at(0).body, requestBody);
        // The header goes with the body: a registration has it, the empty withdrawal does not.
        QCOMPARE(requests.at(0).hasHeader("Content-Type"), !requestBody.isEmpty());
    }
    // An empty entry means that the row makes no claim about the log. On failure all captured
    // lines are printed.
    if (!logLine.isEmpty())
        QVERIFY2(log.contains(logLine), qPrintable(log.lines().join(QLatin1Char('\n'))));

    // Online, the attempt's outcome reaches the tray, also when no station was left to try.
    const QList<RegistrationOutcome> shown = m_flow->registrations.shown;
    // Offline there is no outcome to show. Online there is exactly one, also for "5000 fails",
    // which reports an empty station and NoStationChosen.
    QCOMPARE(shown.size(), online ? 1 : 0);
    if (online) {
        QCOMPARE(shown.at(0).station, target);
        QCOMPARE(shown.at(0).user, currentUser);
        QCOMPARE(shown.at(0).result, target.isEmpty() ? RegistrationOutcome::Result::NoStationChosen
                                                      : RegistrationOutcome::Result::Accepted);
    }
}

void TestPrinterFlow::directOutputUnchecked()
{
    // The stored station URL primes the fields with an acceptable address, so ok works without any
    // typing.
    m_flow->values.targetPrinter = m_flow->station.baseUrl();
    m_flow->values.currentUser = QStringLiteral("alice");
    m_flow->values.directInfo = directInfo;

    runFlow([&](PrinterDialog *dialog) {
        const PrinterFields fields = fieldsOf(dialog);
        // A stored device makes the box start checked, so the single click that follows turns
        // direct output off.
        QVERIFY(fields.direct->isChecked());
        fields.direct->click();
        answer(dialog, Answer::Ok);
    });

    QCOMPARE(m_flow->values.directInfo, QString());
    // The key stays in the file with an empty value; it is not removed.
    QVERIFY(m_flow->file.fileHas(DIRECT_INFO));
    QCOMPARE(m_flow->file.fileValue(DIRECT_INFO), QString());
    QCOMPARE(m_flow->station.requests().size(), 1);
    // The station is told as well: accepting registers again, now with an empty "direct".
    QCOMPARE(m_flow->station.requests().at(0).body,
             QByteArray(R"({"direct":"","username":"alice"})"));
}

// The row is only filled from a stored device: with none, the box starts unchecked, so the
// user's first check is what opens the device list.
void TestPrinterFlow::firstOpeningWithoutStoredDevice()
{
    // The device list asks server URL + ":8090/..."; this test runs in a namespace of its own.
    LoopbackHttpPeer quotaService;
    QVERIFY2(quotaService.listen(8090), "port 8090 on loopback is taken");
    offerOneDevice(quotaService);

    // All three start with the opposite of what is expected, so a callback that did not run cannot
    // satisfy the checks.
    bool boxCheckedAtOpening = true;
    QString nameAtOpening = QStringLiteral("unread");
    bool listOpened = false;
    runFlow([&](PrinterDialog *dialog) {
        const PrinterFields fields = fieldsOf(dialog);
        boxCheckedAtOpening = fields.direct->isChecked();
        nameAtOpening = fields.deviceName->text();
        // Armed before the key press, because the list opens and is answered while that key press
        // is still being handled.
        auto chosen = whenModal<PrinterDirectDialog>([](PrinterDirectDialog *list) {
            QTableView *table = list->findChild<QTableView *>();
            table->selectRow(0);
            answer(list, Answer::Ok);
        });
        QTest::keyClick(fields.direct, Qt::Key_Space);
        // Read right after the key press: the list must have come up and closed by now, before the
        // printer dialog itself is accepted.
        listOpened = bool(*chosen);
        answer(dialog, Answer::Ok);
    });

    QVERIFY(!boxCheckedAtOpening);
    QCOMPARE(nameAtOpening, QString());
    QVERIFY2(listOpened, "the first check of the box did not open the device list");
    QCOMPARE(quotaService.requests().size(), 1);
    // The whole record of the chosen device is stored, with its key in the stored spelling, while
    // the station below receives just the address.
    QCOMPARE(m_flow->values.directInfo,
             QStringLiteral(R"({"brand":"Ricoh","deviceName":"Lobby","ip":"10.0.0.5"})"));
    QCOMPARE(m_flow->station.requests().size(), 1);
    QCOMPARE(m_flow->station.requests().at(0).body,
             QByteArray(R"({"direct":"10.0.0.5","username":"alice"})"));
}

// The dialog cancelled while the device list is still being fetched: no list comes up later,
// and the stored device and settings are untouched.
void TestPrinterFlow::cancelledDuringDeviceQuery()
{
    LoopbackHttpPeer quotaService;
    QVERIFY2(quotaService.listen(8090), "port 8090 on loopback is taken");
    offerOneDevice(quotaService);
    // A stored device makes the box start checked, which is why two key presses are needed to
    // start the query.
    m_flow->values.directInfo = directInfo;

    // Created before the flow runs, so that it also notices a list that would come up after the
    // dialog has been cancelled.
    RejectUnexpected<PrinterDirectDialog> noDeviceList;
    QCheckBox *box = nullptr;
    runFlow([&](PrinterDialog *dialog) {
        box = fieldsOf(dialog).direct;
        // Takes the place of the canned reply. It runs when the request arrives, so Escape reaches
        // the dialog at a moment when the query is certain to be pending.
        quotaService.setHandler("/quota/findDeviceInfo",
                                [&, dialog](QTcpSocket *socket, const RecordedRequest &request) {
                                    QTest::keyClick(dialog, Qt::Key_Escape);
                                    // The reply is held back for 200 ms, so that it comes after
                                    // the cancellation. The socket is the timer's context, so
                                    // nothing is sent if the socket is gone by then. Socket and
                                    // request are captured by value because the handler's
                                    // arguments no longer exist when the timer fires.
                                    QTimer::singleShot(200, socket, [&, socket, request] {
                                        quotaService.respond(socket, request);
                                    });
                                });
        QTest::keyClick(box, Qt::Key_Space); // unchecks the stored device
        QTest::keyClick(box, Qt::Key_Space); // checks again: the query starts
    });

    // Unchecking the box asks nothing; the one request comes from checking it again.
    QCOMPARE(quotaService.requests().size(), 1);
    QVERIFY(!noDeviceList.happened());
    // The pointer still holds after the flow, since the dialog lives until cleanup. The box must
    // not stay checked for a choice that was never made.
    QVERIFY(!box->isChecked());
    QCOMPARE(m_flow->values.directInfo, directInfo);
    // Neither key reaches the file: it is accepting that writes them, not the changes made in the
    // dialog.
    QVERIFY(!m_flow->file.fileHas(DIRECT_INFO));
    QVERIFY(!m_flow->file.fileHas(TARGET_PRINTER));
    QVERIFY(m_flow->station.requests().isEmpty());
}

QTEST_MAIN(TestPrinterFlow)
#include "tst_printerflow.moc"
