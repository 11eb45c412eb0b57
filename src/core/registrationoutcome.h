// SPDX-License-Identifier: GPL-3.0-or-later
// What one attempt to register this workstation at the print station came to.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

struct RegistrationOutcome
{
    enum class Result
    {
        // No target printer: nothing was sent.
        NoStationChosen,
        // The station confirmed the registration, or with nobody signed in its withdrawal.
        Accepted,
        // The station answered, but not with its confirmation.
        Refused,
        // No answer came from the station: no connection, no complete reply in time.
        StationUnreachable,
    };

    Result result = Result::NoStationChosen;
    // The target printer URL the attempt went to.
    QString station;
    // The user registered; empty when nobody is signed in and the attempt was a withdrawal.
    QString user;
    // When the attempt began, in local time.
    QDateTime attemptedAt;
};

Q_DECLARE_METATYPE(RegistrationOutcome)
