// SPDX-License-Identifier: GPL-3.0-or-later
// Reply bodies from the print station, the sign-in service and the quota service, as the
// exchange hands them on: UTF-8 decoded up to the first NUL byte.
#include "core/replyparsing.h"
#include "quietlog.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString body = QString::fromUtf8(bytes);

    const bool accepted = registrationAccepted(body);
    const QPair<QString, QString> signIn = signInResultFromReply(body);
    const QList<DirectPrinterInfo> printers = directPrintersFromReply(body);

    // A station's yes is a JSON string "200"; the numeric rule of the other two services
    // must never agree with it on the same "code".
    if (accepted && (!signIn.first.isEmpty() || !printers.isEmpty()))
        abort();
    return 0;
}
