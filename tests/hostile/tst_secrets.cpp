// SPDX-License-Identifier: GPL-3.0-or-later
// Across every way a sign-in can go, the password, its two wire forms and the server's token
// appear in no log line, no notification and nowhere in the settings file.
#include "core/httpexchange.h"
#include "core/settingskeys.h"
#include "core/util.h"
#include "support/fakeonlinestate.h"
#include "support/flowcontexttesting.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"
#include "support/modaldialogs.h"
#include "support/recordingsink.h"
#include "support/settingsfile.h"
#include "ui/dialogs/userdialog.h"
#include "ui/flows/userflow.h"

#include <QAction>
#include <QTest>
#include <QUrl>

namespace {

const QByteArray signInPath = "/apis/core/checkuserpassword";
// Reserved characters, a space and non-ASCII letters make the percent-encoded form differ from the
// plain one, so a leak in either form is searched for separately.
const QString password = QStringLiteral("Zq8#p\u00e4ssw\u00f6rd+/=&% x");
const QString token = QStringLiteral("tok-7f3a9c-SECRET");

// The code is pasted in as raw JSON, so the caller picks its type: 200 gives a number, "\"200\""
// gives a string. Whatever the code, the reply carries the token, so rejected sign-ins can leak it
// too.
QByteArray signInReply(const QByteArray &code)
{
    return "{\"code\":" + code +
           ",\"msg\":\"server says hi\",\"data\":{\"username\":\"Bob\","
           "\"token\":\"" +
           token.toUtf8() + "\",\"email\":\"bob@example.org\"}}";
}

// Every form in which a secret could leak, as text and percent-encoded.
QStringList secretForms()
{
    QStringList forms{password, md5(password), safeEncode(password),
                      QString::fromLatin1(password.toUtf8().toBase64()), token};
    // The loop walks a copy because appending to the list being iterated would invalidate its
    // iterators. Five plain forms become ten entries.
    const QStringList plain = forms;
    for (const QString &form : plain)
        forms.append(QString::fromLatin1(QUrl::toPercentEncoding(form)));
    return forms;
}

} // namespace

// Runs the real sign-in flow once per scenario against two loopback peers, then searches the
// captured log, the recorded notifications and the settings file for each secret form. The peers
// start out answering with success, and a scenario changes one condition before the flow runs.
class TestSecrets : public QObject
{
    Q_OBJECT

private slots:
    void signInPaths_data();
    void signInPaths();
};

void TestSecrets::signInPaths_data()
{
    QTest::addColumn<QByteArray>("scenario");
    for (const char *s :
         {"signed in", "signed in, registration refused", "signed in, then out", "rejected",
          "string code", "http 500", "not json", "refused", "never answers", "offline"})
        QTest::newRow(s) << QByteArray(s);
}

void TestSecrets::signInPaths()
{
    QFETCH(QByteArray, scenario);

    SettingsFile file;
    LoopbackHttpPeer station;
    LoopbackHttpPeer server;
    QVERIFY(station.listen() && server.listen());
    FakeOnlineState online;
    UserDialog dialog;
    QAction userAction;
    RecordingSink notifications;
    SettingsValues values;
    values.targetPrinter = station.baseUrl();
    values.serverUrl = server.baseUrl();
    // An empty result means the write succeeded. It also puts content in the file, so the later
    // searches have something to look through.
    QVERIFY(file.settings().write(values, {TARGET_PRINTER, SERVER_URL}).isEmpty());
    FlowContext context = flowContextOn(values, file.settings(), &online);
    context.notifications = &notifications;
    context.menu.user = &userAction;
    // The flow works on this same values object: "refused" changes serverUrl after this point, and
    // the outcome is read back from currentUser.
    UserFlow flow(&dialog, context);

    station.setResponse("/ipinfo", CannedResponse::json("{\"code\":\"200\"}"));
    station.setResponse("/remove", CannedResponse::json("{\"code\":\"200\"}"));
    server.setResponse(signInPath, CannedResponse::json(signInReply("200")));
    const ExchangeLimits defaults = exchangeLimits();

    if (scenario == "signed in, registration refused") {
        // The body still claims success; only the HTTP status says otherwise. The user is expected
        // to stay signed in regardless.
        station.setResponse("/ipinfo", CannedResponse::json("{\"code\":\"200\"}", 500));
    } else if (scenario == "rejected") {
        server.setResponse(signInPath, CannedResponse::json(signInReply("401")));
    } else if (scenario == "string code") {
        server.setResponse(signInPath, CannedResponse::json(signInReply("\"200\"")));
    } else if (scenario == "http 500") {
        server.setResponse(signInPath, CannedResponse::json(signInReply("200"), 500));
    } else if (scenario == "not json") {
        // The token sits in a body that cannot be parsed, so a parser message quoting its input
        // would be caught.
        server.setResponse(signInPath, CannedResponse::json("<html>" + token.toUtf8()));
    } else if (scenario == "refused") {
        values.serverUrl = QStringLiteral("http://127.0.0.1:1");
    } else if (scenario == "never answers") {
        // The handler writes nothing, so only the deadline ends the exchange; 500 ms keeps that
        // wait short.
        server.setHandler(signInPath, [](QTcpSocket *, const RecordedRequest &) {});
        ExchangeLimits shorter = defaults;
        shorter.deadlineMs = 500;
        setExchangeLimits(shorter);
    } else if (scenario == "offline") {
        online.change(false);
    }

    LogCapture log;
    // The dialog's answer is arranged first because flow() does not return until the dialog has
    // been dealt with.
    answerUserDialog(QStringLiteral("bob"), password);
    flow();
    if (scenario == "signed in, then out") {
        // A password typed with an empty name is ignored, and must not surface either.
        answerUserDialog(QString(), password);
        flow();
    }
    // Restored before the checks: a failing one returns from the function at once and would leave
    // the 500 ms deadline to later rows.
    setExchangeLimits(defaults);

    const bool signedIn = scenario.startsWith("signed in") && scenario != "signed in, then out";
    QCOMPARE(values.currentUser, signedIn ? QStringLiteral("Bob") : QString());
    // For "signed in, then out" the count of 1 also shows that the second dialog sent no sign-in
    // request.
    if (scenario != "offline")
        QCOMPARE(server.requests().size(), scenario == "refused" ? 0 : 1);

    const QByteArray stored = file.bytes();
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains("token"));
    for (const QString &secret : secretForms()) {
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(secret), qPrintable(QStringLiteral("log: ") + line));
        for (const Notification &told : notifications.shown) {
            const QString text = told.title + QLatin1Char('\n') + told.text;
            QVERIFY2(!text.contains(secret), qPrintable(QStringLiteral("notification: ") + text));
        }
        QVERIFY2(!stored.contains(secret.toUtf8()), stored.constData());
        // The library escapes non-ASCII text in its own way; look for that form as well.
        QSettings probe(settingsFilePath(), QSettings::IniFormat);
        // Reading through QSettings undoes the file's escapes, so an umlaut in the password
        // compares as itself.
        for (const QString &key : probe.allKeys())
            QVERIFY(!probe.value(key).toString().contains(secret));
    }
}

QTEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
