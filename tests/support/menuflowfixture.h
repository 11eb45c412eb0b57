// SPDX-License-Identifier: GPL-3.0-or-later
// What a menu flow runs against, set up once for every flow test: the menu's actions, the
// settings file, the online state, a print station on loopback and the recording sinks.
#pragma once

#include "core/settingsstore.h"
#include "support/fakeonlinestate.h"
#include "support/flowcontexttesting.h"
#include "support/loopbackhttppeer.h"
#include "support/modaldialogs.h"
#include "support/recordingregistrationsink.h"
#include "support/recordingsink.h"
#include "support/settingsfile.h"
#include "ui/flows/startuponline.h"

#include <QAction>
#include <functional>

class MenuFlowFixture
{
public:
    // The station takes every registration and withdrawal. The settings read the
    // machine-wide file at `machinePath` only, none when it is empty.
    explicit MenuFlowFixture(const QString &machinePath = QString())
        : file(machinePath)
    {
        station.listen();
        station.setResponse("/ipinfo", CannedResponse::json(R"({"code":"200"})"));
        station.setResponse("/remove", CannedResponse::json(R"({"code":"200"})"));
    }

    bool isValid() const { return file.isValid() && station.port() != 0; }

    // What main hands the flows, made of the members below.
    FlowContext context()
    {
        FlowContext context = flowContextOn(values, file.settings(), &online);
        context.notifications = &sink;
        context.registrations = &registrations;
        context.startUpOnline = &startUpOnline;
        context.menu.printer = &printerAction;
        context.menu.user = &userAction;
        return context;
    }

    // Triggers the entry as the menu does and plays the user in its dialog once it is up;
    // false when no dialog of that type opened.
    template<typename Dialog> bool run(QAction &entry, std::function<void(Dialog *)> playUser)
    {
        auto answered = whenModal<Dialog>(playUser);
        entry.trigger();
        return bool(*answered);
    }

    SettingsFile file;
    SettingsValues values;
    FakeOnlineState online{true};
    RecordingSink sink;
    RecordingRegistrationSink registrations;
    StartUpOnline startUpOnline;
    LoopbackHttpPeer station;
    QAction printerAction;
    QAction userAction;
    QAction preferenceAction;
};
