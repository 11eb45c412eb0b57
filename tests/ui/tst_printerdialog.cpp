// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/dialogtesting.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"
#include "support/settingsfile.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/dialogs/printerdirectdialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTcpSocket>
#include <QtTest>

// How the user ends the direct-printer dialog; a row of -1 selects nothing.
struct DirectChoice
{
    Answer how;
    int row;
};
// Needed so that the data tables can hold this struct in a column and QFETCH can read it back.
Q_DECLARE_METATYPE(DirectChoice)
Q_DECLARE_METATYPE(Answer)

// Runs inside a private network namespace: checking the direct-output box queries
// server URL + ":8090/...", answered by a quota service on port 8090 of loopback.
class TestPrinterDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void frame();
    void printerUrlRoundTrip_data();
    void printerUrlRoundTrip();
    void typedPort_data();
    void typedPort();
    void setDirectPrinterInfo_data();
    void setDirectPrinterInfo();
    void directOutputChoice_data();
    void directOutputChoice();
    void uncheckingClearsAtOnce();
    void clickDuringDeviceQuery();
    void closedDuringDeviceQuery_data();
    void closedDuringDeviceQuery();
    void rowSurvivesReopening();

private:
    SettingsFile m_file;
    // One service answers for all tests. init() empties its request list, and a test that hooks
    // into it has to unhook before it ends.
    LoopbackHttpPeer m_quotaService;
};

// Hall is row 0 and Lab is row 1 of the device list. The tests compare these strings with the
// dialog's result character by character, so key order and spacing matter.
static const QString hall =
    QStringLiteral(R"({"brand":"Ricoh","deviceName":"Hall","ip":"10.0.0.5"})");
static const QString lab =
    QStringLiteral(R"({"brand":"Canon","deviceName":"Lab","ip":"10.0.0.6"})");

// This and the next four helpers find the widgets by form row and column. They give null when the
// cell holds another type; frame() checks each one, and the other tests rely on that layout.
static QCheckBox *httpsBox(QDialog *d)
{
    return qobject_cast<QCheckBox *>(rowWidget(d, 0, 1));
}
static QLineEdit *addressField(QDialog *d)
{
    return qobject_cast<QLineEdit *>(rowWidget(d, 1, 1));
}
static QLineEdit *portField(QDialog *d)
{
    return qobject_cast<QLineEdit *>(rowWidget(d, 2, 1));
}
static QCheckBox *directBox(QDialog *d)
{
    return qobject_cast<QCheckBox *>(rowWidget(d, 3, 1));
}
// The direct-output row has a third cell: the box is in column 1 and the chosen device's name in
// column 2.
static QLabel *deviceNameLabel(QDialog *d)
{
    return qobject_cast<QLabel *>(rowWidget(d, 3, 2));
}

// The preset text would show up in the comparison if the getter left its argument untouched.
static QString printerResult(PrinterDialog &dialog)
{
    QString url = QStringLiteral("stale");
    dialog.getPrinterResult(url);
    return url;
}

// As with the URL, the preset text proves that "no device" is written as an empty string and not
// just skipped.
static QString directResult(PrinterDialog &dialog)
{
    QString directInfo = QStringLiteral("stale");
    dialog.getDirectPrinterResult(directInfo);
    return directInfo;
}

// The user's click on the direct-output box (space toggles it like a click).
static void clickDirectBox(QDialog *dialog)
{
    // When this checks the box, the device query and the direct-printer dialog both run before the
    // call returns. So answerDirectDialog must come before it, and the results can be read right
    // after it.
    QTest::keyClick(directBox(dialog), Qt::Key_Space);
}

// Arranges how the direct-printer dialog that the next click opens will be answered.
static std::shared_ptr<ModalWatch> answerDirectDialog(DirectChoice choice)
{
    return whenModal<PrinterDirectDialog>([choice](PrinterDirectDialog *d) {
        if (choice.row >= 0) {
            QTableView *table = d->findChild<QTableView *>();
            // visualRect gives viewport coordinates, which is why the click goes to the viewport
            // and not to the table itself.
            const QRect cell = table->visualRect(table->model()->index(choice.row, 0));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        }
        // The answer follows the row click, so a cancelled dialog can still have had a selection.
        answer(d, choice.how);
    });
}

// Keeps the lines in the order they were logged and drops others, such as "Selected row: 1", so
// that tests can compare the complete sequence.
static QStringList directLines(const LogCapture &log)
{
    QStringList lines;
    for (const QString &line : log.lines()) {
        if (line.startsWith(QStringLiteral("direct ")))
            lines.append(line);
    }
    return lines;
}

void TestPrinterDialog::initTestCase()
{
    QVERIFY(m_file.isValid());
    // A failure in initTestCase keeps QtTest from running the test functions, so a taken port
    // gives this one message instead of a string of failed queries.
    QVERIFY2(m_quotaService.listen(8090), "port 8090 on loopback is taken");
    m_quotaService.setResponse("/quota/findDeviceInfo", CannedResponse::jsonFile(QStringLiteral(
                                                            "replies/devices-hall-lab.json")));
}

void TestPrinterDialog::init()
{
    // Runs before each data row, so the request counts below start from zero.
    m_quotaService.clearRequests();
}

void TestPrinterDialog::frame()
{
    PrinterDialog dialog;
    dialog.setServerUrl(QStringLiteral("http://127.0.0.1"));
    verifyFormFrame(&dialog, QStringLiteral("printerinfo"),
                    {QStringLiteral("HTTPS"), QStringLiteral("IP"), QStringLiteral("port"),
                     QStringLiteral("directoutputdevice")});
    if (QTest::currentTestFailed())
        return;

    QVERIFY(httpsBox(&dialog) && addressField(&dialog) && portField(&dialog));
    QVERIFY(directBox(&dialog) && deviceNameLabel(&dialog));
    QVERIFY(httpsBox(&dialog)->text().isEmpty());
    QVERIFY(directBox(&dialog)->text().isEmpty());
    QCOMPARE(directBox(&dialog)->checkState(), Qt::Unchecked);
    QVERIFY(deviceNameLabel(&dialog)->text().isEmpty());

    for (QLineEdit *field : {addressField(&dialog), portField(&dialog)}) {
        QCOMPARE(field->minimumWidth(), 300);
        QCOMPARE(field->maximumWidth(), 300);
        QVERIFY(field->text().isEmpty());
    }
    QVERIFY2(isPrivateIpv4(addressField(&dialog)->placeholderText()),
             qPrintable(addressField(&dialog)->placeholderText()));
    QVERIFY(!addressField(&dialog)->validator());
    QCOMPARE(portField(&dialog)->placeholderText(), QStringLiteral("8077"));
    auto *validator =
        qobject_cast<const QRegularExpressionValidator *>(portField(&dialog)->validator());
    QVERIFY(validator);
    QCOMPARE(validator->regularExpression().pattern(), QStringLiteral("[1-9][0-9]*"));
    QVERIFY(!validator->regularExpression().patternOptions().testFlag(
        QRegularExpression::CaseInsensitiveOption));
    QCOMPARE(validator->parent(), portField(&dialog));

    QCOMPARE(printerResult(dialog), QStringLiteral("http://:0"));
    QCOMPARE(directResult(dialog), QString());
}

void TestPrinterDialog::printerUrlRoundTrip_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("url");

    // Each row gives the three values passed to setPrinterUrl, then the box and port text they
    // should show, then the URL read back. The URL is built from what is shown, so it can differ
    // from what was put in.
    QTest::newRow("https") << "https"
                           << "abc" << 8077 << true << "8077"
                           << "https://abc:8077";
    QTest::newRow("all empty") << "http"
                               << "" << 0 << false << ""
                               << "http://:0";
    // Ports up to 5000 leave the field empty and therefore read back as 0, while 5001 in the next
    // row is shown and kept. The negative port falls under the same rule.
    QTest::newRow("5000 hidden") << "http"
                                 << "abc" << 5000 << false << ""
                                 << "http://abc:0";
    QTest::newRow("5001 shown") << "http"
                                << "abc" << 5001 << false << "5001"
                                << "http://abc:5001";
    QTest::newRow("negative") << "http"
                              << "abc" << -8077 << false << ""
                              << "http://abc:0";
    // The largest value an int can hold still makes the round trip.
    QTest::newRow("largest") << "http"
                             << "abc" << 2147483647 << false << "2147483647"
                             << "http://abc:2147483647";
    // The test for HTTPS respects case: capital letters leave the box unchecked, so the URL comes
    // back with http.
    QTest::newRow("HTTPS capitals") << "HTTPS"
                                    << "abc" << 8077 << false << "8077"
                                    << "http://abc:8077";
    // A small final s is enough to check the box. The result then says https, since the original
    // scheme text is not kept.
    QTest::newRow("any scheme ending in s") << "xs"
                                            << "abc" << 8077 << true << "8077"
                                            << "https://abc:8077";
    QTest::newRow("spaces kept") << "http"
                                 << " abc " << 8077 << false << "8077"
                                 << "http:// abc :8077";
    // The word "none" gets no special treatment as a host; it is shown and returned like any other
    // name.
    QTest::newRow("host as primed") << "http"
                                    << "none" << 8077 << false << "8077"
                                    << "http://none:8077";
}

void TestPrinterDialog::printerUrlRoundTrip()
{
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, https);
    QFETCH(QString, portText);
    QFETCH(QString, url);

    PrinterDialog dialog;
    dialog.setServerUrl(QStringLiteral("http://127.0.0.1"));
    // Stays in place to the end of the test, so it covers both the setters and the real run below.
    RejectUnexpected<PrinterDirectDialog> noDeviceList;
    dialog.setDirectPrinterInfo(lab);
    // These values must be overwritten completely. In the "all empty" row, for example, a leftover
    // 9999 or a still checked box would show.
    dialog.setPrinterUrl(QStringLiteral("https"), QStringLiteral("old"), 9999);
    dialog.setPrinterUrl(scheme, host, port);
    QCOMPARE(httpsBox(&dialog)->isChecked(), https);
    QCOMPARE(addressField(&dialog)->text(), host);
    QCOMPARE(portField(&dialog)->text(), portText);
    QCOMPARE(printerResult(dialog), url);
    // The direct-output row is not part of the URL.
    QVERIFY(directBox(&dialog)->isChecked());
    QCOMPARE(deviceNameLabel(&dialog)->text(), QStringLiteral("Lab"));
    QCOMPARE(directResult(dialog), lab);

    // The same through a real run that the user confirms.
    auto answered = whenModal<PrinterDialog>([](PrinterDialog *d) { answer(d, Answer::Ok); });
    // Confirming without an edit must give the same URL as reading it straight after
    // setPrinterUrl.
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(*answered);
    QCOMPARE(printerResult(dialog), url);
    QVERIFY(!noDeviceList.happened());
}

void TestPrinterDialog::typedPort_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("url");

    QTest::newRow("digits") << "8077"
                            << "8077"
                            << "http://h:8077";
    // The validator refuses 0 as first character, so the field stays empty and the port reads as
    // 0.
    QTest::newRow("a zero alone") << "0"
                                  << ""
                                  << "http://h:0";
    // Here the first 0 is refused and the following 8077 is accepted as if typed alone.
    QTest::newRow("leading zero") << "08077"
                                  << "8077"
                                  << "http://h:8077";
    QTest::newRow("inner zeros") << "10000"
                                 << "10000"
                                 << "http://h:10000";
    // Refused keys are dropped one by one, so 80a7b7 leaves 8, 0, 7, 7.
    QTest::newRow("letters") << "80a7b7"
                             << "8077"
                             << "http://h:8077";
    QTest::newRow("sign and blanks") << "-+ 80 77"
                                     << "8077"
                                     << "http://h:8077";
    QTest::newRow("largest int") << "2147483647"
                                 << "2147483647"
                                 << "http://h:2147483647";
    // One more than the largest int. The validator accepts it and the field keeps it, but it does
    // not fit a port number, so the URL gets 0.
    QTest::newRow("above int") << "2147483648"
                               << "2147483648"
                               << "http://h:0";
    QTest::newRow("very long") << "123456789012345678901234567890"
                               << "123456789012345678901234567890"
                               << "http://h:0";
}

void TestPrinterDialog::typedPort()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, url);

    PrinterDialog dialog;
    dialog.setServerUrl(QStringLiteral("http://127.0.0.1"));
    // Port 0 leaves the field empty, so the text afterwards comes from the typed keys alone.
    dialog.setPrinterUrl(QStringLiteral("http"), QStringLiteral("h"), 0);
    auto answered = whenModal<PrinterDialog>([&typed](PrinterDialog *d) {
        // Keys arrive one at a time and the validator judges each; setting the text in one step
        // would not test that.
        QTest::keyClicks(portField(d), typed);
        answer(d, Answer::Ok);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(*answered);
    QCOMPARE(portField(&dialog)->text(), shown);
    QCOMPARE(printerResult(dialog), url);
}

void TestPrinterDialog::setDirectPrinterInfo_data()
{
    QTest::addColumn<QString>("directInfo");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("jsonError");

    // The label comes from a string called exactly "deviceName" in a top-level object; anything
    // else leaves it blank. A JSON error is logged for text that cannot be parsed, not for valid
    // JSON that lacks a usable name.
    QTest::newRow("a device") << lab << "Lab" << false;
    QTest::newRow("no deviceName") << R"({"brand":"Canon","ip":"10.0.0.6"})"
                                   << "" << false;
    QTest::newRow("lower-case devicename") << R"({"devicename":"Lab"})"
                                           << "" << false;
    QTest::newRow("deviceName not a string") << R"({"deviceName":7})"
                                             << "" << false;
    QTest::newRow("an array") << R"([{"deviceName":"Lab"}])"
                              << "" << false;
    QTest::newRow("not JSON") << "Lab"
                              << "" << true;
    QTest::newRow("empty") << ""
                           << "" << true;
}

void TestPrinterDialog::setDirectPrinterInfo()
{
    QFETCH(QString, directInfo);
    QFETCH(QString, label);
    QFETCH(bool, jsonError);

    PrinterDialog dialog;
    dialog.setServerUrl(QStringLiteral("http://127.0.0.1"));
    RejectUnexpected<PrinterDirectDialog> noDeviceList;
    // Must exist before the call below, since that call is what logs the JSON error.
    LogCapture log;
    dialog.setDirectPrinterInfo(directInfo);
    // The box is checked for every row, even for empty or unreadable text.
    QCOMPARE(directBox(&dialog)->checkState(), Qt::Checked);
    QCOMPARE(deviceNameLabel(&dialog)->text(), label);
    // The text is handed back as it was given, whether or not a name could be read from it.
    QCOMPARE(directResult(dialog), directInfo);
    QCOMPARE(log.anyContains(QStringLiteral("json error: ")), jsonError);
    // Setting the box in code is no click: the device list is not fetched.
    QVERIFY(directLines(log).isEmpty());
    QVERIFY(m_quotaService.requests().isEmpty());
    QVERIFY(!noDeviceList.happened());
}

void TestPrinterDialog::directOutputChoice_data()
{
    QTest::addColumn<DirectChoice>("choice");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("directInfo");
    QTest::addColumn<QStringList>("lines");

    const QString checkedLine = QStringLiteral("direct checkbox is checked");
    const QString rejected = QStringLiteral("direct printer dialog result rejected");
    const QString nothing =
        QStringLiteral("direct printer dialog result accepted but nothing selected");

    // Each run logs two lines: that the box was checked, then how the device dialog ended. Every
    // ending other than OK with a selected row leaves the box unchecked, the label blank and the
    // result empty.
    QTest::newRow("cancelled") << DirectChoice{Answer::Cancel, -1} << false << ""
                               << "" << QStringList{checkedLine, rejected};
    // The selected row must not count when the dialog is cancelled.
    QTest::newRow("cancelled with a row selected") << DirectChoice{Answer::Cancel, 1} << false << ""
                                                   << "" << QStringList{checkedLine, rejected};
    QTest::newRow("escape") << DirectChoice{Answer::Escape, -1} << false << ""
                            << "" << QStringList{checkedLine, rejected};
    QTest::newRow("window closed") << DirectChoice{Answer::Close, 0} << false << ""
                                   << "" << QStringList{checkedLine, rejected};
    // OK without a selection leaves the same state as cancelling; just the log line differs.
    QTest::newRow("ok, nothing selected") << DirectChoice{Answer::Ok, -1} << false << ""
                                          << "" << QStringList{checkedLine, nothing};
    // QDebug puts a string in quotes, escapes the quotes inside it and adds a space between items,
    // hence the backslashes and the double space in the expected line.
    QTest::newRow("ok, first row")
        << DirectChoice{Answer::Ok, 0} << true << "Hall" << hall
        << QStringList{
               checkedLine,
               QStringLiteral(
                   R"(direct printer dialog result accepted,  "{\"brand\":\"Ricoh\",\"deviceName\":\"Hall\",\"ip\":\"10.0.0.5\"}")")};
    QTest::newRow("ok, second row")
        << DirectChoice{Answer::Ok, 1} << true << "Lab" << lab
        << QStringList{
               checkedLine,
               QStringLiteral(
                   R"(direct printer dialog result accepted,  "{\"brand\":\"Canon\",\"deviceName\":\"Lab\",\"ip\":\"10.0.0.6\"}")")};
}

void TestPrinterDialog::directOutputChoice()
{
    QFETCH(DirectChoice, choice);
    QFETCH(bool, checked);
    QFETCH(QString, label);
    QFETCH(QString, directInfo);
    QFETCH(QStringList, lines);

    PrinterDialog dialog;
    dialog.setServerUrl(QStringLiteral("http://127.0.0.1"));
    LogCapture log;
    // Has to come before the click, which does not return until the device dialog has been
    // answered.
    auto answered = answerDirectDialog(choice);
    clickDirectBox(&dialog);
    QVERIFY(*answered);

    QCOMPARE(directBox(&dialog)->checkState(), checked ? Qt::Checked : Qt::Unchecked);
    QCOMPARE(deviceNameLabel(&dialog)->text(), label);
    QCOMPARE(directResult(dialog), directInfo);
    QCOMPARE(directLines(log), lines);
    // The row number is logged on OK with a selection and in no other case, so a row that was
    // selected and then cancelled must leave no such line.
    QCOMPARE(log.contains(QStringLiteral("Selected row: ") + QString::number(choice.row)),
             choice.how == Answer::Ok && choice.row >= 0);
    // One query per choice, made by a new direct-printer dialog that is gone afterwards.
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY(!dynamic_cast<PrinterDirectDialog *>(window));
    // Exactly one request shows that the list is fetched once per click and not again when the
    // dialog is answered.
    QCOMPARE(m_quotaService.requests().size(), 1);
    QCOMPARE(m_quotaService.requests().at(0).target, QByteArray("/quota/findDeviceInfo?isRoam=0"));
}

void TestPrinterDialog::uncheckingClearsAtOnce()
{
    PrinterDialog dialog;
    dialog.setServerUrl(QStringLiteral("http://127.0.0.1"));
    // Starts from a device chosen through the list, so that there is something to clear.
    auto answered = answerDirectDialog({Answer::Ok, 1});
    clickDirectBox(&dialog);
    QVERIFY(*answered);
    QCOMPARE(directResult(dialog), lab);
    // Drops the query made by choosing the device; any request found below would come from
    // unchecking.
    m_quotaService.clearRequests();

    // Created after the first choice, because the device dialog opened there was expected.
    RejectUnexpected<PrinterDirectDialog> noDeviceList;
    LogCapture log;
    // The box is checked now, so this click unchecks it: label and result are emptied without a
    // query or a dialog.
    clickDirectBox(&dialog);
    QCOMPARE(directBox(&dialog)->checkState(), Qt::Unchecked);
    QVERIFY(deviceNameLabel(&dialog)->text().isEmpty());
    QCOMPARE(directResult(dialog), QString());
    QCOMPARE(directLines(log), QStringList(QStringLiteral("direct checkbox is not checked")));
    QVERIFY(m_quotaService.requests().isEmpty());

    // A device set by the flow is cleared the same way.
    dialog.setDirectPrinterInfo(hall);
    clickDirectBox(&dialog);
    QCOMPARE(directBox(&dialog)->checkState(), Qt::Unchecked);
    QVERIFY(deviceNameLabel(&dialog)->text().isEmpty());
    QCOMPARE(directResult(dialog), QString());
    QVERIFY(m_quotaService.requests().isEmpty());
    QVERIFY(!noDeviceList.happened());
}

void TestPrinterDialog::clickDuringDeviceQuery()
{
    // The printer dialog stays usable while the device query waits; a click on the box in
    // that time must not leave a chosen device behind an unchecked box.
    PrinterDialog dialog;
    dialog.setServerUrl(QStringLiteral("http://127.0.0.1"));
    LogCapture log;
    bool clickedWhileWaiting = false;
    // The signal arrives while the first click is still waiting for its reply, so the click made
    // here is nested inside it and unchecks the box.
    const auto connection =
        connect(&m_quotaService, &LoopbackHttpPeer::requestReceived, &dialog, [&] {
            // Limits the nested click to the first request; a repeat on a later one would toggle
            // the box again.
            if (!clickedWhileWaiting) {
                clickedWhileWaiting = true;
                clickDirectBox(&dialog);
            }
        });
    auto answered = answerDirectDialog({Answer::Ok, 1});
    clickDirectBox(&dialog);
    // The slot refers to locals of this function, while the service lives on for the following
    // tests.
    disconnect(connection);
    QVERIFY(clickedWhileWaiting);
    QVERIFY(*answered);

    // The second line comes from the nested click. value() gives an empty string if that line is
    // missing, so the comparison fails instead of reading past the end.
    QCOMPARE(directLines(log).value(1), QStringLiteral("direct checkbox is not checked"));
    // The nested click had unchecked the box, but Lab was then chosen in the list, so the box must
    // be checked again to match the stored device.
    QCOMPARE(directBox(&dialog)->checkState(), Qt::Checked);
    QCOMPARE(deviceNameLabel(&dialog)->text(), QStringLiteral("Lab"));
    QCOMPARE(directResult(dialog), lab);
}

void TestPrinterDialog::closedDuringDeviceQuery_data()
{
    QTest::addColumn<Answer>("how");
    QTest::newRow("cancel") << Answer::Cancel;
    QTest::newRow("escape") << Answer::Escape;
    QTest::newRow("window closed") << Answer::Close;
}

// The printer dialog closed while the quota service is still silent: when its answer comes,
// no device list appears, and the row is left as after a cancelled list.
void TestPrinterDialog::closedDuringDeviceQuery()
{
    QFETCH(Answer, how);
    PrinterDialog dialog;
    dialog.setServerUrl(QStringLiteral("http://127.0.0.1"));
    // The box starts checked, so reaching a query takes two clicks: one to uncheck and one to
    // check again.
    dialog.setDirectPrinterInfo(hall);
    LogCapture log;
    bool closedWhileWaiting = false;
    // Answers a moment after the printer dialog was closed.
    m_quotaService.setHandler("/quota/findDeviceInfo",
                              [&](QTcpSocket *socket, const RecordedRequest &request) {
                                  // Closes the printer dialog from inside the request handler, at
                                  // a point where the query cannot have been answered yet.
                                  answer(&dialog, how);
                                  closedWhileWaiting = !dialog.isVisible();
                                  // The socket is the timer's context, so nothing is sent if the
                                  // socket is deleted first. The request is copied because the
                                  // reference need not outlive the handler call.
                                  QTimer::singleShot(200, socket, [this, socket, request] {
                                      m_quotaService.respond(socket, request);
                                  });
                              });
    RejectUnexpected<PrinterDirectDialog> noDeviceList;
    // Does not answer the dialog itself: the request handler closes it during the second click.
    auto answered = whenModal<PrinterDialog>([](PrinterDialog *d) {
        clickDirectBox(d); // unchecks the stored device
        clickDirectBox(d); // checks again: the query starts
    });
    // The result is kept and compared later, because a failing check returns at once. The handler
    // refers to locals of this function, so it has to be removed before that can happen.
    const int result = dialog.exec();
    m_quotaService.removeHandler("/quota/findDeviceInfo");
    QVERIFY(*answered);
    QVERIFY(closedWhileWaiting);
    QCOMPARE(result, int(QDialog::Rejected));
    // Unchecking sends no query; the single request belongs to the second click.
    QCOMPARE(m_quotaService.requests().size(), 1);
    QVERIFY(!noDeviceList.happened());
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY(!dynamic_cast<PrinterDirectDialog *>(window));
    QCOMPARE(directBox(&dialog)->checkState(), Qt::Unchecked);
    QVERIFY(deviceNameLabel(&dialog)->text().isEmpty());
    QCOMPARE(directResult(dialog), QString());
    // The outcome is logged as a rejected device dialog although none was shown, and no line about
    // an accepted choice may follow.
    QCOMPARE(directLines(log),
             (QStringList{QStringLiteral("direct checkbox is not checked"),
                          QStringLiteral("direct checkbox is checked"),
                          QStringLiteral("direct printer dialog result rejected")}));
}

void TestPrinterDialog::rowSurvivesReopening()
{
    PrinterDialog dialog;
    dialog.setServerUrl(QStringLiteral("http://127.0.0.1"));

    // The user's path: the printer dialog is up, the box is clicked, a device chosen, then
    // the printer dialog is cancelled.
    dialog.setPrinterUrl(QStringLiteral("http"), QStringLiteral("abc"), 8077);
    auto answered = whenModal<PrinterDialog>([](PrinterDialog *d) {
        // Armed inside the outer callback, so the device dialog opens and is answered while the
        // printer dialog is still up.
        auto direct = answerDirectDialog({Answer::Ok, 1});
        clickDirectBox(d);
        // Both answers reject, so exec() returns even if no device list appeared; the checks on
        // Lab further down tell whether the choice was made.
        answer(d, *direct ? Answer::Cancel : Answer::Close);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(*answered);

    // Opened again without setDirectPrinterInfo: row 4 is as it was left.
    dialog.setPrinterUrl(QStringLiteral("http"), QStringLiteral("abc"), 8077);
    // Read in the callback, before OK is pressed, to catch what the user sees on opening.
    bool checkedWhenShown = false;
    QString labelWhenShown;
    answered = whenModal<PrinterDialog>([&](PrinterDialog *d) {
        checkedWhenShown = directBox(d)->isChecked();
        labelWhenShown = deviceNameLabel(d)->text();
        answer(d, Answer::Ok);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(*answered);
    QVERIFY(checkedWhenShown);
    QCOMPARE(labelWhenShown, QStringLiteral("Lab"));
    // Cancelling the printer dialog did not undo the device choice, and setting the URL again did
    // not touch it either.
    QCOMPARE(directResult(dialog), lab);

    // Unchecked during one use, still empty at the next.
    answered = whenModal<PrinterDialog>([](PrinterDialog *d) {
        // The box is still checked from the run before, so this one click clears the device.
        clickDirectBox(d);
        answer(d, Answer::Ok);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(*answered);
    // Setting the URL for the next use must not bring the cleared device back.
    dialog.setPrinterUrl(QStringLiteral("http"), QStringLiteral("abc"), 8077);
    answered = whenModal<PrinterDialog>([](PrinterDialog *d) { answer(d, Answer::Cancel); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(*answered);
    QVERIFY(!directBox(&dialog)->isChecked());
    QVERIFY(deviceNameLabel(&dialog)->text().isEmpty());
    QCOMPARE(directResult(dialog), QString());
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestPrinterDialog)
#include "tst_printerdialog.moc"
