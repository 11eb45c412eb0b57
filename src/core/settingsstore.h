// SPDX-License-Identifier: GPL-3.0-or-later
// The settings, as one unit: where the user's file and the machine-wide defaults are, how both
// are read (refusing anything that could block or flood the client), which value wins, and how
// the user's file is written. The rest of the client reads and writes only through
// SettingsStore.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// "/home/" + $USER + "/.config/talvikclient.ini". The home directory is deliberately not
// looked up: the print system's tooling expects the file at exactly this place.
QString settingsFilePath();

// The directories searched for the machine-wide file: the absolute entries of
// $XDG_CONFIG_DIRS in order, or "/etc/xdg" when the variable is unset or empty.
QStringList machineConfigDirs();

// "talvikclient.ini" in the first of those directories that has one; a directory of that name
// is passed over. Empty when none has.
QString machineDefaultsFilePath();

// Far above any real settings file; a bigger one is not read at all, and no save writes one.
constexpr qint64 MAX_SETTINGS_FILE_SIZE = 1024 * 1024;

// The program's working copies of the four values; empty means "not set".
struct SettingsValues
{
    QString targetPrinter;
    QString currentUser;
    QString serverUrl;
    QString directInfo;
};

// The value of one of the four keys.
QString settingsValue(const SettingsValues &values, const QString &key);

// How one settings file stood when it was read.
struct SettingsFileStatus
{
    enum State
    {
        Missing,    // nothing there (a first run); nothing to report
        Read,       // read in full
        ReadInPart, // the keys before a fault are used; `reason` says what is wrong
        Unusable,   // nothing of it is used; `reason` says why
    };

    State state = Missing;
    QString path;
    QString reason;

    bool readInFull() const { return state == Missing || state == Read; }
};

// What a read gives: the values the client works with, and how each file stood.
struct SettingsRead
{
    SettingsValues values;
    SettingsFileStatus userFile;
    SettingsFileStatus machineFile;
    // The keys the machine-wide file locks (see LOCKED_KEYS), in the order of the keys; none
    // when that file is not usable.
    QStringList locked;
};

// The user's file and the machine-wide defaults. A key the user's file has wins, even when
// its value is empty; otherwise the machine-wide value, otherwise the empty text. Nothing is
// ever written to the machine-wide file, and a machine-wide value is never copied into the
// user's file: only the keys the user's file had and those the user set are written.
// Neither file is opened unless it is a regular file of at most MAX_SETTINGS_FILE_SIZE bytes
// that holds text; anything else counts as unusable. GUI thread only.
class SettingsStore
{
public:
    explicit SettingsStore(QString userFilePath = settingsFilePath(),
                           QString machineFilePath = machineDefaultsFilePath());

    // Reads both files now. A file that exists but is not read in full is logged once, with
    // the reason.
    SettingsRead read();

    // The user has set `keys` (possibly none) to what `values` holds now; writes the user's
    // file. After a failed read or save every key the user's file holds is written, not only
    // those changed since, so that nothing is lost once the file can be written again. Empty
    // when the file has everything; otherwise the reason, after one log line. What could not
    // be saved stays due and goes with the next write that succeeds.
    QString write(const SettingsValues &values, const QStringList &keys);

    // The user's file.
    QString fileName() const { return m_userPath; }

    // Whether the machine-wide file locks `key`: its value is the machine-wide one and is
    // never written to the user's file.
    bool isLocked(const QString &key) const { return m_locked.contains(key); }

    // The file whose values the client must not act on: the first that was read but not in
    // full, until a choice the user confirmed (a write with keys) has been saved together with
    // everything still due. A confirmed choice whose save failed keeps the hold: what is sent
    // would come from a file the client never read in full. Empty when the values may be sent.
    QString fileNotReadInFull() const;

private:
    QString saveKeys(const SettingsValues &values, const QStringList &keys);

    QString m_userPath;
    QString m_machinePath;
    SettingsFileStatus m_userStatus;
    SettingsFileStatus m_machineStatus;
    QSet<QString> m_userKeys; // what the user's file holds, or is to hold
    QSet<QString> m_unsaved;  // set, but not yet on disk
    QSet<QString> m_locked;
    bool m_wholeSetDue = false;
    bool m_choiceMade = false; // the user confirmed a choice, saved or not
    bool m_holdLifted = false; // ...and the whole held set has been saved since
};
