// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/flows/flowcontext.h"

class PrefDialog;

// The preference action: edits the server URL and re-applies the action-enabling rule.
class PreferenceFlow
{
public:
    PreferenceFlow(PrefDialog *dialog, const FlowContext &context);

    void operator()() const;

private:
    PrefDialog *m_dialog;
    FlowContext m_context;
};
