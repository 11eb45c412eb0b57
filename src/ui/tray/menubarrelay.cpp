// SPDX-License-Identifier: GPL-3.0-or-later
// The tray item's menu as panels call it: the exporter's answers, and an error where it has none.
#include "ui/tray/menubarrelay.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const char menuInterface[] = "com.canonical.dbusmenu";

} // namespace

MenuBarRelay::MenuBarRelay(QDBusConnection bus, QString path, QString exporterPath, QObject *parent)
    : QDBusVirtualObject(parent)
    , m_bus(bus)
    , m_path(path)
    , m_exporterPath(exporterPath)
{
    // The exporter's signals come back from the bus daemon, like everyone else's.
    for (const char *signal :
         {"LayoutUpdated", "ItemsPropertiesUpdated", "ItemActivationRequested"}) {
        m_bus.connect(m_bus.baseService(), m_exporterPath, QString::fromLatin1(menuInterface),
                      QString::fromLatin1(signal), this, SLOT(relaySignal(QDBusMessage)));
    }
}

bool MenuBarRelay::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.interface() == QLatin1String(menuInterface) &&
        message.member() == QLatin1String("GetProperty")) {
        answerProperty(message, connection);
        return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(m_bus.baseService(), m_exporterPath,
                                                       message.interface(), message.member());
    call.setArguments(message.arguments());
    // To an object of this connection: delivered in this thread, answered before it returns.
    const QDBusMessage answer = m_bus.call(call);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        connection.send(message.createErrorReply(answer.errorName(), answer.errorMessage()));
    } else {
        connection.send(message.createReply(answer.arguments()));
    }
    return true;
}

void MenuBarRelay::answerProperty(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QVariantList arguments = message.arguments();
    const int id = arguments.value(0).toInt();
    const QString name = arguments.value(1).toString();
    // Asked directly: no value would not even go into a reply within the process.
    QDBusVariant value;
    QObject *exporter = m_bus.objectRegisteredAt(m_exporterPath);
    const bool asked =
        exporter != nullptr && arguments.size() == 2 &&
        QMetaObject::invokeMethod(exporter, "GetProperty", Q_RETURN_ARG(QDBusVariant, value),
                                  Q_ARG(int, id), Q_ARG(QString, name));
    if (!asked || !value.variant().isValid()) {
        connection.send(message.createErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("no menu entry %1 with a property \"%2\"").arg(id).arg(name)));
        return;
    }
    connection.send(message.createReply(QVariant::fromValue(value)));
}

QString MenuBarRelay::introspect(const QString &) const
{
    // Not asked for: every call, Introspect included, goes through handleMessage().
    return QString();
}

void MenuBarRelay::relaySignal(const QDBusMessage &signal)
{
    QDBusMessage out = QDBusMessage::createSignal(m_path, signal.interface(), signal.member());
    out.setArguments(signal.arguments());
    m_bus.send(out);
}
