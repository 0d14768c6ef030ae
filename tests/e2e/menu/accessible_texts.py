"""Prints the role and name of every showing accessible object of every application on the
accessibility bus, one "role|name" per line. Runs under the system's python3 (GObject
introspection for AT-SPI)."""
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, depth, out):
    if node is None or depth > 40:
        return
    try:
        name, role = node.get_name(), node.get_role_name()
        showing = node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:  # an object that went away while we looked
        return
    if name and showing:
        out.append(f"{role}|{name}")
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), depth + 1, out)


desktop = Atspi.get_desktop(0)
lines = []
for index in range(desktop.get_child_count()):
    walk(desktop.get_child_at_index(index), 0, lines)
print("\n".join(lines))
