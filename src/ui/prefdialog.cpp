/*
 * A small form with one line edit for the server URL and two buttons. The line edit holds the only
 * copy of the text: the caller fills it before the dialog is shown and reads it back afterwards,
 * and neither button checks or stores it.
 */
#include "prefdialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PrefDialog::PrefDialog(QWidget *parent)
    : QDialog(parent)
    , m_serverUrlEdit(new QLineEdit)
{
    setWindowTitle(QCoreApplication::translate("Main", "preference"));

    auto *urlLabel = new QLabel(QCoreApplication::translate("Main", "serverurl"));
    urlLabel->setFixedSize(100, 50);
    urlLabel->setAlignment(Qt::AlignCenter);
    m_serverUrlEdit->setFixedWidth(400);
    m_serverUrlEdit->setPlaceholderText(QStringLiteral("http://192.168.1.10"));

    auto *urlRow = new QHBoxLayout;
    urlRow->setSpacing(30);
    urlRow->addWidget(urlLabel);
    urlRow->addWidget(m_serverUrlEdit);

    auto *okButton = new QPushButton(QCoreApplication::translate("Main", "ok"));
    auto *cancelButton = new QPushButton(QCoreApplication::translate("Main", "cancel"));
    okButton->setFixedWidth(100);
    cancelButton->setFixedWidth(100);
    // Both buttons only close the dialog with a result code, which tells the caller whether to use
    // the text.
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
    mainLayout->addLayout(urlRow);
    mainLayout->addLayout(buttonRow);
    // Gives the parentless labels, edit and buttons to the dialog, which then deletes them.
    setLayout(mainLayout);
}

PrefDialog::~PrefDialog() = default;

void PrefDialog::setServerUrl(QString serverUrl)
{
    m_serverUrlEdit->setText(serverUrl);
}

// Hands back the text as typed, untrimmed and even after a cancel, so look at the dialog's result
// first.
void PrefDialog::getServerUrlResult(QString &serverUrl)
{
    serverUrl = m_serverUrlEdit->text();
}
