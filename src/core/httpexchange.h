// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// One HTTP request and its reply, waited for in a local event loop on the calling thread.
// Every network operation of the client goes through runBlockingExchange().

struct ExchangeRequest
{
    enum class Method
    {
        Get,
        Post
    };

    Method method = Method::Get;
    QString url;         // the full URL text; parsed tolerantly
    QString contentType; // empty: no Content-Type header is set
    QByteArray body;     // POST only
    QString logPrefix;   // the fixed text of the one log line written on failure, as it
                         // stands; the error follows as the debug stream prints it
};

struct ExchangeResult
{
    bool ok = false;    // a complete reply without a network error
    QString error;      // on failure: what went wrong, as logged after the prefix
    QString shownError; // the same for the user: the client's own texts in the catalogue's
                        // words, the toolkit's as it gives them
    QString body;       // on success: the body, decoded as UTF-8 up to the first NUL byte
    int httpStatus = 0; // the reply's HTTP status, on failure too; 0 when none arrived
};

struct ExchangeLimits
{
    int deadlineMs = 30000; // for the whole exchange, not an idle limit
    qint64 maxBodyBytes = 16 * 1024 * 1024;
};

// Process-wide limits; tests shorten them.
ExchangeLimits exchangeLimits();
void setExchangeLimits(ExchangeLimits limits);

ExchangeResult runBlockingExchange(ExchangeRequest request);
