// SPDX-License-Identifier: GPL-3.0-or-later
// One look at the desktop for the diagnostics: what the session bus answers about the tray and
// the notification service, and which icon the tray class would show now.
#include "ui/diagnostics/desktopprobe.h"

#include "ui/tray/qttrayicon.h"
#include "ui/tray/statusnotifierhostwatch.h"
#include "ui/tray/x11display.h"
#include "ui/tray/xembedtraymanager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QSystemTrayIcon>
#include <QTimer>

// Sends three questions over the session bus at once and runs a local event loop until the last is
// settled or the time is up, then works out from the host's answer what the tray would plan.
// askSessionBus() fills the BusAnswers that lookAtTray() reads, so the bus comes first. Both need
// the Qt application to exist: one runs an event loop, the other makes a tray icon.
BusAnswers askSessionBus(QDBusConnection bus, int waitMsecs)
{
    BusAnswers answers;
    if (!bus.isConnected()) {
        return answers;
    }
    // From here on the questions count as asked: one that stays silent to the end reads as
    // NoAnswer, not as NotAsked.
    answers.watcher = DiagnosticsAnswer::NoAnswer;
    answers.host = DiagnosticsAnswer::NoAnswer;
    answers.notifications = DiagnosticsAnswer::NoAnswer;
    answers.notificationServer = QStringLiteral("no answer in time");

    QEventLoop loop;
    // One for each question: watcher, host and notification service. Each may call done() only
    // once, or the loop would end before another answer is in.
    int pending = 3;
    auto done = [&pending, &loop] {
        if (--pending == 0) {
            loop.quit();
        }
    };

    QDBusMessage hasOwner = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    hasOwner << QStringLiteral("org.kde.StatusNotifierWatcher");
    // The loop owns the call watchers, so they are gone on return and a late answer cannot write
    // to the local variables the lambdas refer to.
    auto *owner = new QDBusPendingCallWatcher(bus.asyncCall(hasOwner, waitMsecs), &loop);
    QObject::connect(owner, &QDBusPendingCallWatcher::finished, &loop,
                     [&answers, done](QDBusPendingCallWatcher *call) {
                         const QDBusPendingReply<bool> reply = *call;
                         if (reply.isValid()) {
                             answers.watcher =
                                 reply.value() ? DiagnosticsAnswer::Yes : DiagnosticsAnswer::No;
                         }
                         // Counted after an error too, or the loop would sit out the whole wait.
                         done();
                     });

    StatusNotifierHostWatch hostWatch(bus);
    QObject::connect(
        &hostWatch, &StatusNotifierHostWatch::answered, &loop, [&answers, done](bool present) {
            // Should the signal come again, only the first answer counts; a second done() would
            // use up another question's place.
            if (answers.host == DiagnosticsAnswer::NoAnswer) {
                answers.host = present ? DiagnosticsAnswer::Yes : DiagnosticsAnswer::No;
                done();
            }
        });

    const QDBusMessage serverInformation = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation"));
    auto *server = new QDBusPendingCallWatcher(bus.asyncCall(serverInformation, waitMsecs), &loop);
    QObject::connect(server, &QDBusPendingCallWatcher::finished, &loop,
                     [&answers, done](QDBusPendingCallWatcher *call) {
                         const QDBusPendingReply<QString, QString, QString, QString> reply = *call;
                         const QDBusError::ErrorType error = reply.error().type();
                         // Only silence keeps NoAnswer. Any other error, such as a service the bus
                         // does not know, came as an answer and is a No with its message.
                         if (error == QDBusError::NoReply || error == QDBusError::Timeout) {
                             // As when the wait ends first.
                         } else if (reply.isError()) {
                             answers.notifications = DiagnosticsAnswer::No;
                             answers.notificationServer = reply.error().message();
                         } else {
                             answers.notifications = DiagnosticsAnswer::Yes;
                             // The service replies in the order name, vendor, version, so argument
                             // 2 goes before argument 1: "N", "V", "1.2" becomes "N 1.2 (V)".
                             answers.notificationServer =
                                 QStringLiteral("%1 %2 (%3)")
                                     .arg(reply.argumentAt<0>(), reply.argumentAt<2>(),
                                          reply.argumentAt<1>());
                         }
                         done();
                     });

    QTimer::singleShot(waitMsecs, &loop, &QEventLoop::quit);
    // quit() does nothing to a loop that is not running yet, so with all answers already in,
    // exec() would last until the timer.
    if (pending > 0) {
        loop.exec();
    }
    return answers;
}

TrayLook lookAtTray(const BusAnswers &answers)
{
    // Qt decides what its icon is as it is made; one that is never shown registers nothing.
    QSystemTrayIcon qtIcon;
    auto observe = [&] {
        TrayObservations observed;
        observed.x11 = displayIsX11();
        observed.qtIconIsItem = qtTrayIconIsItem(&qtIcon);
        observed.qtIconShown = false;
        observed.xembedTray = xembedTrayManagerPresent();
        // NotAsked counts as known: with no bus there can be no host, so the plan gets hostKnown
        // true and itemHost false. Only NoAnswer leaves the question open.
        observed.hostKnown = answers.host == DiagnosticsAnswer::Yes ||
                             answers.host == DiagnosticsAnswer::No ||
                             answers.host == DiagnosticsAnswer::NotAsked;
        observed.itemHost = answers.host == DiagnosticsAnswer::Yes;
        return observed;
    };
    TrayLook look;
    look.observed = observe();
    look.plan = planTray(look.observed);
    // Planned again once at most: the second plan stands, whatever it says, and the observations
    // returned are the ones it was made from.
    if (look.plan.qtIconToXEmbed) {
        // What the tray class does then, before it plans again.
        turnQtTrayIconToXEmbed(&qtIcon);
        look.observed = observe();
        look.plan = planTray(look.observed);
    }
    return look;
}
