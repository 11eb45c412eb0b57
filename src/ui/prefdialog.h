// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

// Edits the server URL of the print system.
class PrefDialog : public QDialog
{
public:
    explicit PrefDialog(QWidget *parent = nullptr);
    ~PrefDialog() override;

    void setServerUrl(QString serverUrl);
    void getServerUrlResult(QString &serverUrl);

private:
    QLineEdit *m_serverUrlEdit;
};
