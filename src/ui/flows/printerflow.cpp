// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flows/printerflow.h"

#include "core/printeraddress.h"
#include "core/settingskeys.h"
#include "core/settingsstore.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/flows/printeracceptance.h"
#include "ui/flows/registrationgate.h"
#include "ui/flows/settingsnotices.h"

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

PrinterFlow::PrinterFlow(PrinterDialog *dialog, const FlowContext &context)
    : m_dialog(dialog)
    , m_context(context)
{
}

void PrinterFlow::operator()() const
{
    SettingsValues &values = *m_context.values;
    SettingsStore &settings = *m_context.settings;
    primeDialog(m_dialog, values.targetPrinter);
    const bool printerLocked = settings.isLocked(TARGET_PRINTER);
    const bool deviceLocked = settings.isLocked(DIRECT_INFO);
    m_dialog->setPrinterUrlLocked(printerLocked);
    m_dialog->setDirectPrinterLocked(deviceLocked);
    // The device list asks the server the user works with now, saved or not.
    m_dialog->setServerUrl(values.serverUrl);
    // Without a stored device the row keeps what the previous run left in it.
    if (!values.directInfo.isEmpty()) {
        m_dialog->setDirectPrinterInfo(values.directInfo);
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
        values.targetPrinter = isAcceptablePrinterUrl(composedUrl) ? composedUrl : QString();
    }
    if (!deviceLocked) {
        QString directInfo;
        m_dialog->getDirectPrinterResult(directInfo);
        values.directInfo = directInfo;
    }
    saveSettingsOrTell(settings, values, {TARGET_PRINTER, DIRECT_INFO}, m_context.notifications);

    updateMenuActions(m_context.menu, values, MenuChange::TargetPrinter);
    registerIfAllowed(m_context, RegistrationTrigger::PrinterChosen);
}
