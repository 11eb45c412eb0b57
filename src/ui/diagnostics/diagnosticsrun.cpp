// SPDX-License-Identifier: GPL-3.0-or-later
// talvik-client --diagnostics: the report, printed without starting the tray.
#include "ui/diagnostics/diagnosticsrun.h"

#include "core/settingsstore.h"
#include "core/systemonlinestate.h"
#include "ui/diagnostics/desktopprobe.h"
#include "ui/diagnostics/diagnosticsreport.h"
#include "ui/windows/applicationidentity.h"

#include <DApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QtGui/private/qguiapplication_p.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cxxabi.h>
#include <mutex>
#include <qpa/qplatformtheme.h>
#include <thread>
#include <typeinfo>
#include <unistd.h>

namespace {

// The facts as they come in, and the one printing of the report: by the diagnostics when they
// are done, or by the deadline with what is known then.
class Report
{
public:
    template<typename Change> void update(Change change)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        change(m_facts);
    }

    void step(const QString &what)
    {
        update([&what](DiagnosticsFacts &facts) { facts.cutShortAt = what; });
    }

    // Prints the report once; later calls print nothing.
    void print(bool cutShort)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_printed) {
            return;
        }
        m_printed = true;
        DiagnosticsFacts facts = m_facts;
        if (!cutShort) {
            facts.cutShortAt.clear();
        }
        const QByteArray text = formatDiagnostics(facts).toUtf8();
        qint64 written = 0;
        while (written < text.size()) {
            const ssize_t n =
                ::write(STDOUT_FILENO, text.constData() + written, size_t(text.size() - written));
            if (n <= 0) {
                break;
            }
            written += n;
        }
    }

private:
    std::mutex m_mutex;
    DiagnosticsFacts m_facts;
    bool m_printed = false;
};

// Ends the process at the deadline, after printing what is known, whatever the diagnostics
// are waiting for then (a bus that takes the connection but never answers, a platform plugin
// or a bearer plugin that blocks).
class Deadline
{
public:
    Deadline(Report &report, int msecs)
        : m_thread([&report, msecs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(msecs));
            report.print(true);
            ::_exit(0);
        })
    {
        m_thread.detach();
    }

private:
    std::thread m_thread;
};

QString versionText(int version)
{
    return QStringLiteral("%1.%2.%3")
        .arg((version >> 24) & 0xff)
        .arg((version >> 16) & 0xff)
        .arg((version >> 8) & 0xff);
}

QString className(const std::type_info &type)
{
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(status == 0 && name != nullptr ? name : type.name());
    std::free(name);
    return result;
}

// Deepin's platform plugin swaps the virtual tables of Qt's platform objects for its own.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
QString
platformThemeName()
{
    QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme();
    return theme != nullptr ? className(typeid(*theme)) : QString();
}

// Without a session bus address libdbus starts a bus of its own for the user (where a display
// is set), which outlives the report: only a bus that is there is asked.
QString sessionBusAbsence()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) {
        return QString();
    }
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")))) {
        return QString();
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArrayLiteral("disabled:"));
    return QStringLiteral("DBUS_SESSION_BUS_ADDRESS is unset");
}

// Qt ends the process when no platform plugin can be loaded: with no display the report
// still wants the style, so Qt's offscreen platform comes after Qt's own choice. Returns why
// no display may have opened, empty when offscreen was not added.
QString allowNoDisplay(int argc, char **argv)
{
    // A platform named on the command line is Qt's to load, or to fail on.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0) {
            return QString();
        }
    }
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.split(';').contains("offscreen")) {
        return QString();
    }
    QString absent;
    if (!platforms.isEmpty()) {
        absent = QStringLiteral("no platform of QT_QPA_PLATFORM=%1 could be loaded")
                     .arg(QString::fromLocal8Bit(platforms));
        platforms += ";offscreen";
    } else if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        absent = QStringLiteral("the X display could not be opened");
        platforms = "xcb;offscreen";
    } else {
        absent = QStringLiteral("DISPLAY is unset");
        platforms = "offscreen";
    }
    qputenv("QT_QPA_PLATFORM", platforms);
    return absent;
}

} // namespace

void runDiagnostics(int &argc, char **argv)
{
    static Report report;
    report.update([](DiagnosticsFacts &facts) {
        facts.version = clientVersion();
        facts.qtRuntime = QString::fromLatin1(qVersion());
        facts.qtBuild = QStringLiteral(QT_VERSION_STR);
        facts.dtkRuntime = versionText(Dtk::Widget::DApplication::runtimeDtkVersion());
        facts.dtkBuild = versionText(Dtk::Widget::DApplication::buildDtkVersion());
        facts.deadlineMsecs = DIAGNOSTICS_DEADLINE_MSECS;
        facts.waitMsecs = DIAGNOSTICS_BUS_WAIT_MSECS;
        facts.cutShortAt = QStringLiteral("Qt's platform plugin and style");
    });
    const Deadline deadline(report, DIAGNOSTICS_DEADLINE_MSECS);

    const QString noBus = sessionBusAbsence();
    const QString noDisplay = allowNoDisplay(argc, argv);
    nameProgramForDtk();
    Dtk::Widget::DApplication app(argc, argv);
    // Found outside the report's lock, which the deadline must always get: loading the style
    // may take long.
    const QString platform = QGuiApplication::platformName();
    const QString theme = platformThemeName();
    QStyle *style = app.style();
    QString styleName = style != nullptr ? style->objectName() : QString();
    if (styleName.isEmpty() && style != nullptr) {
        styleName = QString::fromLatin1(style->metaObject()->className());
    }
    report.update([&](DiagnosticsFacts &facts) {
        facts.applicationMade = true;
        facts.platform = platform;
        if (platform == QLatin1String("offscreen")) {
            facts.noDisplay = noDisplay;
        }
        facts.platformTheme = theme;
        facts.style = styleName;
    });

    report.step(QStringLiteral("the settings files"));
    // Read only: the store writes nothing unless asked to.
    SettingsStore store;
    const SettingsRead read = store.read();
    const QStringList searched = machineConfigDirs();
    report.update([&read, &searched](DiagnosticsFacts &facts) {
        facts.settingsRead = true;
        facts.settings = read;
        facts.machineConfigDirs = searched;
    });

    report.step(QStringLiteral("the network's state"));
    {
        const SystemOnlineState onlineState;
        const bool online = onlineState.isOnline();
        report.update([online](DiagnosticsFacts &facts) {
            facts.onlineKnown = true;
            facts.online = online;
        });
    }

    report.step(QStringLiteral("the session bus"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString busProblem = !noBus.isEmpty()    ? noBus
                               : bus.isConnected() ? QString()
                                                   : bus.lastError().message();
    report.update([&busProblem](DiagnosticsFacts &facts) {
        facts.busAsked = true;
        facts.noBus = busProblem;
    });
    const BusAnswers answers =
        busProblem.isEmpty() ? askSessionBus(bus, DIAGNOSTICS_BUS_WAIT_MSECS) : BusAnswers();
    report.update([&answers](DiagnosticsFacts &facts) {
        facts.watcher = answers.watcher;
        facts.host = answers.host;
        facts.notifications = answers.notifications;
        facts.notificationServer = answers.notificationServer;
    });

    report.step(QStringLiteral("the tray"));
    const TrayLook look = lookAtTray(answers);
    report.update([&look](DiagnosticsFacts &facts) {
        facts.trayObserved = true;
        facts.observed = look.observed;
        facts.plan = look.plan;
    });

    report.print(false);
    // Nothing is left to save; tearing down a connection to a bus that stopped answering
    // could wait for its timeout.
    ::_exit(0);
}
