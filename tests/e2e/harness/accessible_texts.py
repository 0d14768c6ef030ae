"""Prints the role and name of every showing accessible object of every application on the
accessibility bus, one "role|name" per line. Runs under the system's python3 (GObject
introspection for AT-SPI).

With --detail every showing object is printed, named or not, as "role|name|text|focused": its
text content (what a screen reader reads of a heading or paragraph, line breaks as spaces) and
"focused" when it has the keyboard focus."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

DETAIL = "--detail" in sys.argv[1:]


def text_of(node):
    try:
        text = node.get_text_iface()
        if text is None:
            return ""
        return (text.get_text(0, min(text.get_character_count(), 4000)) or "").replace("\n", " ").strip()
    except Exception:  # no text, or an object that went away
        return ""


def walk(node, depth, out):
    if node is None or depth > 40:
        return
    try:
        name, role = node.get_name(), node.get_role_name()
        states = node.get_state_set()
        showing = states.contains(Atspi.StateType.SHOWING)
        focused = states.contains(Atspi.StateType.FOCUSED)
    except Exception:  # an object that went away while we looked
        return
    if DETAIL and showing:
        out.append(f"{role}|{name}|{text_of(node)}|{'focused' if focused else ''}")
    elif name and showing:
        out.append(f"{role}|{name}")
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), depth + 1, out)


desktop = Atspi.get_desktop(0)
lines = []
for index in range(desktop.get_child_count()):
    walk(desktop.get_child_at_index(index), 0, lines)
print("\n".join(lines))
