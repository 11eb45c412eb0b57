// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/dialoglayout.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the layout pieces that a dialog stacks: an outer column, labelled field rows and a
// closing button row. The layouts and widgets are made without a parent; they gain one, and with
// it an owner, once the caller puts the rows into the column and installs that on a dialog.
QVBoxLayout *makeDialogLayout()
{
    auto *layout = new QVBoxLayout;
    layout->setSpacing(20);
    layout->setContentsMargins(10, 10, 10, 10);
    return layout;
}

QHBoxLayout *makeFormRow(const QString &labelText, QWidget *field)
{
    auto *label = new QLabel(labelText);
    label->setFixedSize(100, 50);
    label->setAlignment(Qt::AlignCenter);
    // A text too wide for the cell takes a second line instead of being cut.
    label->setWordWrap(true);

    auto *row = new QHBoxLayout;
    row->setSpacing(30);
    row->addWidget(label);
    row->addWidget(field);
    // The buddy takes the focus if the label's text carries an ampersand shortcut.
    label->setBuddy(field);
    field->setAccessibleName(labelText);
    return row;
}

QHBoxLayout *makeOkCancelRow(QDialog *dialog)
{
    auto *okButton = new QPushButton(QCoreApplication::translate("Main", "ok"));
    auto *cancelButton = new QPushButton(QCoreApplication::translate("Main", "cancel"));
    okButton->setFixedWidth(100);
    cancelButton->setFixedWidth(100);
    QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);

    auto *row = new QHBoxLayout;
    row->setSpacing(20);
    // Takes up the spare width, so the two fixed-width buttons stay together at the row's end.
    row->addStretch();
    row->addWidget(okButton);
    row->addWidget(cancelButton);
    return row;
}
