// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/flows/flowcontext.h"

class PrinterDialog;

// The printer action: chooses the target printer and direct output device, stores them,
// relabels the menu and registers at the new printer.
class PrinterFlow
{
public:
    PrinterFlow(PrinterDialog *dialog, const FlowContext &context);

    void operator()() const;

private:
    PrinterDialog *m_dialog;
    FlowContext m_context;
};
