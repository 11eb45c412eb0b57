// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notifications/notificationwindow.h"

#include "ui/notifications/notificationtext.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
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
    // A window the compositor frames has its title said there.
    , m_title(placedByClient ? new QLabel : nullptr)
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

    if (m_title != nullptr) {
        QFont bold = m_title->font();
        bold.setBold(true);
        m_title->setFont(bold);
    }
    // Broken into lines here, a few at most, so that no message makes the window larger.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFixedWidth(notificationTextWidth());
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *words = new QVBoxLayout;
    words->setSpacing(4);
    if (m_title != nullptr)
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
    const NotificationText heading = notificationText(
        title, m_title != nullptr ? m_title->font() : font(), notificationTextWidth(), 1);
    const NotificationText shown =
        notificationText(text, m_text->font(), notificationTextWidth(), notificationTextLines());
    setWindowTitle(heading.text);
    if (m_title != nullptr)
        m_title->setText(heading.lines.join(QLatin1Char('\n')));
    followActiveColours();
    m_text->setText(shown.lines.join(QLatin1Char('\n')));
    // Read as one text, not broken where the window breaks its lines.
    m_text->setAccessibleName(shown.text);
    setAccessibleDescription(shown.text);
    // A fixed size: tiling compositors float a window whose size cannot change.
    layout()->activate();
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    QSize fixed = sizeHint();
    if (!available.isEmpty())
        fixed = fixed.boundedTo(available.size());
    setFixedSize(fixed);
    if (m_placedByClient && !available.isEmpty())
        move(notificationWindowPosition(available, size(), screenMargin));
    show();
    raise();
    m_hideTimer.start(msecs);
}

QString NotificationWindow::text() const
{
    return m_text->text();
}

bool NotificationWindow::event(QEvent *event)
{
    const bool handled = QFrame::event(event);
    // A new theme's colours, drawn as the active ones as well.
    if (event->type() == QEvent::ApplicationPaletteChange)
        followActiveColours();
    return handled;
}

void NotificationWindow::followActiveColours()
{
    // The window is never active, as it never takes the focus; styles may draw an inactive
    // window's text dimmed (Deepin's: #8A91A1 on #F8F8F8, about 3:1), which would read as
    // disabled. A message reads as in an active window.
    QPalette colours = QApplication::palette(this);
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto each = QPalette::ColorRole(role);
        colours.setBrush(QPalette::Inactive, each, colours.brush(QPalette::Active, each));
    }
    setPalette(colours);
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
