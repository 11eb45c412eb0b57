#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints, as JSON, what a screen reader finds in one window of a running program over
AT-SPI: every input (text, password text, check box, table) with its role, name, description
and the names of the labels it is labelled by. Empty output ("[]") while the window is not
in the tree yet.

    atspi_tree.py PID WINDOW_TITLE
    atspi_tree.py --texts PID WINDOW_TITLE

--texts prints the texts the window shows instead: the names of its labels, in order.

    atspi_tree.py --windows PID

--windows prints the program's top-level windows (tooltips too) as a list of
{"role": ..., "name": ...}; a tooltip's name is its text.

The accessibility bus is the one the session bus in DBUS_SESSION_BUS_ADDRESS names.
"""

import json
import sys

import pyatspi

INPUT_ROLES = {
    pyatspi.ROLE_TEXT: "text",
    pyatspi.ROLE_PASSWORD_TEXT: "password text",
    pyatspi.ROLE_CHECK_BOX: "check box",
    pyatspi.ROLE_TABLE: "table",
}


def labels_of(accessible):
    names = []
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names.extend(relation.getTarget(i).name for i in range(relation.getNTargets()))
    return names


def inputs_in(accessible, found):
    role = accessible.getRole()
    if role in INPUT_ROLES:
        found.append({"role": INPUT_ROLES[role], "name": accessible.name,
                      "description": accessible.description,
                      "labelled_by": labels_of(accessible)})
        if role == pyatspi.ROLE_TABLE:
            return
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            inputs_in(child, found)


def texts_in(accessible, found):
    if accessible.getRole() == pyatspi.ROLE_LABEL and accessible.name:
        found.append(accessible.name)
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            texts_in(child, found)


def windows_of(pid):
    found = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.get_process_id() != pid:
            continue
        for window in app:
            if window is not None:
                found.append({"role": window.getRoleName(), "name": window.name})
    return found


def is_titled(window, app, title):
    """Whether the window is the one titled so. Qt 6 names a top-level window by its title with
    the application's display name (the application's own name in the tree) after it, as in
    "preference \u2014 Talvik"; Qt 5 by the title alone."""
    return window.name in (title, "%s \u2014 %s" % (title, app.name))


def main():
    args = sys.argv[1:]
    collect = inputs_in
    if args and args[0] == "--texts":
        collect = texts_in
        args = args[1:]
    if args and args[0] == "--windows":
        print(json.dumps(windows_of(int(args[1]))))
        return
    pid, title = int(args[0]), args[1]
    found = []
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.get_process_id() != pid:
            continue
        for window in app:
            if window is not None and is_titled(window, app, title):
                collect(window, found)
    print(json.dumps(found))


if __name__ == "__main__":
    main()
