#!/usr/bin/python3
"""Prints what a screen reader finds in the running program's windows.

    scripts/atspi_tree.py [--press NAME] [--states]

Lists every object of the application "Kesto Orvelle" on the accessibility
bus, one a line: role, name, value (a text's contents), description and,
with --states, its states. --press NAME does the first action of the object
of that name (as a screen reader presses a button), then lists again.
Run inside the program's D-Bus session (see scripts/look.sh).
"""

import sys
import time

import pyatspi


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(50):
        for app in desktop:
            if app is not None and app.name in ("Kesto Orvelle", "kesto-orvelle"):
                return app
        time.sleep(0.2)
    sys.exit("kesto-orvelle is not on the accessibility bus")


def value_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return None


def states_of(node):
    return sorted(pyatspi.stateToString(s) for s in node.getState().getStates())


def walk(node, depth, show_states, visit):
    visit(node, depth)
    for child in node:
        if child is not None:
            walk(child, depth + 1, show_states, visit)


def is_quiet_item(node):
    """A list item that is neither selected nor focused: only counted."""
    if node.getRole() != pyatspi.ROLE_LIST_ITEM:
        return False
    states = node.getState()
    return not (states.contains(pyatspi.STATE_SELECTED) or states.contains(pyatspi.STATE_FOCUSED))


def dump(app, show_states):
    def line(node, depth):
        if is_quiet_item(node):
            return
        parts = [node.getRoleName(), repr(node.name)]
        value = value_of(node)
        if value is not None:
            parts.append("value=" + repr(value))
        if node.description:
            parts.append("description=" + repr(node.description))
        if show_states:
            parts.append("[" + ", ".join(states_of(node)) + "]")
        if node.getRole() == pyatspi.ROLE_LIST:
            quiet = sum(1 for item in node if item is not None and is_quiet_item(item))
            if quiet:
                parts.append("(%d items neither selected nor focused)" % quiet)
        print("  " * depth + " ".join(parts))

    walk(app, 0, show_states, line)


def press(app, name):
    found = []
    walk(app, 0, False, lambda node, depth: found.append(node) if node.name == name else None)
    if not found:
        sys.exit("nothing named " + repr(name))
    action = found[0].queryAction()
    print("pressing %r: %s" % (name, action.getName(0)))
    action.doAction(0)
    time.sleep(1)


def main():
    args = sys.argv[1:]
    show_states = "--states" in args
    app = application()
    if "--press" in args:
        press(app, args[args.index("--press") + 1])
    dump(app, show_states)


if __name__ == "__main__":
    main()
