// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/httpexchange.h"
#include "core/secretmemory.h"
#include "core/settingskeys.h"
#include "support/dialogtesting.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"
#include "support/menuflowfixture.h"
#include "ui/dialogs/userdialog.h"
#include "ui/flows/userflow.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QTranslator>
#include <QtTest>

namespace {

const QByteArray signInPath = "/apis/core/checkuserpassword";
// Besides being typed, this is the text transitions() looks for in the log, so it has to be unlike
// anything the flow would log for another reason.
const QString password = QStringLiteral("s3cret-Pw");

QLineEdit *usernameField(QDialog *dialog)
{
    return qobject_cast<QLineEdit *>(rowWidget(dialog, 0, 1));
}

QLineEdit *passwordField(QDialog *dialog)
{
    return qobject_cast<QLineEdit *>(rowWidget(dialog, 1, 1));
}

QStringList texts(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *text : list)
        result.append(QString::fromUtf8(text));
    return result;
}

void type(QLineEdit *edit, const QString &text)
{
    // The dialog opens with the stored user already filled in, as reopenedShowsStoredUser()
    // checks. Without clearing, "bob" typed after a stored "Bob" would give "Bobbob".
    edit->clear();
    QTest::keyClicks(edit, text);
}

} // namespace

// Runs the sign-in flow from the menu action to its effects: the settings in memory and on file,
// the action's text, the notifications, the log, and the requests to two loopback peers. m_server
// plays the sign-in server, while the fixture's station receives the registration. Each test, and
// each data row, starts from the state init() builds.
class TestUserFlow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void transitions_data();
    void transitions();
    void reopenedShowsStoredUser();
    void noPasswordOutlivesItsSignIn_data();
    void noPasswordOutlivesItsSignIn();
    void failureLoggedInEnglish_data();
    void failureLoggedInEnglish();
    void unsavedSignInTellsBothSaveLast();
    void noCoreWhileThePasswordIsHeld();

private:
    void runFlow(std::function<void(UserDialog *)> answerDialog);

    std::unique_ptr<MenuFlowFixture> m_flow;
    std::unique_ptr<UserDialog> m_dialog;
    std::unique_ptr<LoopbackHttpPeer> m_server;
};

void TestUserFlow::init()
{
    m_flow.reset(new MenuFlowFixture);
    QVERIFY(m_flow->isValid());
    m_dialog.reset(new UserDialog);
    // A marker the flow would not write itself, so transitions() can tell that the action's text
    // was left alone.
    m_flow->userAction.setText(QStringLiteral("before"));
    m_server.reset(new LoopbackHttpPeer);
    QVERIFY(m_server->listen());

    // Signed in as alice; the file lacks the key, so any write of it shows.
    m_flow->values.targetPrinter = m_flow->station.baseUrl();
    m_flow->values.currentUser = QStringLiteral("alice");
    m_flow->values.serverUrl = m_server->baseUrl();
    m_flow->values.directInfo =
        QStringLiteral(R"({"brand":"Acme","deviceName":"Hall","ip":"10.0.0.7"})");

    // The dialog is the context object of the connection, so destroying the dialog in cleanup()
    // also ends the connection. Triggering the action is then all that a test needs to start the
    // flow.
    QObject::connect(&m_flow->userAction, &QAction::triggered, m_dialog.get(),
                     UserFlow(m_dialog.get(), m_flow->context()));
}

void TestUserFlow::cleanup()
{
    // Reverse order of creation. The fixture goes last because the flow connected in init() was
    // built on its context and is triggered by its action.
    m_server.reset();
    m_dialog.reset();
    m_flow.reset();
}

void TestUserFlow::runFlow(std::function<void(UserDialog *)> answerDialog)
{
    // A failure here returns only from runFlow(), and the calling test goes on to its own checks;
    // the failure is still recorded against that test.
    QVERIFY2(m_flow->run(m_flow->userAction, answerDialog), "the user dialog did not open");
}

void TestUserFlow::transitions_data()
{
    QTest::addColumn<QString>("typedUser");
    QTest::addColumn<QString>("typedPassword");
    QTest::addColumn<bool>("online");
    // Sets the network offline when the sign-in request arrives at the server, which lies between
    // the flow's two tests of the network.
    QTest::addColumn<bool>("dropsDuringSignIn");
    QTest::addColumn<bool>("serverReachable");
    QTest::addColumn<QByteArray>("signInReply");
    QTest::addColumn<bool>("signInSent");
    QTest::addColumn<QString>("currentUser");    // "<unchanged>": still alice, key never written
    QTest::addColumn<QString>("notification");   // "<none>": nothing shown
    QTest::addColumn<QByteArray>("stationPath"); // empty: nothing sent
    QTest::addColumn<QByteArray>("stationBody");
    // Lines that must be present. Others may appear beside them, so a row names just those that
    // identify its path.
    QTest::addColumn<QStringList>("logLines");

    const QString unchanged = QStringLiteral("<unchanged>");
    const QString noNotification = QStringLiteral("<none>");
    const QByteArray noReply;
    // The name differs from the typed "bob" in its capital, which shows whose form is stored. The
    // token is there so that transitions() can check it stays out of the log.
    const QByteArray okReply =
        R"({"code":200,"msg":"welcome","data":{"username":"Bob","token":"tok-123","email":"bob@example.org"}})";
    const QByteArray refusedReply = R"({"code":401,"msg":"wrong password"})";

    // A password is typed here but does not matter: an empty name means signing out, no request
    // goes to the server, and the station gets "/remove" with an empty body.
    QTest::newRow("empty user signs out, online")
        << "" << password << true << false << true << noReply << false << "" << noNotification
        << QByteArray("/remove") << QByteArray()
        << texts({"empty username confirmed!", "remove username succeed."});
    // The user is removed locally even without a network; only the message to the station is
    // dropped.
    QTest::newRow("empty user signs out, offline")
        << ""
        << "" << false << false << true << noReply << false << "" << noNotification << QByteArray()
        << QByteArray()
        << texts({"empty username confirmed!", "username removed but network disconnected"});
    QTest::newRow("empty password refused")
        << "bob"
        << "" << true << false << true << noReply << false << unchanged << noNotification
        << QByteArray() << QByteArray() << texts({"empty password!"});
    // A single blank is sent to the server like any other password, so the refusal comes from the
    // reply and not from the flow's own check for an empty one.
    QTest::newRow("blank password is a password")
        << "bob"
        << " " << true << false << true << refusedReply << true << unchanged << "wrong password"
        << QByteArray() << QByteArray() << texts({R"(confirmed by username:  "bob")"});
    // The server would be reachable, yet nothing is sent: the flow's own test of the network stops
    // it. Only the log tells of it.
    QTest::newRow("offline at the first test")
        << "bob" << password << false << false << true << noReply << false << unchanged
        << noNotification << QByteArray() << QByteArray()
        << texts({R"(confirmed by username:  "bob")",
                  "network disconnected, can not change user now."});
    QTest::newRow("sign-in refused")
        << "bob" << password << true << false << true << refusedReply << true << unchanged
        << "wrong password" << QByteArray() << QByteArray()
        << texts({R"(sign in for username:  "bob"  failed. message:  "wrong password")"});
    // The flow is pointed at a closed port, so m_server sees no request and the socket's error
    // text takes the place of the server's message.
    QTest::newRow("server unreachable")
        << "bob" << password << true << false << false << noReply << false << unchanged
        << "Connection refused" << QByteArray() << QByteArray()
        << texts({R"(sign in for username:  "bob"  failed. message:  "Connection refused")"});
    // "bob" is typed and the reply says "Bob". "Bob" is then stored, shown in the menu and sent to
    // the station, while the log line about confirming still has the typed form.
    QTest::newRow("signed in, server's form of the name")
        << "bob" << password << true << false << true << okReply << true << "Bob"
        << "welcome" << QByteArray("/ipinfo")
        << QByteArray(R"({"direct":"10.0.0.7","username":"Bob"})")
        << texts({R"(confirmed by username:  "bob")", "send ip info succeed."});
    // The same accepted reply, but the network is gone afterwards: the new user is kept and
    // "welcome" is shown, while "/ipinfo" is not sent.
    QTest::newRow("signed in, offline at the second test")
        << "bob" << password << true << true << true << okReply << true << "Bob"
        << "welcome" << QByteArray() << QByteArray()
        << texts({"userinfo signed in but network disconnected"});
}

void TestUserFlow::transitions()
{
    QFETCH(QString, typedUser);
    QFETCH(QString, typedPassword);
    QFETCH(bool, online);
    QFETCH(bool, dropsDuringSignIn);
    QFETCH(bool, serverReachable);
    QFETCH(QByteArray, signInReply);
    QFETCH(bool, signInSent);
    QFETCH(QString, currentUser);
    QFETCH(QString, notification);
    QFETCH(QByteArray, stationPath);
    QFETCH(QByteArray, stationBody);
    QFETCH(QStringList, logLines);

    m_flow->online.setOnline(online);
    // A row without a reply leaves the path unset; in those rows no sign-in request is expected to
    // reach the server.
    if (!signInReply.isEmpty())
        m_server->setResponse(signInPath, CannedResponse::json(signInReply));
    if (!serverReachable)
        m_flow->values.serverUrl = QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort());
    if (dropsDuringSignIn) {
        // The flow therefore passes its first network test with the value set above and meets the
        // changed one only after the request has gone out.
        connect(m_server.get(), &LoopbackHttpPeer::requestReceived, &m_flow->online,
                [this] { m_flow->online.setOnline(false); });
    }

    LogCapture log;
    runFlow([&](UserDialog *dialog) {
        type(usernameField(dialog), typedUser);
        type(passwordField(dialog), typedPassword);
        answer(dialog, Answer::Ok);
    });

    const QString allLines = log.lines().join(QLatin1Char('\n'));
    for (const QString &line : logLines)
        QVERIFY2(log.contains(line), qPrintable(line + QStringLiteral("\n--- log:\n") + allLines));
    QVERIFY2(!log.anyContains(password), "the password reached the log");
    QVERIFY(!log.anyContains(QStringLiteral("tok-123")));

    if (currentUser == QLatin1String("<unchanged>")) {
        QCOMPARE(m_flow->values.currentUser, QStringLiteral("alice"));
        QCOMPARE(m_flow->userAction.text(), QStringLiteral("before"));
        // init() left the key out of the file, so finding it here would reveal a write, even one
        // that stored the same name again.
        QVERIFY(!m_flow->file.fileHas(CURRENT_USER));
    } else {
        QCOMPARE(m_flow->values.currentUser, currentUser);
        // An empty name is shown as "none": signing out gives "currentuser - none", signing in
        // gives "currentuser - Bob".
        QCOMPARE(m_flow->userAction.text(),
                 QStringLiteral("currentuser - ") +
                     (currentUser.isEmpty() ? QStringLiteral("none") : currentUser));
        // Signing out has to store an empty name, not skip the write. Checking for the key tells
        // the two apart, as an absent one has no value to compare.
        QVERIFY(m_flow->file.fileHas(CURRENT_USER));
        QCOMPARE(m_flow->file.fileValue(CURRENT_USER), currentUser);
    }

    // Counts what the server received, not what the flow attempted, which is why an unreachable
    // server expects 0.
    QCOMPARE(m_server->requests().size(), signInSent ? 1 : 0);

    if (notification == QLatin1String("<none>")) {
        QVERIFY(m_flow->sink.shown.isEmpty());
    } else {
        // The size is compared first because a failed check returns, which keeps at(0) from
        // reading an empty list.
        QCOMPARE(m_flow->sink.shown.size(), 1);
        QCOMPARE(m_flow->sink.shown.at(0).title, QStringLiteral("Talvik"));
        QCOMPARE(m_flow->sink.shown.at(0).text, notification);
        QCOMPARE(m_flow->sink.shown.at(0).msecs, 4000);
    }

    const QList<RecordedRequest> requests = m_flow->station.requests();
    if (stationPath.isEmpty()) {
        QVERIFY(requests.isEmpty());
    } else {
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).method, QByteArray("POST"));
        QCOMPARE(requests.at(0).path, stationPath);
        QCOMPARE(requests.at(0).body, stationBody);
    }
    // Each exchange with the station reaches the tray with its outcome, and only those.
    const QList<RegistrationOutcome> shown = m_flow->registrations.shown;
    QCOMPARE(shown.size(), stationPath.isEmpty() ? 0 : 1);
    if (!stationPath.isEmpty()) {
        QCOMPARE(shown.at(0).result, RegistrationOutcome::Result::Accepted);
        QCOMPARE(shown.at(0).station, m_flow->values.targetPrinter);
        // Compared with the value after the flow has run, so a sign-out reports an empty user and
        // a sign-in the server's form of the name.
        QCOMPARE(shown.at(0).user, m_flow->values.currentUser);
    }
}

void TestUserFlow::reopenedShowsStoredUser()
{
    m_server->setResponse(
        signInPath, CannedResponse::json(R"({"code":200,"msg":"","data":{"username":"Bob"}})"));
    runFlow([&](UserDialog *dialog) {
        type(usernameField(dialog), QStringLiteral("bob"));
        type(passwordField(dialog), password);
        answer(dialog, Answer::Ok);
    });

    QString shownUser, shownPassword;
    runFlow([&](UserDialog *dialog) {
        shownUser = usernameField(dialog)->text();
        shownPassword = passwordField(dialog)->text();
        // Cancelled, so this second run only reads the fields and signs nobody in.
        answer(dialog, Answer::Cancel);
    });
    QCOMPARE(shownUser, QStringLiteral("Bob"));
    QCOMPARE(shownPassword, QString());
}

void TestUserFlow::noPasswordOutlivesItsSignIn_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("signed in") << true;
    QTest::newRow("typed, then cancelled") << false;
}

// The dialog is reused for the whole run; after each use nothing in it may give back an
// earlier password: not its text, not its undo history, not any property of any widget.
void TestUserFlow::noPasswordOutlivesItsSignIn()
{
    QFETCH(bool, accepted);
    m_server->setResponse(
        signInPath, CannedResponse::json(R"({"code":200,"msg":"","data":{"username":"Bob"}})"));
    const QStringList passwords{QStringLiteral("first-Pw1"), QStringLiteral("second-Pw2")};
    // Two rounds with different passwords, since the dialog is reused: the second round might
    // clear its own text and still leave the first password in the history.
    for (const QString &typed : passwords) {
        runFlow([&](UserDialog *dialog) {
            type(usernameField(dialog), QStringLiteral("bob"));
            type(passwordField(dialog), typed);
            answer(dialog, accepted ? Answer::Ok : Answer::Cancel);
        });
    }
    // Two requests when accepted, none when cancelled: a cancelled dialog must not send the
    // password it was given.
    QCOMPARE(m_server->requests().size(), accepted ? 2 : 0);

    QLineEdit *field = passwordField(m_dialog.get());
    QCOMPARE(field->text(), QString());
    // A password field never offers undo; in normal echo mode its history shows.
    field->setEchoMode(QLineEdit::Normal);
    QVERIFY(!field->isUndoAvailable());
    // The two passwords have 9 and 10 characters, 19 keys in all, so 40 steps would walk through
    // the whole history even if each key were a step of its own.
    for (int i = 0; i < 40; ++i)
        field->undo();
    QCOMPARE(field->text(), QString());

    QList<QObject *> objects{m_dialog.get()};
    // findChildren() searches the whole tree but leaves out the dialog itself, which is why the
    // list starts with it.
    objects += m_dialog->findChildren<QObject *>();
    for (QObject *object : objects) {
        const QMetaObject *meta = object->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            // The loop covers inherited properties too, since propertyCount() includes them.
            // Values that do not convert to text read as empty and pass. With the echo mode now
            // normal, the field's displayText would show a leftover password in clear.
            const QString value = meta->property(i).read(object).toString();
            for (const QString &password : passwords)
                QVERIFY2(!value.contains(password), meta->property(i).name());
        }
    }
}

void TestUserFlow::failureLoggedInEnglish_data()
{
    QTest::addColumn<QByteArray>("behaviour");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("shown"); // in the catalogue's words
    QTest::newRow("too large") << QByteArray("large")
                               << QStringLiteral("reply body larger than 4096 bytes")
                               << QStringLiteral("回复内容超过 4096 bytes");
    QTest::newRow("incomplete") << QByteArray("short")
                                << QStringLiteral("reply body incomplete, 20 of 120 bytes")
                                << QStringLiteral("回复内容不完整，只收到 120 字节中的 20 字节");
}

// With the Chinese catalogue loaded the user reads the failure in Chinese; the log line is
// the English one, byte for byte.
void TestUserFlow::failureLoggedInEnglish()
{
    QFETCH(QByteArray, behaviour);
    QFETCH(QString, logged);
    QFETCH(QString, shown);
    // The limits apply beyond this test, so the current ones are kept and put back after the run.
    // The limit of 4096 lets a body of 5000 bytes be too large without a big transfer.
    const ExchangeLimits defaults = exchangeLimits();
    ExchangeLimits limits = defaults;
    limits.maxBodyBytes = 4096;
    setExchangeLimits(limits);
    m_server->setHandler(signInPath, [behaviour](QTcpSocket *socket, const RecordedRequest &) {
        const QByteArray body = behaviour == "large" ? QByteArray(5000, ' ') : QByteArray(20, ' ');
        // "large" announces and sends 5000 bytes, over the limit of 4096. "short" announces 120
        // but sends 20, and closing the connection leaves 100 bytes missing, which is where the
        // "20 of 120" in the message comes from.
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(behaviour == "large" ? 5000 : 120) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    });
    QTranslator catalogue;
    QVERIFY(catalogue.load(QStringLiteral(TALVIK_BUILT_CATALOGUE)));
    QCoreApplication::installTranslator(&catalogue);

    LogCapture log;
    runFlow([&](UserDialog *dialog) {
        type(usernameField(dialog), QStringLiteral("bob"));
        type(passwordField(dialog), password);
        answer(dialog, Answer::Ok);
    });
    // Catalogue and limits are put back before the comparisons, because a failed one returns at
    // once and the following tests would inherit the changes.
    QCoreApplication::removeTranslator(&catalogue);
    setExchangeLimits(defaults);

    const QString line = QStringLiteral("sign in for username:  \"bob\"  failed. message:  \"") +
                         logged + QLatin1Char('"');
    // lines() is a list, so contains() asks for an entire line equal to this one; a line with
    // extra text around it would not count.
    QVERIFY2(log.lines().contains(line), qPrintable(log.lines().join(QLatin1Char('\n'))));
    // Characters outside Latin-1 do not survive the round trip: a Chinese one turns into a
    // substitute and the comparison fails. This covers every captured line, not only the one about
    // the failure.
    for (const QString &each : log.lines())
        QVERIFY2(each == QString::fromLatin1(each.toLatin1()), qPrintable(each));
    QCOMPARE(m_flow->sink.shown.size(), 1);
    QCOMPARE(m_flow->sink.shown.at(0).text, shown);
}

// A sign-in the file cannot keep: the user hears both, the sign-in's own message first and
// the save notice last, so that a desktop that shows one message at a time shows the notice.
void TestUserFlow::unsavedSignInTellsBothSaveLast()
{
    m_server->setResponse(
        signInPath,
        CannedResponse::json(R"({"code":200,"msg":"welcome","data":{"username":"Bob"}})"));
    // The settings directory becomes a plain file: nothing can be written under it.
    const QString configDir = QFileInfo(m_flow->file.expectedPath()).absolutePath();
    // The directory has to go first, because the plain file opened next takes its exact path and
    // could not be created while a directory stands there.
    QVERIFY(QDir(configDir).removeRecursively());
    QFile blocker(configDir);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    runFlow([&](UserDialog *dialog) {
        type(usernameField(dialog), QStringLiteral("bob"));
        type(passwordField(dialog), password);
        answer(dialog, Answer::Ok);
    });

    // The failed save does not undo the sign-in: the new user is in force in memory for the rest
    // of the run.
    QCOMPARE(m_flow->values.currentUser, QStringLiteral("Bob"));
    QCOMPARE(m_flow->sink.shown.size(), 2);
    QCOMPARE(m_flow->sink.shown.at(0).text, QStringLiteral("welcome"));
    QVERIFY2(m_flow->sink.shown.at(1).text.startsWith(
                 QStringLiteral("The choice holds until exit but could not be saved to ")),
             qPrintable(m_flow->sink.shown.at(1).text));
    QVERIFY(m_flow->sink.shown.at(1).text.contains(m_flow->file.expectedPath()));
}

// From typing the password to the end of its sign-in, a crash leaves no core behind.
void TestUserFlow::noCoreWhileThePasswordIsHeld()
{
    // Both start as true, the failing value, so a lambda or handler that never runs cannot pass
    // for a protected process.
    bool dumpableWhileTyping = true;
    bool dumpableWhileSent = true;
    m_server->setHandler(signInPath, [&](QTcpSocket *socket, const RecordedRequest &) {
        // The handler runs in this same process, so it reads the state at the moment the password
        // has been sent and the flow still waits for its reply.
        dumpableWhileSent = processDumpable();
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n"
                      R"({"code":200,"msg":"welcome","data":{"username":"Bob"}})");
        socket->disconnectFromHost();
    });
    // The starting point has to be dumpable, or the false values below would prove nothing about
    // the flow.
    QVERIFY(processDumpable());
    runFlow([&](UserDialog *dialog) {
        // Read before the first key, so the protection must already be on when the dialog opens
        // and not only once a password is in the field.
        dumpableWhileTyping = processDumpable();
        type(usernameField(dialog), QStringLiteral("bob"));
        type(passwordField(dialog), password);
        answer(dialog, Answer::Ok);
    });
    QCOMPARE(m_flow->values.currentUser, QStringLiteral("Bob"));
    QVERIFY(!dumpableWhileTyping);
    QVERIFY(!dumpableWhileSent);
    // The protection ends with the sign-in: a crash later in the run may leave a core again.
    QVERIFY(processDumpable());
}

QTEST_MAIN(TestUserFlow)
#include "tst_userflow.moc"
