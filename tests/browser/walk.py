#!/usr/bin/env python3
"""A browser session through the real q9web: the browser walk.

A real browser (Debian's chromium-headless-shell, else its chromium,
driven through chromedriver by python3-selenium) logs in through the
login form of the real q9web, which serves the demo depot of the
project's test server (model mode), and then follows the links of STEPS
below one after the other, each page with its images loaded. After every
step: the page is not the login form, the login cookie is still there,
the page shows its step's expected text, it shows no error (no "could not
be found", no "Request refused", no error box, no error page), every
image loaded, the browser logged no script error (a console line with
"Uncaught" or any SEVERE entry of the browser log), and the page passes
the checks of pagechecks.py in a window of 1280 by 900 pixels: its
header's texts are readable, it fits the window's width without
overlapping boxes, the HTML the server sent gives no tidy error and holds
no raw "&" in an attribute. A failing step's message names the step and
shows the page's text; the screenshot of the page it failed on is written
into the folder --shots as NN-step-name.png. With Q9_WALK_SHOTS=1 in the
environment, the screenshot of every step is written there.

    walk.py --q9web build/test/q9web --mode normal
    walk.py --q9web build/test/q9web --mode multi     # -M, through the client choice
    walk.py --q9web build/test/q9web --mode normal --part 2   # one part (PART_STARTS)

Adding a page to the walk: append a Step to STEPS. A step names the link
to follow on the page the previous step reached, as a CSS selector of an
<a> element (for example 'a[href*="?ac=43"]'); the first match is
clicked (or, when it is not visible, its address is opened, which is what
the click would do). A page that no link reaches yet can be opened by its
address instead: Step("name", url="/@md=d@//depot/?ac=NN"). A step that
presses a form's button names it with `click`, a CSS selector of the
element on the current page (for example 'input[name="edit"]'); with
stay=True the click opens something on the same page (a popup menu)
instead of leading to another page. A page that only the page's own
scripts open (an action code no link names) is reached with `script`, a
script run on the current page that leads there, as a menu item's
script does (the browser then sends the page's address as the Referer).

A step whose way to its page is more than one move (another site's
link, the refusal page it leads to, a login on the way) has `visit`, a
function of the walk that takes the browser there itself, checking the
pages on the way; the step's checks then look at the page it reached.

A step that runs a command may have `check`, a function of the walk that
looks at what the command did outside the browser: the bytes of a file of
alice's workspace, or the server's state through a client connection of
its own (walk.fstat, walk.depot); and `keys`, text typed at the end of a
text box before the click (for a file box, the path of the file to send).

Every step has `expect`, a text (or a tuple of texts) that only the page
it should reach shows: the page's text is what the browser shows (hidden
elements and the page title left out) and the contents of its text
boxes, where every run of white space (a line end, the tab between two
table cells) counts as one blank. Pick a text that neither the page
before nor an error page holds; for a step with stay=True, a text of what
the click showed (a menu item's label). Steps run in order, so a new step
either goes from the page of the last one or opens an address.

Exit status: 0 when the walk passed, 1 when it failed, 77 when the browser,
its driver or tidy is not installed (scripts/install-deps.sh installs
them).
"""

import argparse
import contextlib
import functools
import json
import os
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

import pagechecks


class Step:
    """One step: how the browser gets to the page (exactly one of link,
    url, click and script) and `expect`, a text only that page shows."""

    def __init__(self, name, link=None, url=None, expect=None, click=None, stay=False,
                 script=None, keys=None, check=None, visit=None):
        self.name = name
        self.link = link
        self.url = url
        self.click = click
        self.stay = stay
        self.script = script
        # Typed before the click: (CSS selector of a text box, text), the
        # text going at the end of what the box holds.
        self.keys = keys
        # What the command did, seen outside the browser: check(walk)
        # raises WalkFailed when the workspace file or the server's state is
        # not what the step should have left.
        self.check = check
        # visit(walk, name) takes the browser to the page by several moves.
        self.visit = visit
        if sum(way is not None for way in (link, url, click, script, visit)) != 1:
            raise ValueError("step %r: give one of link, url, click, script and visit" % name)
        self.expect = (expect,) if isinstance(expect, str) else tuple(expect or ())
        if not self.expect or not all(self.expect):
            raise ValueError("step %r: no expected text" % name)

    def __str__(self):
        if self.link:
            how = "follow the link %s" % self.link
        elif self.url:
            how = "open %s" % self.url
        elif self.click:
            how = "click %s%s" % (self.click, " (on the same page)" if self.stay else "")
        elif self.visit:
            how = "go there by several moves"
        else:
            how = "run the script %s" % self.script
        return "%s, expecting %s" % (how, " and ".join(repr(t) for t in self.expect))


# The UTF-8 file of the edit loop (a path under alice's workspace), its
# text at the head revision and what the walk types into it.
GUIDE = "docs/guide/guide.txt"
GUIDE_TEXT = ("User guide\n==========\n\n1. Build.\n2. Run.\n"
              "3. Enjoy: café, crème brûlée, 5 €.\n").encode("utf-8")
GUIDE_TYPED = "é→"
# What the walk types into a changelist's and a job's description: the
# pages declare UTF-8, so the browser posts it in UTF-8 and the server
# holds it as typed.
FORM_TYPED = " é € →"


# The file the walk uploads into alice's workspace, and its bytes.
UPLOAD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "upload.txt")
with open(UPLOAD, "rb") as _upload:
    UPLOAD_TEXT = _upload.read()


# The walk, from the depot root's folder page (where the login lands).
STEPS = [
    Step("folder link", link='a[href="depot/?ac=83"]', expect=("//depot/...", "rel/")),
    Step("subfolder link", link='a[href="main/?ac=83"]', expect=("//depot/main/...", "tools/")),
    Step("subfolder link", link='a[href="src/?ac=83"]', expect=("//depot/main/src/...", "util.h")),
    Step("file link", link='a[href="main.c?ac=22"]',
         expect=("//depot/main/src/main.c", "Greet whoever is named on the command line.")),
    Step("breadcrumb", link='a[href$="@//depot/main/?ac=83"]',
         expect=("//depot/main/...", "README.txt #4/4")),
    Step("display option (thumbnail columns)", link='a[href*="&thc=2&"]',
         expect='Images in Folder "main"'),
    Step("recent-activity bar", link='a[href*="&ra=s&"]', expect="2024/01/28 bob Readme tweak."),
    Step("go-to bar", link='a[href*="&rg=s&"]', expect="Go to:"),
    Step("tab (submitted changes)", link='a.tab[href*="?ac=43"]',
         expect=("Submitted Changelists:", "Changelist Filter")),
    Step("submitted changelist", link='a[href$="?ac=10"]',
         expect=("Affected files:", "//depot/main/src/main.c#5 edit")),
    Step("tab (jobs)", link='a.tab[href*="?ac=107"]',
         expect=("Jobs Filter", "The FAQ answers are too terse.")),
    Step("job", link='a[href$="?ac=111"]',
         expect=("job000006", "Status: open", "The FAQ answers are too terse.")),
    Step("tab (pending changes)", link='a.tab[href*="?ac=74"]',
         expect=("Pending Changelists:", "Work in progress: a divide test")),
    Step("pending changelist", link='a[href*="?ac=12&arg="]',
         expect=("Pending Changelist - 29:", "Work in progress: a divide test.")),
    Step("branch list by address", url="/@md=d&cl=alice-ws@//depot/?ac=82",
         expect=("Branch Filter", "main-to-rel-1.0")),
    Step("branch", link='a[href$="/main-to-rel-1.0?ac=14"]',
         expect=("Branch: main-to-rel-1.0", "Options: unlocked", "The 1.0 release line.")),
    Step("branch's action menu", click='a#id_a1', stay=True, expect="Edit Branch Spec..."),
    Step("action menu (edit branch)", click='a[href*="main-to-rel-1.0?ac=121"]',
         expect=("Edit Branch Spec:", "The 1.0 release line.")),
    Step("save branch", click='input[value="Save"]', expect="Branch main-to-rel-1.0 not changed."),
    Step("branch by address", url="/@md=d&cl=alice-ws@/main-to-rel-1.0?ac=14",
         expect=("Branch: main-to-rel-1.0", "Options: unlocked", "The 1.0 release line.")),
    Step("branch's action menu", click='a#id_a1', stay=True, expect="Compare Branched Files"),
    Step("action menu (compare branched files)", click='a[href*="main-to-rel-1.0?ac=126"]',
         expect=("Compare Branched Files main-to-rel-1.0:", "//depot/rel/1.0/src/main.c#2")),
    Step("client list by address", url="/@md=d&cl=alice-ws@//depot/?ac=80",
         expect=("Client Filter", "Bob's workspace: main and the release line.")),
    Step("client", link='a[href$="/bob-ws?ac=15"]',
         expect=("Client: bob-ws", "Switch to client bob-ws")),
    Step("own client by address", url="/@md=d&cl=alice-ws@/alice-ws?ac=15",
         expect=("Client: alice-ws", "Alice's workspace: the whole main depot and the docs.",
                 "View: //depot/main/... //alice-ws/main/...")),
    Step("edit client", click='input[value="Edit"]',
         expect=("Edit Client:", "Alice's workspace: the whole main depot and the docs.",
                 "//depot/main/... //alice-ws/main/...")),
    Step("save client", click='input[value="Save"]', expect="Client alice-ws not changed."),
    Step("label list by address", url="/@md=d&cl=alice-ws@//depot/?ac=77",
         expect=("Label Filter", "The files of release 1.0.")),
    Step("label", link='a[href$="/rel-1.0?ac=16"]',
         expect=("Label: rel-1.0", "Options: locked", "The files of release 1.0.")),
    Step("label's action menu", click='a#id_a1', stay=True, expect="View Files in Label"),
    Step("action menu (view files in label)", click='a[href*="rel-1.0?ac=118"]',
         expect=("View Files in Label rel-1.0:", "//depot/rel/1.0/NOTES.txt#1")),
    Step("label by address", url="/@md=d&cl=alice-ws@/rel-1.0?ac=16",
         expect=("Label: rel-1.0", "Options: locked", "The files of release 1.0.")),
    Step("label's action menu", click='a#id_a1', stay=True, expect="Add/Replace Files..."),
    Step("action menu (add/replace files)", click='a[href*="rel-1.0?ac=113"]',
         expect=("Add/Replace Files for rel-1.0:", "Replace label contents completely")),
    Step("label by address", url="/@md=d&cl=alice-ws@/rel-1.0?ac=16",
         expect=("Label: rel-1.0", "Options: locked", "The files of release 1.0.")),
    Step("label's action menu", click='a#id_a1', stay=True, expect="Edit Label Spec..."),
    Step("action menu (edit label)", click='a[href*="rel-1.0?ac=117"]',
         expect=("Edit Label Spec:", "The files of release 1.0.", "//depot/rel/1.0/...")),
    Step("save label", click='input[value="Save"]', expect="Label rel-1.0 not changed."),
    Step("user list by address", url="/@md=d&cl=alice-ws@//depot/?ac=81",
         expect=("User Filter", "Bob Baker")),
    Step("user", link='a[href$="/bob?ac=17"]',
         expect=("User: bob", "Email: bob@example.com")),
    Step("header bar (user)", link='a[href*="/alice?ac=76"]',
         expect=("Edit User:", "//depot/main/...")),
    Step("save user", click='input[value="Save"]', expect="User alice not changed."),
    Step("help page", link='a[href*="?ac=21"]', expect=("[Road Map]", "Command Results")),
    Step("settings", link='a[href*="?ac=79"]', expect=("Settings:", "Thumbnail columns:")),
    Step("server information", link='a[href*="?ac=151"]',
         expect=("Information:", "Server version:", "Q9MODEL/LINUX/2024.1/1")),
    Step("folder page by address", url="/@md=d&cl=alice-ws@//depot/main/?ac=83",
         expect=("//depot/main/...", "build.sh #2/2")),
    Step("file page by address", url="/@md=d&cl=alice-ws@//depot/main/build.sh?ac=22",
         expect=("//depot/main/build.sh", "Say when the build is done.")),
    Step("file's action menu", click='a#id_a1', stay=True, expect="Open for Edit..."),
    Step("action menu (open for edit)", click='a[href="javascript:runcmd(46)"]',
         expect=("Open for Edit:", "Put opened files in changelist")),
    Step("open for edit", click='input[name="edit"]',
         expect=("Open for Edit Status:", "//depot/main/build.sh#2 - opened for edit")),
    Step("folder page by address", url="/@md=d&cl=alice-ws@//depot/main/?ac=83",
         expect=("//depot/main/...", "build.sh #2/2")),
    Step("folder's action menu", click='a#id_a1', stay=True, expect="Integrate..."),
    Step("action menu (integrate)", click='a[href="javascript:runcmd(38)"]',
         expect=("Integrate:", "Direction to integrate changes:")),
    Step("folder page by address", url="/@md=d&cl=alice-ws@//depot/main/?ac=83",
         expect=("//depot/main/...", "build.sh #2/2")),
    Step("folder's action menu", click='a#id_a1', stay=True, expect="Sync..."),
    Step("action menu (sync)", click='a[href="javascript:runcmd(31)"]',
         expect=("Sync:", "Head Revision")),
    # The preview runs the command with -n.
    Step("sync preview", click='input[name="preview"]',
         expect=("Preview Sync:", "Sync -n //depot/main/...")),
    Step("folder page by address", url="/@md=d&cl=alice-ws@//depot/main/?ac=83",
         expect=("//depot/main/...", "build.sh #2/2")),
    Step("folder's action menu", click='a#id_a1', stay=True, expect="Open for Add..."),
    Step("action menu (open for add)", click='a[href="javascript:runcmd(34)"]',
         expect=("Open for add:", "Select files to add:")),
    Step("folder page by address", url="/@md=d&cl=alice-ws@//depot/main/?ac=83",
         expect=("//depot/main/...", "build.sh #2/2")),
    Step("folder's action menu", click='a#id_a1', stay=True, expect="Revert Unchanged Files"),
    Step("submit selection (the menu's script)", script="runcmd(32)",
         expect=("Select files to submit:", "All opened files")),
    Step("submit page", click='input[name="submitFiles"]',
         expect=("//depot/main/README.txt#4 text edit", "//depot/main/build.sh#2 text+x edit",
                 "<enter description here>")),
    Step("file page of a file open for edit",
         url="/@md=d&cl=alice-ws@//depot/main/README.txt?ac=22",
         expect=("//depot/main/README.txt", "Point at the guide.")),
    Step("file's action menu", click='a#id_a1', stay=True, expect="Edit Workspace File in Q9Web"),
    Step("action menu (edit in the browser)", click='a[href="javascript:runcmd(175)"]',
         expect=("Edit Workspace File:", "A tiny program that says hello.")),
    Step("save the edited file", click='input[name="savefile"]', expect="File saved at "),
    Step("file page of a file behind its head",
         url="/@md=d&cl=alice-ws@//depot/main/src/main.c?ac=22",
         expect=("//depot/main/src/main.c", "needs sync")),
    Step("file's action menu", click='a#id_a1', stay=True, expect="Open for Edit..."),
    Step("action menu (open for edit)", click='a[href="javascript:runcmd(46)"]',
         expect=("Open for Edit:", "//depot/main/src/main.c")),
    Step("open for edit", click='input[name="edit"]',
         expect=("Open for Edit Status:", "//depot/main/src/main.c#4 - opened for edit")),
    Step("file page by address", url="/@md=d&cl=alice-ws@//depot/main/src/main.c?ac=22",
         expect=("//depot/main/src/main.c", "needs sync", "opened for edit")),
    Step("file's action menu", click='a#id_a1', stay=True, expect="Sync..."),
    Step("action menu (sync)", click='a[href="javascript:runcmd(44)"]',
         expect=("Sync:", "Head Revision")),
    Step("sync, which leaves a resolve", click='input[name="sync"]',
         expect=("Sync Status:", "is opened for edit; resolve before submitting")),
    Step("file page by address", url="/@md=d&cl=alice-ws@//depot/main/src/main.c?ac=22",
         expect=("//depot/main/src/main.c", "needs resolve")),
    Step("file's action menu", click='a#id_a1', stay=True, expect="Resolve..."),
    Step("action menu (resolve)", click='a[href="javascript:runcmd(51)"]',
         expect=("Resolve:", "Accept theirs (ignore yours)")),
    Step("resolve in the browser", click='input[name="resolve"]',
         expect=("Resolve Interactively:", "Recommended Action: accept theirs")),
    Step("accept the merged text", click='input[name="merged"]',
         expect=("Resolve Status:", "Merged file accepted at "),
         check=lambda w: w.expect_resolved("//depot/main/src/main.c", "main/src/main.c")),

    # Links that switch to depot mode, followed from the workspace: the
    # integration line of a branched file's history, the later revisions'
    # links of its history with integrations, and the files of a folder
    # comparison.
    Step("release folder by address", url="/@md=d&cl=alice-ws@//depot/rel/1.0/src/?ac=83",
         expect=("//depot/rel/1.0/src/...", "util.h #1/1")),
    Step("workspace tree", link='a[href$="?ac=73"]',
         expect=("Workspace Tree:", "alice/rel/1.0/src/...")),
    Step("workspace file", link='a[href$="main.c?ac=22"]',
         expect=("Revision History:", "branch from")),
    Step("integration link from the workspace",
         link='a[href$="@//depot/main/src/main.c?ac=22"]',
         expect=("//depot/main/src/main.c", "Mark the end of main.c.")),
    Step("release folder by address", url="/@md=d&cl=alice-ws@//depot/rel/1.0/src/?ac=83",
         expect=("//depot/rel/1.0/src/...", "util.h #1/1")),
    Step("workspace tree", link='a[href$="?ac=73"]',
         expect=("Workspace Tree:", "alice/rel/1.0/src/...")),
    Step("workspace file", link='a[href$="main.c?ac=22"]',
         expect=("Revision History:", "branch from")),
    Step("workspace history with integrations", link='a[href$="main.c?ac=22&fl=-i"]',
         expect=("Revision History:", "main takes arguments.")),
    Step("a later record's text", link='a[href$="@//depot/main/src/main.c?ac=64&rev1=3"]',
         expect="(void)argc;"),
    Step("folder comparison", url="/@md=d&cl=alice-ws@//depot/main/?ac=209"
         "&fil1=//depot/main/...&fil2=//depot/rel/1.0/...", expect="Total Diffs"),
    Step("file of the folder comparison", link='a[href$="@//depot/rel/1.0/src/main.c?ac=22"]',
         expect=("//depot/rel/1.0/src/main.c", "branch from")),
    # A file page and a diff page whose head leaves the popup menus out.
    Step("file page without popup menus",
         url="/@md=d&cl=alice-ws&thx=y&cdf=//depot/main/src/main.c@//depot/main/src/main.c?ac=22",
         expect=("//depot/main/src/main.c", "Mark the end of main.c.")),
    Step("diff page without popup menus",
         url="/@md=d&cl=alice-ws&thx=y&cdf=//depot/main/src/main.c@//depot/main/src/main.c"
         "?ac=19&rev1=2&rev2=3", expect="to move to the next or previous diff"),
    # The feed of a "..." path, from its submitted list.
    Step("submitted list of a '...' path", url="/@md=d&cl=alice-ws@//depot/...?ac=43",
         expect=("Submitted Changelists:", "Changelist Filter")),
    Step("its feed", link='a[href="?ac=164.q9webrss.xml"]',
         expect="Change - 28: Readme tweak."),

    # The edit loop on a UTF-8 file: open it for edit, save it unchanged
    # and changed in the browser, submit it with the resolved main.c, then
    # remove a file from the workspace and revert an unchanged one.
    Step("file page of a UTF-8 file", url="/@md=d&cl=alice-ws@//docs/guide/guide.txt?ac=22",
         expect=("//docs/guide/guide.txt", "Finish the guide.")),
    Step("file's action menu", click='a#id_a1', stay=True, expect="Open for Edit..."),
    Step("action menu (open for edit)", click='a[href="javascript:runcmd(46)"]',
         expect=("Open for Edit:", "//docs/guide/guide.txt")),
    Step("open the UTF-8 file for edit", click='input[name="edit"]',
         expect=("Open for Edit Status:", "//docs/guide/guide.txt#2 - opened for edit"),
         check=lambda w: w.expect_opened("//docs/guide/guide.txt", GUIDE, "edit")),
    Step("file page of the UTF-8 file", url="/@md=d&cl=alice-ws@//docs/guide/guide.txt?ac=22",
         expect=("//docs/guide/guide.txt", "opened for edit")),
    Step("file's action menu", click='a#id_a1', stay=True, expect="Edit Workspace File in Q9Web"),
    Step("action menu (edit the UTF-8 file in the browser)",
         click='a[href="javascript:runcmd(175)"]',
         expect=("Edit Workspace File:", "3. Enjoy: café, crème brûlée, 5 €.")),
    Step("save the UTF-8 file unchanged", click='input[name="savefile"]',
         expect=("File saved at ", "3. Enjoy: café, crème brûlée, 5 €."),
         check=lambda w: w.expect_bytes(GUIDE, GUIDE_TEXT)),
    Step("type into the UTF-8 file and save it", click='input[name="savefile"]',
         keys=('textarea[name="Edit"]', GUIDE_TYPED),
         expect=("File saved at ", "5 €. " + GUIDE_TYPED),
         check=lambda w: w.expect_bytes(GUIDE, GUIDE_TEXT + GUIDE_TYPED.encode("utf-8"))),
    Step("depot root by address", url="/@md=d&cl=alice-ws@//?ac=83", expect=("//...", "docs/")),
    Step("folder's action menu", click='a#id_a1', stay=True, expect="Revert Unchanged Files"),
    Step("submit selection (the menu's script)", script="runcmd(32)",
         expect=("Select files to submit:", "All opened files")),
    Step("submit page of every opened file", click='input[name="submitFiles"]',
         expect=("//docs/guide/guide.txt#2 text edit", "//depot/main/src/main.c#5 text edit")),
    Step("submit", click='input[name="submit"]',
         keys=('textarea[name="Description"]', "Edited in the browser."),
         expect=("Pending Changelist Status:", "Change 31 submitted."),
         check=lambda w: w.expect_submitted("//docs/guide/guide.txt", 3,
                                            GUIDE_TEXT + GUIDE_TYPED.encode("utf-8"))),
    Step("file page of a synced file", url="/@md=d&cl=alice-ws@//depot/main/build.sh?ac=22",
         expect=("//depot/main/build.sh", "Say when the build is done.")),
    Step("file's action menu", click='a#id_a1', stay=True, expect="Remove from Workspace"),
    Step("remove from workspace", script="runcmd(49)",
         expect=("//depot/main/build.sh", "deleted as")),
    Step("check the removed file", url="/@md=d&cl=alice-ws@//depot/main/build.sh?ac=22",
         expect=("//depot/main/build.sh", "Say when the build is done."),
         check=lambda w: w.expect_removed("//depot/main/build.sh", "main/build.sh")),
    Step("file page of a file to open", url="/@md=d&cl=alice-ws@//depot/main/src/util.h?ac=22",
         expect=("//depot/main/src/util.h", "Declare mul().")),
    Step("file's action menu", click='a#id_a1', stay=True,
         expect="Open for Edit in Default Changelist"),
    Step("open for edit in the default changelist", script="runcmd(25)",
         expect=("//depot/main/src/util.h", "opened for edit"),
         check=lambda w: w.expect_opened("//depot/main/src/util.h", "main/src/util.h", "edit")),
    Step("file page of the unchanged opened file",
         url="/@md=d&cl=alice-ws@//depot/main/src/util.h?ac=22",
         expect=("//depot/main/src/util.h", "opened for edit")),
    Step("file's action menu", click='a#id_a1', stay=True, expect="Revert if Unchanged"),
    Step("revert if unchanged", script="runcmd(54)",
         expect=("//depot/main/src/util.h", "reverted"),
         check=lambda w: w.expect_not_opened("//depot/main/src/util.h", "main/src/util.h")),

    # The workspace tree: a folder in client syntax, longer than its depot
    # folder. A row's menu names the row's own file: its first item opens
    # that file's page.
    Step("workspace tree folder", url="/@md=c&cd=//&cl=alice-ws@//alice-ws/main/?ac=83",
         expect=("README.txt", "build.sh")),
    Step("README.txt row's menu", click='a[href="README.txt?ac=22"] ~ span.muaro > a',
         stay=True, expect="Revision History"),
    Step("revision history from the row's menu", script="runcmd(22)",
         expect=("//alice-ws/main/README.txt", "Readme tweak.")),

    # Pages whose layout went wrong at 1280 pixels: the upload form and its
    # confirmation below a file's status block, and the folder's resolve
    # form (the file's is above), with its menu of automatic choices on
    # the line of "Automatically".
    Step("file page of a file to upload into",
         url="/@md=d&cl=alice-ws@//depot/main/src/util.c?ac=22",
         expect=("//depot/main/src/util.c", "opened for edit")),
    Step("file's action menu", click='a#id_a1', stay=True, expect="Upload File to Workspace"),
    Step("upload form (the menu's script)", script="runcmd(177)",
         expect=("Upload File to Workspace:", "Enter the full path to the file to upload")),
    Step("upload a file", click='input[name="submitfile"]', keys=('input[name="upfile"]', UPLOAD),
         expect=("File saved at ", "You still need to submit this file's changelist"),
         check=lambda w: w.expect_bytes("main/src/util.c", UPLOAD_TEXT)),
    Step("folder page by address", url="/@md=d&cl=alice-ws@//depot/main/?ac=83",
         expect=("//depot/main/...", "build.sh #")),
    Step("folder's action menu", click='a#id_a1', stay=True, expect="Resolve..."),
    Step("folder's resolve form (the menu's script)", script="runcmd(39)",
         expect=("Resolve:", "Accept safe (unilateral) changes", "Force re-resolve")),

    # Another site's links to URL commands that would change data run
    # nothing. Logged out, the refusal comes before the login; it names the
    # command and links only to the page of what the command names, which
    # the browser reaches through the login. Logged in, the refusal's link
    # leads to that page: the job stays, the opened files stay opened.
    Step("another site's link to revert a file, logged out",
         visit=lambda w, name: w.cross_site(name, "/q9%20revert%20//depot/main/src/util.c?ac=160",
                                            "Run Q9 Command: revert //depot/main/src/util.c",
                                            log_out=True),
         expect=("//depot/main/src/util.c", "opened for edit"),
         check=lambda w: w.expect_still_opened({"//depot/main/src/util.c": "edit"})),
    Step("another site's link to delete a job",
         visit=lambda w, name: w.cross_site(
             name, "/@md=d&cl=alice-ws@/q9%20job%20-d%20job000006?ac=160",
             "Run Q9 Command: job -d job000006"),
         expect=("job000006", "The FAQ answers are too terse."),
         check=lambda w: w.expect_still_job("job000006")),
    Step("another site's link to revert every opened file",
         visit=lambda w, name: w.cross_site(name, "/q9%20revert%20//...?ac=160",
                                            "Run Q9 Command: revert //..."),
         expect=("//...", "docs/"),
         check=lambda w: w.expect_still_opened({"//depot/main/src/util.c": "edit",
                                                "//depot/main/src/test.c": "add"})),
    # Another site's link whose path begins with a backslash, where a
    # browser reads a "/", counts as a page that shows, so it reaches the
    # login form; the browser would read the address the login returns to
    # as the command "job -d", so the login leads to the job's page
    # instead, which says what it did not run, and the job stays.
    Step("another site's link with a backslash, through the login",
         visit=lambda w, name: w.cross_site_login(
             name, "/@md=d&cl=alice-ws@/%5Cq9%20job%20-d%20job000006?ac=160"),
         expect=("Not run after the login, because it would change data: "
                 "Run Q9 Command: job -d job000006", "The FAQ answers are too terse."),
         check=lambda w: w.expect_still_job("job000006")),
    # A change chosen on a page after the login lapsed: the login leads to
    # the file's page, which says what it did not run.
    Step("file page of an opened file", url="/@md=d&cl=alice-ws@//depot/main/src/util.c?ac=22",
         expect=("//depot/main/src/util.c", "opened for edit")),
    Step("file's action menu", click='a#id_a1', stay=True, expect="Revert if Unchanged"),
    Step("revert if unchanged, once the login lapsed",
         visit=lambda w, name: w.after_lapsed_login(name, "runcmd(54)"),
         expect=("Not run after the login, because it would change data: "
                 "Revert Unchanged: //depot/main/src/util.c", "opened for edit"),
         check=lambda w: w.expect_no_command("revert")),
    # Non-ASCII text typed into a changelist's and a job's description
    # reaches the server in UTF-8, as it was typed, and reads back so.
    Step("folder page before typing", url="/@md=d&cl=alice-ws@//depot/main/?ac=83",
         expect=("//depot/main/...", "build.sh #")),
    Step("tab (pending changes) before typing", link='a.tab[href*="?ac=74"]',
         expect=("Pending Changelists:", "Work in progress: a divide test")),
    Step("pending changelist to type into", link='a[href*="?ac=12&arg=29"]',
         expect=("Pending Changelist - 29:", "Work in progress: a divide test.")),
    Step("type non-ASCII text into the changelist's description", click='input[name="change"]',
         keys=('textarea[name="Description"]', FORM_TYPED),
         expect="Change 29 updated.",
         check=lambda w: w.expect_typed("change", "29", "Description", FORM_TYPED)),
    Step("tab (pending changes) after typing", link='a.tab[href*="?ac=74"]',
         expect=("Pending Changelists:", "Work in progress: a divide test")),
    Step("pending changelist with the typed text", link='a[href*="?ac=12&arg=29"]',
         expect=("Pending Changelist - 29:", "Work in progress: a divide test." + FORM_TYPED)),
    Step("tab (jobs) before typing", link='a.tab[href*="?ac=107"]',
         expect=("Jobs Filter", "The FAQ answers are too terse.")),
    Step("job to type into", link='a[href*="job000006?ac=111"]',
         expect=("job000006", "Status: open", "The FAQ answers are too terse.")),
    Step("job's action menu", click='a#id_a1', stay=True, expect="Edit Job..."),
    Step("action menu (edit job)", click='a[href*="ac=108"]',
         expect=("Edit Job:", "The FAQ answers are too terse.")),
    Step("type non-ASCII text into the job's description",
         click='input[type="submit"][value="Save"]',
         keys=('textarea[name="Description"]', FORM_TYPED),
         expect="Job job000006 saved.",
         check=lambda w: w.expect_typed("job", "job000006", "Description", FORM_TYPED)),
    Step("tab (jobs) after typing", link='a.tab[href*="?ac=107"]',
         expect=("Jobs Filter", "The FAQ answers are too terse.")),
    Step("job with the typed text", link='a[href*="job000006?ac=111"]',
         expect=("job000006", "The FAQ answers are too terse." + FORM_TYPED)),
    # A command typed into the command bar with a revision: the server
    # gets it as typed, so the answer names that revision.
    Step("command bar with a revision",
         visit=lambda w, name: (
             w.driver.get(w.base() + "/@md=d&cl=alice-ws&rc=s@//depot/main/?ac=83"),
             w.check_clean(name + ": folder page with the command bar",
                           w.settled(name + ": folder page with the command bar")),
             w.type_at_end(name, 'input[name="q9"]', "files //depot/main/build.sh#1"),
             w.press(name, 'input[name="q9go"]', False)),
         expect="//depot/main/build.sh#1 - add change 1"),
    # A label made from the root: the labels' tab, "Create label spec" (whose
    # view is the folder's, //...), a name, Save; then the label's page, and
    # the server holds the label with that view.
    Step("label made from the root",
         visit=lambda w, name: [move() for move in (
             lambda: w.driver.get(w.base() + "/@md=d&cl=alice-ws@//?ac=83"),
             lambda: w.follow(name + ": labels tab", 'a.tab[href*="?ac=77"]'),
             lambda: w.check_clean(name + ": labels", w.settled(name + ": labels")),
             lambda: w.follow(name + ": create label spec", 'a[href*="?ac=115"]'),
             lambda: w.check_clean(name + ": new label", w.settled(name + ": new label")),
             lambda: w.type_at_end(name, 'input[name="Label"]', "from-root"),
             lambda: w.press(name + ": save", 'input[value="Save"]', False),
             lambda: w.check_clean(name + ": saved", w.settled(name + ": saved")),
             lambda: w.driver.get(w.base() + "/@md=d&cl=alice-ws@/from-root?ac=16"))],
         expect=("Label: from-root", "View: //..."),
         check=lambda w: w.expect_typed("label", "from-root", "View0", "//...")),
]

# The walk runs in parts, each a test of its own (--part N) with its own
# server, q9web, browser and login, so that they run side by side. The
# steps of the first part change nothing on the server or in the
# workspace (its saves leave every spec as it was), so the second part,
# from the step after the server information on, starts from the state
# that the whole walk reaches there. A step that changes something
# belongs in the last part.
PART_STARTS = (0, next(i for i, s in enumerate(STEPS) if s.name == "server information") + 1)

# Where the walk starts: the first request gets the login form, which
# sends the browser back here.
START = "/@md=d@//?ac=83"
DEMO = "tests/data/depots/demo/demo.txt"
LIMIT = 120  # seconds for any one wait; a loaded machine is slow
POLL = 0.1  # seconds between two looks of a wait

# What shows that a page went wrong: these texts anywhere on the page, the
# error box of the pages (its message in a red font) and the error page
# (its title).
ERROR_TEXTS = ("could not be found", "Request refused")
ERROR_BOX = 'font[color="red" i]'
ERROR_TITLE = "Q9Web - Error"
# What shows the login form: its title, or its password box.
LOGIN_TITLE = "Q9Web - Login"
LOGIN_PASSWORD = 'input[name="p"]'

# The page as the checks see it: its shown text and the contents of its
# text boxes (no-break spaces as blanks), the texts of its error boxes, its
# title, its address, whether it has a password box (the login form's),
# and the addresses of the images that did not load (or decoded to no
# picture).
PAGE_FUNCTION = """function (errorBox) {
    // A no-break space counts as a blank.
    const text = (document.body ? document.body.innerText : "").replace(/\\u00a0/g, " ");
    const boxes = Array.from(document.querySelectorAll("textarea")).map(t => t.value);
    return {
        text: [text].concat(boxes).join("\\n"),
        errorBoxes: Array.from(document.querySelectorAll(errorBox))
                        .map(f => f.textContent.trim()),
        title: document.title,
        url: document.location.href,
        passwordBox: document.querySelector(%s) !== null,
        images: document.images.length,
        broken: Array.from(document.images).filter(i => !i.complete || i.naturalWidth === 0)
                     .map(i => i.getAttribute("src")),
    };
}""" % json.dumps(LOGIN_PASSWORD)
PAGE_SCRIPT = "return (%s).apply(null, arguments);" % PAGE_FUNCTION
# The page once it settled (it loaded, and so did every image), else the
# wait it is still in.
SETTLED_SCRIPT = """
if (document.readyState !== "complete") return "page loaded";
if (!Array.from(document.images).every(function (i) { return i.complete; }))
    return "images loaded";
return (%s).apply(null, arguments);
""" % PAGE_FUNCTION
# The first element that a CSS selector (arguments[0]) matches and what
# Walk.find tells of it; %s is the function that says whether an element is
# shown (find_script puts in WebElement.is_displayed's).
FIND_SCRIPT = """
const element = document.querySelector(arguments[0]);
let shown = false;
if (element !== null) {
    if (arguments[1] === "always")
        element.scrollIntoView(true);
    shown = (%s).apply(null, [element]);
    if (shown && arguments[1] === "shown")
        element.scrollIntoView(true);
}
return {element: element, root: document.documentElement, shown: shown,
        href: element === null ? null : element.href};
"""


@functools.lru_cache(maxsize=None)
def find_script():
    """FIND_SCRIPT with the function by which WebElement.is_displayed asks
    the browser whether an element is shown."""
    import pkgutil
    return FIND_SCRIPT % pkgutil.get_data("selenium.webdriver.remote",
                                          "isDisplayed.js").decode("utf-8")


# How much of a failing page's text its message shows.
SHOWN_TEXT = 4000


# Set to 1 in the environment, the walk writes a screenshot of every step,
# not only of the step that failed.
EVERY_SHOT = "Q9_WALK_SHOTS"


class WalkFailed(Exception):
    pass


class StepClock:
    """The seconds the walk spends in each phase of each step (phase), for
    the line of each step (lap) and the slowest steps at the end
    (summary)."""

    SLOWEST = 10

    def __init__(self):
        self.phases = {}  # the phases of the step under way: name -> seconds
        self.steps = []  # (seconds, step name, its phases)

    @contextlib.contextmanager
    def phase(self, name):
        started = time.monotonic()
        try:
            yield
        finally:
            self.phases[name] = self.phases.get(name, 0.0) + time.monotonic() - started

    def lap(self, step=None):
        """The phases of the step just done, as text, and the clock set
        for the next step."""
        total = sum(self.phases.values())
        text = "%.2f s (%s)" % (total, ", ".join(
            "%s %.2f" % (name, seconds) for name, seconds in self.phases.items()))
        if step is not None:
            self.steps.append((total, step, text))
        self.phases = {}
        return text

    def summary(self):
        total = sum(seconds for seconds, _, _ in self.steps)
        slowest = sorted(self.steps, key=lambda s: -s[0])[:self.SLOWEST]
        return "\n".join(["%d steps in %.1f s; the slowest:" % (len(self.steps), total)] +
                         ["  %s: %s" % (step, text) for _, step, text in slowest])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_line_until(proc, text, limit):
    """Reads proc's standard output (unbuffered) until a line holds text;
    the lines read so far."""
    deadline = time.monotonic() + limit
    got = b""
    fd = proc.stdout.fileno()
    while time.monotonic() < deadline:
        lines = got.decode("utf-8", "replace").splitlines(True)
        complete = [line for line in lines if line.endswith("\n")]
        if any(text in line for line in complete):
            return complete
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        data = os.read(fd, 4096)
        if not data:
            break
        got += data
    raise WalkFailed("no line with %r from %s; got:\n%s" % (text, proc.args[0],
                                                           got.decode("utf-8", "replace")))


def serve_pages(page):
    """A web server on a port of its own on this host, serving in a
    thread of its own until its shutdown(): page(path) gives the type and
    the text of the page at path, sent in UTF-8."""
    import http.server
    import threading

    class Page(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            kind, text = page(self.path)
            body = text.encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", kind + "; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def stop(proc):
    if proc is None or proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(LIMIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Walk:
    def __init__(self, source, q9web, mode, shots=None):
        self.source = source
        self.q9web = q9web
        self.mode = mode
        self.shots = shots
        self.every_shot = os.environ.get(EVERY_SHOT) == "1"
        self.work = tempfile.mkdtemp(prefix="q9web-walk-")
        self.server = None
        self.web = None
        self.driver = None
        self.port = 0
        self.site = None  # another site (other_site)
        self.mark = 0  # the server's commands before a step that must run none
        # Where the file pages put the file's path (pagechecks.py).
        self.path_place = pagechecks.FilePathPlace()

    # --- the programs ---

    def start_server(self):
        os.chmod(self.work, 0o755)
        workspaces = self.workspaces = os.path.join(self.work, "workspaces")
        self.transcript_path = os.path.join(self.work, "transcript.jsonl")
        os.mkdir(workspaces, 0o755)
        self.server = subprocess.Popen(
            [sys.executable, os.path.join(self.source, "tests/server/q9testserver.py"), "--model",
             "--workspaces", workspaces, "--transcript", self.transcript_path,
             os.path.join(self.source, DEMO)],
            stdout=subprocess.PIPE, stderr=open(os.path.join(self.work, "server.log"), "w"),
            env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        # The server prints its port as its first line, once the
        # workspaces are written; q9web gives up root for nobody, who must
        # be able to save into them.
        line = read_line_until(self.server, "\n", LIMIT)[0]
        if os.getuid() == 0:
            import pwd
            nobody = pwd.getpwnam("nobody")
            for top, dirs, files in os.walk(workspaces):
                for name in dirs + files:
                    os.lchown(os.path.join(top, name), nobody.pw_uid, nobody.pw_gid)
        return int(line.strip())

    def start_web(self, server_port):
        self.port = free_port()
        args = [self.q9web, "-p", "127.0.0.1:%d" % server_port, "-w", "127.0.0.1:%d" % self.port]
        if self.mode == "multi":
            args += ["-M"]
        else:
            args += ["-u", "alice", "-c", "alice-ws"]
        if os.getuid() == 0:
            args += ["-U", "nobody"]
        # Without DISPLAY a resolve opens no terminal window on this host.
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        self.web = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL, cwd=self.work,
                                    start_new_session=True, env=env)
        # The banner names the address to open.
        read_line_until(self.web, ":%d/" % self.port, LIMIT)

    def start_browser(self):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        options = webdriver.ChromeOptions()
        binary, name = browser_program()
        options.binary_location = binary
        if name:
            options.set_capability("browserName", name)
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--no-default-browser-check", "--disable-extensions",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-dev-shm-usage", "--window-size=1280,900",
                     "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                     "--user-data-dir=" + os.path.join(self.work, "profile")):
            options.add_argument(flag)
        # The performance log holds the pages as the server sent them (the
        # page checks read them there instead of asking twice).
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        service = Service(shutil.which("chromedriver"),
                          log_path=os.path.join(self.work, "chromedriver.log"))
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.set_page_load_timeout(LIMIT)
        self.driver.set_window_size(1280, 900)

    def close(self):
        if self.driver is not None:
            try:
                self.driver.quit()
            except Exception:  # the browser may be gone already
                pass
        if self.site is not None:
            self.site.shutdown()
            self.site.server_close()
        stop(self.web)
        stop(self.server)
        shutil.rmtree(self.work, ignore_errors=True)

    # --- the browser's view ---

    def base(self):
        return "http://127.0.0.1:%d" % self.port

    def cookie_name(self):
        return "Q9W%d" % self.port

    def wait(self, what, condition):
        """Waits until condition() gives a true value, and gives it back;
        what names the wait when it is in vain (a function: what it names
        then)."""
        from selenium.common.exceptions import WebDriverException
        from selenium.webdriver.support.ui import WebDriverWait
        # While the browser moves to the next page, a question about the
        # old one may fail for a moment (its script context is going):
        # that counts as "not yet", not as the walk's failure.
        try:
            return WebDriverWait(self.driver, LIMIT, poll_frequency=POLL,
                                 ignored_exceptions=(WebDriverException,)).until(
                                     lambda d: condition())
        except Exception as e:
            raise WalkFailed("%s: waited in vain (%s) at %s" % (
                what() if callable(what) else what, e.__class__.__name__,
                self.driver.current_url))

    def settled(self, name, step=None):
        """Waits for the page and its images; checks that no script error
        was logged. The page as PAGE_SCRIPT sees it."""
        pending = ["page loaded"]  # what the page was still waiting for

        def page_once_settled():
            got = self.driver.execute_script(SETTLED_SCRIPT, ERROR_BOX)
            if isinstance(got, dict):
                return got
            pending[0] = got
            return None
        page = self.wait(lambda: "%s: %s" % (name, pending[0]), page_once_settled)
        errors = [e for e in self.driver.get_log("browser")
                  if e.get("level") == "SEVERE" or "Uncaught" in e.get("message", "")]
        if errors:
            raise self.failed(name, "the browser logged errors:\n" +
                              "\n".join(e["message"] for e in errors), page, step)
        return page

    def failed(self, name, what, page, step=None):
        """The failure of a step: what went wrong, where, the step, and
        the page's text."""
        text = page["text"] if page else ""
        if len(text) > SHOWN_TEXT:
            text = text[:SHOWN_TEXT] + "\n[... %d more characters]" % (len(text) - SHOWN_TEXT)
        return WalkFailed("%s: %s\n  at %s\n  step: %s\n  page title: %s\n  page text:\n%s" % (
            name, what, self.driver.current_url, step or "-", page["title"] if page else "-",
            "\n".join("    | " + line for line in text.splitlines() if line.strip())))

    def check_clean(self, name, page, step=None):
        """The page shows no error and every image of it loaded."""
        found = [t for t in ERROR_TEXTS if t in page["text"]]
        if found:
            raise self.failed(name, "the page says %s" % " and ".join(repr(t) for t in found),
                              page, step)
        if page["errorBoxes"]:
            raise self.failed(name, "the page shows an error box: %s" % " | ".join(
                page["errorBoxes"]), page, step)
        if page["title"].startswith(ERROR_TITLE):
            raise self.failed(name, "the page is an error page", page, step)
        if page["broken"]:
            raise self.failed(name, "images that did not load: %s" % " ".join(
                str(src) for src in page["broken"]), page, step)

    def check(self, name, step, page):
        """The page reached is the one the step should reach, and the
        session holds."""
        self.check_clean(name, page, step)
        if self.is_login_form(page):
            raise self.failed(name, "the login form came back", page, step)
        if self.driver.get_cookie(self.cookie_name()) is None:
            raise self.failed(name, "the login cookie is gone", page, step)
        self.check_expected(name, step, page)

    def check_expected(self, name, step, page):
        """The page shows every text the step expects (each run of white
        space, a line end or a table cell's tab too, counts as one blank)."""
        shown = " ".join(page["text"].split())
        missing = [t for t in step.expect if " ".join(t.split()) not in shown]
        if missing:
            raise self.failed(name, "not on the page: %s" % " and ".join(repr(t) for t in missing),
                              page, step)

    def is_login_form(self, page=None):
        """Whether the page (the one shown, or as PAGE_SCRIPT saw it) is
        the login form."""
        if page is not None:
            return page["title"].startswith(LOGIN_TITLE) or page["passwordBox"]
        from selenium.webdriver.common.by import By
        return (self.driver.title.startswith(LOGIN_TITLE) or
                bool(self.driver.find_elements(By.CSS_SELECTOR, LOGIN_PASSWORD)))

    def find(self, selector, scroll):
        """The first element of the page that selector matches, or None;
        the page's root element (whose going stale shows the next page);
        whether the element is shown (as WebElement.is_displayed says);
        and its address. scroll: "shown" scrolls it into view when it is
        shown, "always" in any case."""
        found = self.driver.execute_script(find_script(), selector, scroll)
        return found["element"], found["root"], found["shown"], found["href"]

    def follow(self, name, selector):
        link, old, shown, href = self.find(selector, "shown")
        if link is None:
            raise WalkFailed("%s: no link %s on %s" % (name, selector, self.driver.current_url))
        if shown:
            link.click()
        else:
            self.driver.get(href)
        self.wait(name + ": next page", lambda: self.stale(old))

    def press(self, name, selector, stay):
        element, old, shown, _ = self.find(selector, "always")
        if element is None:
            raise WalkFailed("%s: nothing to click (%s) on %s" % (name, selector,
                                                                self.driver.current_url))
        if not shown:
            self.wait(name + ": shown", lambda: element.is_displayed())
        element.click()
        if not stay:
            self.wait(name + ": next page", lambda: self.stale(old))

    def shown(self, step):
        """Whether the page shows every text the step expects: a click that
        stays on its page (a menu's "javascript:" link) runs its script
        after the click, so the walk waits for what it shows."""
        text = self.driver.execute_script(PAGE_SCRIPT, ERROR_BOX)["text"]
        shown = " ".join(text.split())
        return all(" ".join(t.split()) in shown for t in step.expect)

    def run_script(self, name, script):
        """Runs script (statements) on the page, which leads to another
        page."""
        old = self.driver.execute_script(
            "const root = document.documentElement;\n%s;\nreturn root;" % script)
        self.wait(name + ": next page", lambda: self.stale(old))

    @staticmethod
    def stale(element):
        from selenium.common.exceptions import StaleElementReferenceException
        try:
            element.tag_name
            return False
        except StaleElementReferenceException:
            return True

    def submit(self, name, fields, button):
        from selenium.webdriver.common.by import By
        for field, value in fields.items():
            box = self.driver.find_element(By.NAME, field)
            box.clear()
            box.send_keys(value)
        old = self.driver.find_element(By.TAG_NAME, "html")
        self.driver.find_element(By.NAME, button).click()
        self.wait(name + ": answer", lambda: self.stale(old))

    def type_at_end(self, name, selector, text):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        found = self.driver.find_elements(By.CSS_SELECTOR, selector)
        if not found:
            raise WalkFailed("%s: no text box %s on %s" % (name, selector,
                                                         self.driver.current_url))
        # A file box takes the path of the file to send, and no keys.
        if found[0].get_attribute("type") != "file":
            found[0].send_keys(Keys.CONTROL, Keys.END)
        found[0].send_keys(text)

    # --- what a command did, seen outside the browser ---

    def depot(self, command, *args):
        """The test server's answer to command, run as alice on her
        workspace over a connection of its own."""
        sys.path.insert(0, os.path.join(self.source, "tests", "server"))
        import modelclient
        client = modelclient.ModelClient(self.server_port, password="alice")
        try:
            answer = client.run(command, *args)
        finally:
            client.close()
        if answer.errors:
            raise WalkFailed("%s %s: %s" % (command, " ".join(args), "; ".join(answer.errors)))
        return answer

    def fstat(self, path):
        records = self.depot("fstat", path).records
        if len(records) != 1:
            raise WalkFailed("fstat %s: %r" % (path, records))
        return records[0]

    def local(self, path):
        """A path of alice's workspace."""
        return os.path.join(self.workspaces, "alice", path)

    def expect_bytes(self, path, data):
        with open(self.local(path), "rb") as f:
            got = f.read()
        if got != data:
            raise WalkFailed("the workspace file %s holds %r, not %r" % (path, got, data))

    def expect_opened(self, depot_path, path, action):
        record = self.fstat(depot_path)
        if record.get("action") != action:
            raise WalkFailed("the server has %s %s, not opened for %s" % (
                depot_path, record.get("action", "not opened"), action))
        if not os.stat(self.local(path)).st_mode & stat.S_IWUSR:
            raise WalkFailed("the workspace file %s is not writable" % path)

    def expect_not_opened(self, depot_path, path):
        record = self.fstat(depot_path)
        if "action" in record:
            raise WalkFailed("the server still has %s opened for %s" % (depot_path,
                                                                      record["action"]))
        if os.stat(self.local(path)).st_mode & stat.S_IWUSR:
            raise WalkFailed("the reverted file %s is still writable" % path)

    def expect_resolved(self, depot_path, path):
        record = self.fstat(depot_path)
        if "unresolved" in record or record.get("haveRev") != record.get("headRev"):
            raise WalkFailed("the server has %s as %r" % (depot_path, record))
        with open(self.local(path), "rb") as f:
            text = f.read()
        if b"<<<<" in text or b">>>>" in text:
            raise WalkFailed("the merged %s holds conflict markers" % path)

    def expect_submitted(self, depot_path, rev, data):
        record = self.fstat(depot_path)
        if record.get("headRev") != str(rev) or "action" in record:
            raise WalkFailed("the server has %s as %r, not submitted as #%d" % (
                depot_path, record, rev))
        got = self.depot("print", "-q", depot_path).text
        if got != data:
            raise WalkFailed("the depot holds %r in %s, not %r" % (got, depot_path, data))
        left = self.depot("opened", "-c", "default").records
        if left:
            raise WalkFailed("files are still opened in the default changelist: %s" % " ".join(
                r.get("depotFile", "?") for r in left))

    def expect_typed(self, kind, name, field, typed):
        """The spec's field ends with the typed text, held as UTF-8 (the
        client connection reads a field that is not UTF-8 as bytes)."""
        records = self.depot(kind, "-o", name).records
        value = records[0].get(field) if len(records) == 1 else None
        if not isinstance(value, str) or not value.rstrip("\n").endswith(typed):
            raise WalkFailed("the server holds %s %s's %s as %r, not ending with %r in UTF-8" % (
                kind, name, field, value, typed))

    def expect_removed(self, depot_path, path):
        record = self.fstat(depot_path)
        if "haveRev" in record:
            raise WalkFailed("the server still has %s #%s in the workspace" % (
                depot_path, record["haveRev"]))
        if os.path.lexists(self.local(path)):
            raise WalkFailed("the workspace file %s is still there" % path)

    # --- another site's links ---

    def commands(self):
        """The commands the server got so far, in order: (name, [args])."""
        got = []
        with open(self.transcript_path, encoding="ascii") as f:
            for line in f:
                if not line.endswith("\n"):
                    break  # a record still being written
                record = json.loads(line)
                func = record.get("func") or ""
                if record.get("dir") == "in" and func.startswith("user-"):
                    got.append((func[5:], [v for n, v in record["vars"] if n == ""]))
        return got

    def expect_no_command(self, name, flag=None):
        """The server got no command name (with flag among its arguments,
        when given) since the step began."""
        ran = [(c, a) for c, a in self.commands()[self.mark:]
               if c == name and (flag is None or flag in a)]
        if ran:
            raise WalkFailed("the server got %s" % "; ".join(
                " ".join([c] + [str(x) for x in a]) for c, a in ran))

    def expect_still_job(self, job):
        self.expect_no_command("job", "-d")
        jobs = [r.get("Job") for r in self.depot("jobs").records]
        if job not in jobs:
            raise WalkFailed("the server has no %s any more: %r" % (job, jobs))

    def expect_still_opened(self, files):
        self.expect_no_command("revert")
        for path, action in files.items():
            record = self.fstat(path)
            if record.get("action") != action:
                raise WalkFailed("the server has %s %s, not opened for %s" % (
                    path, record.get("action", "not opened"), action))

    def other_site(self):
        """The address of a page of another site (a port of its own on
        this host) with one link, to the address its "to" argument names."""
        if self.site is None:
            import html
            import urllib.parse

            def link_page(path):
                query = urllib.parse.urlsplit(path).query
                to = urllib.parse.parse_qs(query).get("to", [""])[0]
                return "text/html", (
                    "<!DOCTYPE html><html><head><title>Another site</title></head>"
                    "<body><a id=\"go\" href=\"%s\">A link</a></body></html>" %
                    html.escape(to, quote=True))
            self.site = serve_pages(link_page)
        return "http://127.0.0.1:%d/" % self.site.server_address[1]

    def refusal(self, name, target, named):
        """The refusal page the browser shows: it names the operation and
        has one link, which is not to target. Its 403 is the one error the
        browser's log may hold."""
        self.wait(name + ": page loaded",
                  lambda: self.driver.execute_script("return document.readyState") == "complete")
        page = self.driver.execute_script(PAGE_SCRIPT, ERROR_BOX)
        errors = [e["message"] for e in self.driver.get_log("browser")
                  if (e.get("level") == "SEVERE" or "Uncaught" in e.get("message", "")) and
                  "403" not in e.get("message", "")]
        if errors:
            raise self.failed(name, "the browser logged errors:\n" + "\n".join(errors), page)
        shown = " ".join(page["text"].split())
        if "Request refused" not in shown or self.is_login_form(page):
            raise self.failed(name, "no refusal before the login", page)
        if named not in shown:
            raise self.failed(name, "the refusal does not say %r" % named, page)
        links = self.driver.execute_script(
            "return Array.from(document.links).map(function (a) { return a.href; })")
        if len(links) != 1 or links[0] == self.base() + target or "q9%20" in links[0]:
            raise self.failed(name, "the refusal's links run the command: %r" % links, page)

    def choose_client_if_asked(self, name):
        """Under -M a page without a client is the client choice: alice
        takes hers, which leads on to the page."""
        from selenium.webdriver.common.by import By
        if self.mode == "multi" and self.driver.find_elements(By.NAME, "Client"):
            self.submit(name + ": client choice", {"Client": "alice-ws"}, "save")

    def cross_site(self, name, target, named, log_out=False):
        """Follows another site's link to target, an address of q9web that
        would change data named in words, logged out (log_out) or logged
        in: the refusal comes first (refusal), and its one link leads on,
        through the login form when logged out."""
        import urllib.parse
        self.mark = len(self.commands())
        if log_out:
            self.driver.delete_cookie(self.cookie_name())
        self.driver.get(self.other_site() + "?to=" +
                        urllib.parse.quote(self.base() + target, safe=""))
        self.follow(name + ": another site's link", "a#go")
        self.refusal(name + ": refusal", target, named)
        self.follow(name + ": the refusal's link", "a[href]")
        if log_out:
            page = self.settled(name + ": login page")
            self.check_clean(name + ": login page", page)
            if not self.is_login_form(page):
                raise WalkFailed("%s: no login form after the refusal's link: %s" % (
                    name, self.driver.title))
            self.submit(name + ": login", {"u": "alice", "p": "alice"}, "Submit")
            self.settled(name + ": after the login")
        self.choose_client_if_asked(name)

    def cross_site_login(self, name, target):
        """Follows another site's link to target, an address of q9web that
        counts as a page that shows, logged out: no refusal, the login
        form comes, and the walk logs in; the login's return takes the
        browser on."""
        import urllib.parse
        self.mark = len(self.commands())
        self.driver.delete_cookie(self.cookie_name())
        self.driver.get(self.other_site() + "?to=" +
                        urllib.parse.quote(self.base() + target, safe=""))
        self.follow(name + ": another site's link", "a#go")
        page = self.settled(name + ": login page")
        self.check_clean(name + ": login page", page)
        if not self.is_login_form(page):
            raise WalkFailed("%s: no login form after another site's link: %s" % (
                name, self.driver.title))
        self.submit(name + ": login", {"u": "alice", "p": "alice"}, "Submit")
        self.settled(name + ": after the login")
        self.choose_client_if_asked(name)

    def after_lapsed_login(self, name, script):
        """Runs a menu's script on the page once the login cookie is gone
        (the login lapsed): the login form comes, and the walk logs in."""
        self.mark = len(self.commands())
        self.driver.delete_cookie(self.cookie_name())
        self.run_script(name, script)
        page = self.settled(name + ": login page")
        self.check_clean(name + ": login page", page)
        if not self.is_login_form(page):
            raise WalkFailed("%s: no login form once the login lapsed: %s" % (
                name, self.driver.title))
        self.submit(name + ": login", {"u": "alice", "p": "alice"}, "Submit")

    # --- the walk ---

    def log_in(self, check_pages=True):
        """Logs in; with check_pages, the login page (and the client
        choice) pass the page checks too."""
        self.driver.get(self.base() + START)
        page = self.settled("login page")
        self.check_clean("login page", page)
        if not self.is_login_form(page):
            raise WalkFailed("the first page is not the login form: " + self.driver.title)
        if check_pages:
            self.check_page(0, "login page")
        self.submit("login", {"u": "alice", "p": "alice"}, "Submit")
        page = self.settled("after the login")
        self.check_clean("after the login", page)
        if self.is_login_form(page):
            raise WalkFailed("the login form came back after logging in")
        if self.mode == "multi":
            # No client given: the client choice, where alice takes hers.
            from selenium.webdriver.common.by import By
            if not self.driver.find_elements(By.NAME, "Client"):
                raise WalkFailed("no client choice after the login under -M: " +
                                 self.driver.title)
            if check_pages:
                self.check_page(0, "client choice")
            self.submit("client choice", {"Client": "alice-ws"}, "save")
            page = self.settled("after the client choice")
            self.check_clean("after the client choice", page)
            if self.is_login_form(page):
                raise WalkFailed("the login form came back after the client choice")
        if self.driver.get_cookie(self.cookie_name()) is None:
            raise WalkFailed("no login cookie after the login")

    def run(self, part=None):
        """The whole walk, or its part number part (from 1): its steps
        after the login, whose pages the first part checks."""
        first, end = 0, len(STEPS)
        if part is not None:
            first = PART_STARTS[part - 1]
            end = PART_STARTS[part] if part < len(PART_STARTS) else len(STEPS)
        # The screenshots of these steps only (the login's go with the
        # first part), of an earlier run that failed or took every step's.
        numbers = range(0 if first == 0 else first + 1, end + 1)
        for old in os.listdir(self.shots) if os.path.isdir(self.shots) else ():
            number = old.split("-", 1)[0]
            if old.endswith(".png") and number.isdigit() and int(number) in numbers:
                os.remove(os.path.join(self.shots, old))
        clock = StepClock()
        with clock.phase("start"):
            self.server_port = self.start_server()
            self.start_web(self.server_port)
            self.start_browser()
        with clock.phase("login"), self.shot_if_failed(0, "login"):
            self.log_in(check_pages=first == 0)
        print("started and logged in: %s" % clock.lap())
        for number, step in enumerate(STEPS[first:end], first + 1):
            with self.shot_if_failed(number, step.name):
                self.walk_step(number, step, clock)
        print(clock.summary())

    def walk_step(self, number, step, clock):
        """Takes the step and checks the page it reached."""
        name = "step %d (%s)" % (number, step.name)
        with clock.phase("move"):
            self.move(name, step)
        with clock.phase("settle"):
            page = self.settled(name, step)
        with clock.phase("check"):
            self.check(name, step, page)
        with clock.phase("page checks"):
            self.check_page(number, step.name)
        if step.check:
            with clock.phase("command check"):
                try:
                    step.check(self)
                except WalkFailed as e:
                    raise WalkFailed("%s: %s at %s" % (name, e, self.driver.current_url))
        print("%s: %s, %d images, %s" % (name, page["url"], page["images"], clock.lap(name)))

    @contextlib.contextmanager
    def shot_if_failed(self, number, name):
        """A failure of what runs inside names the screenshot of the page
        it failed on, which it writes into the folder of the screenshots
        (NN-step-name.png)."""
        try:
            yield
        except WalkFailed as e:
            try:
                path = pagechecks.save_screenshot(self.driver, self.shots, number, name)
            except Exception as why:  # the browser may be gone
                raise WalkFailed("%s\n  no screenshot: %s" % (e, why)) from None
            raise WalkFailed("%s\n  screenshot: %s" % (e, path)) from None

    def move(self, name, step):
        """Takes the browser to the step's page."""
        if step.url:
            self.driver.get(self.base() + step.url)
        elif step.click:
            if step.keys:
                self.type_at_end(name, *step.keys)
            self.press(name, step.click, step.stay)
            if step.stay:
                try:
                    self.wait(name + ": shown", lambda: self.shown(step))
                except WalkFailed:
                    pass  # the check below says what is missing
        elif step.script:
            self.run_script(name, step.script)
        elif step.visit:
            step.visit(self, name)
        else:
            self.follow(name, step.link)

    def check_page(self, number, name):
        """The page's looks and HTML (pagechecks.py); its screenshot when
        every step's is asked for."""
        if self.every_shot:
            pagechecks.save_screenshot(self.driver, self.shots, number, name)
        try:
            pagechecks.check_step(self.driver, number, name, self.path_place)
        except pagechecks.PageCheckFailed as e:
            raise WalkFailed("step %d (%s): %s at %s" % (number, name, e,
                                                        self.driver.current_url))


# Debian's headless shell: the browser without its windows and desktop
# services, which starts and loads pages for far less processor time than
# the whole browser under --headless. ChromeDriver opens its first page
# itself only when it is told that it drives the shell.
HEADLESS_SHELL = "/usr/lib/chromium/chromium-headless-shell"


def browser_program():
    """The browser to drive and ChromeDriver's name for it (None: chrome)."""
    if os.access(HEADLESS_SHELL, os.X_OK):
        return HEADLESS_SHELL, "chrome-headless-shell"
    return shutil.which("chromium"), None


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--q9web", required=True, help="the q9web program")
    p.add_argument("--mode", choices=("normal", "multi"), default="normal")
    p.add_argument("--source", default=os.path.join(os.path.dirname(__file__), "..", ".."),
                   help="the project's source folder")
    p.add_argument("--shots", default="walk-shots",
                   help="the folder for the screenshot of the step that failed, or of every "
                        "step with %s=1 (NN-step-name.png)" % EVERY_SHOT)
    p.add_argument("--part", type=int, choices=range(1, len(PART_STARTS) + 1),
                   help="walk only this part (see PART_STARTS)")
    args = p.parse_args()
    try:
        import selenium  # noqa: F401
    except ImportError:
        print("python3-selenium is not installed (scripts/install-deps.sh installs it)")
        return 77
    if not browser_program()[0] or not shutil.which("chromedriver") or \
            not shutil.which("tidy"):
        print("chromium, chromedriver or tidy is not installed "
              "(scripts/install-deps.sh installs them)")
        return 77
    walk = Walk(os.path.abspath(args.source), os.path.abspath(args.q9web), args.mode,
                os.path.abspath(args.shots))
    try:
        walk.run(args.part)
    except WalkFailed as e:
        print("FAILED: %s" % e)
        return 1
    finally:
        walk.close()
    print("the walk passed (%s mode%s)" % (args.mode, ", part %d" % args.part if args.part else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
