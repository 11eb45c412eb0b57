// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/prefdialog.h"

#include "ui/dialogs/dialoglayout.h"
#include "ui/dialogs/lockedfield.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

// A dialog around one line edit, which itself holds the value: the caller sets the URL, lets the
// user edit it and reads the text back.
PrefDialog::PrefDialog(QWidget *parent)
    : QDialog(parent)
    , m_serverUrlEdit(new QLineEdit)
{
    setWindowTitle(QCoreApplication::translate("Main", "preference"));

    m_serverUrlEdit->setFixedWidth(400);
    m_serverUrlEdit->setPlaceholderText(QStringLiteral("http://192.168.1.10"));

    QHBoxLayout *urlRow =
        makeFormRow(QCoreApplication::translate("Main", "serverurl"), m_serverUrlEdit);

    QVBoxLayout *mainLayout = makeDialogLayout();
    mainLayout->addLayout(urlRow);
    mainLayout->addLayout(makeOkCancelRow(this));
    // Gives the field and buttons this dialog as parent, which then deletes them.
    setLayout(mainLayout);
}

PrefDialog::~PrefDialog() = default;

void PrefDialog::setServerUrl(QString serverUrl)
{
    m_serverUrlEdit->setText(serverUrl);
}

void PrefDialog::getServerUrlResult(QString &serverUrl)
{
    // Handed over as typed, neither trimmed nor checked, and possibly empty.
    serverUrl = m_serverUrlEdit->text();
}

void PrefDialog::setServerUrlLocked(bool locked)
{
    // Locking stops only the user's typing; setServerUrl() can still change the text.
    setFieldLocked(m_serverUrlEdit, locked);
}

QWidget *PrefDialog::typingStart() const
{
    return m_serverUrlEdit;
}
