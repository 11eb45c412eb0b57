// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/dialogtesting.h"
#include "ui/dialogs/userdialog.h"

#include <QLineEdit>
#include <QtTest>

// Drives a real UserDialog through key clicks and checks what it returns, what it shows and what
// it keeps of a password. Most tests hand a lambda to whenModal() before calling exec(), because
// exec() blocks until the dialog is ended from inside; the flag that comes back is checked
// afterwards to prove the lambda ran. The two tests on buffers, and the one on forgetting, type
// into a dialog that is never executed. Answer is declared a metatype so that
// everyOtherEndRejects_data() can hold it in a column, which QFETCH then reads.
Q_DECLARE_METATYPE(Answer)

class TestUserDialog : public QObject
{
    Q_OBJECT

private slots:
    void frame();
    void setUsernameEmptiesPassword_data();
    void setUsernameEmptiesPassword();
    void typedTextIsKeptVerbatim_data();
    void typedTextIsKeptVerbatim();
    void passwordIsMaskedButReturnedClear();
    void everyOtherEndRejects_data();
    void everyOtherEndRejects();
    void forgottenPasswordIsOverwritten();
    void passwordTypedInPlace();
    void passwordEditedAtBothEndsInPlace();
};

static QLineEdit *usernameField(QDialog *dialog)
{
    // The cast gives null when the cell holds something other than a line edit. frame() checks for
    // that; the other tests use the result directly.
    return qobject_cast<QLineEdit *>(rowWidget(dialog, 0, 1));
}

static QLineEdit *passwordField(QDialog *dialog)
{
    return qobject_cast<QLineEdit *>(rowWidget(dialog, 1, 1));
}

void TestUserDialog::frame()
{
    UserDialog dialog;
    verifyFormFrame(&dialog, QStringLiteral("signin"),
                    {QStringLiteral("username"), QStringLiteral("password")});
    // A failed check inside verifyFormFrame() returns only from that helper, so the test has to
    // stop itself before it goes on to the fields.
    if (QTest::currentTestFailed())
        return;

    for (QLineEdit *field : {usernameField(&dialog), passwordField(&dialog)}) {
        QVERIFY(field);
        // Equal minimum and maximum pin the width at 300, whatever the layout would like to give.
        QCOMPARE(field->minimumWidth(), 300);
        QCOMPARE(field->maximumWidth(), 300);
        QVERIFY(field->placeholderText().isEmpty());
        QVERIFY(!field->validator());
        QVERIFY(field->text().isEmpty());
        QVERIFY(!field->isReadOnly());
    }
    QCOMPARE(usernameField(&dialog)->echoMode(), QLineEdit::Normal);
    QCOMPARE(passwordField(&dialog)->echoMode(), QLineEdit::Password);
}

void TestUserDialog::setUsernameEmptiesPassword_data()
{
    QTest::addColumn<QString>("username");
    QTest::newRow("a name") << QStringLiteral("alice");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("  ");
}

void TestUserDialog::setUsernameEmptiesPassword()
{
    QFETCH(QString, username);
    UserDialog dialog;

    // An earlier use that ended with a password in the field.
    auto answered = whenModal<UserDialog>([](UserDialog *d) {
        QTest::keyClicks(usernameField(d), QStringLiteral("bob"));
        QTest::keyClicks(passwordField(d), QStringLiteral("secret"));
        answer(d, Answer::Ok);
    });
    // The dialog now holds "bob" and "secret", the state that setUsername() below has to replace
    // completely.
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(*answered);

    dialog.setUsername(username);
    QPair<QString, QString> shown;
    answered = whenModal<UserDialog>([&shown](UserDialog *d) {
        // Read before answering, so this is what the user sees on opening the dialog again and not
        // what is left after it closes.
        shown = {usernameField(d)->text(), passwordField(d)->text()};
        answer(d, Answer::Ok);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(*answered);
    QCOMPARE(shown.first, username);
    QCOMPARE(shown.second, QString());

    // Both halves start as "stale" so that a result left unwritten is noticed; the "empty" row
    // would pass by accident with a default pair.
    QPair<QString, QString> result(QStringLiteral("stale"), QStringLiteral("stale"));
    dialog.getUserResult(result);
    QCOMPARE(result.first, username);
    QCOMPARE(result.second, QString());

    // Nor can the earlier password come back through the field's undo history.
    passwordField(&dialog)->setEchoMode(QLineEdit::Normal);
    QVERIFY(!passwordField(&dialog)->isUndoAvailable());
    // undo() is tried as well as asked about: any step left in the history would put text back
    // into the field.
    passwordField(&dialog)->undo();
    QCOMPARE(passwordField(&dialog)->text(), QString());
}

void TestUserDialog::typedTextIsKeptVerbatim_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::newRow("both empty") << QString() << QString();
    // Neither text may be trimmed: "  carol " has to come back with its two leading blanks and its
    // trailing one.
    QTest::newRow("blanks around") << QStringLiteral("  carol ") << QStringLiteral(" pass word ");
    QTest::newRow("name only") << QStringLiteral("dave") << QString();
    QTest::newRow("non-ASCII") << QStringLiteral("J\u00fcrgen") << QStringLiteral("p\u00e4ss");
}

void TestUserDialog::typedTextIsKeptVerbatim()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    UserDialog dialog;
    dialog.setUsername(QString());
    auto answered = whenModal<UserDialog>([&](UserDialog *d) {
        typeText(usernameField(d), username);
        typeText(passwordField(d), password);
        answer(d, Answer::Ok);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(*answered);

    QPair<QString, QString> result;
    dialog.getUserResult(result);
    QCOMPARE(result.first, username);
    QCOMPARE(result.second, password);
    // Reading leaves the fields as they were.
    QCOMPARE(usernameField(&dialog)->text(), username);
    QCOMPARE(passwordField(&dialog)->text(), password);
}

void TestUserDialog::passwordIsMaskedButReturnedClear()
{
    UserDialog dialog;
    dialog.setUsername(QStringLiteral("erin"));
    QString displayed;
    auto answered = whenModal<UserDialog>([&displayed](UserDialog *d) {
        QTest::keyClicks(passwordField(d), QStringLiteral("hunter2"));
        displayed = passwordField(d)->displayText();
        answer(d, Answer::Ok);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(*answered);

    // One mask character for each typed one: "hunter2" has seven. The loop below then makes sure
    // that none of the seven is a character of the password itself.
    QCOMPARE(displayed.size(), 7);
    for (const QChar c : std::as_const(displayed))
        QVERIFY2(!QStringLiteral("hunter2").contains(c), qPrintable(displayed));
    QPair<QString, QString> result;
    dialog.getUserResult(result);
    QCOMPARE(result, qMakePair(QStringLiteral("erin"), QStringLiteral("hunter2")));
}

void TestUserDialog::everyOtherEndRejects_data()
{
    QTest::addColumn<Answer>("how");
    QTest::newRow("cancel") << Answer::Cancel;
    QTest::newRow("escape") << Answer::Escape;
    QTest::newRow("window closed") << Answer::Close;
}

void TestUserDialog::everyOtherEndRejects()
{
    QFETCH(Answer, how);
    UserDialog dialog;
    dialog.setUsername(QStringLiteral("frank"));
    auto answered = whenModal<UserDialog>([how](UserDialog *d) {
        // A password is typed first, so the row shows that a filled form ended this way still
        // counts as rejected.
        QTest::keyClicks(passwordField(d), QStringLiteral("pw"));
        answer(d, how);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(*answered);
}

// The field's memory is overwritten before the field lets it go: a text that still shares it
// (as getUserResult()'s does until it is copied) reads zeros afterwards.
void TestUserDialog::forgottenPasswordIsOverwritten()
{
    UserDialog dialog;
    QLineEdit *field = passwordField(&dialog);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Kq7-secret"));
    QPair<QString, QString> result;
    // Must come before forgetPassword(): the pair then shares the field's memory and becomes the
    // window through which the overwriting is seen.
    dialog.getUserResult(result);
    QCOMPARE(result.second, QStringLiteral("Kq7-secret"));
    dialog.forgetPassword();
    QCOMPARE(field->text(), QString());
    // "Kq7-secret" has 10 characters, so 10 zero characters are expected. The length stays because
    // only the content of the shared memory is overwritten.
    QCOMPARE(result.second, QString(10, QChar(0)));
}

// Typed into room kept for it, the password grows in place and leaves no shorter copies in
// memory released along the way.
void TestUserDialog::passwordTypedInPlace()
{
    UserDialog dialog;
    dialog.setUsername(QStringLiteral("bob"));
    QLineEdit *field = passwordField(&dialog);
    QTest::keyClicks(field, QStringLiteral("K"));
    // Only the address is kept. A QString held here would share the field's data, and the next key
    // would then force the field to copy it to another buffer.
    const QChar *buffer = field->text().constData();
    const QString longPassword(UserDialog::passwordRoom() - 1, QLatin1Char('x'));
    // "K" is already in the field, so one character is dropped. If the room were 32, the string
    // would have 31 characters, 30 would be typed, and the field would end with 31.
    QTest::keyClicks(field, longPassword.mid(1));
    QCOMPARE(field->text().size(), UserDialog::passwordRoom() - 1);
    QCOMPARE(field->text().constData(), buffer);
}

// A password corrected at its front as well as at its end stays in the one buffer: had the
// text been moved to a new one, the buffer's capacity would differ.
void TestUserDialog::passwordEditedAtBothEndsInPlace()
{
    UserDialog dialog;
    dialog.setUsername(QStringLiteral("bob"));
    QLineEdit *field = passwordField(&dialog);
    QTest::keyClicks(field, QStringLiteral("K"));
    // The temporary QString is gone at the end of the statement, so it does not share the text
    // while the loop edits it.
    const qsizetype capacity = field->text().capacity();
    for (int i = 1; i < UserDialog::passwordRoom() - 1; ++i) {
        // Odd rounds type "f" at the front, even ones "e" at the end: "fK", "fKe", "ffKe",
        // "ffKee". Inserting at the front shifts the existing text, which an append does not.
        // Checking the capacity each round shows the very key that moved the buffer.
        QTest::keyClick(field, i % 2 != 0 ? Qt::Key_Home : Qt::Key_End);
        QTest::keyClick(field, i % 2 != 0 ? 'f' : 'e');
        QCOMPARE(field->text().capacity(), capacity);
    }
    // The loop types two characters fewer than the room, and the first "K" makes it one fewer. The
    // two comparisons after this confirm that Home and End really moved the cursor.
    QCOMPARE(field->text().size(), UserDialog::passwordRoom() - 1);
    QCOMPARE(field->text().left(2), QStringLiteral("ff"));
    QCOMPARE(field->text().right(2), QStringLiteral("ee"));
}

QTEST_MAIN(TestUserDialog)
#include "tst_userdialog.moc"
