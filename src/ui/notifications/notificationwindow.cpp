// SPDX-License-Identifier: GPL-3.0-or-later
#include "notificationwindow.h"

#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QtPlatformHeaders/QXcbWindowFunctions>
#else
#include <qpa/qplatformwindow.h>
#include <qpa/qplatformwindow_p.h>
#endif

namespace {
const int iconSide = 48;
const int textWidth = 320;
const int screenMargin = 12;

Qt::WindowFlags notificationWindowFlags(bool placedByClient)
{
    // Never focused: typing goes on where it was when the message came.
    Qt::WindowFlags flags = Qt::WindowDoesNotAcceptFocus;
    if (placedByClient) {
        // A notification bubble: no frame, above the others, placed by the client and kept
        // out of the taskbar and the window manager's focus.
        flags |= Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    } else {
        flags |= Qt::Window;
    }
    return flags;
}
} // namespace

NotificationWindow::NotificationWindow(QIcon icon, bool placedByClient, QWidget *parent)
    : QFrame(parent, notificationWindowFlags(placedByClient))
    , m_title(new QLabel)
    , m_text(new QLabel)
    , m_placedByClient(placedByClient)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowIcon(icon);
    setAccessibleName(QStringLiteral("Talvik"));

    auto *picture = new QLabel;
    picture->setPixmap(icon.pixmap(QSize(iconSide, iconSide)));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFixedWidth(textWidth);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *words = new QVBoxLayout;
    words->setSpacing(4);
    words->addWidget(m_title);
    words->addWidget(m_text);
    words->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(picture);
    layout->addLayout(words);
    if (placedByClient) {
        // Without a window manager's frame, the bubble needs an edge of its own; and it says
        // what it is, so that compositors treat it as the desktop's own bubbles.
        setAutoFillBackground(true);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        create();
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        QXcbWindowFunctions::setWmWindowType(windowHandle(), QXcbWindowFunctions::Notification);
#else
        // Qt 6 offers the window type only through the xcb window's private interface.
        using XcbWindow = QNativeInterface::Private::QXcbWindow;
        if (auto *xcbWindow = dynamic_cast<XcbWindow *>(windowHandle()->handle()))
            xcbWindow->setWindowType(XcbWindow::Notification);
#endif
    }

    m_hideTimer.setSingleShot(true);
    QObject::connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
}

void NotificationWindow::showMessage(const QString &title, const QString &text, int msecs)
{
    setWindowTitle(title);
    m_title->setText(title);
    m_text->setText(text);
    setAccessibleDescription(text);
    // A fixed size: tiling compositors float a window whose size cannot change.
    layout()->activate();
    setFixedSize(sizeHint());
    if (m_placedByClient) {
        const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        if (screen != nullptr)
            move(notificationWindowPosition(screen->availableGeometry(), size(), screenMargin));
    }
    show();
    raise();
    m_hideTimer.start(msecs);
}

QString NotificationWindow::text() const
{
    return m_text->text();
}

void NotificationWindow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    m_hideTimer.stop();
    hide();
}

bool notificationWindowPlacedByClient(const QString &platformName)
{
    return platformName == QLatin1String("xcb") || platformName == QLatin1String("dxcb");
}

QPoint notificationWindowPosition(QRect available, QSize size, int margin)
{
    const int x = qMax(available.left(), available.right() + 1 - margin - size.width());
    const int y = qMin(available.top() + margin,
                       qMax(available.top(), available.bottom() + 1 - size.height()));
    return QPoint(x, y);
}
