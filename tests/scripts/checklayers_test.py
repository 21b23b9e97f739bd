"""scripts/check-layers.py over a small tree of its own: which include
lines it refuses, resolved as the compiler resolves them (a quoted name
against the including file's folder first, then the root; an
angle-bracket name against the root), over the layers support, sys,
client and web's, one of which is made of single files in another
layer's folder.
"""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(SOURCE, "scripts", "check-layers.py")

# The files of the tree, each a layer's file that the cases include.
TREE = [
    "support/strbuf.h",
    "support/map/mapapi.h",
    "sys/enviro.h",
    "sys/files/fileio.h",
    "client/clientapi.h",
    "web/server/q9wrequest.h",
    "web/server/q9wthread.h",
    "web/framework/q9wview.h",
    "web/browse/q9wfilepane.h",
]

# Bottom to top; the top layer is two files of web/server/.
LAYERS = [
    "support=support",
    "sys=sys",
    "client=client",
    "server=web/server",
    "framework=web/framework",
    "browse=web/browse",
    "top=web/server/q9wthread.cpp,web/server/q9wthread.h",
]

# Including file, include line, whether it is refused.
CASES = [
    # Named from the root, quoted or in angle brackets.
    ("support/strtools.cpp", '#include "support/strbuf.h"', False),
    ("support/strtools.cpp", '#include "sys/enviro.h"', True),
    ("support/strtools.cpp", '#include <sys/enviro.h>', True),
    ("support/strtools.cpp", '#  include  <client/clientapi.h>', True),
    ("sys/files/fileos.cpp", '#include "support/map/mapapi.h"', False),
    ("client/rpc.cpp", '#include "sys/files/fileio.h"', False),
    ("client/rpc.cpp", '#include "web/server/q9wrequest.h"', True),
    ("web/framework/q9wpane.cpp", '#include "web/browse/q9wfilepane.h"', True),
    ("web/browse/q9wfilepane.cpp", '#include "web/framework/q9wview.h"', False),
    # A system header, and a project name that is no file of the tree.
    ("support/strtools.cpp", '#include <sys/stat.h>', False),
    ("support/strtools.cpp", '#include "web/server/gone.h"', False),
    # Relative to the including file's folder: the same folder and "../".
    ("sys/files/fileos.cpp", '#include "fileio.h"', False),
    ("sys/files/fileos.cpp", '#include "../enviro.h"', False),
    ("sys/files/fileos.cpp", '#include "../../client/clientapi.h"', True),
    ("support/map/mapstrings.cpp", '#include "../../web/browse/q9wfilepane.h"', True),
    ("web/framework/q9wpane.cpp", '#include "../server/q9wrequest.h"', False),
    ("web/server/q9wurl.cpp", '#include "../framework/q9wview.h"', True),
    # Angle brackets do not look in the including file's folder.
    ("sys/files/fileos.cpp", '#include <fileio.h>', False),
    # The top layer's single files beside the layer below them.
    ("web/server/q9wurl.cpp", '#include "q9wthread.h"', True),
    ("web/server/q9wurl.cpp", '#include "web/server/q9wthread.h"', True),
    ("web/server/q9wthread.cpp", '#include "q9wrequest.h"', False),
    ("web/server/q9wthread.cpp", '#include "../browse/q9wfilepane.h"', False),
    ("web/browse/q9wfilepane.cpp", '#include "../server/q9wthread.h"', True),
    # A name that leaves the tree, and lines that include nothing.
    ("support/strtools.cpp", '#include "../../sys/enviro.h"', False),
    ("support/strtools.cpp", '// #include "sys/enviro.h"', False),
    ("support/strtools.cpp", '#include_next "sys/enviro.h"', False),
]


def check(root, stamp=None):
    args = [sys.executable, SCRIPT, root] + (["--stamp", stamp] if stamp else []) + LAYERS
    return subprocess.run(args, capture_output=True, text=True, timeout=120)


class CheckLayers(unittest.TestCase):
    def make_tree(self, top):
        # The tree stands one folder down, so that a name leaving it
        # would find a file of the same name above it.
        root = os.path.join(top, "tree")
        for path in TREE:
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write("#pragma once\n")
        os.makedirs(os.path.join(top, "sys"), exist_ok=True)
        with open(os.path.join(top, "sys", "enviro.h"), "w") as f:
            f.write("#pragma once\n")
        return root

    def test_refuses_exactly_the_includes_that_run_upward(self):
        for including, line, refused in CASES:
            with self.subTest(including=including, line=line), \
                    tempfile.TemporaryDirectory() as top:
                root = self.make_tree(top)
                full = os.path.join(root, including)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as f:
                    f.write("// A file of the layer.\n%s\n" % line)
                done = check(root)
                self.assertEqual(done.returncode, 1 if refused else 0, done.stderr)
                if refused:
                    self.assertIn("%s:2: includes " % including, done.stderr)
                else:
                    self.assertEqual(done.stderr, "")

    def test_stamp_is_written_only_when_all_is_well(self):
        with tempfile.TemporaryDirectory() as top:
            root = self.make_tree(top)
            stamp = os.path.join(top, "layers.checked")
            self.assertEqual(check(root, stamp).returncode, 0)
            self.assertTrue(os.path.isfile(stamp))
            os.remove(stamp)
            with open(os.path.join(root, "sys", "enviro.cpp"), "w") as f:
                f.write('#include "sys/enviro.h"\n#include <web/framework/q9wview.h>\n')
            done = check(root, stamp)
            self.assertEqual(done.returncode, 1)
            self.assertIn("sys/enviro.cpp:2: includes web/framework/q9wview.h", done.stderr)
            self.assertFalse(os.path.exists(stamp))


if __name__ == "__main__":
    unittest.main()
