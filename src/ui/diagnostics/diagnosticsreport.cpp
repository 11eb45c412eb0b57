// SPDX-License-Identifier: GPL-3.0-or-later
// The diagnostics report: what one look at the desktop found, and the text a user pastes.
#include "ui/diagnostics/diagnosticsreport.h"

#include "core/directprinterinfo.h"
#include "core/settingskeys.h"
#include "core/util.h"

#include <QJsonObject>
#include <QUrl>

namespace {

// Words a filled DiagnosticsFacts as plain text, mostly one "item: value" line for each fact.
// formatDiagnostics() sets the order of the lines, and the helpers before it each word a single
// value, such as a file's state or a bus answer. Flags like applicationMade, settingsRead and
// busAsked tell how far the collecting came; what it did not reach is given as NOT_KNOWN. Nothing
// here asks the desktop or changes the facts, so the same facts give the same text.
const QString NOT_KNOWN = QStringLiteral("not known (the report was cut short)");

QString orNone(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("none") : value;
}

// The caller words the missing case, because the two files differ there: the user's file has one
// path to name, the machine-wide one a list of directories.
QString fileState(const SettingsFileStatus &status, const QString &missing)
{
    // There is no default, so a state added later needs a case here; without one its line would
    // have an empty value.
    switch (status.state) {
    case SettingsFileStatus::Missing:
        return missing;
    case SettingsFileStatus::Read:
        return status.path + QStringLiteral(": read");
    case SettingsFileStatus::ReadInPart:
        return status.path + QStringLiteral(": read in part: ") + status.reason;
    case SettingsFileStatus::Unusable:
        return status.path + QStringLiteral(": unusable: ") + status.reason;
    }
    return QString();
}

// Words the JSON text of the direct output setting: {"deviceName":"Desk","brand":"B"} gives "Desk,
// ip none, B". Text that is not a JSON object parses to an empty one and gives "(no name), ip
// none", while an empty setting gives just "none".
QString device(const QString &directInfo)
{
    if (directInfo.isEmpty()) {
        return QStringLiteral("none");
    }
    const QJsonObject object = jsonStrToJsonObject(directInfo);
    const QString name = object.value(QStringLiteral("deviceName")).toString();
    const QString ip = object.value(QStringLiteral("ip")).toString();
    const QString brand = object.value(QStringLiteral("brand")).toString();
    QStringList parts;
    parts << (name.isEmpty() ? QStringLiteral("(no name)") : name);
    parts << QStringLiteral("ip ") + (ip.isEmpty() ? QStringLiteral("none") : ip);
    if (!brand.isEmpty()) {
        parts << brand;
    }
    return parts.join(QStringLiteral(", "));
}

// Picks the wording for one bus question. The caller passes both texts ready made, and the one
// that does not fit is dropped.
QString answer(const DiagnosticsFacts &facts, DiagnosticsAnswer value, const QString &yes,
               const QString &no)
{
    switch (value) {
    case DiagnosticsAnswer::Yes:
        return yes;
    case DiagnosticsAnswer::No:
        return no;
    case DiagnosticsAnswer::NoAnswer:
        return QStringLiteral("no answer within %1 ms").arg(facts.waitMsecs);
    case DiagnosticsAnswer::NotAsked:
        break;
    }
    // NotAsked has two causes. A reason in noBus means there was no bus to ask; an empty one means
    // the report ended before the question.
    return facts.noBus.isEmpty() ? NOT_KNOWN : QStringLiteral("not asked: no session bus");
}

// Says who shows the icon under the current plan. The order of the branches matters: the client's
// own item comes first, with Qt's icon only as a remark, and an icon of Qt's that is an item is
// named as such even where an XEmbed tray is present too.
QString icon(const DiagnosticsFacts &facts)
{
    const TrayObservations &seen = facts.observed;
    const TrayPlan &plan = facts.plan;
    QString text;
    if (plan.showOwnItem) {
        text = QStringLiteral("the client's own status notifier item, drawn by the host");
        if (plan.showQtIcon) {
            text += QStringLiteral(" (Qt's XEmbed icon until the watcher has it)");
        }
    } else if (plan.showQtIcon && seen.qtIconIsItem) {
        text = QStringLiteral("Qt's status notifier item, drawn by the host");
    } else if (plan.showQtIcon && seen.xembedTray) {
        text = QStringLiteral("Qt's XEmbed icon, docked in the XEmbed tray");
    } else if (plan.showQtIcon) {
        text = QStringLiteral(
            "Qt's XEmbed icon, waiting for a tray: nothing shows it until a tray or host starts");
    } else {
        text = QStringLiteral("none: nothing can show it until a status notifier host starts");
    }
    // Added to whichever text was chosen, because the plan was then made without knowing about the
    // host.
    if (!seen.hostKnown) {
        text += QStringLiteral(" (the host's answer is not in)");
    }
    return text;
}

} // namespace

QString withoutPassword(const QString &url)
{
    const QUrl parsed(url);
    // A URL without a password comes back exactly as it was written, not in the form toString()
    // would give it.
    if (!parsed.isValid() || parsed.password().isEmpty()) {
        return url;
    }
    // The user name stays: "user:secret@" becomes "user@".
    return parsed.toString(QUrl::RemovePassword);
}

QString formatDiagnostics(const DiagnosticsFacts &facts)
{
    QStringList lines;
    auto line = [&lines](const QString &item, const QString &value) {
        lines << item + QStringLiteral(": ") + value;
    };
    lines << QStringLiteral("Talvik client diagnostics");
    line(QStringLiteral("version"), facts.version);
    line(QStringLiteral("Qt"),
         QStringLiteral("%1 (built with %2)").arg(facts.qtRuntime, facts.qtBuild));
    line(QStringLiteral("DTK"),
         QStringLiteral("%1 (built with %2)").arg(facts.dtkRuntime, facts.dtkBuild));

    if (!facts.applicationMade) {
        line(QStringLiteral("integration"), NOT_KNOWN);
        line(QStringLiteral("style"), NOT_KNOWN);
    } else {
        QString integration = facts.platform;
        // With no display, platform names only what Qt ran on for this report, so the line has to
        // say "none" first.
        if (!facts.noDisplay.isEmpty()) {
            integration = QStringLiteral("none: no display (%1); this report used Qt's %2 "
                                         "platform")
                              .arg(facts.noDisplay, facts.platform);
        }
        line(QStringLiteral("integration"),
             integration + QStringLiteral(", platform theme ") + orNone(facts.platformTheme));
        line(QStringLiteral("style"), orNone(facts.style));
    }

    if (!facts.settingsRead) {
        line(QStringLiteral("user settings"), NOT_KNOWN);
        line(QStringLiteral("machine-wide settings"), NOT_KNOWN);
    } else {
        const SettingsRead &read = facts.settings;
        // A missing user file is still named by its path, so the reader sees where it was looked
        // for.
        line(QStringLiteral("user settings"),
             fileState(read.userFile, read.userFile.path + QStringLiteral(": not there")));
        line(QStringLiteral("machine-wide settings"),
             fileState(read.machineFile, QStringLiteral("none in ") +
                                             facts.machineConfigDirs.join(QLatin1Char(':'))));
        // A machine-wide file that cannot be used locks nothing, and the line says why; a bare
        // "none" means that no key is locked although the file was not unusable.
        line(QStringLiteral("locked keys"),
             read.machineFile.state == SettingsFileStatus::Unusable
                 ? QStringLiteral("none: the machine-wide file is not used")
                 : orNone(read.locked.join(QStringLiteral(", "))));
        // Goes after orNone(), so a key locked to an empty value reads "none (locked)".
        auto lockMark = [&read](const QString &key) {
            return read.locked.contains(key) ? QStringLiteral(" (locked)") : QString();
        };
        // The text is meant for pasting elsewhere, so a password in the URL is taken out before it
        // is printed.
        line(QStringLiteral("print station"),
             orNone(withoutPassword(read.values.targetPrinter)) + lockMark(TARGET_PRINTER));
        line(QStringLiteral("server"),
             orNone(withoutPassword(read.values.serverUrl)) + lockMark(SERVER_URL));
        line(QStringLiteral("direct output device"),
             device(read.values.directInfo) + lockMark(DIRECT_INFO));
    }

    if (!facts.busAsked) {
        line(QStringLiteral("session bus"), NOT_KNOWN);
    } else {
        // noBus is both flag and text: empty means connected, otherwise it holds the reason.
        line(QStringLiteral("session bus"), facts.noBus.isEmpty()
                                                ? QStringLiteral("connected")
                                                : QStringLiteral("none: ") + facts.noBus);
    }
    // The bus answers need no check of busAsked here, since answer() finds wording for a question
    // that was never put.
    line(QStringLiteral("status notifier watcher"),
         answer(facts, facts.watcher, QStringLiteral("present"), QStringLiteral("absent")));
    line(QStringLiteral("status notifier host"),
         answer(facts, facts.host, QStringLiteral("registered"), QStringLiteral("none")));
    if (!facts.trayObserved) {
        line(QStringLiteral("XEmbed tray"), NOT_KNOWN);
        line(QStringLiteral("icon now"), NOT_KNOWN);
    } else {
        // The display is checked first: without X11 the line gives that as the reason and
        // xembedTray is not looked at.
        line(QStringLiteral("XEmbed tray"), !facts.observed.x11
                                                ? QStringLiteral("none: the display is not X11")
                                            : facts.observed.xembedTray ? QStringLiteral("present")
                                                                        : QStringLiteral("absent"));
        line(QStringLiteral("icon now"), icon(facts));
    }
    // notificationServer holds the server's name after a Yes and the error after a No, so one
    // field serves both texts; for the other answers neither is used.
    line(QStringLiteral("notification service"),
         answer(facts, facts.notifications, QStringLiteral("answers: ") + facts.notificationServer,
                QStringLiteral("does not answer: ") + facts.notificationServer));
    line(QStringLiteral("network"), !facts.onlineKnown ? NOT_KNOWN
                                    : facts.online     ? QStringLiteral("online")
                                                       : QStringLiteral("offline"));
    // An empty cutShortAt means the report is complete. Otherwise it names the question that was
    // still open when the deadline passed.
    if (!facts.cutShortAt.isEmpty()) {
        lines << QStringLiteral("report cut short after %1 ms, while asking: %2")
                     .arg(facts.deadlineMsecs)
                     .arg(facts.cutShortAt);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
