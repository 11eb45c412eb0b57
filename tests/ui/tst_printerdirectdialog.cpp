// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/dialogtesting.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"
#include "support/testdata.h"
#include "support/testtime.h"
#include "ui/dialogs/elidedcelltooltip.h"
#include "ui/dialogs/fillingcolumns.h"
#include "ui/dialogs/printerdirectdialog.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTableView>
#include <QToolTip>
#include <QtTest>

// Drives the device picker dialog against a loopback HTTP peer that plays the quota service, from
// the request it sends to the JSON record it hands back. A case puts a canned reply on the shared
// peer first and constructs the dialog second, because the query has already been answered when
// the constructor returns. For a modal run, whenModal is armed before exec() and its callback
// plays the user inside the dialog's event loop; the result is then read with
// getPrinterDirectResult. Layout cases use show() instead and inspect the table directly. The
// metatype declaration lets Answer be a column of a data table.
Q_DECLARE_METATYPE(Answer)

// Runs inside a private network namespace: the dialog asks server URL + ":8090/...", so the
// quota service has to be on port 8090 of loopback.
class TestPrinterDirectDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void listsDevicesInResponseOrder();
    void resultIsTheSelectedRecord_data();
    void resultIsTheSelectedRecord();
    void recordFieldsAreWrittenAsJson_data();
    void recordFieldsAreWrittenAsJson();
    void editedCellDoesNotChangeResult();
    void failedQueryGivesEmptyTable_data();
    void failedQueryGivesEmptyTable();
    void elidedCellShowsItsTextAsToolTip_data();
    void elidedCellShowsItsTextAsToolTip();
    void fillingColumnWidths_data();
    void fillingColumnWidths();
    void addressesWholeAtTheDialogsSize_data();
    void addressesWholeAtTheDialogsSize();

private:
    void setServerUrl(const QString &serverUrl) { m_serverUrl = serverUrl; }

    // Passed to every dialog constructed here. The init slot sets it back to loopback, so a URL
    // changed by one data row does not carry over to the next.
    QString m_serverUrl;
    // One listener for the whole run. Its replies and recorded requests outlive a case, which is
    // why init replaces the first and clears the second.
    LoopbackHttpPeer m_quotaService;
};

// Takes the first table found among the dialog's descendants, or null if there is none; callers
// use the result unchecked.
static QTableView *tableOf(QDialog *dialog)
{
    return dialog->findChild<QTableView *>();
}

// The click goes to the viewport, not the table, because visualRect answers in viewport
// coordinates. If the model has no such row, the index is invalid, the rectangle is empty and, on
// an empty table, no cell is hit.
static void clickRow(QTableView *table, int row)
{
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

void TestPrinterDirectDialog::initTestCase()
{
    // The port is fixed by the dialog, so a free one cannot be picked instead. A failure in this
    // slot makes Qt Test skip the cases that follow.
    QVERIFY2(m_quotaService.listen(8090), "port 8090 on loopback is taken");
}

void TestPrinterDirectDialog::init()
{
    // This slot runs before every data row as well as every plain case, so a request count of 1
    // means one request by the current dialog.
    m_quotaService.clearRequests();
    m_quotaService.setResponse("/quota/findDeviceInfo", CannedResponse::jsonFile(QStringLiteral(
                                                            "replies/devices-hall-lab.json")));
    setServerUrl(QStringLiteral("http://127.0.0.1"));
}

void TestPrinterDirectDialog::listsDevicesInResponseOrder()
{
    // Has to exist before the dialog, since the URL is logged during construction.
    LogCapture log;
    PrinterDirectDialog dialog(m_serverUrl);

    // The two spaces are expected: the message text ends in one, and the Qt debug stream puts
    // another between items. The stream also adds the quotes around a string.
    QVERIFY(log.contains(QStringLiteral("server url:  \"http://127.0.0.1\"")));
    const QList<RecordedRequest> requests = m_quotaService.requests();
    // The query belongs to construction: it is recorded here although the dialog has been neither
    // shown nor executed.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).method, QByteArray("GET"));
    QCOMPARE(requests.at(0).target, QByteArray("/quota/findDeviceInfo?isRoam=0"));
    QVERIFY(requests.at(0).body.isEmpty());

    QCOMPARE(dialog.windowTitle(), QStringLiteral("directprinter"));
    auto *mainLayout = qobject_cast<QVBoxLayout *>(dialog.layout());
    QVERIFY(mainLayout);
    QCOMPARE(mainLayout->spacing(), 20);
    QCOMPARE(mainLayout->contentsMargins(), QMargins(10, 10, 10, 10));
    QCOMPARE(mainLayout->count(), 2);
    QVERIFY(dialogRow(&dialog, 0)->itemAt(0)->spacerItem());
    QTableView *table = tableOf(&dialog);
    // Item 0 of the row is the stretch checked above, so the table is item 1.
    QCOMPARE(rowWidget(&dialog, 0, 1), table);
    // Equal minimum and maximum pin the table to 360 by 400, which is what the column width cases
    // further down have to work with.
    QCOMPARE(table->minimumSize(), QSize(360, 400));
    QCOMPARE(table->maximumSize(), QSize(360, 400));
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(table->isSortingEnabled(), false);
    QBoxLayout *buttonRow = dialogRow(&dialog, 1);
    QCOMPARE(buttonRow->spacing(), 20);
    QVERIFY(buttonRow->itemAt(0)->spacerItem());
    QCOMPARE(qobject_cast<QPushButton *>(buttonRow->itemAt(1)->widget())->text(),
             QStringLiteral("ok"));
    QCOMPARE(qobject_cast<QPushButton *>(buttonRow->itemAt(2)->widget())->text(),
             QStringLiteral("cancel"));
    QCOMPARE(buttonRow->itemAt(1)->widget()->maximumWidth(), 100);
    QCOMPARE(buttonRow->itemAt(2)->widget()->minimumWidth(), 100);

    QAbstractItemModel *model = table->model();
    QCOMPARE(model->columnCount(), 3);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("brand"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("devicename"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("IP"));
    const QStringList expected = {QStringLiteral("Ricoh"),    QStringLiteral("Hall"),
                                  QStringLiteral("10.0.0.5"), QStringLiteral("Canon"),
                                  QStringLiteral("Lab"),      QStringLiteral("10.0.0.6")};
    // Checked before the cells, so that a missing row is reported as a wrong count and not as an
    // empty text.
    QCOMPARE(model->rowCount(), 2);
    // The flat list is read three to a row: i = 4 gives row 1, column 1, which is "Lab".
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(model->index(i / 3, i % 3).data().toString(), expected.at(i));

    // Opened without a selection, also once it is on screen and has the focus.
    bool selectedWhenShown = true;
    // The callback runs while the dialog is modal, the one moment when focus could have selected a
    // row. The flag starts out true, so a callback that never ran could not pass for an empty
    // selection.
    auto answered = whenModal<PrinterDirectDialog>([&selectedWhenShown](PrinterDirectDialog *d) {
        selectedWhenShown = tableOf(d)->selectionModel()->hasSelection();
        answer(d, Answer::Cancel);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    // Proves that the callback ran; the result of exec() alone would not show it.
    QVERIFY(*answered);
    QVERIFY(!selectedWhenShown);
}

void TestPrinterDirectDialog::resultIsTheSelectedRecord_data()
{
    QTest::addColumn<int>("row"); // -1: none
    QTest::addColumn<QString>("result");
    // Accepting without a selection is allowed and yields an empty result.
    QTest::newRow("nothing selected") << -1 << QString();
    QTest::newRow("first") << 0
                           << QStringLiteral(
                                  R"({"brand":"Ricoh","deviceName":"Hall","ip":"10.0.0.5"})");
    QTest::newRow("second") << 1
                            << QStringLiteral(
                                   R"({"brand":"Canon","deviceName":"Lab","ip":"10.0.0.6"})");
}

void TestPrinterDirectDialog::resultIsTheSelectedRecord()
{
    QFETCH(int, row);
    QFETCH(QString, result);
    PrinterDirectDialog dialog(m_serverUrl);
    // The row is captured by value and clicked like a user would. A row of -1 skips the click and
    // goes straight to ok.
    auto answered = whenModal<PrinterDirectDialog>([row](PrinterDirectDialog *d) {
        if (row >= 0)
            clickRow(tableOf(d), row);
        answer(d, Answer::Ok);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(*answered);

    // Started after exec(), so the exact comparison below sees the lines of getPrinterDirectResult
    // and none from opening or closing the dialog.
    LogCapture log;
    // A non-empty start value shows that the call overwrites its argument even when there is
    // nothing to return.
    QString directInfo = QStringLiteral("stale");
    dialog.getPrinterDirectResult(directInfo);
    QCOMPARE(directInfo, result);
    // The whole log is compared: row 1 must give the single line "Selected row: 1", and no
    // selection must give no line.
    if (row >= 0)
        QCOMPARE(log.lines(), QStringList(QStringLiteral("Selected row: ") + QString::number(row)));
    else
        QVERIFY(log.lines().isEmpty());
}

void TestPrinterDirectDialog::recordFieldsAreWrittenAsJson_data()
{
    QTest::addColumn<QByteArray>("device"); // one element of "data"
    QTest::addColumn<QString>("result");
    // A field missing from the reply is written as an empty text, not left out. The rows also show
    // the key change from the service's "devicename" to "deviceName" in the result.
    QTest::newRow("no address") << QByteArray(R"({"brand":"HP","devicename":"Desk"})")
                                << QStringLiteral(R"({"brand":"HP","deviceName":"Desk","ip":""})");
    QTest::newRow("empty texts") << QByteArray(R"({"brand":"","devicename":"","ip":""})")
                                 << QStringLiteral(R"({"brand":"","deviceName":"","ip":""})");
    // In these raw literals the backslashes belong to the JSON. The queue path reads as C:\queue\1
    // once parsed, and has to be escaped again on the way out.
    QTest::newRow("quotes and backslashes")
        << QByteArray(R"({"brand":"Say \"hi\"","devicename":"C:\\queue\\1","ip":"10.0.0.7"})")
        << QStringLiteral(R"({"brand":"Say \"hi\"","deviceName":"C:\\queue\\1","ip":"10.0.0.7"})");
    // The first letter of the brand arrives as a JSON escape, the u-umlaut as a plain character.
    // Both have to leave as characters, without escapes.
    QTest::newRow("non-ASCII")
        << QByteArray(R"({"brand":"\u00c9pson","devicename":"Büro","ip":"x"})")
        << QStringLiteral("{\"brand\":\"\u00c9pson\",\"deviceName\":\"B\u00fcro\",\"ip\":\"x\"}");
}

void TestPrinterDirectDialog::recordFieldsAreWrittenAsJson()
{
    QFETCH(QByteArray, device);
    QFETCH(QString, result);
    // Replaces the two-device reply set by init, so row 0 is the device under test.
    m_quotaService.setResponse("/quota/findDeviceInfo",
                               CannedResponse::json("{\"code\":200,\"data\":[" + device + "]}"));
    PrinterDirectDialog dialog(m_serverUrl);
    auto answered = whenModal<PrinterDirectDialog>([](PrinterDirectDialog *d) {
        clickRow(tableOf(d), 0);
        answer(d, Answer::Ok);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(*answered);

    QString directInfo;
    dialog.getPrinterDirectResult(directInfo);
    QCOMPARE(directInfo, result);
    // And it reads back to the service's texts.
    const QJsonObject sent = QJsonDocument::fromJson(device).object();
    // QJsonDocument parses UTF-8, hence the conversion. In the "no address" row the service's
    // object has no "ip"; a missing value reads as an empty text and so equals the "" that was
    // written.
    const QJsonObject back = QJsonDocument::fromJson(directInfo.toUtf8()).object();
    QCOMPARE(back.value(QStringLiteral("brand")).toString(),
             sent.value(QStringLiteral("brand")).toString());
    QCOMPARE(back.value(QStringLiteral("deviceName")).toString(),
             sent.value(QStringLiteral("devicename")).toString());
    QCOMPARE(back.value(QStringLiteral("ip")).toString(),
             sent.value(QStringLiteral("ip")).toString());
}

// The table cells can be edited, but the result is taken from the records the service sent. The
// case changes a cell, selects its row and expects the old name.
void TestPrinterDirectDialog::editedCellDoesNotChangeResult()
{
    PrinterDirectDialog dialog(m_serverUrl);
    QString editedText;
    auto answered = whenModal<PrinterDirectDialog>([&editedText](PrinterDirectDialog *d) {
        QTableView *table = tableOf(d);
        const QModelIndex name = table->model()->index(1, 1);
        table->edit(name);
        // The delegate creates its line edit as a child of the viewport. Without an editor the
        // dialog is cancelled, so exec() returns Rejected and the case fails instead of waiting
        // forever.
        auto *editor = table->viewport()->findChild<QLineEdit *>();
        if (!editor) {
            answer(d, Answer::Cancel);
            return;
        }
        // The old text has to be selected, or the typed text could be added to it instead of
        // replacing it.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Renamed"));
        QTest::keyClick(editor, Qt::Key_Enter);
        QCoreApplication::processEvents(); // the delegate commits through a queued call
        // Read while the dialog is open, to prove that the edit reached the model; otherwise an
        // unchanged result would prove nothing.
        editedText = name.data().toString();
        // Selects the edited row, since getPrinterDirectResult goes by the selection.
        clickRow(table, 1);
        answer(d, Answer::Ok);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(*answered);
    QCOMPARE(editedText, QStringLiteral("Renamed"));

    QString directInfo;
    dialog.getPrinterDirectResult(directInfo);
    // Still "Lab", although the cell now says "Renamed".
    QCOMPARE(directInfo, QStringLiteral(R"({"brand":"Canon","deviceName":"Lab","ip":"10.0.0.6"})"));
}

void TestPrinterDirectDialog::failedQueryGivesEmptyTable_data()
{
    QTest::addColumn<QString>("serverUrl");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Answer>("how");
    QTest::addColumn<int>("outcome");

    const QString loopback = QStringLiteral("http://127.0.0.1");
    // A complete, valid device list. In the HTTP 500 rows the status alone must keep it out of the
    // table.
    const QByteArray devices = readTestData(QStringLiteral("replies/devices-hall-lab.json"));
    QTest::newRow("HTTP 500, ok") << loopback << 500 << devices << Answer::Ok
                                  << int(QDialog::Accepted);
    QTest::newRow("HTTP 500, cancel")
        << loopback << 500 << devices << Answer::Cancel << int(QDialog::Rejected);
    // The code has to be the number 200: as the text "200" it counts as a failure, even with a
    // device in "data".
    QTest::newRow("code not 200, ok")
        << loopback << 200 << QByteArray(R"({"code":"200","data":[{"brand":"x"}]})") << Answer::Ok
        << int(QDialog::Accepted);
    QTest::newRow("no data, ok") << loopback << 200 << QByteArray(R"({"code":200})") << Answer::Ok
                                 << int(QDialog::Accepted);
    // Escape ends the dialog like cancel does, so the outcome is Rejected.
    QTest::newRow("not JSON, escape")
        << loopback << 200 << QByteArray("<html>") << Answer::Escape << int(QDialog::Rejected);
    // Counts on nothing listening at this second loopback address. The status and body are set on
    // the peer but play no part in the row.
    QTest::newRow("connection refused, ok") << QStringLiteral("http://127.0.0.2") << 200 << devices
                                            << Answer::Ok << int(QDialog::Accepted);
    // The dialog has to open and close normally even when there is no URL to ask.
    QTest::newRow("no server URL, ok")
        << QString() << 200 << devices << Answer::Ok << int(QDialog::Accepted);
    QTest::newRow("no server URL, closed")
        << QString() << 200 << devices << Answer::Close << int(QDialog::Rejected);
}

void TestPrinterDirectDialog::failedQueryGivesEmptyTable()
{
    QFETCH(QString, serverUrl);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(Answer, how);
    QFETCH(int, outcome);
    setServerUrl(serverUrl);
    m_quotaService.setResponse("/quota/findDeviceInfo", CannedResponse::json(body, status));

    LogCapture log;
    PrinterDirectDialog dialog(m_serverUrl);
    // Already empty when the constructor returns: a failed query leaves no row behind and does not
    // prevent the dialog from being built.
    QCOMPARE(tableOf(&dialog)->model()->rowCount(), 0);
    QVERIFY(log.anyContains(QStringLiteral("server url:  \"") + serverUrl + QLatin1Char('"')));

    auto answered = whenModal<PrinterDirectDialog>([how](PrinterDirectDialog *d) {
        // Exercises a click on an empty table before answering; it must not create a selection
        // that the result could then pick up.
        clickRow(tableOf(d), 0); // nothing there to hit
        answer(d, how);
    });
    QCOMPARE(dialog.exec(), outcome);
    QVERIFY(*answered);
    // Must be overwritten with an empty text whichever way the dialog was closed, also after ok.
    QString directInfo = QStringLiteral("stale");
    dialog.getPrinterDirectResult(directInfo);
    QCOMPARE(directInfo, QString());
}

void TestPrinterDirectDialog::elidedCellShowsItsTextAsToolTip_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("toolTip"); // empty: none
    // The one text too long for its column; the other two rows check that a text that fits brings
    // up no tooltip.
    QTest::newRow("long device name") << 1 << QStringLiteral("Floor 2, east wing, by the stairs");
    QTest::newRow("short brand") << 0 << QString();
    QTest::newRow("short address") << 2 << QString();
}

// A cell too narrow for its text shows the whole text as a tooltip; the columns keep the
// toolkit's widths.
void TestPrinterDirectDialog::elidedCellShowsItsTextAsToolTip()
{
    QFETCH(int, column);
    QFETCH(QString, toolTip);
    m_quotaService.setResponse(
        "/quota/findDeviceInfo",
        CannedResponse::json(
            R"({"code":200,"data":[{"brand":"Ricoh",)"
            R"("devicename":"Floor 2, east wing, by the stairs","ip":"10.0.0.5"}]})"));
    PrinterDirectDialog dialog(m_serverUrl);
    dialog.show();
    // Cell rectangles and global positions are meaningful once the window is laid out and on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, TestTime::scaled(5000)));
    QTableView *table = tableOf(&dialog);
    // The brand fits in the toolkit's width and keeps it.
    QCOMPARE(table->horizontalHeader()->sectionSize(0),
             table->horizontalHeader()->defaultSectionSize());

    // A tooltip left from an earlier row would otherwise be taken for this one's.
    QToolTip::hideText();
    const QRect cell = table->visualRect(table->model()->index(0, column));
    QHelpEvent help(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
    // Sent directly to the viewport, where item views receive tooltip requests, so the case does
    // not depend on the mouse position or the hover delay.
    QApplication::sendEvent(table->viewport(), &help);
    if (toolTip.isEmpty())
        QVERIFY2(!QToolTip::isVisible(), qPrintable(QToolTip::text()));
    else
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), toolTip, TestTime::scaled(5000));
    QToolTip::hideText();
}

void TestPrinterDirectDialog::fillingColumnWidths_data()
{
    // The text widths wanted per column, in the order brand, name, address. The expected widths
    // add up to "available", except in the last row.
    QTest::addColumn<QVector<int>>("needed");
    QTest::addColumn<int>("available");
    QTest::addColumn<QVector<int>>("widths");

    // The toolkit's width is 100 here, its smallest 30; the address (the last column) is served
    // first.
    QTest::newRow("all fit: the last column takes the rest")
        << QVector<int>{40, 60, 80} << 330 << QVector<int>{100, 100, 130};
    // The address takes 25 of the 30 spare pixels, and the 5 nobody needs go to it as well.
    QTest::newRow("a wide address gets what it needs")
        << QVector<int>{40, 60, 125} << 330 << QVector<int>{100, 100, 130};
    // Of the 30 spare pixels the address takes 20 to reach 120; the remaining 10 bring the name to
    // 110, half of the 220 it wants.
    QTest::newRow("the address first, the name takes what is left")
        << QVector<int>{40, 220, 120} << 330 << QVector<int>{100, 110, 120};
    // Of the 100 spare pixels the address takes 10 and the name 40. The remaining 50 go to the
    // last column: 110 + 50 = 160.
    QTest::newRow("room for both, the rest to the last")
        << QVector<int>{40, 140, 110} << 400 << QVector<int>{100, 140, 160};
    // Nothing is spare and the address lacks 60. The brand needs 40 of its 100 and gives up
    // exactly those 60, so the name keeps its 100.
    QTest::newRow("no room beyond the toolkit's widths: the brand lends what it leaves")
        << QVector<int>{40, 220, 160} << 300 << QVector<int>{40, 100, 160};
    // The address lacks 100. The brand can give 60 without being cut, so the name gives the other
    // 40 although its own text is already too long.
    QTest::newRow("a long header beside: the name column lends its own")
        << QVector<int>{40, 220, 200} << 300 << QVector<int>{40, 60, 200};
    // Both others stop at 30, which leaves 300 - 60 = 240 for an address that wants 290.
    QTest::newRow("the address cut only at the others' smallest width")
        << QVector<int>{40, 220, 290} << 300 << QVector<int>{30, 30, 240};
    // Nothing shrinks to fit: each text needs less than 100, so the columns keep it and together
    // exceed the 250 available.
    QTest::newRow("narrower than the toolkit's widths")
        << QVector<int>{40, 60, 80} << 250 << QVector<int>{100, 100, 100};
}

void TestPrinterDirectDialog::fillingColumnWidths()
{
    QFETCH(QVector<int>, needed);
    QFETCH(int, available);
    QFETCH(QVector<int>, widths);
    // The leading colons are needed: without them the name would find this slot, which takes no
    // arguments. The final 2 is the index of the column served first.
    QCOMPARE(::fillingColumnWidths(needed, 100, 30, available, 2), widths);
}

void TestPrinterDirectDialog::addressesWholeAtTheDialogsSize_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QByteArray>("devices");
    const QByteArray wideAddresses =
        R"({"code":200,"data":[{"brand":"Ricoh","devicename":"Hall","ip":"192.168.100.200"},)"
        R"({"brand":"Canon","devicename":"Lab","ip":"192.168.10.21"}]})";
    const QByteArray longName =
        R"({"code":200,"data":[{"brand":"Ricoh","devicename":"Floor 2, east wing, by the )"
        R"(stairs","ip":"192.168.100.200"}]})";
    for (const char *style : {"Fusion", "chameleon"}) {
        QTest::addRow("%s, wide addresses", style) << style << wideAddresses;
        QTest::addRow("%s, a long name beside", style) << style << longName;
    }
}

// At the dialog's own size the columns span the table's whole width, and no address is cut
// while the table has room for it.
void TestPrinterDirectDialog::addressesWholeAtTheDialogsSize()
{
    QFETCH(QString, style);
    QFETCH(QByteArray, devices);
    // Read before the change, because QApplication deletes the old style when a new one is set.
    // The name is what the factory needs to create it again.
    const QString before = QApplication::style()->objectName();
    QStyle *created = QStyleFactory::create(style);
    QVERIFY2(created, qPrintable(QStringLiteral("style not available: ") + style));
    QApplication::setStyle(created);
    // Restores the style even when a failed check leaves the function early. Declared before the
    // dialog, it runs after the dialog has been destroyed.
    const auto restoreStyle =
        qScopeGuard([&before] { QApplication::setStyle(QStyleFactory::create(before)); });

    m_quotaService.setResponse("/quota/findDeviceInfo", CannedResponse::json(devices));
    PrinterDirectDialog dialog(m_serverUrl);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableView *table = tableOf(&dialog);
    QHeaderView *header = table->horizontalHeader();

    // Polled, since the header may reach the viewport's width some time after the window is
    // exposed.
    QTRY_COMPARE(header->length(), table->viewport()->width());
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QModelIndex address = table->model()->index(row, 2);
        // Rebuilds the option a delegate would get for this cell, with rectangle, text and font,
        // because isCellTextElided judges an option and not an index.
        QStyleOptionViewItem cell;
        cell.initFrom(table->viewport());
        cell.widget = table;
        cell.rect = table->visualRect(address);
        cell.features |= QStyleOptionViewItem::HasDisplay;
        cell.text = address.data().toString();
        cell.font = table->font();
        cell.fontMetrics = QFontMetrics(cell.font);
        QVERIFY2(!isCellTextElided(cell),
                 qPrintable(
                     QStringLiteral("%1 cut in %2 px").arg(cell.text).arg(header->sectionSize(2))));
    }
}

QTEST_MAIN(TestPrinterDirectDialog)
#include "tst_printerdirectdialog.moc"
