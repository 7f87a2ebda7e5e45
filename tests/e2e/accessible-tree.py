#!/usr/bin/python3
"""What a screen reader sees of a program, through AT-SPI (pyatspi from Debian).

  accessible-tree.py enable      turns accessibility on for the session, as a screen reader
                                 does: starts the accessibility bus and sets its IsEnabled
  accessible-tree.py tree PID    prints the program's windows as one JSON array of nodes
  accessible-tree.py watch PID   prints one JSON line per event of the program: "ready" once
                                 listening, then each focus, selection, window and menu event
                                 with the node it came from (and that node's children)

A node: {"role", "name", "description", "states": [...], "actions": [{"name", "keys"}],
"children": [...]}. Every call is bounded in time; a program that does not answer ends it with
status 1.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

import pyatspi  # noqa: E402

# Deeper than any window of the program; a cycle in a broken tree ends here.
MAX_DEPTH = 24

WATCHED_EVENTS = [
    "focus:",
    "object:state-changed:focused",
    "object:state-changed:selected",
    "object:state-changed:showing",
    "object:selection-changed",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "window:activate",
    "window:create",
]


def enable():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    # A call to the bus's service starts it (D-Bus activation) and waits for its answer.
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                  GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 30000, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                         GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 30000, None)


def states(node):
    return sorted(pyatspi.stateToString(s) for s in node.getState().getStates())


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [{"name": action.getName(i), "keys": action.getKeyBinding(i)}
            for i in range(action.nActions)]


def describe(node, depth=0, children_depth=MAX_DEPTH):
    described = {
        "role": node.getRoleName(),
        "name": node.name or "",
        "description": node.description or "",
        "states": states(node),
        "actions": actions(node),
        "children": [],
    }
    if depth < children_depth:
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                described["children"].append(describe(child, depth + 1, children_depth))
    return described


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def tree(pid):
    app = application(pid)
    if app is None:
        print("no application of process %d on the accessibility bus" % pid, file=sys.stderr)
        return 1
    print(json.dumps([describe(app.getChildAtIndex(i)) for i in range(app.childCount)]))
    return 0


def watch(pid):
    def heard(event):
        try:
            if event.source is None or event.source.get_process_id() != pid:
                return
            line = {"type": event.type, "detail": event.detail1,
                    "source": describe(event.source, children_depth=1)}
        except GLib.Error:
            return  # the node went before it could be read
        print(json.dumps(line), flush=True)

    pyatspi.Registry.registerEventListener(heard, *WATCHED_EVENTS)
    print(json.dumps({"type": "ready"}), flush=True)
    # Runs until the test ends it.
    pyatspi.Registry.start()
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "enable":
        enable()
        return 0
    if len(argv) == 3 and argv[1] in ("tree", "watch"):
        pid = int(argv[2])
        return tree(pid) if argv[1] == "tree" else watch(pid)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
