// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/directprinterquery.h"

#include "core/httpexchange.h"
#include "core/replyparsing.h"

// Fetches the device list with a blocking GET and leaves the parsing to directPrintersFromReply().
// A failed exchange, already logged by runBlockingExchange(), gives an empty list.
QList<DirectPrinterInfo> loadDirectPrinter(QString serverUrl)
{
    ExchangeRequest request;
    request.method = ExchangeRequest::Method::Get;
    // Appended as plain text, so serverUrl must bring the scheme and host without a port.
    request.url = serverUrl + QStringLiteral(":8090/quota/findDeviceInfo?isRoam=0");
    request.logPrefix = QStringLiteral("request error: ");
    const ExchangeResult result = runBlockingExchange(request);
    if (!result.ok)
        return QList<DirectPrinterInfo>();
    return directPrintersFromReply(result.body);
}
