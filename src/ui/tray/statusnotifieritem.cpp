// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own StatusNotifierItem: the tray icon as an item on the session bus.
#include "statusnotifieritem.h"

#include "statusnotifieritemadaptor.h"
#include "traylog.h"
#include "x11display.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QMenu>
#include <dbusmenuexporter.h>

namespace {

const char itemPath[] = "/StatusNotifierItem";
const char menuObject[] = "/MenuBar";

QString itemServiceName()
{
    static int count = 0;
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++count);
}

QDBusMessage busDaemonCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

} // namespace

StatusNotifierItem::StatusNotifierItem(QIcon icon, QString toolTip, QMenu *menu,
                                       QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_icon(icon)
    , m_toolTip(toolTip)
    , m_menu(menu)
    , m_bus(bus)
    , m_serviceName(itemServiceName())
{
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (m_published) {
        m_bus.unregisterObject(QString::fromLatin1(itemPath));
    }
    delete m_exporter;
}

void StatusNotifierItem::show()
{
    m_shown = true;
    const int showing = ++m_showing;
    if (!m_bus.isConnected()) {
        setRegistration(false, true);
        return;
    }
    setRegistration(false, false);
    publish();
    if (m_nameOwned) {
        registerAtWatcher();
        return;
    }
    QDBusMessage request = busDaemonCall(QStringLiteral("RequestName"));
    // 4: fail rather than queue behind another owner.
    request << m_serviceName << uint(4);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(request), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, showing](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                // 1: now the owner; 4: already it.
                m_nameOwned = reply.isValid() && (reply.value() == 1 || reply.value() == 4);
                if (!m_nameOwned) {
                    qInfo() << "tray item not registered:" << reply.error().message();
                    if (showing == m_showing) {
                        setRegistration(false, true);
                    }
                    return;
                }
                // Hidden while the name was on its way: the name goes again, and nothing is
                // registered, or a second icon would appear beside the one shown meanwhile.
                if (m_shown) {
                    registerAtWatcher();
                } else {
                    hide();
                }
            });
}

void StatusNotifierItem::hide()
{
    m_shown = false;
    ++m_showing;
    // A refusal stays until forgotten: the plan would show the item again at once.
    setRegistration(false, m_refused);
    if (!m_nameOwned || !m_bus.isConnected()) {
        return;
    }
    // The watcher drops an item whose name leaves the bus.
    m_nameOwned = false;
    QDBusMessage release = busDaemonCall(QStringLiteral("ReleaseName"));
    release << m_serviceName;
    m_bus.call(release, QDBus::NoBlock);
}

void StatusNotifierItem::publish()
{
    if (m_published) {
        return;
    }
    m_published = true;
    registerStatusNotifierTypes();
    m_exporter = new DBusMenuExporter(QString::fromLatin1(menuObject), m_menu, m_bus);
    new StatusNotifierItemAdaptor(this);
    m_bus.registerObject(QString::fromLatin1(itemPath), this, QDBusConnection::ExportAdaptors);
}

void StatusNotifierItem::registerAtWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.kde.StatusNotifierWatcher"),
        QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    // A watcher that does not run is no tray: nothing is started for the item.
    call.setAutoStartService(false);
    const int showing = m_showing;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, showing](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                if (finished->isError()) {
                    qInfo() << "tray item not registered:" << finished->error().message();
                }
                // An answer for a show that a hide or another show has since replaced.
                if (showing != m_showing) {
                    return;
                }
                qCInfo(lcTray) << "item" << m_serviceName
                               << (finished->isError() ? "refused by the watcher"
                                                       : "registered at the watcher");
                setRegistration(!finished->isError(), finished->isError());
            });
}

void StatusNotifierItem::forgetRefusal()
{
    setRegistration(m_registered, false);
}

void StatusNotifierItem::setRegistration(bool registered, bool refused)
{
    if (registered == m_registered && refused == m_refused) {
        return;
    }
    m_registered = registered;
    m_refused = refused;
    emit registrationChanged();
}

StatusNotifierPixmaps StatusNotifierItem::pixmaps() const
{
    if (m_pixmaps.isEmpty()) {
        m_pixmaps = statusNotifierPixmaps(m_icon, pixmapSizes());
    }
    return m_pixmaps;
}

QList<int> StatusNotifierItem::pixmapSizes()
{
    return {22, 64};
}

QString StatusNotifierItem::menuPath()
{
    return QString::fromLatin1(menuObject);
}

QString StatusNotifierItem::category() const
{
    return QStringLiteral("ApplicationStatus");
}

QString StatusNotifierItem::id() const
{
    return QCoreApplication::applicationName();
}

QString StatusNotifierItem::status() const
{
    return m_attentionIcon.isNull() ? QStringLiteral("Active") : QStringLiteral("NeedsAttention");
}

int StatusNotifierItem::windowId() const
{
    return 0;
}

QString StatusNotifierItem::iconName() const
{
    return m_icon.name();
}

QString StatusNotifierItem::noName() const
{
    return QString();
}

StatusNotifierPixmaps StatusNotifierItem::noPixmaps() const
{
    return StatusNotifierPixmaps();
}

StatusNotifierToolTip StatusNotifierItem::statusToolTip() const
{
    StatusNotifierToolTip tip;
    tip.iconName = iconName();
    tip.pixmaps = pixmaps();
    tip.title = m_toolTip;
    tip.text = m_toolTipText;
    return tip;
}

void StatusNotifierItem::setToolTipText(const QString &text)
{
    if (text == m_toolTipText) {
        return;
    }
    m_toolTipText = text;
    emit NewToolTip();
}

void StatusNotifierItem::setAttentionIcon(const QIcon &icon)
{
    if (icon.cacheKey() == m_attentionIcon.cacheKey()) {
        return;
    }
    const QString before = status();
    m_attentionIcon = icon;
    m_attentionPixmaps.clear();
    emit NewAttentionIcon();
    if (status() != before) {
        emit NewStatus(status());
    }
}

StatusNotifierPixmaps StatusNotifierItem::attentionPixmaps() const
{
    if (m_attentionPixmaps.isEmpty() && !m_attentionIcon.isNull()) {
        m_attentionPixmaps = statusNotifierPixmaps(m_attentionIcon, pixmapSizes());
    }
    return m_attentionPixmaps;
}

bool StatusNotifierItem::itemIsMenu() const
{
    // Activate is a click of its own; the menu is the context gesture's.
    return false;
}

QDBusObjectPath StatusNotifierItem::menuObjectPath() const
{
    return QDBusObjectPath(menuPath());
}

void StatusNotifierItem::Activate(int, int)
{
    emit activated(QSystemTrayIcon::Trigger);
}

void StatusNotifierItem::SecondaryActivate(int, int)
{
    emit activated(QSystemTrayIcon::MiddleClick);
}

void StatusNotifierItem::ContextMenu(int x, int y)
{
    emit activated(QSystemTrayIcon::Context);
    // A position means something on X11 only; elsewhere the host shows the exported menu.
    if (displayIsX11()) {
        m_menu->popup(QPoint(x, y));
    }
}

void StatusNotifierItem::Scroll(int, const QString &) {}
