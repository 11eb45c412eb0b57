// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notifications/notificationqueue.h"

#include "ui/notifications/notificationlog.h"
#include "ui/notifications/notificationroute.h"
#include "ui/notifications/notificationwindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSystemTrayIcon>

// Runs a first-in, first-out line in which m_showing decides who may start a message: add() does
// so only when nothing shows, otherwise the end of the current message does. A balloon ends by
// m_balloonTimer or a click, both through currentEnded(); the window ends by its Hide event,
// caught in eventFilter(). The number from add() lets withdraw() find a message until showNext()
// takes it off the list.
NotificationQueue::NotificationQueue(QSystemTrayIcon *trayIcon, QIcon icon, BalloonSeen balloonSeen)
    : m_trayIcon(trayIcon)
    , m_icon(icon)
    , m_balloonSeen(std::move(balloonSeen))
{
    m_balloonTimer.setSingleShot(true);
    QObject::connect(&m_balloonTimer, &QTimer::timeout, this, [this] { currentEnded(); });
    // A balloon clicked away has been seen.
    QObject::connect(m_trayIcon, &QSystemTrayIcon::messageClicked, this, [this] {
        // A click reported while the window shows a message must not end that message.
        if (m_showing == Showing::Balloon) {
            // Left running, the timer could cut short a following message shown in the window.
            m_balloonTimer.stop();
            currentEnded();
        }
    });
}

NotificationQueue::~NotificationQueue()
{
    // The window hides as it goes, which is no message ending.
    if (m_window)
        m_window->removeEventFilter(this);
}

int NotificationQueue::add(const QString &title, const QString &text, int msecs)
{
    // The first number is 1, so the sink can keep 0 for a message not yet taken.
    const int number = ++m_lastNumber;
    m_waiting.append({number, title, text, msecs});
    if (m_showing == Showing::Nothing)
        showNext();
    else
        qCInfo(lcNotifications) << "waits for the message shown before it";
    return number;
}

bool NotificationQueue::withdraw(int number)
{
    for (int i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting.at(i).number == number) {
            m_waiting.removeAt(i);
            return true;
        }
    }
    return false;
}

bool NotificationQueue::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.get() && event->type() == QEvent::Hide &&
        m_showing == Showing::Window) {
        // After its time, or clicked away; the next message comes once the hiding is done.
        m_showing = Showing::Nothing;
        // An add() that comes before this runs finds nothing showing and starts a message itself,
        // so the state is checked again.
        QTimer::singleShot(0, this, [this] {
            if (m_showing == Showing::Nothing)
                showNext();
        });
    }
    return QObject::eventFilter(watched, event);
}

void NotificationQueue::currentEnded()
{
    m_showing = Showing::Nothing;
    showNext();
}

void NotificationQueue::showNext()
{
    if (m_waiting.isEmpty())
        return;
    const Message message = m_waiting.takeFirst();
    // An empty callback counts as a balloon not seen, which leads to the window.
    const bool balloonSeen = m_balloonSeen && m_balloonSeen();
    if (routeWithoutService(balloonSeen) == NotificationRoute::Balloon) {
        qCInfo(lcNotifications) << "shown in the balloon at Qt's tray icon";
        m_showing = Showing::Balloon;
        m_trayIcon->showMessage(message.title, message.text, m_icon, message.msecs);
        m_balloonTimer.start(message.msecs);
        return;
    }
    qCInfo(lcNotifications) << "shown in the client's own window: Qt's balloon would not be seen";
    if (!m_window) {
        m_window.reset(new NotificationWindow(
            m_icon, notificationWindowPlacedByClient(QGuiApplication::platformName())));
        // The filter is how the queue learns that the window has hidden; without it the messages
        // behind would stay waiting.
        m_window->installEventFilter(this);
    }
    m_showing = Showing::Window;
    m_window->showMessage(message.title, message.text, message.msecs);
}
