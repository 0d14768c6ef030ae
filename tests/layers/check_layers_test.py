#!/usr/bin/env python3
"""The layers check against small source trees, each showing one fault (or none)."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# A tree that keeps every rule: each case below adds or replaces files in it.
SOUND = {
    "src/base/log.hpp": "#include <string>\n",
    "src/config/window_config.hpp": '#include "base/log.hpp"\n',
    "src/ports/desktop.hpp": '#include "base/log.hpp"\n#include "config/window_config.hpp"\n',
    "src/ports/menu_node.hpp": "#include <vector>\n",
    "src/shell/page/schemes.hpp": "",
    "src/shell/bridge/bridge.cpp": '#include "shell/page/schemes.hpp"\n',
    "src/shell/modules/menu_module.cpp":
        '#include "shell/bridge/bridge.hpp"\n#include "ports/menu_node.hpp"\n',
    "src/shell/bridge/bridge.hpp": "",
    "src/update/swap.cpp": '#include "ports/desktop.hpp"\n',
    "src/app/application.cpp": '#include "update/swap.hpp"\n',
    "src/update/swap.hpp": "",
    "src/backends/gtk/gtk_desktop.cpp":
        '#include <gtk/gtk.h>\n#include "backends/gtk/web_view.hpp"\n#include "shell/bridge/bridge.hpp"\n',
    "src/backends/gtk/web_view.hpp": "#include <webkit2/webkit2.h>\n",
    "src/backends/linux/pkexec.cpp": '#include "ports/desktop.hpp"\n#include "base/log.hpp"\n',
    "src/backends/linux/pkexec.hpp": "",
    "src/lib.cpp": '#include "ports/desktop.hpp"\n#include "app/application.hpp"\n',
    "src/app/application.hpp": "",
    "tools/release/main.cpp": '#include "update/swap.hpp"\n',
}


def run_check(files):
    with tempfile.TemporaryDirectory() as top:
        for path, text in files.items():
            full = os.path.join(top, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = check_layers.main(["check_layers.py", top])
        return status, out.getvalue()


# src/shell/modules -> src/update -> src/shell/page: no two folders include each other, but the
# subtrees src/shell and src/update do.
SUBTREE_LOOP = {
    "src/shell/modules/app_module.cpp": '#include "update/swap.hpp"\n',
    "src/update/feed.cpp": '#include "shell/page/schemes.hpp"\n',
}

# (what the case shows, files added to the sound tree, a line the check must print)
FAULTS = [
    ("a toolkit header outside the desktop backend",
     {"src/shell/page/scripts.cpp": "#include <glib.h>\n"},
     "src/shell/page/scripts.cpp: includes <glib.h>, which belongs in src/backends/gtk"),
    ("a toolkit header in the Linux backend, which has no toolkit",
     {"src/backends/linux/prompt.cpp": "#include <gio/gio.h>\n"},
     "src/backends/linux/prompt.cpp: includes <gio/gio.h>"),
    ("the core includes a backend",
     {"src/shell/window/window_shell.cpp": '#include "backends/gtk/web_view.hpp"\n'},
     'src/shell/window/window_shell.cpp: includes "backends/gtk/web_view.hpp"; outside '
     "src/backends/gtk use the factories in src/ports"),
    ("the composition root includes a backend instead of calling its factory",
     {"src/lib.cpp": '#include "backends/linux/pkexec.hpp"\n'},
     'src/lib.cpp: includes "backends/linux/pkexec.hpp"; outside src/backends/linux'),
    ("one backend includes another",
     {"src/backends/gtk/dialogs.cpp": '#include "backends/linux/pkexec.hpp"\n'},
     'src/backends/gtk/dialogs.cpp: includes "backends/linux/pkexec.hpp"'),
    ("a tool includes a backend",
     {"tools/release/install.cpp": '#include "backends/linux/pkexec.hpp"\n'},
     'tools/release/install.cpp: includes "backends/linux/pkexec.hpp"'),
    ("the interfaces include the shell",
     {"src/ports/menu_host.hpp": '#include "shell/bridge/bridge.hpp"\n'},
     'src/ports/menu_host.hpp includes "shell/bridge/bridge.hpp": src/ports may use src/base, '
     "src/config"),
    ("the interfaces include the update path",
     {"src/ports/image_decoder.hpp": '#include "update/swap.hpp"\n'},
     'src/ports/image_decoder.hpp includes "update/swap.hpp": src/ports may use'),
    ("the interfaces include the application",
     {"src/ports/event_loop.hpp": '#include "app/application.hpp"\n'},
     'src/ports/event_loop.hpp includes "app/application.hpp": src/ports may use'),
    ("the bottom folder includes one above it",
     {"src/base/url.cpp": '#include "config/window_config.hpp"\n'},
     'src/base/url.cpp includes "config/window_config.hpp": src/base may use nothing of ours'),
    ("a subfolder of the bottom folder includes one above it",
     {"src/base/text/ascii.hpp": '#include "ports/desktop.hpp"\n'},
     'src/base/text/ascii.hpp includes "ports/desktop.hpp": src/base may use nothing of ours'),
    ("the Linux backend, linked into the core, includes the update path",
     {"src/backends/linux/pkexec.cpp": '#include "update/swap.hpp"\n'},
     'src/backends/linux/pkexec.cpp includes "update/swap.hpp": src/backends/linux may use '
     "src/base, src/config, src/ports"),
    ("the Linux backend includes a subfolder of the shell",
     {"src/backends/linux/folders.cpp": '#include "shell/page/schemes.hpp"\n'},
     'src/backends/linux/folders.cpp includes "shell/page/schemes.hpp": src/backends/linux may'),
    ("a loop between subtrees that no two single folders show",
     SUBTREE_LOOP, "folders include each other: src/shell <-> src/update"),
    ("a loop between two subfolders of one folder",
     {"src/shell/page/page_scripts.cpp": '#include "shell/bridge/bridge.hpp"\n'},
     "folders include each other: src/shell/bridge <-> src/shell/page"),
    ("a loop between a folder's own files and its subfolder",
     {"src/shell/menu_model.hpp": '#include "shell/bridge/bridge.hpp"\n',
      "src/shell/bridge/admission.cpp": '#include "shell/menu_model.hpp"\n'},
     "folders include each other: src/shell <-> src/shell/bridge"),
]


class CheckLayersTest(unittest.TestCase):
    def test_a_sound_tree_passes(self):
        status, out = run_check(SOUND)
        self.assertEqual(status, 0, out)
        self.assertIn("layers hold", out)

    def test_each_fault_fails_the_check_and_names_the_include(self):
        for what, files, line in FAULTS:
            with self.subTest(what):
                status, out = run_check({**SOUND, **files})
                self.assertEqual(status, 1, out)
                self.assertIn(line, out)

    def test_a_loop_across_subtrees_is_reported_once_at_the_shallowest_depth(self):
        _, out = run_check({**SOUND, **SUBTREE_LOOP})
        self.assertEqual(out.count("folders include each other"), 1, out)


if __name__ == "__main__":
    unittest.main()
