// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The print station as the target printer URL names it: scheme "://" host ":" port.
// Taking a URL apart assumes no more of it than that: the first ":" ends the scheme, the two
// characters after it are the "//" (unseen), and the last ":" starts the port. Nothing is
// trimmed or checked on the way; the host is kept as typed.
class PrinterAddress
{
public:
    // What an empty URL and an empty form stand for: "http", no host, port 0.
    PrinterAddress();
    PrinterAddress(QString scheme, QString host, int port);

    // A hand-edited file may hold anything: without a colon, scheme and port are both read
    // from the whole text; a port that is no decimal number is 0.
    static PrinterAddress fromUrl(QString targetPrinterUrl);
    QString toUrl() const;

    QString scheme() const { return m_scheme; }
    QString host() const { return m_host; }
    int port() const { return m_port; }

    // Whether the workstation may be registered at this station: there is a host to reach,
    // on a port the print stations listen on.
    bool isAcceptable() const;
    static bool isAcceptablePort(int port);

    // The host, or the translation of "none" when there is none: how the menu names it.
    QString hostLabel() const;

private:
    QString m_scheme;
    QString m_host;
    int m_port;
};
