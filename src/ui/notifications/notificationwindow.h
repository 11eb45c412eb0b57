// SPDX-License-Identifier: GPL-3.0-or-later
// The client's own small notification window, for when neither the desktop's notification
// service nor Qt's balloon can show a message.
#pragma once

#include <QFrame>
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

class QLabel;

// Shows one message at a time, with the title, the application icon and the text, for the
// time asked or until it is clicked; of a long message, the few lines notificationText()
// keeps, so that its size never depends on the message's. On X11 it is placed by the client
// at the top right of the screen that has the pointer, above other windows and outside the
// window manager's control, as notification bubbles are, and it never takes the keyboard focus
// away from where the user types. On Wayland, where a client can neither place a window nor
// decline the focus, it is a plain small window the compositor places (sway also focuses it,
// as every new window), framed and titled by the compositor, so that it has no heading of its
// own. Its text is drawn as in an active window, although it never is one. A newer message
// replaces the one shown: NotificationQueue gives it one after the other.
class NotificationWindow : public QFrame
{
public:
    // placedByClient: X11's way (see notificationWindowPlacedByClient()).
    NotificationWindow(QIcon icon, bool placedByClient, QWidget *parent = nullptr);

    void showMessage(const QString &title, const QString &text, int msecs);

    QString text() const;

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void followActiveColours();

    // Its own heading, where no window manager's frame shows the title.
    QLabel *m_title;
    QLabel *m_text;
    QTimer m_hideTimer;
    bool m_placedByClient;
};

// Whether the client places the window itself: on X11 (Qt's xcb plugin, or Deepin's on top
// of it). Elsewhere the compositor places windows.
bool notificationWindowPlacedByClient(const QString &platformName);

// Where a window of `size` goes on a screen whose free area is `available`: its top right
// corner, `margin` pixels in from both edges; never off the area's left or top edge.
QPoint notificationWindowPosition(QRect available, QSize size, int margin);
