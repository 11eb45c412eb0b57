// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/printeraddress.h"

#include "core/labels.h"

// Splits a target printer URL into scheme, host and port, joins them back into a URL, and judges
// whether the result can be used. Unusable addresses can still be built and written out.
PrinterAddress::PrinterAddress()
    : PrinterAddress(QStringLiteral("http"), QString(), 0)
{
}

PrinterAddress::PrinterAddress(QString scheme, QString host, int port)
    : m_scheme(scheme)
    , m_host(host)
    , m_port(port)
{
}

PrinterAddress PrinterAddress::fromUrl(QString targetPrinterUrl)
{
    if (targetPrinterUrl.isEmpty())
        return PrinterAddress();
    const int first = targetPrinterUrl.indexOf(QLatin1Char(':'));
    const int last = targetPrinterUrl.lastIndexOf(QLatin1Char(':'));
    QString host;
    if (first >= 0 && first + 3 < last)
        host = targetPrinterUrl.mid(first + 3, last - first - 3);
    return PrinterAddress(targetPrinterUrl.left(first), host,
                          targetPrinterUrl.mid(last + 1).toInt(nullptr, 10));
}

QString PrinterAddress::toUrl() const
{
    return m_scheme + QStringLiteral("://") + m_host + QLatin1Char(':') + QString::number(m_port);
}

bool PrinterAddress::isAcceptable() const
{
    return !m_host.isEmpty() && isAcceptablePort(m_port);
}

bool PrinterAddress::isAcceptablePort(int port)
{
    return port > 5000;
}

QString PrinterAddress::hostLabel() const
{
    return m_host.isEmpty() ? noneLabel() : m_host;
}
