// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/userdialog.h"

#include "core/secretmemory.h"
#include "ui/dialogs/dialoglayout.h"
#include "ui/dialogs/lockedfield.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QHBoxLayout *fieldRow(const QString &labelText, QLineEdit *field)
{
    field->setFixedWidth(300);
    return makeFormRow(labelText, field);
}

} // namespace

UserDialog::UserDialog(QWidget *parent)
    : QDialog(parent)
    , m_usernameEdit(new QLineEdit)
    , m_passwordEdit(new QLineEdit)
{
    setWindowTitle(QCoreApplication::translate("Main", "signin"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    forgetPassword();

    QVBoxLayout *mainLayout = makeDialogLayout();
    mainLayout->addLayout(
        fieldRow(QCoreApplication::translate("Main", "username"), m_usernameEdit));
    mainLayout->addLayout(
        fieldRow(QCoreApplication::translate("Main", "password"), m_passwordEdit));
    mainLayout->addLayout(makeOkCancelRow(this));
    setLayout(mainLayout);
}

UserDialog::~UserDialog() = default;

void UserDialog::setUsername(QString username)
{
    m_usernameEdit->setText(username);
    forgetPassword();
}

void UserDialog::forgetPassword()
{
    // The field's text shares its buffer: wiping that reaches the field's own, before the
    // field lets it go. clear() would be an undoable edit of its own; setText() starts a new
    // history.
    QString typed = m_passwordEdit->text();
    // An empty text with room for a long password: the field takes it over, and typing then
    // fills it in place, without leaving shorter copies behind as a growing text would.
    QString room = emptyTextWithRoom(passwordRoom());
    m_passwordEdit->setText(room);
    room = QString();
    wipe(typed);
}

int UserDialog::passwordRoom()
{
    return 256;
}

void UserDialog::getUserResult(QPair<QString, QString> &result)
{
    result.first = m_usernameEdit->text();
    result.second = m_passwordEdit->text();
}

void UserDialog::setUsernameLocked(bool locked)
{
    setFieldLocked(m_usernameEdit, locked);
}

QWidget *UserDialog::typingStart() const
{
    if (m_usernameEdit->text().isEmpty())
        return m_usernameEdit;
    return m_passwordEdit;
}
