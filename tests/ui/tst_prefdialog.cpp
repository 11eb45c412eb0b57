// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/dialogtesting.h"
#include "ui/dialogs/prefdialog.h"

#include <QLineEdit>
#include <QUrl>
#include <QtTest>

// Puts a server URL into PrefDialog, ends the dialog the way a user would and checks what comes
// out: accepted text unchanged, rejected edits dropped. The modal tests arm whenModal before
// exec(), because exec() blocks until the callback has answered the dialog. Test data rows carry
// an Answer through QVariant, which needs the metatype declared here.
Q_DECLARE_METATYPE(Answer)

class TestPrefDialog : public QObject
{
    Q_OBJECT

private slots:
    void frame();
    void acceptedTextIsVerbatim_data();
    void acceptedTextIsVerbatim();
    void typedTextIsVerbatim();
    void everyOtherEndRejects_data();
    void everyOtherEndRejects();
};

// Finds the field by its place in the form, row 0 and column 1. The cast gives null if another
// kind of widget sits there; frame() checks for that, the other tests dereference the result
// directly.
static QLineEdit *urlField(PrefDialog &dialog)
{
    return qobject_cast<QLineEdit *>(rowWidget(&dialog, 0, 1));
}

void TestPrefDialog::frame()
{
    PrefDialog dialog;
    verifyFormFrame(&dialog, QStringLiteral("preference"), {QStringLiteral("serverurl")});
    // A failed check inside verifyFormFrame returns from that helper alone, so the test has to
    // stop itself here.
    if (QTest::currentTestFailed())
        return;

    QLineEdit *field = urlField(dialog);
    QVERIFY(field);
    QCOMPARE(field->minimumWidth(), 400);
    QCOMPARE(field->maximumWidth(), 400);
    QVERIFY(!field->validator());
    QVERIFY(field->text().isEmpty());

    // The placeholder shows the expected form: http, a private IPv4 host, nothing more.
    const QUrl example(field->placeholderText(), QUrl::StrictMode);
    QCOMPARE(example.scheme(), QStringLiteral("http"));
    QVERIFY2(isPrivateIpv4(example.host()), qPrintable(field->placeholderText()));
    // QUrl::port() gives -1 when the URL names no port.
    QCOMPARE(example.port(), -1);
    QVERIFY(example.path().isEmpty());
    // Comparing the whole text also rules out what the checks above let through, such as a query
    // or user info.
    QCOMPARE(field->placeholderText(), QStringLiteral("http://") + example.host());
}

void TestPrefDialog::acceptedTextIsVerbatim_data()
{
    QTest::addColumn<QString>("serverUrl");
    QTest::newRow("plain") << QStringLiteral("http://10.1.2.3");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks around") << QStringLiteral("  http://10.1.2.3  ");
    QTest::newRow("trailing slash") << QStringLiteral("http://print.example/");
    QTest::newRow("port and path") << QStringLiteral("https://print.example:8443/base");
    QTest::newRow("not a URL") << QStringLiteral("print server, 3rd floor");
    QTest::newRow("non-ASCII") << QStringLiteral("http://drucker.\u00fcberall.example");
}

void TestPrefDialog::acceptedTextIsVerbatim()
{
    QFETCH(QString, serverUrl);
    PrefDialog dialog;
    // The earlier URL must be replaced completely; in the "empty" row a setter that skips empty
    // text would leave it standing.
    dialog.setServerUrl(QStringLiteral("http://earlier.example"));
    dialog.setServerUrl(serverUrl);

    auto shownText = std::make_shared<QString>();
    auto answered = whenModal<PrefDialog>([shownText](PrefDialog *d) {
        *shownText = urlField(*d)->text();
        answer(d, Answer::Ok);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(*answered);
    QCOMPARE(*shownText, serverUrl);

    // The preset text shows that the getter writes its argument even when the URL is empty.
    QString result = QStringLiteral("stale");
    dialog.getServerUrlResult(result);
    QCOMPARE(result, serverUrl);
}

void TestPrefDialog::typedTextIsVerbatim()
{
    PrefDialog dialog;
    auto answered = whenModal<PrefDialog>([](PrefDialog *d) {
        // No URL was set before, so the field starts empty and the typed keys, blanks included,
        // are the whole expected text.
        QTest::keyClicks(urlField(*d), QStringLiteral(" http://172.16.0.9/ "));
        answer(d, Answer::Ok);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(*answered);
    QString result;
    dialog.getServerUrlResult(result);
    QCOMPARE(result, QStringLiteral(" http://172.16.0.9/ "));
}

void TestPrefDialog::everyOtherEndRejects_data()
{
    QTest::addColumn<Answer>("how");
    QTest::newRow("cancel") << Answer::Cancel;
    QTest::newRow("escape") << Answer::Escape;
    QTest::newRow("window closed") << Answer::Close;
}

void TestPrefDialog::everyOtherEndRejects()
{
    QFETCH(Answer, how);
    PrefDialog dialog;
    dialog.setServerUrl(QStringLiteral("http://10.0.0.1"));
    auto answered = whenModal<PrefDialog>([how](PrefDialog *d) {
        QTest::keyClicks(urlField(*d), QStringLiteral("/edited"));
        answer(d, how);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(*answered);

    // The next use starts from what the flow puts in, not from the abandoned edit.
    dialog.setServerUrl(QStringLiteral("http://10.0.0.1"));
    QString result;
    dialog.getServerUrlResult(result);
    QCOMPARE(result, QStringLiteral("http://10.0.0.1"));
}

QTEST_MAIN(TestPrefDialog)
#include "tst_prefdialog.moc"
