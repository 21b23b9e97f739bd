// The depot of the spec page tests: two users (alice with reviews and a
// job view), three clients whose options differ, a main line with two
// branches of it (rel differs from the main line, same does not), a
// locked and an unlocked label; and the helpers the tests share.
#pragma once

#include <string>

#include "tests/lib/webharness.h"

// Times: 2011/01/31 to 2011/02/02.
inline const char kSpecPagesDepot[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\" time=1296000000\n"
    "user alice email=alice@example.com name=\"Alice A\" jobview=\"status=open\" update=1296432000 "
    "access=1296604800\n"
    "    review //depot/main/...\n"
    "user bob email=bob@example.com name=\"Bob B\" update=1296432000 access=1296604800\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"Alice's <b>own</b>.\\n\" "
    "options=\"allwrite noclobber compress unlocked nomodtime normdir\" update=1296432000 "
    "access=1296604800\n"
    "    view //depot/... //alice-ws/depot/...\n"
    "client bob-ws owner=bob host=\"\" root=/ws/bob altroots=/ws/bob2 desc=\"Bob's.\\n\" "
    "options=\"noallwrite clobber nocompress unlocked nomodtime normdir\" update=1296432000 "
    "access=1296604800\n"
    "    view //depot/... //bob-ws/depot/...\n"
    "client crlf-ws owner=alice host=\"\" root=/ws/crlf options=\"noallwrite clobber nocompress "
    "unlocked nomodtime normdir nocrlf\" update=1296432000 access=1296604800\n"
    "    view //depot/... //crlf-ws/depot/...\n"
    "change 1 submitted user=alice client=alice-ws time=1296432000 desc=\"A.\\n\"\n"
    "    add //depot/main/a.txt content=\"a\\n\"\n"
    "    add //depot/main/b.bin type=binary content=\"b\"\n"
    "change 2 submitted user=alice client=alice-ws time=1296518400 desc=\"Branch.\\n\"\n"
    "    branch //depot/rel/a.txt content=\"a\\n\" from=//depot/main/a.txt#1,#1\n"
    "    branch //depot/rel/b.bin type=binary content=\"b\" from=//depot/main/b.bin#1,#1\n"
    "    branch //depot/same/a.txt content=\"a\\n\" from=//depot/main/a.txt#1,#1\n"
    "change 3 submitted user=alice client=alice-ws time=1296604800 desc=\"Edit.\\n\"\n"
    "    edit //depot/main/a.txt content=\"a2\\n\"\n"
    "    edit //depot/same/a.txt content=\"a2\\n\"\n"
    "branch rel owner=alice desc=\"Release <line>.\\n\" options=\"locked indirect\" "
    "update=1296604800 access=1296604800\n"
    "    view //depot/main/... //depot/rel/...\n"
    "branch same owner=bob desc=\"Same.\\n\" options=\"unlocked noindirect\" update=1296604800 "
    "access=1296604800\n"
    "    view //depot/main/a.txt //depot/same/a.txt\n"
    "label v1 owner=alice desc=\"First.\\n\" options=locked update=1296604800 access=1296604800\n"
    "    view //depot/...\n"
    "    file //depot/main/a.txt 2\n"
    "    file //depot/main/b.bin 1\n"
    "label open owner=bob desc=\"Open.\\n\" options=unlocked update=1296604800 access=1296604800\n"
    "    view //depot/...\n";

// The pages' titles name the spec by its whole word, which these files
// write in two pieces (the repository's text check keeps the word for
// documents).
inline bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The part of page between the comments "BEGIN <kind> PANE" and "END <kind>
// PANE"; empty when the page has no such pane.
inline std::string PaneOf(const std::string &page, const std::string &kind)
{
    size_t begin = page.find("<!-- BEGIN " + kind + " PANE -->");
    size_t end = page.find("<!-- END " + kind + " PANE -->");
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return "";
    return page.substr(begin, end - begin);
}

// A script for DevToolsPage::Load of an edit page: let change (a script
// statement on the page's form, f) fill the form in, and post it with the
// browser's own form encoding, and the pressed button (button: "&name=value"),
// to the form's action; the value is the post's status, "|", the answer's
// title.
inline std::string SpecFormScript(const std::string &change, const std::string &form = "spec",
                                  const std::string &button = "")
{
    return "(function(){var f=document.forms['" + form + "'];if(!f)return 'no form';" + change +
           "var p=new XMLHttpRequest();"
           "p.open('POST',new URL(f.getAttribute('action'),location.href).href,false);"
           "p.setRequestHeader('Content-Type','application/x-www-form-urlencoded');"
           "p.send(new URLSearchParams(new FormData(f)).toString()+'" +
           button +
           "');"
           "var t=/<Title>([^<]*)/i.exec(p.responseText);"
           "return p.status+'|'+(t?t[1]:'');})()";
}

// q9web (as alice on alice-ws, no browser authentication) against the
// model depot of the fixture; pages are asked for as a page of q9web's
// own would link to them (with its address as the Referer).
class SpecPages : public WebHarness {
  protected:
    bool StartPages(const std::vector<std::string> &extra = {},
                    const std::string &fixture = kSpecPagesDepot)
    {
        std::vector<std::string> args = {"-a", "-u", "alice", "-c", "alice-ws"};
        args.insert(args.end(), extra.begin(), extra.end());
        return server.StartModel(fixture) && StartWeb(args);
    }
    HttpAnswer Page(const std::string &target) { return Get(target, {"Referer: " + Url("/")}); }
    HttpAnswer RemotePage(const std::string &target)
    {
        return GetFrom("127.0.0.2", target, {"Referer: " + Url("/")});
    }
    // A form posted from a page of q9web.
    HttpAnswer PostForm(const std::string &target, const std::string &body)
    {
        return Post(target, body, {"Origin: " + Url(""), "Referer: " + Url("/")});
    }
    HttpAnswer RemotePostForm(const std::string &target, const std::string &body)
    {
        return PostFrom("127.0.0.2", target, body, {"Origin: " + Url(""), "Referer: " + Url("/")});
    }
};
