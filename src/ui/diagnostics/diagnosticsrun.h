// SPDX-License-Identifier: GPL-3.0-or-later
// talvik-client --diagnostics: the report, printed without starting the tray.
#pragma once

// How long the whole report may take; it is printed with what is known by then.
constexpr int DIAGNOSTICS_DEADLINE_MSECS = 1500;
// How long it waits for the session bus's answers.
constexpr int DIAGNOSTICS_BUS_WAIT_MSECS = 600;

// Looks at the desktop as the client would at start-up, prints the report on standard output
// and ends the process with status 0, within DIAGNOSTICS_DEADLINE_MSECS of its call whatever
// the bus, the display or the network do. Takes no instance lock, writes no settings, shows
// nothing and registers nothing on the bus, so a running client is left alone; it also works
// where no display can be opened or no session bus runs.
[[noreturn]] void runDiagnostics(int &argc, char **argv);
