// SPDX-License-Identifier: GPL-3.0-or-later
#include "statusnotifieritem.h"

#include "statusnotifieritemadaptor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QGuiApplication>
#include <QMenu>
#include <dbusmenuexporter.h>

namespace {

const char itemPath[] = "/StatusNotifierItem";
const char menuObjectPath[] = "/MenuBar";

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
    if (!m_bus.isConnected()) {
        return;
    }
    publish();
    m_shown = true;
    if (m_nameOwned) {
        registerAtWatcher();
        return;
    }
    QDBusMessage request = busDaemonCall(QStringLiteral("RequestName"));
    // 4: fail rather than queue behind another owner.
    request << m_serviceName << uint(4);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(request), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                // 1: now the owner; 4: already it.
                m_nameOwned = reply.isValid() && (reply.value() == 1 || reply.value() == 4);
                if (!m_nameOwned) {
                    qInfo() << "tray item not registered:" << reply.error().message();
                    return;
                }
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
    m_exporter = new DBusMenuExporter(QString::fromLatin1(menuObjectPath), m_menu, m_bus);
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
    call.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                if (finished->isError()) {
                    qInfo() << "tray item not registered:" << finished->error().message();
                }
            });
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
    return QString::fromLatin1(menuObjectPath);
}

void StatusNotifierItem::contextMenuAsked(QPoint position)
{
    emit activated(QSystemTrayIcon::Context);
    // A position means something on X11 only.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_menu->popup(position);
    }
}
