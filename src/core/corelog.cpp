// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/corelog.h"

// Information and above: the default output holds every line the core wrote before it had
// categories.
Q_LOGGING_CATEGORY(lcExchange, "talvik.exchange", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "talvik.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRegistration, "talvik.registration", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSignIn, "talvik.signin", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDevices, "talvik.devices", QtInfoMsg)
