// SPDX-License-Identifier: GPL-3.0-or-later
// Cost and memory of the client's registration exchange against a loopback print station,
// next to the same request made by hand on a QTcpSocket.
//   exchange_bench exchange|raw|fresh-manager|shared-manager [count]
// Prints one "key value" line per figure.
#include "core/registration.h"
#include "support/loopbackhttppeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

// The same bytes the client sends, on a bare socket, waited for in a local loop as well.
// A bare QNetworkAccessManager POST, with a manager of its own or one shared by all calls:
// tells the exchange's own work apart from the toolkit's.
bool managerRequest(QNetworkAccessManager *shared, const QString &url, const QByteArray &body)
{
    QEventLoop loop;
    QNetworkAccessManager own;
    QNetworkAccessManager *manager = shared ? shared : &own;
    QNetworkRequest request{QUrl(url + QStringLiteral("/ipinfo"))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = manager->post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->readAll().endsWith("{\"code\":\"200\"}");
    delete reply;
    return ok;
}

bool rawRequest(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    QEventLoop loop;
    QByteArray reply;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { reply += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    reply += socket.readAll();
    return reply.endsWith("{\"code\":\"200\"}");
}

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Bytes handed out by malloc and not yet freed (main arena and thread arenas): a leak grows
// this, while RSS also moves with fragmentation and arenas.
qint64 heapInUseKiB()
{
    return qint64(mallinfo2().uordblks) / 1024;
}

void silent(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("exchange");
    const int count = argc > 2 ? QByteArray(argv[2]).toInt() : 1000;
    // Every exchange logs its reply; writing those lines is not what is measured here.
    qInstallMessageHandler(silent);

    // The print station, on a thread of its own; it keeps no requests, which would grow the
    // heap measured here.
    LoopbackHttpPeerThread station([](LoopbackHttpPeer &peer) {
        peer.setRecording(false);
        peer.setDefaultResponse(CannedResponse::json("{\"code\":\"200\"}"));
        peer.listen();
    });
    const QString url = QStringLiteral("http://127.0.0.1:") + QString::number(station.port());

    // What sendIpInfo puts on the wire (captured from it, C locale), so both carry the same.
    const QByteArray body = "{\"direct\":\"10.0.0.5\",\"username\":\"alice\"}";
    const QByteArray raw =
        "POST /ipinfo HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(station.port()) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: Keep-Alive\r\nAccept-Encoding: gzip, deflate\r\n"
        "Accept-Language: en,*\r\nUser-Agent: Mozilla/5.0\r\n\r\n" +
        body;

    std::unique_ptr<QNetworkAccessManager> sharedManager;
    if (mode == "shared-manager")
        sharedManager.reset(new QNetworkAccessManager);
    auto once = [&] {
        if (mode == "raw")
            return rawRequest(station.port(), raw);
        if (mode == "fresh-manager")
            return managerRequest(nullptr, url, body);
        if (mode == "shared-manager")
            return managerRequest(sharedManager.get(), url, body);
        return sendIpInfo(url, QStringLiteral("alice"), QStringLiteral("10.0.0.5"));
    };

    int failures = 0;
    for (int i = 0; i < 20; ++i)
        failures += once() ? 0 : 1;
    const qint64 rssWarm = statusKiB("VmRSS:");

    std::vector<qint64> micros;
    micros.reserve(size_t(count));
    qint64 rssAt100 = -1;
    qint64 heapAt100 = -1;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        failures += once() ? 0 : 1;
        micros.push_back(timer.nsecsElapsed() / 1000);
        if (i == 99) {
            rssAt100 = statusKiB("VmRSS:");
            heapAt100 = heapInUseKiB();
        }
    }
    const qint64 rssEnd = statusKiB("VmRSS:");
    const qint64 heapEnd = heapInUseKiB();
    std::sort(micros.begin(), micros.end());

    std::printf("mode %s\n", mode.constData());
    std::printf("count %d\n", count);
    std::printf("failures %d\n", failures);
    std::printf("median_us %lld\n", static_cast<long long>(micros[micros.size() / 2]));
    std::printf("p90_us %lld\n", static_cast<long long>(micros[micros.size() * 9 / 10]));
    std::printf("rss_warm_kib %lld\n", static_cast<long long>(rssWarm));
    std::printf("rss_after_100_kib %lld\n", static_cast<long long>(rssAt100));
    std::printf("rss_end_kib %lld\n", static_cast<long long>(rssEnd));
    std::printf("heap_after_100_kib %lld\n", static_cast<long long>(heapAt100));
    std::printf("heap_end_kib %lld\n", static_cast<long long>(heapEnd));
    std::printf("hwm_kib %lld\n", static_cast<long long>(statusKiB("VmHWM:")));
    return failures == 0 ? 0 : 1;
}
