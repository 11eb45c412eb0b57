// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/loopbackhttppeer.h"

#include "support/testdata.h"
#include "support/testtime.h"

#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

// Serves HTTP requests on loopback with canned or scripted replies. Each accepted socket gets a
// buffer, which onReadyRead fills until the headers and the announced body are complete. The
// request is then recorded, signalled and passed to the handler of its path, or else to respond,
// which writes the table's reply and hangs up. A socket without a buffer has already had its
// request taken. A peer has no locks and belongs to one thread, so LoopbackHttpPeerThread creates,
// sets up and deletes its peer through blocking calls on the thread it owns.
bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Gives the first match when a header is repeated. An absent header and an empty one both give an
// empty array; hasHeader tells them apart.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

// A status outside the table still gets a non-empty reason: 418 goes out as "418 Status".
static QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

CannedResponse CannedResponse::json(const QByteArray &body, int status)
{
    CannedResponse r;
    r.status = status;
    r.reason = reasonFor(status);
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.body = body;
    return r;
}

CannedResponse CannedResponse::jsonFile(const QString &relativePath, int status)
{
    return json(readTestData(relativePath), status);
}

LoopbackHttpPeer::LoopbackHttpPeer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    m_default.status = 404;
    m_default.reason = "Not Found";
    m_default.body = "not found";
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpPeer::onNewConnection);
}

LoopbackHttpPeer::~LoopbackHttpPeer()
{
    m_server->close();
}

bool LoopbackHttpPeer::listen(quint16 port, const QHostAddress &address)
{
    return m_server->listen(address, port);
}

// Zero until listen has succeeded, which lets a fixture use it as its check.
quint16 LoopbackHttpPeer::port() const
{
    return m_server->serverPort();
}

QString LoopbackHttpPeer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port());
}

void LoopbackHttpPeer::setResponse(const QByteArray &path, const CannedResponse &response)
{
    m_responses.insert(path, response);
}

void LoopbackHttpPeer::setDefaultResponse(const CannedResponse &response)
{
    m_default = response;
}

void LoopbackHttpPeer::setHandler(const QByteArray &path, Handler handler)
{
    m_handlers.insert(path, handler);
}

void LoopbackHttpPeer::removeHandler(const QByteArray &path)
{
    m_handlers.remove(path);
}

QList<RecordedRequest> LoopbackHttpPeer::requests() const
{
    return m_requests;
}

void LoopbackHttpPeer::clearRequests()
{
    m_requests.clear();
}

void LoopbackHttpPeer::setRecording(bool on)
{
    m_recording = on;
}

// Counts what is recorded since the last clearRequests, not since this call: with one request kept
// and a count of 2, the next one ends the wait. With recording off nothing is added, so an unmet
// count runs to the timeout.
bool LoopbackHttpPeer::waitForRequests(int count, int timeoutMs)
{
    if (m_requests.size() >= count)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop is the context object, so the connection, which captures locals by reference, ends
    // with it. Quitting only marks the loop: the onReadyRead call that emitted the signal still
    // goes on to its reply before exec returns.
    connect(this, &LoopbackHttpPeer::requestReceived, &loop, [&] {
        if (m_requests.size() >= count)
            loop.quit();
    });
    timer.start(TestTime::scaled(timeoutMs));
    loop.exec();
    return m_requests.size() >= count;
}

void LoopbackHttpPeer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // The server is the socket's first parent; from here the socket belongs to the peer.
        socket->setParent(this);
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Drops an unfinished request along with its socket. Deletion is deferred because the
        // socket is still emitting this signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpPeer::onReadyRead(QTcpSocket *socket)
{
    if (!m_buffers.contains(socket)) {
        // Already answered or handed to a handler: HTTP/1.0, one request per connection.
        return;
    }
    QByteArray &buffer = m_buffers[socket];
    // A request may come in several pieces, so each call adds to the buffer and parses again from
    // its start; nothing is recorded until all of it is there.
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    RecordedRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // value() gives an empty array for a missing part, so a malformed request line leaves empty
    // fields where at() would assert.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    const int query = request.target.indexOf('?');
    request.path = query < 0 ? request.target : request.target.left(query);
    qint64 contentLength = 0;
    for (int i = 1; i < lines.size(); ++i) {
        // Splitting at the line feed leaves a carriage return on each line but the last, whose own
        // was cut off with the header end.
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append(qMakePair(name, value));
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    // The 4 is the blank-line separator. For "POST /a HTTP/1.0" with the single header
    // "Content-Length: 5", headerEnd is 35 and the total 44. Without a length the body counts as
    // empty.
    const qint64 total = headerEnd + 4 + contentLength;
    if (buffer.size() < total)
        return;
    request.body = buffer.mid(headerEnd + 4, int(contentLength));
    request.raw = buffer.left(int(total));
    // Ends the life of the buffer reference, so the body and raw bytes are copied out first. It
    // also comes before the signal and the handler: either may spin an event loop, and further
    // data must not start a second request.
    m_buffers.remove(socket);

    if (m_recording)
        m_requests.append(request);
    emit requestReceived(request);

    // A handler wins over a canned response for the same path. Nothing is sent after it returns,
    // so it must answer or close the connection itself.
    const auto handler = m_handlers.find(request.path);
    if (handler != m_handlers.end()) {
        handler.value()(socket, request);
        return;
    }
    respond(socket, request);
}

void LoopbackHttpPeer::respond(QTcpSocket *socket, const RecordedRequest &request)
{
    // The lookup ignores the query and happens at the time of answering, so a late call from a
    // handler sees the table as it is then.
    const CannedResponse response = m_responses.value(request.path, m_default);
    QByteArray out =
        "HTTP/1.0 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    // A length given by the test is sent as it stands, even if it differs from the body's size.
    bool hasLength = false;
    for (const auto &h : response.headers) {
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            hasLength = true;
        out += h.first + ": " + h.second + "\r\n";
    }
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    socket->write(out);
    // Closes only after the pending bytes are written, so the reply is not cut short.
    socket->disconnectFromHost();
}

// Lets the system pick a free port, notes its number and releases it again.
quint16 closedLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

void replyLater(QTcpSocket *socket, const QByteArray &json)
{
    // A null socket means there is no connection left to answer, and the call does nothing.
    if (!socket)
        return;
    socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(json.size()) + "\r\n\r\n" + json);
    socket->disconnectFromHost();
}

LoopbackHttpPeerThread::LoopbackHttpPeerThread(std::function<void(LoopbackHttpPeer &)> setUp)
    : m_thread(new QThread)
    , m_context(new QObject)
{
    // The context has to live on the new thread, or the blocking call below would be queued to the
    // caller's own thread and wait for itself.
    m_context->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_context,
        [this, setUp] {
            // Created here so that the server and its sockets belong to this thread's event loop.
            // The caller is blocked meanwhile, so m_port is set before anyone can read it; it
            // stays 0 if setUp does not listen.
            m_peer = new LoopbackHttpPeer;
            setUp(*m_peer);
            m_port = m_peer->port();
        },
        Qt::BlockingQueuedConnection);
}

LoopbackHttpPeerThread::~LoopbackHttpPeerThread()
{
    // The peer's sockets and notifiers must be destroyed on the thread they live on, while its
    // event loop still runs.
    QMetaObject::invokeMethod(
        m_context, [this] { delete m_peer; }, Qt::BlockingQueuedConnection);
    // Deleted as the thread finishes.
    m_context->deleteLater();
    m_thread->quit();
    // Destroying a QThread that is still running aborts the program, so the wait has to come
    // before the delete.
    m_thread->wait();
    delete m_thread;
}
