// The model depot of the pending-changelist pages: alice works in the
// client ws, where she has two files open for edit in changelist 5, an
// empty changelist 6, a third changelist 7 (a binary file open for edit,
// a deleted and an added file) and a file in her default changelist;
// bob has changelist 8 on ws, and alice changelist 9 on her other client.
// Beside it, the text checks of the tests of these pages.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "tests/lib/chromium.h"
#include "tests/web/browse/pagetext.h"

// The text between the first from and the next to (empty when missing).
inline std::string Between(const std::string &text, const std::string &from, const std::string &to)
{
    size_t a = text.find(from);
    if (a == std::string::npos)
        return "";
    size_t b = text.find(to, a + from.size());
    return b == std::string::npos ? "" : text.substr(a, b - a);
}

inline std::string PendingDepot(int level, const std::string &extra = "")
{
    std::string f = "level " + std::to_string(level) + "\n";
    f += "security none\n"
         "depot depot type=local desc=\"d\" time=1704103200\n"
         "user alice email=alice@example.com name=Alice update=1704103200 access=1704103200\n"
         "user bob email=bob@example.com name=Bob update=1704103200 access=1704103200\n"
         "client ws owner=alice host=\"\" root=ws update=1704103200 access=1704103200\n"
         "    view //depot/... //ws/depot/...\n"
         "    have //depot/a/x.c 3\n"
         "    have //depot/a/y.c 3\n"
         "    have //depot/a/pic.bin 4\n"
         "    have //depot/b/z.c 1\n"
         "    open //depot/a/x.c edit change=5\n"
         "    open //depot/a/y.c edit change=5\n"
         "    open //depot/a/pic.bin edit change=7\n"
         "    open //depot/b/z.c delete change=7\n"
         "    open //depot/a/new.c add change=7\n"
         "    open //depot/b/q.c add change=8\n"
         "    open //depot/a/d.c add\n"
         "client other owner=alice host=\"\" root=other update=1704103200 access=1704103200\n"
         "    view //depot/... //other/depot/...\n"
         "    open //depot/a/o.c add change=9\n"
         "change 1 submitted user=alice client=ws time=1704106800 desc=\"Add.\\n\"\n"
         "    add //depot/a/x.c content=\"x1\\n\"\n"
         "    add //depot/a/y.c content=\"y1\\n\"\n"
         "    add //depot/a/pic.bin type=binary content=\"\\x00\\x01\"\n"
         "    add //depot/b/z.c content=\"z1\\n\"\n"
         "change 2 submitted user=alice client=ws time=1704193200 desc=\"Two.\\n\"\n"
         "    edit //depot/a/x.c content=\"x2\\n\"\n"
         "    edit //depot/a/y.c content=\"y2\\n\"\n"
         "    edit //depot/a/pic.bin type=binary content=\"\\x00\\x02\"\n"
         "change 3 submitted user=alice client=ws time=1704279600 desc=\"Three.\\n\"\n"
         "    edit //depot/a/x.c content=\"x3\\n\"\n"
         "    edit //depot/a/y.c content=\"y3\\n\"\n"
         "    edit //depot/a/pic.bin type=binary content=\"\\x00\\x03\"\n"
         "change 4 submitted user=alice client=ws time=1704366000 desc=\"Four.\\n\"\n"
         "    edit //depot/a/pic.bin type=binary content=\"\\x00\\x04\"\n"
         "change 5 pending user=alice client=ws time=1704452400 desc=\"Two files.\\n\"\n"
         "change 6 pending user=alice client=ws time=1704452400 desc=\"Empty.\\n\"\n"
         "change 7 pending user=alice client=ws time=1704452400 desc=\"Other <b>work</b>.\\n\"\n"
         "change 8 pending user=bob client=ws time=1704452400 desc=\"Bob's.\\n\"\n"
         "change 9 pending user=alice client=other time=1704452400 desc=\"Elsewhere.\\n\"\n"
         "job job1 Status=open User=alice Date=\"2024/01/02 10:00:00\" Description=\"J1.\\n\"\n"
         "job job2 Status=open User=alice Date=\"2024/01/02 10:00:00\" Description=\"J2.\\n\"\n"
         "fix job1 change=5 status=open\n";
    return f + extra;
}

// The pages of the pending changelists change data, so a browser gets
// them only from a page of the server (a Referer of its own): the test
// fetches the page so and shows the browser the bytes it answered with,
// as a file. Its scripts run as they would on the server's page (its
// Base still names the server, for the images).
inline BrowserPage DumpSavedPage(const std::string &html)
{
    char pattern[] = "/tmp/q9wpending-XXXXXX";
    const char *dir = mkdtemp(pattern);
    if (!dir) {
        BrowserPage failed;
        failed.error = "no temporary folder";
        return failed;
    }
    std::string file = std::string(dir) + "/page.html";
    std::ofstream(file, std::ios::binary) << html;
    BrowserPage page = Chromium::DumpDom("file://" + file);
    unlink(file.c_str());
    rmdir(dir);
    return page;
}
