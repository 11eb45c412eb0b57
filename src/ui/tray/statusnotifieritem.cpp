// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own StatusNotifierItem: the tray icon as an item on the session bus.
#include "ui/tray/statusnotifieritem.h"

#include "statusnotifieritemadaptor.h"
#include "ui/tray/menubarrelay.h"
#include "ui/tray/traylog.h"
#include "ui/tray/x11display.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDebug>
#include <QMenu>
#include <dbusmenuexporter.h>

namespace {

const char itemPath[] = "/StatusNotifierItem";
const char menuObject[] = "/MenuBar";
// Where the exporter answers, for the relay at the menu's path.
const char exporterObject[] = "/MenuBar/exporter";

// A connection name of its own for every show: a closed connection's name is not reused.
QString itemConnectionName()
{
    // Shared by all items of the process. connectToBus() hands back the existing connection for a
    // name it knows, so only a fresh name gives a fresh unique name on the bus.
    static int count = 0;
    return QStringLiteral("talvik-tray-item-%1").arg(++count);
}

} // namespace

StatusNotifierItem::StatusNotifierItem(QIcon icon, QString toolTip, QMenu *menu, QString busAddress,
                                       QObject *parent)
    : QObject(parent)
    , m_icon(icon)
    , m_toolTip(toolTip)
    , m_menu(menu)
    , m_busAddress(busAddress)
    , m_bus(QString())
{
    registerStatusNotifierTypes();
    // Owned by this object as its child, which is also where ExportAdaptors looks for it in
    // publish().
    new StatusNotifierItemAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem()
{
    // Not hide(), which could emit registrationChanged() from an object half gone. The exporter is
    // the menu's child and would otherwise outlive the item.
    leaveBus();
}

void StatusNotifierItem::show()
{
    m_shown = true;
    ++m_showing;
    // A bus out of reach counts as a refusal, while isShown() stays true: it tells what was asked
    // for, not what came of it.
    if (!publish()) {
        setRegistration(false, true);
        return;
    }
    // Neither registered nor refused until the watcher's answer arrives through the event loop; an
    // earlier refusal is cleared here.
    setRegistration(false, false);
    registerAtWatcher();
}

void StatusNotifierItem::hide()
{
    m_shown = false;
    ++m_showing;
    // A refusal stays until forgotten: the plan would show the item again at once.
    setRegistration(false, m_refused);
    // Every watcher drops an item whose connection leaves the bus.
    leaveBus();
}

bool StatusNotifierItem::publish()
{
    // A second show without a hide keeps the connection, the exporter and the relay, and only
    // registers again.
    if (m_bus.isConnected()) {
        return true;
    }
    // Clears what a connection that broke off left behind; on the first show there is nothing to
    // clear.
    leaveBus();
    const QString name = itemConnectionName();
    m_bus = m_busAddress.isEmpty()
                ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                : QDBusConnection::connectToBus(m_busAddress, name);
    if (!m_bus.isConnected()) {
        // Logged before leaveBus(), which replaces m_bus and with it the error.
        qInfo() << "tray item not registered:" << m_bus.lastError().message();
        leaveBus();
        return false;
    }
    m_serviceName = m_bus.baseService();
    m_onBus = new QObject(this);
    m_exporter = new DBusMenuExporter(QString::fromLatin1(exporterObject), m_menu, m_bus);
    // Registered for this single path, not the subtree, so the exporter's path below it stays
    // reachable. The connection does not own the relay; m_onBus does.
    m_bus.registerVirtualObject(QString::fromLatin1(menuObject),
                                new MenuBarRelay(m_bus, QString::fromLatin1(menuObject),
                                                 QString::fromLatin1(exporterObject), m_onBus));
    // Menu and item are in place before show() calls the watcher, as a host may read them as soon
    // as it learns the name.
    m_bus.registerObject(QString::fromLatin1(itemPath), this, QDBusConnection::ExportAdaptors);
    return true;
}

void StatusNotifierItem::leaveBus()
{
    // The exporter's objects go before their connection.
    delete m_exporter;
    // Takes the relay and the pending call watchers along, so none of their answers arrives after
    // this.
    delete m_onBus;
    m_onBus = nullptr;
    // No connection is held, so hide(), publish() and the destructor can each call this in any
    // state.
    if (m_bus.name().isEmpty()) {
        return;
    }
    m_bus.unregisterObject(QString::fromLatin1(itemPath));
    m_bus.unregisterObject(QString::fromLatin1(menuObject));
    const QString name = m_bus.name();
    // A connection closes only once its last QDBusConnection handle is gone, so the member lets go
    // before the name is disconnected.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

void StatusNotifierItem::registerAtWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.kde.StatusNotifierWatcher"),
        QStringLiteral("RegisterStatusNotifierItem"));
    // Only the name is sent; by convention the item is then looked for at /StatusNotifierItem, so
    // itemPath has to stay as it is.
    call << m_serviceName;
    // A watcher that does not run is no tray: nothing is started for the item.
    call.setAutoStartService(false);
    // Two shows without a hide share m_onBus, so the first answer still arrives: it carries 1,
    // m_showing is 2, and it is dropped.
    const int showing = m_showing;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), m_onBus);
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

// Does not register again by itself; the signal that follows a cleared refusal lets its receiver
// decide.
void StatusNotifierItem::forgetRefusal()
{
    setRegistration(m_registered, false);
}

void StatusNotifierItem::setRegistration(bool registered, bool refused)
{
    if (registered == m_registered && refused == m_refused) {
        return;
    }
    // Both are set before the signal, so a slot that reads them sees a matching pair.
    m_registered = registered;
    m_refused = refused;
    emit registrationChanged();
}

StatusNotifierPixmaps StatusNotifierItem::pixmaps() const
{
    // An empty list means not drawn yet. m_icon never changes after construction, so this cache is
    // never cleared.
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
    // Derived from the attention icon alone, so the two cannot disagree.
    return m_attentionIcon.isNull() ? QStringLiteral("Active") : QStringLiteral("NeedsAttention");
}

int StatusNotifierItem::windowId() const
{
    return 0;
}

QString StatusNotifierItem::iconName() const
{
    // Empty for an icon that was not made from a theme name; the host then has the pixmaps to
    // draw.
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
    // Stored before the signal, on which the host reads the property anew.
    m_toolTipText = text;
    emit NewToolTip();
}

void StatusNotifierItem::setAttentionIcon(const QIcon &icon)
{
    // Copies of one QIcon share a key, and null icons have the same one, so repeating either is
    // silent. An icon built anew counts as a change even if it looks the same.
    if (icon.cacheKey() == m_attentionIcon.cacheKey()) {
        return;
    }
    const QString before = status();
    m_attentionIcon = icon;
    m_attentionPixmaps.clear();
    emit NewAttentionIcon();
    // From no icon to one, the status turns to NeedsAttention and is announced; from one icon to
    // another it stays, and NewAttentionIcon alone goes out.
    if (status() != before) {
        emit NewStatus(status());
    }
}

StatusNotifierPixmaps StatusNotifierItem::attentionPixmaps() const
{
    // A null icon gives an empty list without drawing; otherwise drawn on the first request after
    // a change.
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

// The adaptor needs this slot to call; scrolling over the item does nothing.
void StatusNotifierItem::Scroll(int, const QString &) {}
