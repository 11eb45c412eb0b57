// SPDX-License-Identifier: GPL-3.0-or-later
// A session bus of the test's own (a dbus-daemon in a temporary directory) that ends with it.
#pragma once

#include "support/testtime.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Nothing is started on demand (a desktop's notification daemon would be) unless the test
// names the service: `activatable` maps a bus name to the command line that starts it.
class PrivateBus
{
public:
    // Writes the configuration, starts the daemon and reads the address it prints. Any step that
    // fails leaves m_address empty, which is what isValid reports.
    explicit PrivateBus(const QMap<QString, QString> &activatable = {})
    {
        const QString services = m_dir.filePath(QStringLiteral("services"));
        QByteArray serviceDirectory;
        if (!activatable.isEmpty()) {
            QDir().mkpath(services);
            serviceDirectory = "<servicedir>" + QFile::encodeName(services) + "</servicedir>";
        }
        // Each entry becomes a file named after its bus name: "org.example.A" mapped to "/bin/a"
        // gives org.example.A.service with the lines Name=org.example.A and Exec=/bin/a. The file
        // is closed at the end of each pass, so it is complete before the daemon starts.
        for (auto it = activatable.cbegin(); it != activatable.cend(); ++it) {
            QFile service(services + QLatin1Char('/') + it.key() + QStringLiteral(".service"));
            if (!service.open(QIODevice::WriteOnly))
                return;
            service.write("[D-BUS Service]\nName=" + it.key().toUtf8() +
                          "\nExec=" + it.value().toUtf8() + "\n");
        }
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The socket is created inside the temporary directory, and a servicedir element appears
        // only when there are services to start.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                   QFile::encodeName(m_dir.path()) + "</listen>" + serviceDirectory +
                   "<auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
        // Flushes the text to disk; the daemon reads it by path next.
        file.close();
        // Without forking, the daemon stays the process that m_daemon holds, so the destructor can
        // end it.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        // The printed address also signals that the bus is listening.
        if (m_daemon.waitForStarted(TestTime::scaled(5000)) &&
            m_daemon.waitForReadyRead(TestTime::scaled(10000)))
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        // Qt keeps named connections for the whole process, so they are dropped here, before their
        // bus goes away.
        for (const QString &name : std::as_const(m_names))
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished(TestTime::scaled(5000));
    }

    bool isValid() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // The name is process-wide: one already in use gives back the existing connection.
    QDBusConnection connect(const QString &name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    // Declared first and so destroyed last: the directory outlives the daemon whose socket and
    // configuration it holds.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};
