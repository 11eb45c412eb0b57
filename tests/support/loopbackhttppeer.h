// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class QTcpServer;
class QTcpSocket;
class QThread;

// One HTTP request exactly as it arrived on the wire.
struct RecordedRequest
{
    QByteArray raw;    // request line, headers and body, byte for byte
    QByteArray method; // "GET", "POST"
    QByteArray target; // the request target as sent, query included ("/quota/x?isRoam=0")
    QByteArray path;   // the target without its query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool hasHeader(const QByteArray &name) const; // case-insensitive
    QByteArray header(const QByteArray &name) const;
};

struct CannedResponse
{
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers; // Content-Length is added when absent
    QByteArray body;

    static CannedResponse json(const QByteArray &body, int status = 200);
    // A file below tests/data, e.g. "replies/signin-ok.json".
    static CannedResponse jsonFile(const QString &relativePath, int status = 200);
};

// A tiny HTTP/1.0 peer on loopback, served by whatever event loop runs (the client's own
// local loop included), that records every request and answers from a table.
class LoopbackHttpPeer : public QObject
{
    Q_OBJECT

public:
    // Custom behaviour for hostile peers: the handler owns the rest of the conversation
    // (drip, hang, reset, ...). It may keep the socket; the peer deletes it on disconnect.
    using Handler = std::function<void(QTcpSocket *socket, const RecordedRequest &request)>;

    explicit LoopbackHttpPeer(QObject *parent = nullptr);
    ~LoopbackHttpPeer() override;

    // Port 0 picks a free one.
    bool listen(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    void setResponse(const QByteArray &path, const CannedResponse &response);
    void setDefaultResponse(const CannedResponse &response); // 404 until set
    void setHandler(const QByteArray &path, Handler handler);
    void removeHandler(const QByteArray &path);
    // Answers from the table; a handler calls it to answer late.
    void respond(QTcpSocket *socket, const RecordedRequest &request);

    QList<RecordedRequest> requests() const;
    void clearRequests();
    // Off: requests are answered and signalled but not kept, for runs of thousands whose
    // memory is measured.
    void setRecording(bool on);
    // Spins an event loop until that many requests arrived or the time is up.
    bool waitForRequests(int count, int timeoutMs = 5000);

signals:
    void requestReceived(const RecordedRequest &request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer *m_server;
    QMap<QByteArray, CannedResponse> m_responses;
    QMap<QByteArray, Handler> m_handlers;
    CannedResponse m_default;
    QList<RecordedRequest> m_requests;
    bool m_recording = true;
    QMap<QTcpSocket *, QByteArray> m_buffers;
};

// A peer that lives and answers on a thread of its own, so that its work is not billed to
// the process being measured; made and set up there by `setUp`, which runs before this returns,
// and ended there when this is destroyed.
class LoopbackHttpPeerThread
{
public:
    explicit LoopbackHttpPeerThread(std::function<void(LoopbackHttpPeer &)> setUp);
    ~LoopbackHttpPeerThread();
    LoopbackHttpPeerThread(const LoopbackHttpPeerThread &) = delete;
    LoopbackHttpPeerThread &operator=(const LoopbackHttpPeerThread &) = delete;

    quint16 port() const { return m_port; }

private:
    QThread *m_thread;
    QObject *m_context; // lives on the thread: what the calls there run in
    LoopbackHttpPeer *m_peer = nullptr;
    quint16 m_port = 0;
};

// A loopback port that nobody listens on.
quint16 closedLoopbackPort();

// A JSON reply sent later, by the test, on a connection a handler kept; then the peer hangs up.
void replyLater(QTcpSocket *socket, const QByteArray &json);
