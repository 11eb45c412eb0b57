// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/printerdialog.h"

#include "core/printeraddress.h"
#include "core/util.h"
#include "ui/dialogs/dialoglayout.h"
#include "ui/dialogs/lockedfield.h"
#include "ui/dialogs/printerdirectdialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QString deviceNameOf(QString directInfo)
{
    return jsonStrToJsonObject(directInfo).value(QStringLiteral("deviceName")).toString();
}

} // namespace

PrinterDialog::PrinterDialog(QWidget *parent)
    : QDialog(parent)
    , m_httpsCheckBox(new QCheckBox)
    , m_addressEdit(new QLineEdit)
    , m_portEdit(new QLineEdit)
    , m_directCheckBox(new QCheckBox)
    , m_deviceNameLabel(new QLabel)
{
    setWindowTitle(QCoreApplication::translate("Main", "printerinfo"));

    m_addressEdit->setFixedWidth(300);
    m_addressEdit->setPlaceholderText(QStringLiteral("192.168.1.20"));
    m_portEdit->setFixedWidth(300);
    m_portEdit->setPlaceholderText(QStringLiteral("8077"));
    m_portEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[1-9][0-9]*")), m_portEdit));

    QHBoxLayout *httpsRow = makeFormRow(QStringLiteral("HTTPS"), m_httpsCheckBox);
    QHBoxLayout *addressRow = makeFormRow(QStringLiteral("IP"), m_addressEdit);
    QHBoxLayout *portRow = makeFormRow(QCoreApplication::translate("Main", "port"), m_portEdit);
    QHBoxLayout *directRow =
        makeFormRow(QCoreApplication::translate("Main", "directoutputdevice"), m_directCheckBox);
    directRow->addWidget(m_deviceNameLabel);

    // Only the user's clicks open the device list; check-state changes made here do not.
    connect(m_directCheckBox, &QCheckBox::clicked, this,
            [this](bool checked) { onDirectOutputClicked(checked); });

    QVBoxLayout *mainLayout = makeDialogLayout();
    mainLayout->addLayout(httpsRow);
    mainLayout->addLayout(addressRow);
    mainLayout->addLayout(portRow);
    mainLayout->addLayout(directRow);
    mainLayout->addLayout(makeOkCancelRow(this));
    setLayout(mainLayout);
}

PrinterDialog::~PrinterDialog() = default;

void PrinterDialog::setPrinterUrl(QString scheme, QString host, int port)
{
    m_httpsCheckBox->setChecked(scheme.endsWith(QLatin1Char('s'), Qt::CaseSensitive));
    m_addressEdit->setText(host);
    // Ports that would not be accepted are left empty so that the placeholder shows.
    if (PrinterAddress::isAcceptablePort(port))
        m_portEdit->setText(QString::number(port));
    else
        m_portEdit->clear();
}

void PrinterDialog::setDirectPrinterInfo(QString directInfo)
{
    m_directInfo = directInfo;
    m_directCheckBox->setCheckState(Qt::Checked);
    m_deviceNameLabel->setText(deviceNameOf(directInfo));
}

void PrinterDialog::getPrinterResult(QString &targetPrinterUrl)
{
    const QString scheme =
        m_httpsCheckBox->isChecked() ? QStringLiteral("https") : QStringLiteral("http");
    bool ok = false;
    int port = m_portEdit->text().toInt(&ok, 10);
    if (!ok)
        port = 0;
    targetPrinterUrl = PrinterAddress(scheme, m_addressEdit->text(), port).toUrl();
}

void PrinterDialog::setServerUrl(QString serverUrl)
{
    m_serverUrl = serverUrl;
}

void PrinterDialog::getDirectPrinterResult(QString &directInfo)
{
    directInfo = m_directInfo;
}

void PrinterDialog::setPrinterUrlLocked(bool locked)
{
    setFieldLocked(m_httpsCheckBox, locked);
    setFieldLocked(m_addressEdit, locked);
    setFieldLocked(m_portEdit, locked);
}

void PrinterDialog::setDirectPrinterLocked(bool locked)
{
    setFieldLocked(m_directCheckBox, locked);
    m_deviceNameLabel->setToolTip(locked ? lockedFieldToolTip() : QString());
}

QWidget *PrinterDialog::typingStart() const
{
    return m_addressEdit;
}

void PrinterDialog::onDirectOutputClicked(bool checked)
{
    if (!checked) {
        qInfo() << "direct checkbox is not checked";
        m_deviceNameLabel->clear();
        m_directInfo.clear();
        return;
    }

    qInfo() << "direct checkbox is checked";
    // Made per choice: its constructor runs the device query against the current server URL.
    const bool shownBeforeQuery = isVisible();
    PrinterDirectDialog directDialog(m_serverUrl);
    // This dialog may have been closed while the query waited: its list has nothing to
    // return to, and showing it now would bring up a window nobody asked for.
    if (shownBeforeQuery && !isVisible()) {
        qInfo() << "direct printer dialog result rejected";
        clearDirectPrinter();
        return;
    }
    if (directDialog.exec() == QDialog::Accepted) {
        QString result;
        directDialog.getPrinterDirectResult(result);
        if (!result.isEmpty()) {
            qInfo() << "direct printer dialog result accepted, " << result;
            m_directInfo = result;
            m_deviceNameLabel->setText(deviceNameOf(result));
            // A click during the device query may have unchecked the box meanwhile; the
            // device just chosen is the user's last word, and the box must show it.
            m_directCheckBox->setCheckState(Qt::Checked);
            return;
        }
        qInfo() << "direct printer dialog result accepted but nothing selected";
    } else {
        qInfo() << "direct printer dialog result rejected";
    }
    clearDirectPrinter();
}

void PrinterDialog::clearDirectPrinter()
{
    m_directCheckBox->setCheckState(Qt::Unchecked);
    m_deviceNameLabel->clear();
    m_directInfo.clear();
}
