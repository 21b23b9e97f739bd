"""scripts/check-layers.py over a small tree of its own, laid out as the
project's folders are: which include lines it refuses, resolved as the
compiler resolves them (a quoted name against the including file's
folder first, then the root; an angle-bracket name against the root),
over the layers support, sys, client and web's, the top one (the
program) a single file in the folder of the layer below it; and between
the page families (session, specs, operations, browse), which headers
of another family a family may include.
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
    "web/framework/q9wview.h",
    "web/framework/treepath.h",
    "web/chrome/q9wmenuhtml.h",
    "web/session/iconstore.h",
    "web/session/q9wauthview.h",
    "web/session/q9wworkspacepane.h",
    "web/specs/changetext.h",
    "web/specs/q9wjobview.h",
    "web/specs/q9wlabelview.h",
    "web/specs/forms/spec.h",
    "web/specs/formsmore.h",
    "web/operations/q9weditlocalpane.h",
    "web/operations/q9wsyncpane.h",
    "web/browse/q9wfilepane.h",
    "web/dispatch/q9wthread.h",
    "web/dispatch/main.cpp",
]

# Bottom to top, as web/CMakeLists.txt gives them; the top layer is the
# program's single file in web/dispatch/.
LAYERS = [
    "support=support",
    "sys=sys",
    "client=client",
    "server=web/server",
    "framework=web/framework",
    "chrome=web/chrome",
    "session=web/session",
    "specs=web/specs",
    "operations=web/operations",
    "browse=web/browse",
    "dispatch=web/dispatch",
    "program=web/dispatch/main.cpp",
]

# The page families and the headers one may use of another (a folder
# stands for every file below it).
FAMILIES = [
    "--families", "session,specs,operations,browse",
    "--uses", "browse=web/operations/q9weditlocalpane.h,web/session/iconstore.h,"
              "web/session/q9wworkspacepane.h",
    "--uses", "operations=web/specs/changetext.h,web/specs/q9wjobview.h",
    "--uses", "operations=web/specs/forms/",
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
    ("web/chrome/q9wmenupane.cpp", '#include "web/session/iconstore.h"', True),
    ("web/dispatch/q9wdispatch.cpp", '#include "web/browse/q9wfilepane.h"', False),
    ("web/dispatch/q9wdispatch.cpp", '#include "web/session/q9wauthview.h"', False),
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
    # The top layer's single file beside the layer below it.
    ("web/dispatch/q9wthread.cpp", '#include "main.cpp"', True),
    ("web/dispatch/q9wthread.cpp", '#include "web/dispatch/main.cpp"', True),
    ("web/dispatch/main.cpp", '#include "q9wthread.h"', False),
    ("web/dispatch/main.cpp", '#include "../browse/q9wfilepane.h"', False),
    ("web/browse/q9wfilepane.cpp", '#include "../dispatch/q9wthread.h"', True),
    # Between the families: session and specs use no other family.
    ("web/specs/q9wlabelview.cpp", '#include "web/session/q9wauthview.h"', True),
    ("web/specs/q9wlabelview.cpp", '#include "../session/iconstore.h"', True),
    ("web/specs/q9wlabelview.cpp", '#include "q9wjobview.h"', False),
    ("web/specs/q9wlabelview.cpp", '#include "web/framework/treepath.h"', False),
    ("web/specs/q9wlabelview.cpp", '#include "web/chrome/q9wmenuhtml.h"', False),
    ("web/session/q9wauthview.cpp", '#include "web/session/iconstore.h"', False),
    # Operations uses the specs' headers named for it, and no other
    # family's.
    ("web/operations/q9wsyncpane.cpp", '#include "web/specs/changetext.h"', False),
    ("web/operations/q9wsyncpane.cpp", '#include "../specs/q9wjobview.h"', False),
    ("web/operations/q9wsyncpane.cpp", '#include "web/specs/q9wlabelview.h"', True),
    ("web/operations/q9wsyncpane.cpp", '#include "web/specs/forms/spec.h"', False),
    ("web/operations/q9wsyncpane.cpp", '#include "web/specs/formsmore.h"', True),
    ("web/operations/q9wsyncpane.cpp", '#include "web/session/iconstore.h"', True),
    # Browse uses operations' editor, session's icons and workspace
    # pane; nothing of specs, and no other header of the others.
    ("web/browse/q9wfilepane.cpp", '#include "web/operations/q9weditlocalpane.h"', False),
    ("web/browse/q9wfilepane.cpp", '#include "../session/iconstore.h"', False),
    ("web/browse/q9wfilepane.cpp", '#include <web/session/q9wworkspacepane.h>', False),
    ("web/browse/q9wfilepane.cpp", '#include "web/operations/q9wsyncpane.h"', True),
    ("web/browse/q9wfilepane.cpp", '#include "web/session/q9wauthview.h"', True),
    ("web/browse/q9wfilepane.cpp", '#include "web/specs/changetext.h"', True),
    ("web/browse/q9wfilepane.h", '#include "web/specs/q9wjobview.h"', True),
    # A name that leaves the tree, and lines that include nothing.
    ("support/strtools.cpp", '#include "../../sys/enviro.h"', False),
    ("support/strtools.cpp", '// #include "sys/enviro.h"', False),
    ("support/strtools.cpp", '#include_next "sys/enviro.h"', False),
]


def check(root, stamp=None, families=FAMILIES):
    args = [sys.executable, SCRIPT, root] + (["--stamp", stamp] if stamp else []) + families + \
        LAYERS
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

    def test_a_refusal_between_families_names_both(self):
        with tempfile.TemporaryDirectory() as top:
            root = self.make_tree(top)
            with open(os.path.join(root, "web", "specs", "q9wlabelview.cpp"), "w") as f:
                f.write('#include "q9wlabelview.h"\n#include "../session/q9wauthview.h"\n')
            done = check(root)
            self.assertEqual(done.returncode, 1)
            self.assertIn("web/specs/q9wlabelview.cpp:2: includes ../session/q9wauthview.h "
                          "(web/session/q9wauthview.h), of the family session, which the "
                          "family specs does not use", done.stderr)
            # Without the families only the layers' order is checked.
            self.assertEqual(check(root, families=[]).returncode, 0)

    def test_families_and_their_uses_name_layers_and_families(self):
        with tempfile.TemporaryDirectory() as top:
            root = self.make_tree(top)
            for families, complaint in [
                    (["--families", "specs,gone"], "gone names no layer"),
                    (["--families", "specs", "--uses", "gone=web/specs"], "gone names no layer"),
                    (["--families", "specs", "--uses", "browse=web/specs"],
                     "--uses browse names no family"),
                    (["--families"], "--families needs a value")]:
                with self.subTest(families=families):
                    done = subprocess.run([sys.executable, SCRIPT, root] + LAYERS + families,
                                          capture_output=True, text=True, timeout=120)
                    self.assertNotEqual(done.returncode, 0)
                    self.assertIn(complaint, done.stderr)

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
