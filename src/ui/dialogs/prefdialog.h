// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/windows/typingstart.h"

#include <QDialog>
#include <QString>

class QLineEdit;

// Edits the server URL of the print system.
class PrefDialog : public QDialog, public TypingStart
{
public:
    explicit PrefDialog(QWidget *parent = nullptr);
    ~PrefDialog() override;

    void setServerUrl(QString serverUrl);
    void getServerUrlResult(QString &serverUrl);
    // The administrator set the server URL: shown read-only, with a tooltip saying so.
    void setServerUrlLocked(bool locked);

    // The server URL field.
    QWidget *typingStart() const override;

private:
    QLineEdit *m_serverUrlEdit;
};
