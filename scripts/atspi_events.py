#!/usr/bin/python3
"""Prints what a screen reader is told by the running program, as it happens.

    scripts/atspi_events.py [SECONDS]

Listens on the accessibility bus for SECONDS (default 10) to the events a
screen reader such as Orca acts on, and prints one line for each event from
the application "Kesto Orvelle": the event's type, the source's role and
name, the event's data (a new name or description), and whether the source
has the focus (focused=1), which is what makes Orca speak a description.
Run inside the program's D-Bus session (see scripts/look.sh).
"""

import sys

import pyatspi
from gi.repository import GLib

EVENTS = [
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:state-changed:focused",
    "object:announcement",
    "object:text-changed",
    "focus:",
    "window:activate",
]


def on_event(event):
    source = event.source
    try:
        app = source.getApplication()
        if app is None or app.name not in ("Kesto Orvelle", "kesto-orvelle"):
            return
        focused = int(source.getState().contains(pyatspi.STATE_FOCUSED))
        print("%s %s %r data=%r focused=%d" % (event.type, source.getRoleName(), source.name,
                                               event.any_data, focused), flush=True)
    except Exception as error:  # a source gone meanwhile
        print("%s (source gone: %s)" % (event.type, error), flush=True)


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    pyatspi.Registry.registerEventListener(on_event, *EVENTS)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
