/*
 * Builds the sign-in form, two labelled line edits above an ok and a cancel button, and carries
 * the name and password in and out. The buttons only end the dialog as accepted or rejected:
 * nothing typed is checked, and the text stays in the fields either way. A caller therefore has to
 * look at the dialog's result before it uses what getUserResult() gives.
 */
#include "userdialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The label, the field and the row have no parent yet; they get their owner when the finished
// layout is set on the dialog.
QHBoxLayout *fieldRow(const QString &labelText, QLineEdit *field)
{
    auto *label = new QLabel(labelText);
    label->setFixedSize(100, 50);
    label->setAlignment(Qt::AlignCenter);
    field->setFixedWidth(300);

    auto *row = new QHBoxLayout;
    row->setSpacing(30);
    row->addWidget(label);
    row->addWidget(field);
    return row;
}

} // namespace

UserDialog::UserDialog(QWidget *parent)
    : QDialog(parent)
    , m_usernameEdit(new QLineEdit)
    , m_passwordEdit(new QLineEdit)
{
    setWindowTitle(QCoreApplication::translate("Main", "signin"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);

    auto *okButton = new QPushButton(QCoreApplication::translate("Main", "ok"));
    auto *cancelButton = new QPushButton(QCoreApplication::translate("Main", "cancel"));
    okButton->setFixedWidth(100);
    cancelButton->setFixedWidth(100);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(20);
    buttonRow->addStretch();
    buttonRow->addWidget(okButton);
    buttonRow->addWidget(cancelButton);

    auto *mainLayout = new QVBoxLayout;
    mainLayout->setSpacing(20);
    mainLayout->setContentsMargins(10, 10, 10, 10);
    mainLayout->addLayout(
        fieldRow(QCoreApplication::translate("Main", "username"), m_usernameEdit));
    mainLayout->addLayout(
        fieldRow(QCoreApplication::translate("Main", "password"), m_passwordEdit));
    mainLayout->addLayout(buttonRow);
    // Makes the dialog the parent of every widget in the nested rows, so they are deleted with it.
    setLayout(mainLayout);
}

UserDialog::~UserDialog() = default;

void UserDialog::setUsername(QString username)
{
    m_usernameEdit->setText(username);
    // A password typed earlier must not stay beside a newly set name.
    m_passwordEdit->clear();
}

void UserDialog::getUserResult(QPair<QString, QString> &result)
{
    result.first = m_usernameEdit->text();
    result.second = m_passwordEdit->text();
}
