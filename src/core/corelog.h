// SPDX-License-Identifier: GPL-3.0-or-later
// The logging categories of the core's lines, and the one way they are written.
#pragma once

#include <QDebug>
#include <QLoggingCategory>

// Each is on at information level, so the default output holds all of their lines; one is
// silenced with e.g. QT_LOGGING_RULES="talvik.registration.info=false".
// "talvik.exchange": an exchange that failed (with the caller's own prefix), a reply that is
// not JSON.
Q_DECLARE_LOGGING_CATEGORY(lcExchange)
// "talvik.settings": what reading and saving the settings files met.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
// "talvik.registration": what came of a registration or withdrawal at the print station.
Q_DECLARE_LOGGING_CATEGORY(lcRegistration)
// "talvik.signin": who the server says signed in.
Q_DECLARE_LOGGING_CATEGORY(lcSignIn)
// "talvik.devices": the direct output devices the quota service listed.
Q_DECLARE_LOGGING_CATEGORY(lcDevices)

// One information line of `category`, if the category lets it through. The line itself goes
// out as qInfo() writes it: Qt's default message pattern would put "talvik.<name>: " before a
// line written with qCInfo(), and these lines are read byte for byte (log readers, the
// journal's grep, the end-to-end tests), so the category decides only whether it is written.
#define talvikInfo(category)                                                                       \
    for (bool talvikInfoEnabled = category().isInfoEnabled(); talvikInfoEnabled;                   \
         talvikInfoEnabled = false)                                                                \
    qInfo()
