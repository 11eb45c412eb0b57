// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/httpexchange.h"
#include "core/signin.h"
#include "support/jsonerrorline.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"

#include <QTcpSocket>
#include <QTranslator>
#include <QtTest>

// Runs in a private network namespace: a bare "http://127.0.0.1" means port 80.
class TestSignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void requestOnTheWire();
    void formBody_data();
    void formBody();
    void replies_data();
    void replies();
    void networkErrors_data();
    void networkErrors();
    void ownFailureInTheCatalogue();

private:
    LoopbackHttpPeer *m_peer = nullptr;
    LogCapture *m_capture = nullptr;
    // Filled by the tests with what must stay out of the log; cleanup() searches the captured
    // lines for it and init() empties it.
    QStringList m_secrets;
};

namespace {
const QString SERVER = QStringLiteral("http://127.0.0.1");
const QByteArray PATH = "/apis/core/checkuserpassword";
} // namespace

// Runs once, and a failure here keeps the tests from running, since no peer would answer them. The
// peer belongs to the test object, and its port has to be 80 because SERVER names none.
void TestSignIn::initTestCase()
{
    m_peer = new LoopbackHttpPeer(this);
    QVERIFY2(m_peer->listen(80), "needs port 80: run it through ctest, in a network namespace");
}

// Gives each test and row an empty request list, so that a count of one means this sign-in alone,
// and a good reply that a test may override.
void TestSignIn::init()
{
    m_peer->clearRequests();
    m_peer->setResponse(PATH, CannedResponse::jsonFile(QStringLiteral("replies/signin-ok.json")));
    m_capture = new LogCapture;
    m_secrets.clear();
}

// No password, digest, encoded password or server token may reach any log line.
void TestSignIn::cleanup()
{
    // The lines are copied and the capture deleted before the first check, because a failing
    // QVERIFY2 returns at once and would leave the capture in place for the next test.
    const QStringList lines = m_capture->lines();
    delete m_capture;
    m_capture = nullptr;
    m_secrets << QStringLiteral("SECRET");
    for (const QString &line : lines) {
        for (const QString &secret : std::as_const(m_secrets))
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

void TestSignIn::requestOnTheWire()
{
    // The three forms the password takes: plain, its MD5 digest in hex, and its Base64 text.
    m_secrets << QStringLiteral("secret") << QStringLiteral("5eb65d433a752f20d1da4eb86c784c8a")
              << QStringLiteral("c2VjcmV0");
    signIn(SERVER, QStringLiteral("alice"), QStringLiteral("secret"));
    QCOMPARE(m_peer->requests().size(), 1);
    const RecordedRequest request = m_peer->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, PATH);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(request.header("Host"), QByteArray("127.0.0.1"));
    QVERIFY(!request.hasHeader("Cookie"));
    QVERIFY(!request.hasHeader("Authorization"));
    QCOMPARE(request.body, QByteArray("username=alice&password=5eb65d433a752f20d1da4eb86c784c8a"
                                      "&rawpassword=c2VjcmV0"));
}

// Each body holds the percent-encoded user name, the MD5 digest of the password in hex, and its
// Base64 text with "+", "/" and "=" replaced by "^", "_" and "*". So "cMOkIHNzKy8/" goes out as
// "cMOkIHNzKy8_", while the password ">>>?" gives "Pj4+Pw==", then "Pj4^Pw**", and after escaping
// "Pj4%5EPw**".
void TestSignIn::formBody_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("body");
    const QByteArray secret = "&password=5eb65d433a752f20d1da4eb86c784c8a&rawpassword=c2VjcmV0";
    QTest::newRow("space") << QStringLiteral("al ice") << QStringLiteral("secret")
                           << "username=al%20ice" + secret;
    // A form decoder reads a bare "+" as a space.
    QTest::newRow("plus") << QStringLiteral("a+b") << QStringLiteral("secret")
                          << "username=a%2Bb" + secret;
    // A name that already looks encoded is not decoded first: its "%" becomes "%25", so "%20" goes
    // out as "%2520" and a form decoder gets back the typed text.
    QTest::newRow("percent taken literally")
        << QStringLiteral("a%20b%") << QStringLiteral("secret") << "username=a%2520b%25" + secret;
    QTest::newRow("encoded plus taken literally")
        << QStringLiteral("a%2B") << QStringLiteral("secret") << "username=a%252B" + secret;
    QTest::newRow("delimiters") << QStringLiteral("a&b=c#d") << QStringLiteral("secret")
                                << "username=a%26b%3Dc%23d" + secret;
    QTest::newRow("utf-8") << QString::fromUtf8("\xe5\xbc\xa0\xc3\xa9") << QStringLiteral("secret")
                           << "username=%E5%BC%A0%C3%A9" + secret;
    QTest::newRow("empty user") << QString() << QStringLiteral("secret") << "username=" + secret;
    // Digest over the UTF-8 bytes; the encoded form's "_" needs no escaping.
    QTest::newRow("utf-8 password")
        << QStringLiteral("bob") << QString::fromUtf8("p\xc3\xa4 ss+/?")
        << QByteArray("username=bob&password=84a7bac25a44347ec449314cbcb3b6a6"
                      "&rawpassword=cMOkIHNzKy8_");
    // "+" and "=" of Base64 as "^" and "*", of which only "^" needs escaping.
    QTest::newRow("base64 with plus and padding")
        << QStringLiteral("bob") << QStringLiteral(">>>?")
        << QByteArray("username=bob&password=be68fb097b4c402cf75dbbc0e71357a0"
                      "&rawpassword=Pj4%5EPw**");
    // An empty password is not left out: the digest of zero bytes is sent, and the raw field
    // stands empty.
    QTest::newRow("empty password")
        << QStringLiteral("bob") << QString()
        << QByteArray("username=bob&password=d47674ac2c7e54972b55dccb0338e717"
                      "&rawpassword=");
}

void TestSignIn::formBody()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, body);
    // contains() is true for an empty string, so an empty password in m_secrets would make
    // cleanup() fail on any logged line.
    if (!password.isEmpty())
        m_secrets << password;
    signIn(SERVER, user, password);
    QCOMPARE(m_peer->requests().size(), 1);
    QCOMPARE(m_peer->requests().first().body, body);
}

// "user" is what signIn() must return first, and it stays empty when the sign-in is refused;
// "message" is the second part. The log column lists the complete expected output, so an empty
// list means that nothing may be logged.
void TestSignIn::replies_data()
{
    QTest::addColumn<QString>("replyFile");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("ok") << QStringLiteral("replies/signin-ok.json") << QStringLiteral("alice")
                        << QStringLiteral("login ok")
                        << QStringList{QStringLiteral(
                               "code 200, username:  \"alice\" , email:  \"alice@example.org\"")};
    // The test signs in as "alice", so "bob" shows that the name comes from the reply and not from
    // what was typed.
    QTest::newRow("state only") << QStringLiteral("replies/signin-state-only.json")
                                << QStringLiteral("bob") << QStringLiteral("welcome")
                                << QStringList{QStringLiteral(
                                       "code 200, username:  \"bob\" , email:  \"\"")};
    QTest::newRow("code 500, state 200")
        << QStringLiteral("replies/signin-code-500-state-200.json") << QString()
        << QStringLiteral("server busy") << QStringList();
    // The message says "login ok", yet no user is returned: success does not hang on the text.
    QTest::newRow("string code") << QStringLiteral("replies/signin-string-code.json") << QString()
                                 << QStringLiteral("login ok") << QStringList();
    QTest::newRow("denied") << QStringLiteral("replies/signin-denied.json") << QString()
                            << QStringLiteral("wrong password") << QStringList();
    QTest::newRow("html") << QStringLiteral("replies/redirect.html") << QString() << QString()
                          << QStringList{
                                 jsonErrorLineOfFile(QStringLiteral("replies/redirect.html"))};
}

void TestSignIn::replies()
{
    QFETCH(QString, replyFile);
    QFETCH(QString, user);
    QFETCH(QString, message);
    QFETCH(QStringList, log);
    m_secrets << QStringLiteral("pw-XYZ");
    m_peer->setResponse(PATH, CannedResponse::jsonFile(replyFile));
    const QPair<QString, QString> result =
        signIn(SERVER, QStringLiteral("alice"), QStringLiteral("pw-XYZ"));
    QCOMPARE(result.first, user);
    QCOMPARE(result.second, message);
    QCOMPARE(m_capture->lines(), log);
}

void TestSignIn::networkErrors_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // Status 0 makes the test leave the peer's reply alone: with an empty server the URL is only
    // the path, without a scheme, and the request fails before there is an HTTP status.
    QTest::newRow("empty server url")
        << QString() << 0 << QStringLiteral("Protocol \"\" is unknown");
    QTest::newRow("500 with a good body")
        << SERVER << 500
        << QStringLiteral("Error transferring http://127.0.0.1/apis/core/checkuserpassword"
                          " - server replied: Internal Server Error");
    QTest::newRow("404 with a good body")
        << SERVER << 404
        << QStringLiteral("Error transferring http://127.0.0.1/apis/core/checkuserpassword"
                          " - server replied: Not Found");
    // Server and path are joined as they are, so the slash shows up doubled in the URL of the
    // error.
    QTest::newRow("trailing slash")
        << SERVER + QLatin1Char('/') << 404
        << QStringLiteral("Error transferring http://127.0.0.1//apis/core/checkuserpassword"
                          " - server replied: Not Found");
}

void TestSignIn::networkErrors()
{
    QFETCH(QString, server);
    QFETCH(int, status);
    QFETCH(QString, error);
    m_secrets << QStringLiteral("pw-XYZ");
    // The body would pass: an error status must keep it unread.
    if (status)
        m_peer->setResponse(
            PATH, CannedResponse::jsonFile(QStringLiteral("replies/signin-ok.json"), status));
    const QPair<QString, QString> result =
        signIn(server, QStringLiteral("alice"), QStringLiteral("pw-XYZ"));
    QCOMPARE(result.first, QString());
    QCOMPARE(result.second, error);
    // The log holds the error as QDebug prints a string, in quotes and with inner quotes escaped:
    // Protocol "" is unknown appears as "Protocol \"\" is unknown".
    QString logged = error;
    logged.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    QCOMPARE(m_capture->lines(),
             QStringList{QStringLiteral("request error:  \"") + logged + QLatin1Char('"')});
}

// The message of a failure the client detects itself is the catalogue's; its log line is not.
void TestSignIn::ownFailureInTheCatalogue()
{
    // The short deadline keeps the wait to 300 ms, and the number comes back in both the message
    // and the log line.
    ExchangeLimits limits;
    limits.deadlineMs = 300;
    setExchangeLimits(limits);
    // The handler takes the request and answers nothing, so the deadline is what ends the
    // exchange.
    m_peer->setHandler(PATH, [](QTcpSocket *, const RecordedRequest &) {});
    QTranslator catalogue;
    QVERIFY(catalogue.load(QStringLiteral(TALVIK_BUILT_CATALOGUE)));
    QCoreApplication::installTranslator(&catalogue);
    // The result is kept, and translator, handler and limits are undone before the first
    // comparison, since a failing QCOMPARE returns at once and a later test would inherit what was
    // still set.
    const QPair<QString, QString> result =
        signIn(SERVER, QStringLiteral("alice"), QStringLiteral("pw-XYZ"));
    QCoreApplication::removeTranslator(&catalogue);
    m_peer->removeHandler(PATH);
    setExchangeLimits(ExchangeLimits());
    m_secrets << QStringLiteral("pw-XYZ");

    QCOMPARE(result.first, QString());
    QCOMPARE(result.second, QStringLiteral("请求超时（300 ms 内无完整回复）"));
    QCOMPARE(m_capture->lines(),
             QStringList{QStringLiteral("request error:  \"exchange timed out after 300 ms\"")});
}

QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_signin.moc"
