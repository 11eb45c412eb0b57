// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loopbackhttppeer.h"
#include "notificationsink.h"
#include "onlinestate.h"
#include "settingsstore.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// Pieces shared by the flow-level hostile tests.

class ScriptedOnlineState : public OnlineState
{
public:
    bool isOnline() const override { return m_online; }
    void change(bool online)
    {
        m_online = online;
        emit onlineStateChanged(online);
    }

private:
    bool m_online = true;
};

class RecordingNotifications : public NotificationSink
{
public:
    void showMessage(const QString &title, const QString &text, int shownFor) override
    {
        texts.append(title + QLatin1Char('\n') + text);
        msecs.append(shownFor);
    }
    QStringList texts;
    QList<int> msecs;
};

// The program's settings file inside a temporary directory, reached through USER.
class TemporarySettings
{
public:
    TemporarySettings()
    {
        qputenv("USER", QByteArray("../") + m_dir.path().mid(1).toUtf8());
        QDir(m_dir.path()).mkpath(QStringLiteral(".config"));
        m_settings.reset(new QSettings(settingsFilePath(), QSettings::IniFormat));
    }
    QSettings &settings() { return *m_settings; }
    // The file's bytes once everything pending is written.
    QByteArray bytes()
    {
        m_settings->sync();
        QFile file(m_dir.path() + QStringLiteral("/.config/talvikclient.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
};

// A reply sent later, by the test, on a connection the peer handed over.
inline void answerLater(QTcpSocket *socket, const QByteArray &json)
{
    if (!socket)
        return;
    socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(json.size()) + "\r\n\r\n" + json);
    socket->disconnectFromHost();
}

// Hands the next modal dialog to `answer` once it runs its exec(), polling until it does.
inline void answerNextModalDialog(std::function<void(QDialog *)> answer)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=]() {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, [poll] { (*poll)(); });
            return;
        }
        answer(dialog);
        *poll = nullptr;
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Fills the next modal user dialog (name, password) and accepts it, from inside its exec().
inline void answerUserDialog(const QString &username, const QString &password)
{
    answerNextModalDialog([=](QDialog *dialog) {
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
            edit->setText(edit->echoMode() == QLineEdit::Password ? password : username);
        dialog->accept();
    });
}

// Accepts the next modal dialog as it stands.
inline void acceptNextDialog()
{
    answerNextModalDialog([](QDialog *dialog) { dialog->accept(); });
}

// After quit() every later local loop returns at once; the application's own exec() clears
// that, so the next test starts with working loops again.
inline void recoverFromQuit()
{
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

inline int linesStartingWith(const LogCapture &log, const QString &prefix)
{
    int n = 0;
    for (const QString &line : log.lines())
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}
