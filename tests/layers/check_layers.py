#!/usr/bin/env python3
"""Keeps the layers apart. Fails on
- a GTK, GLib or WebKit include outside the desktop backend (src/backends/gtk);
- a header of a backend (src/backends/NAME) included from outside that backend: the core, the
  composition root and the tools reach a backend only through the factories declared in src/ports;
- an include from a low folder into anything but the folders below it: src/base uses nothing of
  ours, src/config only base, src/ports (the interfaces) only base and config, never the shell,
  the update path or the application;
- an include loop between folders.

A folder is a directory of src/ with all its subfolders; one folder uses another when one of its
files includes a file of the other with a quoted include. For loops every subtree is one node at
its own depth: src/shell (with src/shell/modules) beside src/ports, src/shell/bridge beside
src/shell/page. Usage:
check_layers.py SOURCE_DIR
check_layers.py --graph DEPTH SOURCE_DIR   prints who uses whom, folders taken DEPTH names deep
"""
import os
import re
import sys

# The only folders that may include the desktop toolkit and the web engine (src/backends/linux is
# Linux without them).
DESKTOP_FOLDERS = ("src/backends/gtk",)
# Headers of GTK, GDK, GLib/GIO/GObject, WebKitGTK and JavaScriptCore, and what they bring along.
DESKTOP_HEADER = re.compile(
    r"^(gtk|gdk|gdk-pixbuf|gdkx|glib|glib-object|gio|gobject|gmodule|webkit2|webkit|jsc|"
    r"libsoup|cairo|pango)([/.-]|$)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc", ".in")
# Where the desktop rule applies: everything that ends up in the program or the release tool.
CHECKED_ROOTS = ("src", "tools")
# The backends: each folder below it implements the interfaces of src/ports for one desktop or
# operating system. Only the backend itself includes its headers; everything else reaches it
# through the factories declared in src/ports, which the backend the build links defines.
BACKENDS_FOLDER = "src/backends"
# The low folders, with the only folders of ours each may use: the bottom folder (what every layer
# may use) none, the built-in settings the bottom one, and the interfaces to a desktop and an
# operating system only those two (never the shell, the update path or the application above).
LOW_FOLDERS = {
    "src/base": (),
    "src/config": ("src/base",),
    "src/ports": ("src/base", "src/config"),
    # The operating system without a toolkit is linked into the core: the update path and the shell
    # reach it through src/ports, so it stands on the ports' floor and may use only what they use
    # and the ports themselves (a helper it needs belongs in src/base).
    "src/backends/linux": ("src/base", "src/config", "src/ports"),
}


def source_files(top, root):
    for folder, _, names in os.walk(os.path.join(top, root)):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, top).replace(os.sep, "/")


def includes(top, path):
    with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def in_desktop_folder(path):
    return any(path == d or path.startswith(d + "/") for d in DESKTOP_FOLDERS)


def desktop_include_faults(top):
    faults = []
    for root in CHECKED_ROOTS:
        for path in source_files(top, root):
            if in_desktop_folder(path):
                continue
            for _, header in includes(top, path):
                if DESKTOP_HEADER.match(header):
                    faults.append(f"{path}: includes <{header}>, which belongs in "
                                  f"{' or '.join(DESKTOP_FOLDERS)}")
    return faults


def backend_of(path):
    """The backend folder (src/backends/NAME) that holds `path`, or None."""
    parts = path.split("/")
    if "/".join(parts[:2]) == BACKENDS_FOLDER and len(parts) > 3:
        return "/".join(parts[:3])
    return None


def backend_header_faults(top):
    """Only a backend itself includes its headers: the core, the composition root, the tools and
    the other backends reach it through the factories declared in src/ports."""
    faults = []
    for root in CHECKED_ROOTS:
        for path in source_files(top, root):
            for kind, header in includes(top, path):
                if kind != '"':
                    continue
                backend = backend_of(os.path.join("src", header).replace(os.sep, "/"))
                if backend and backend != backend_of(path):
                    faults.append(f"{path}: includes \"{header}\"; outside {backend} use the "
                                  f"factories in src/ports")
    return faults


def subtree(folder, depth):
    """The folder `depth` names deep that holds `folder` (src/shell/modules is in src/shell at
    depth 2); a shallower folder stands for itself."""
    return "/".join(folder.split("/")[:depth]) if depth else folder


def folder_graph(top, depth=None):
    """folder -> {used folder -> first include that shows it}, each folder taken as its subtree
    `depth` names deep when a depth is given."""
    graph = {}
    for path in source_files(top, "src"):
        folder = subtree(os.path.dirname(path), depth)
        for kind, header in includes(top, path):
            if kind != '"':
                continue
            target = os.path.dirname(os.path.join("src", header)).replace(os.sep, "/")
            if not os.path.isdir(os.path.join(top, target)):
                continue
            used = subtree(target, depth)
            if used == folder:
                continue
            graph.setdefault(folder, {}).setdefault(used, f"{path} includes \"{header}\"")
    return graph


def cycles(graph):
    """The strongly connected folder groups with more than one folder (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in graph.get(node, {}):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


def low_folder_faults(top):
    """Each low folder with its subfolders uses only what it may (the folders it uses taken as
    deep as its own name: src/shell/page counts as src/shell)."""
    faults = []
    for folder, allowed in LOW_FOLDERS.items():
        depth = folder.count("/") + 1
        for used, how in sorted(folder_graph(top, depth).get(folder, {}).items()):
            used = subtree(used, 2)
            if used in allowed:
                continue
            may = ", ".join(allowed) if allowed else "nothing of ours"
            faults.append(f"{how}: {folder} may use {may}")
    return faults


def cycle_faults(top):
    """Loops between subtrees at every depth: src/shell with all its subfolders is one node beside
    src/ports, and inside it src/shell/bridge is one node beside src/shell/page. A loop that crosses
    a shallower boundary is reported once, at the shallowest depth that shows it."""
    deepest = max((path.count("/") for path in source_files(top, "src")), default=1)
    faults = []
    for depth in range(2, deepest + 1):
        graph = folder_graph(top, depth)
        for group in cycles(graph):
            if depth > 2 and len({subtree(folder, depth - 1) for folder in group}) > 1:
                continue
            lines = [f"folders include each other: {' <-> '.join(group)}"]
            for a in group:
                for b in group:
                    if b in graph.get(a, {}):
                        lines.append(f"  {graph[a][b]}")
            faults.append("\n".join(lines))
    return faults


def print_graph(top, depth):
    """What the layers drawing in docs/architecture.md is drawn from."""
    for folder, used in sorted(folder_graph(top, depth).items()):
        print(f"{folder} -> {', '.join(sorted(used))}")


def main(argv):
    if len(argv) == 4 and argv[1] == "--graph" and argv[2].isdigit():
        print_graph(argv[3], int(argv[2]))
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    top = argv[1]
    faults = (desktop_include_faults(top) + backend_header_faults(top) +
              low_folder_faults(top) + cycle_faults(top))
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print("layers hold: desktop headers only in the desktop folder, each backend's headers only "
          "there, the low folders use only what is below them, no folder cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
