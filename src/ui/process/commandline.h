// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line: its own options, and Qt's, which it passes on.
#pragma once

#include <QString>
#include <QStringList>

enum class CommandLineAction
{
    StartClient,
    ShowHelp,
    ShowVersion,
    Diagnostics,
    UsageError, // an option neither the client's nor Qt's, or an argument it takes none of
};

struct CommandLine
{
    CommandLineAction action = CommandLineAction::StartClient;
    QString error; // for UsageError: what was wrong, in English
};

// The arguments as the program got them, its own name first.
QStringList commandLineArguments(int argc, char **argv);

// Reads the arguments before any application object exists, since --help, --version and a
// mistyped option must work where no display can be opened. Qt's own options (-platform,
// -style, ...) are known here too and left to the application object.
CommandLine readCommandLine(const QStringList &arguments);

// Answers --help and --version on standard output (status 0) and a usage error on standard
// error (status 2), in English whatever the catalogue; opens no display and no bus.
int answerCommandLine(int &argc, char **argv, const CommandLine &commandLine);
