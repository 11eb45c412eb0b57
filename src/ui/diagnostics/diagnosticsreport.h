// SPDX-License-Identifier: GPL-3.0-or-later
// The diagnostics report: what one look at the desktop found, and the text a user pastes.
#pragma once

#include "core/settingsstore.h"
#include "ui/tray/trayplan.h"

#include <QString>

// An answer from the desktop: asked and answered yes or no, not asked, or no answer in time.
enum class DiagnosticsAnswer
{
    NotAsked,
    Yes,
    No,
    NoAnswer,
};

// What the diagnostics found. Each part is filled as it is found; a part still missing when
// the report is cut short shows as not known.
struct DiagnosticsFacts
{
    QString version;
    QString qtRuntime;
    QString qtBuild;
    QString dtkRuntime;
    QString dtkBuild;

    bool applicationMade = false;
    QString platform;      // Qt's platform plugin
    QString noDisplay;     // why no display could be opened; `platform` is then Qt's offscreen
    QString platformTheme; // the class of Qt's platform theme
    QString style;

    bool settingsRead = false;
    SettingsRead settings;
    QStringList machineConfigDirs; // where the machine-wide file was looked for

    bool onlineKnown = false;
    bool online = false;

    bool busAsked = false;
    QString noBus; // why there is no session bus; empty when connected
    int waitMsecs = 0;
    DiagnosticsAnswer watcher = DiagnosticsAnswer::NotAsked;
    DiagnosticsAnswer host = DiagnosticsAnswer::NotAsked;
    DiagnosticsAnswer notifications = DiagnosticsAnswer::NotAsked;
    QString notificationServer; // its name and version, or the error

    bool trayObserved = false;
    TrayObservations observed;
    TrayPlan plan;

    // The step under way when the report was cut short; empty for a whole report.
    QString cutShortAt;
    int deadlineMsecs = 0;
};

// The report, in English, one "item: value" line each; never a password, also not one written
// into a URL.
QString formatDiagnostics(const DiagnosticsFacts &facts);

// A URL as the report shows it: without the password it may carry.
QString withoutPassword(const QString &url);
