// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>

// A loopback HTTP peer on a thread of its own, so that its work is not billed to the client:
// each whole request (head and Content-Length body) gets one 200 reply with the JSON body that
// `reply` makes from the request, then the connection ends.
class ThreadedPeer : public QObject
{
public:
    explicit ThreadedPeer(std::function<QByteArray(const QByteArray &request)> reply)
        : m_reply(std::move(reply))
    {
    }

    void start(QThread *thread)
    {
        moveToThread(thread);
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_server = new QTcpServer(this);
                m_server->listen(QHostAddress::LocalHost, 0);
                connect(m_server, &QTcpServer::newConnection, this, &ThreadedPeer::accept);
                m_port = m_server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    quint16 port() const { return m_port; }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            auto *seen = new QByteArray;
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, seen] {
                *seen += socket->readAll();
                const int end = seen->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const int at = seen->indexOf("Content-Length: ");
                const int length =
                    at < 0 ? 0 : seen->mid(at + 16, seen->indexOf('\r', at) - at - 16).toInt();
                if (seen->size() < end + 4 + length)
                    return;
                const QByteArray body = m_reply(*seen);
                socket->write(
                    "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, [socket, seen] {
                delete seen;
                socket->deleteLater();
            });
        }
    }

    std::function<QByteArray(const QByteArray &)> m_reply;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
};
