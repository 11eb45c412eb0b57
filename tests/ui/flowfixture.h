// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notificationsink.h"
#include "onlinestate.h"
#include "settingsstore.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QSettings>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>

// Shared pieces of the flow tests: a network state the test sets, a sink that records
// notifications, and a settings file of the test's own.

class FakeOnlineState : public OnlineState
{
public:
    explicit FakeOnlineState(bool online = true)
        : m_online(online)
    {
    }

    bool isOnline() const override { return m_online; }
    void setOnline(bool online) { m_online = online; }
    // As the platform does it: the state changes, then the signal tells.
    void change(bool online)
    {
        m_online = online;
        emit onlineStateChanged(online);
    }

private:
    bool m_online;
};

struct Notification
{
    QString title;
    QString text;
    int msecs = 0;
};

class RecordingSink : public NotificationSink
{
public:
    void showMessage(const QString &title, const QString &text, int msecs) override
    {
        shown.append(Notification{title, text, msecs});
    }

    QList<Notification> shown;
};

// The program's settings file, put into a temporary directory through USER.
class SettingsFile
{
public:
    SettingsFile()
    {
        // settingsFilePath() is "/home/" + USER + "/.config/talvikclient.ini".
        qputenv("USER", QByteArray("../") + m_dir.path().mid(1).toUtf8());
        QDir(m_dir.path()).mkpath(QStringLiteral(".config"));
        m_settings.reset(new QSettings(path(), QSettings::IniFormat));
    }

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return settingsFilePath(); }
    QString expectedPath() const
    {
        return m_dir.path() + QStringLiteral("/.config/talvikclient.ini");
    }
    QSettings &settings() { return *m_settings; }

    // What the file itself holds once pending changes are written.
    bool fileHas(const QString &key)
    {
        m_settings->sync();
        return QSettings(expectedPath(), QSettings::IniFormat).contains(key);
    }
    QString fileValue(const QString &key)
    {
        m_settings->sync();
        return QSettings(expectedPath(), QSettings::IniFormat).value(key).toString();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
};

// A loopback port that nobody listens on.
inline quint16 closedLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}
