// SPDX-License-Identifier: GPL-3.0-or-later
#include "notificationwindow.h"

#include "notificationtext.h"

#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QtPlatformHeaders/QXcbWindowFunctions>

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
    // Broken into lines here, a few at most, so that no message makes the window larger.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFixedWidth(notificationTextWidth());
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
        QXcbWindowFunctions::setWmWindowType(windowHandle(), QXcbWindowFunctions::Notification);
    }

    m_hideTimer.setSingleShot(true);
    QObject::connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
}

void NotificationWindow::showMessage(const QString &title, const QString &text, int msecs)
{
    const NotificationText heading =
        notificationText(title, m_title->font(), notificationTextWidth(), 1);
    const NotificationText shown =
        notificationText(text, m_text->font(), notificationTextWidth(), notificationTextLines());
    setWindowTitle(heading.text);
    m_title->setText(heading.lines.join(QLatin1Char('\n')));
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
