// SPDX-License-Identifier: GPL-3.0-or-later
// The tray item's menu as panels call it: the exporter's answers, and an error where it has none.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>

class QDBusMessage;

// Serves com.canonical.dbusmenu at the item's menu path, passing every call (the properties and
// the introspection too) on to the exporter's object at a path of its own on the same connection
// (a call within the process, answered at once) and its signals back out under the menu path.
// GetProperty is asked of the exporter's object directly: for an entry or a property it does not
// have it returns no value at all, which no reply can carry (the caller would wait out its
// timeout); the caller gets an InvalidArgs error instead.
class MenuBarRelay : public QDBusVirtualObject
{
    Q_OBJECT

public:
    MenuBarRelay(QDBusConnection bus, QString path, QString exporterPath,
                 QObject *parent = nullptr);

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;
    QString introspect(const QString &path) const override;

private slots:
    void relaySignal(const QDBusMessage &signal);

private:
    void answerProperty(const QDBusMessage &message, const QDBusConnection &connection);

    QDBusConnection m_bus;
    QString m_path;
    QString m_exporterPath;
};
