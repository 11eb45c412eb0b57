// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line: its own options, and Qt's, which it passes on.
#include "ui/process/commandline.h"

#include "ui/windows/applicationidentity.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace {

const QString DIAGNOSTICS = QStringLiteral("diagnostics");

// The options Qt's application objects take for themselves (QGuiApplication's and
// QApplication's documented ones, and the X11 plugin's), so that they are no unknown options
// here; the application object removes them from the arguments.
void addQtOptions(QCommandLineParser &parser)
{
    const char *const withValue[] = {"platform",
                                     "platformpluginpath",
                                     "platformtheme",
                                     "plugin",
                                     "qwindowgeometry",
                                     "qwindowicon",
                                     "qwindowtitle",
                                     "session",
                                     "display",
                                     "geometry",
                                     "title",
                                     "icon",
                                     "name",
                                     "style",
                                     "stylesheet",
                                     "qmljsdebugger"};
    const char *const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (const char *name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

void describe(QCommandLineParser &parser)
{
    // Qt's options are single words after one dash ("-platform xcb").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Tray client for the Talvik network print system. Without options it\n"
                       "puts its icon into the desktop's system tray. Qt's own options\n"
                       "(-platform, -style, ...) are passed to Qt."));
    // The parser's own help option would add --help-all, which lists Qt's options through
    // QCoreApplication; this program answers --help itself.
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays this help.")));
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        DIAGNOSTICS,
        QStringLiteral("Prints what the client finds on this desktop (versions, settings "
                       "files, print station, tray, notification service, network) and exits, "
                       "without starting the tray or touching a running client.")));
    addQtOptions(parser);
}

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

QStringList commandLineArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

CommandLine readCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
    CommandLine result;
    if (!parser.parse(arguments)) {
        result.action = CommandLineAction::UsageError;
        result.error = parser.errorText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.action = CommandLineAction::UsageError;
        result.error = QStringLiteral("Unexpected argument '%1'.")
                           .arg(parser.positionalArguments().constFirst());
        return result;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        result.action = CommandLineAction::ShowHelp;
    } else if (parser.isSet(QStringLiteral("version"))) {
        result.action = CommandLineAction::ShowVersion;
    } else if (parser.isSet(DIAGNOSTICS)) {
        result.action = CommandLineAction::Diagnostics;
    }
    return result;
}

int answerCommandLine(int &argc, char **argv, const CommandLine &commandLine)
{
    // The parser's help names the program from the arguments, which it takes from here.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvik-client"));
    QCoreApplication::setApplicationVersion(clientVersion());
    QCommandLineParser parser;
    describe(parser);
    switch (commandLine.action) {
    case CommandLineAction::ShowVersion:
        print(stdout, QStringLiteral("talvik-client %1\n").arg(clientVersion()));
        return 0;
    case CommandLineAction::ShowHelp:
        print(stdout, parser.helpText());
        return 0;
    default:
        print(stderr,
              QStringLiteral("talvik-client: %1\n\n").arg(commandLine.error) + parser.helpText());
        return 2;
    }
}
