// SPDX-License-Identifier: GPL-3.0-or-later
#include "printerflow.h"

#include "labels.h"
#include "onlinestate.h"
#include "printeracceptance.h"
#include "printeraddress.h"
#include "printerdialog.h"
#include "registrationreport.h"
#include "settingskeys.h"
#include "settingsnotices.h"

#include <QAction>
#include <QDebug>

namespace {

// Fills the dialog's fields from a stored URL of the form scheme "://" host ":" port.
void primeDialog(PrinterDialog *dialog, QString targetPrinterUrl)
{
    const PrinterAddress address = PrinterAddress::fromUrl(targetPrinterUrl);
    // A stored URL without a host opens with the menu's "none" in the address field; with
    // nothing stored the field is left empty for its placeholder.
    const QString host = targetPrinterUrl.isEmpty() ? QString() : address.hostLabel();
    dialog->setPrinterUrl(address.scheme(), host, address.port());
}

} // namespace

PrinterFlow::PrinterFlow(PrinterDialog *dialog, OnlineState *onlineState, QAction *userAction,
                         QAction *printerAction, SettingsValues &values, SettingsStore &settings,
                         NotificationSink *notifications, RegistrationSink *registrations)
    : m_dialog(dialog)
    , m_onlineState(onlineState)
    , m_userAction(userAction)
    , m_printerAction(printerAction)
    , m_values(&values)
    , m_settings(&settings)
    , m_notifications(notifications)
    , m_registrations(registrations)
{
}

void PrinterFlow::operator()() const
{
    primeDialog(m_dialog, m_values->targetPrinter);
    const bool printerLocked = m_settings->isLocked(TARGET_PRINTER);
    const bool deviceLocked = m_settings->isLocked(DIRECT_INFO);
    m_dialog->setPrinterUrlLocked(printerLocked);
    m_dialog->setDirectPrinterLocked(deviceLocked);
    // The device list asks the server the user works with now, saved or not.
    m_dialog->setServerUrl(m_values->serverUrl);
    // Without a stored device the row keeps what the previous run left in it.
    if (!m_values->directInfo.isEmpty()) {
        m_dialog->setDirectPrinterInfo(m_values->directInfo);
    }

    const int result = m_dialog->exec();
    if (result == QDialog::Rejected) {
        qInfo() << "printer dialog is cancelled";
        return;
    }
    if (result != QDialog::Accepted) {
        return;
    }

    // A locked value stays the administrator's, also where the dialog cannot show it as it is
    // (a port it leaves empty).
    if (!printerLocked) {
        QString composedUrl;
        m_dialog->getPrinterResult(composedUrl);
        m_values->targetPrinter = isAcceptablePrinterUrl(composedUrl) ? composedUrl : QString();
    }
    if (!deviceLocked) {
        QString directInfo;
        m_dialog->getDirectPrinterResult(directInfo);
        m_values->directInfo = directInfo;
    }
    saveSettingsOrTell(*m_settings, *m_values, {TARGET_PRINTER, DIRECT_INFO}, m_notifications);

    m_printerAction->setText(makeUpPrinterIp(m_values->targetPrinter));
    m_userAction->setEnabled(!m_values->targetPrinter.isEmpty());

    if (!m_onlineState->isOnline()) {
        qInfo() << "printer url confirmed but network disconnected";
        return;
    }
    if (!choiceMaySend(*m_settings))
        return;
    registerAndShow(*m_values, m_registrations);
}
