// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/windows/typingstart.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;

// Scheme, address and port of the print station, and optionally a direct output device.
class PrinterDialog : public QDialog, public TypingStart
{
public:
    explicit PrinterDialog(QWidget *parent = nullptr);
    ~PrinterDialog() override;

    void setPrinterUrl(QString scheme, QString host, int port);
    void setDirectPrinterInfo(QString directInfo);
    // The server whose quota service the device list asks.
    void setServerUrl(QString serverUrl);
    void getPrinterResult(QString &targetPrinterUrl);
    void getDirectPrinterResult(QString &directInfo);
    // The administrator set the print station (scheme, address and port) or the direct output
    // device: shown, not changeable, with a tooltip saying so; the rest stays usable.
    void setPrinterUrlLocked(bool locked);
    void setDirectPrinterLocked(bool locked);

    // The address field: the scheme box before it is rarely changed.
    QWidget *typingStart() const override;

private:
    void onDirectOutputClicked(bool checked);
    void clearDirectPrinter();

    QCheckBox *m_httpsCheckBox;
    QLineEdit *m_addressEdit;
    QLineEdit *m_portEdit;
    QCheckBox *m_directCheckBox;
    QLabel *m_deviceNameLabel;
    QString m_directInfo;
    QString m_serverUrl;
};
