// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tray/registrationtooltip.h"

#include <QCoreApplication>

namespace {

// An empty user makes the outcome a withdrawal, and the same result then reads differently:
// Accepted for "anna" at "p1" gives "Registered at p1 for anna.", with no user it says the
// registration at p1 was withdrawn. The two-argument arg() fills both places in one pass, so a
// "%2" within a station's name is not replaced.
QString stateText(const RegistrationOutcome &outcome)
{
    using Result = RegistrationOutcome::Result;
    const bool withdrawal = outcome.user.isEmpty();
    switch (outcome.result) {
    case Result::NoStationChosen:
        return QCoreApplication::translate("Main", "Not registered: no print station is chosen.");
    case Result::Accepted:
        if (withdrawal) {
            return QCoreApplication::translate(
                       "Main", "Not registered: nobody is signed in. The registration at %1 was "
                               "withdrawn.")
                .arg(outcome.station);
        }
        return QCoreApplication::translate("Main", "Registered at %1 for %2.")
            .arg(outcome.station, outcome.user);
    case Result::Refused:
        if (withdrawal) {
            return QCoreApplication::translate(
                       "Main",
                       "Nobody is signed in, but the print station %1 refused to withdraw the "
                       "registration, which it may still hold.")
                .arg(outcome.station);
        }
        return QCoreApplication::translate(
                   "Main", "Not registered: the print station %1 refused the registration for %2.")
            .arg(outcome.station, outcome.user);
    case Result::StationUnreachable:
        if (withdrawal) {
            return QCoreApplication::translate(
                       "Main",
                       "Nobody is signed in, but the print station %1 could not be reached to "
                       "withdraw the registration, which it may still hold.")
                .arg(outcome.station);
        }
        return QCoreApplication::translate(
                   "Main",
                   "Not registered: the print station %1 could not be reached to register %2.")
            .arg(outcome.station, outcome.user);
    }
    // Reached only by a result that none of the cases names; the tooltip then has an empty first
    // line above the time.
    return QString();
}

} // namespace

RegistrationToolTip registrationToolTip(const RegistrationOutcome &outcome)
{
    using Result = RegistrationOutcome::Result;
    RegistrationToolTip tip;
    tip.title = QStringLiteral("Talvik");
    // Digits only, the same in every language, with the date: the client runs for days.
    const QString time = outcome.attemptedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    tip.text = stateText(outcome) + QLatin1Char('\n') +
               QCoreApplication::translate("Main", "Last attempt: %1").arg(time);
    // A missing station is a choice still to be made, not a failed attempt, so it leaves the icon
    // unmarked. The user is not looked at: a withdrawal that failed is marked too.
    tip.marked = outcome.result == Result::Refused || outcome.result == Result::StationUnreachable;
    return tip;
}

// Gives three lines, as the text already holds two: the title, the state and the time of the
// attempt.
QString singleToolTipText(const RegistrationToolTip &tip)
{
    return tip.title + QLatin1Char('\n') + tip.text;
}
