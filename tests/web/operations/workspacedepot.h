// The end-to-end fixture of the file forms: the model depot with alice's
// workspace in a temporary directory that q9web (as the user it runs as)
// may write, and the real q9web pointed at it as alice. The depot holds a
// main line and a release branch "rel" that was branched from it before
// the main line grew a file. Submit runs through the client library over
// a real socket, as a second client of the same depot.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/client/clienttest.h"
#include "tests/lib/devtoolspage.h"
#include "tests/lib/webharness.h"

class WorkspaceDepot : public WebHarness {
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(ws.path.empty());
        // q9web may run as another user: the workspace is open to it.
        chmod(ws.path.c_str(), 0777);
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(), &why)) << why;
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    }

    std::string Fixture() const
    {
        return "level 33\n"
               "security none\n"
               "depot depot type=local desc=\"d\\n\" time=1704103200\n"
               "depot other type=local desc=\"Outside the view.\\n\" time=1704103200\n"
               "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
               "client alice-ws owner=alice host=\"\" root=" +
               ws.path +
               " desc=\"w\\n\" update=1704103200 access=1704103200\n"
               "    view //depot/... //alice-ws/depot/...\n"
               "branch rel owner=alice desc=\"The release line.\\n\" options=unlocked\n"
               "    view //depot/main/... //depot/rel/...\n"
               "change 1 submitted user=alice client=alice-ws time=1704106800 "
               "desc=\"Start the main line.\\n\"\n"
               "    add //depot/main/a.txt content=\"a\\n\"\n"
               "    add //depot/main/sub/b.txt content=\"b\\n\"\n"
               "change 2 submitted user=alice client=alice-ws time=1704110400 "
               "desc=\"Branch the release.\\n\"\n"
               "    branch //depot/rel/a.txt content=\"a\\n\" from=//depot/main/a.txt#1,#1\n"
               "change 3 submitted user=alice client=alice-ws time=1704114000 "
               "desc=\"Add c.\\n\"\n"
               "    add //depot/main/c.txt content=\"c\\n\"\n";
    }

    // A form of this server posted to the target.
    HttpAnswer Submit(const std::string &target, const std::string &body)
    {
        return Post(target, body, {"Origin: " + Url("")});
    }
    // A page, as a link of this server asks for it; a redirect that adds
    // the page's state is followed.
    std::string Page(const std::string &target)
    {
        HttpAnswer a = Get(target, {"Referer: " + Url("/")});
        if (a.status == 302 && a.Header("location")) {
            std::string location = *a.Header("location");
            size_t path = location.find('/', location.find("//") + 2);
            a = Get(location.substr(path), {"Referer: " + Url("/")});
        }
        EXPECT_EQ(a.status, 200) << target << "\n" << a.raw;
        return a.body;
    }
    // A path as the pages write it inside attribute values and texts.
    static std::string Shown(const std::string &path)
    {
        std::string out;
        for (char c : path)
            out += c == '/' ? std::string("&#x2F;") : std::string(1, c);
        return out;
    }
    static std::string Encoded(const std::string &text)
    {
        static const char hex[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : text) {
            if (isalnum(c) || c == '.' || c == '-' || c == '_')
                out += (char)c;
            else
                out += std::string("%") + hex[c >> 4] + hex[c & 15];
        }
        return out;
    }
    static bool Has(const std::string &text, const std::string &part)
    {
        return text.find(part) != std::string::npos;
    }
    std::string Local(const std::string &rest) const { return ws.Path(rest); }
    static std::string Read(const std::string &path)
    {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return f ? s.str() : std::string("(missing)");
    }
    // A new workspace file, in folders q9web may write.
    void NewFile(const std::string &rest, const std::string &text)
    {
        std::string dir = ws.path;
        size_t at = 0;
        while ((at = rest.find('/', at)) != std::string::npos) {
            dir = ws.Path(rest.substr(0, at));
            mkdir(dir.c_str(), 0777);
            chmod(dir.c_str(), 0777);
            ++at;
        }
        ws.Write(rest, text);
        chmod(Local(rest).c_str(), 0666);
    }

    // The page of target built in Chromium as a link of a page of this
    // server opens it (the form pages answer only their own site): the
    // depot's folder page is loaded, the page is fetched from there and
    // written into the window, its scripts running. value is its DOM.
    DevToolsPage InBrowser(const std::string &target)
    {
        const std::string script =
            "(function(){var x=new XMLHttpRequest();x.open('GET','" + target +
            "',false);x.send();if(x.status!=200)return 'status '+x.status;"
            "document.open();document.write(x.responseText);document.close();"
            "return document.documentElement.outerHTML;})()";
        return DevToolsPage::Load(Url("/@md=d@//depot/?ac=83"), script);
    }

    // Submits the default changelist with these files through the
    // pending-changelist form as the browser posts it (action 6), as the
    // depot's fourth change; the result page.
    std::string SubmitDefault(const std::string &description, const std::vector<std::string> &files)
    {
        std::string body =
            "Change=new&Client=alice-ws&User=alice&Status=new&Description=" + Encoded(description);
        for (const std::string &f : files)
            body += "&Files=" + Encoded(f);
        body += "&formActions=submit&submit=Submit";
        HttpAnswer a = Submit("/@md=d@//depot/?ac=6", body);
        EXPECT_EQ(a.status, 200) << a.raw;
        EXPECT_TRUE(Has(a.body, "Change 4 submitted.")) << a.body;
        return a.body;
    }

    clienttest::TempDir ws;
};
