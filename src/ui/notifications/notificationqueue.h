// SPDX-License-Identifier: GPL-3.0-or-later
// The messages the client shows itself, one after the other.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class NotificationWindow;
class QSystemTrayIcon;

// Shows each message it is given for its whole time, in the order given: Qt's balloon and the
// client's own window hold one message at a time, and a message shown at once over another
// would hide it. Where a message goes is decided when its turn comes: in Qt's balloon when
// balloonSeen() says it is seen then, otherwise in the client's own window. A message ends
// after its time or when the user clicks it away; the next one follows at once.
class NotificationQueue : public QObject
{
public:
    using BalloonSeen = std::function<bool()>;

    NotificationQueue(QSystemTrayIcon *trayIcon, QIcon icon, BalloonSeen balloonSeen);
    ~NotificationQueue() override;

    // Takes a message in; it is shown at once when nothing is. Returns its number.
    int add(const QString &title, const QString &text, int msecs);
    // Takes back a message still waiting for its turn; false when it has been shown, or is.
    bool withdraw(int number);

    // The client's own window, once a message has needed it.
    NotificationWindow *window() const { return m_window.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Message
    {
        int number;
        QString title;
        QString text;
        int msecs;
    };
    enum class Showing
    {
        Nothing,
        Balloon,
        Window,
    };

    void showNext();
    void currentEnded();

    QSystemTrayIcon *m_trayIcon;
    QIcon m_icon;
    BalloonSeen m_balloonSeen;
    QList<Message> m_waiting;
    Showing m_showing = Showing::Nothing;
    int m_lastNumber = 0;
    // The balloon's time: Qt says when a balloon is clicked, not when it goes.
    QTimer m_balloonTimer;
    std::unique_ptr<NotificationWindow> m_window;
};
