// The model depot of the operation tests and the real q9web on it, as
// alice on her client: two submitted files under //depot/main/, a pending
// changelist of hers, a job, a label and a branch spec. Forms are posted
// as this server's own pages post them (with its Origin), pages asked for
// as its links ask (with its Referer).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/webharness.h"

namespace opsdepot {

inline const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/depot/...\n"
    "    have //depot/main/a.txt 1\n"
    "    have //depot/main/b.txt 1\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"one\\n\"\n"
    "    add //depot/main/a.txt content=\"a\\n\"\n"
    "    add //depot/main/b.txt content=\"b\\n\"\n"
    "change 2 pending user=alice client=alice-ws time=1704110400 desc=\"two\\n\"\n"
    "label rel1 owner=alice desc=\"r\\n\" options=unlocked update=1704103200 "
    "access=1704103200\n"
    "    file //depot/main/a.txt 1\n"
    "branch br1 owner=alice desc=\"b\\n\" options=unlocked update=1704103200 "
    "access=1704103200\n"
    "    view //depot/main/... //depot/rel/...\n"
    "job job1 Status=open User=alice Date=\"2024/01/02 10:00:00\" Description=\"j\\n\"\n";

inline const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};

// The edit form's post of //depot/main/a.txt.
inline const char kEditA[] = "formActions=edit&formActions=redisplay&Files=selected&"
                             "File=%2F%2Fdepot%2Fmain%2Fa.txt&Option=none&edit=Open+for+Edit";

inline bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

class Depot : public WebHarness {
  protected:
    void SetUp() override
    {
        std::string why;
        if (fixtureFile.empty())
            ASSERT_TRUE(server.StartModel(kFixture, &why)) << why;
        else
            ASSERT_TRUE(server.StartModelFile(std::string(Q9_SOURCE_DIR) + fixtureFile));
        std::vector<std::string> args = kAsAlice;
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        ASSERT_TRUE(StartWeb(args));
    }
    std::string fixtureFile;
    // More of q9web's options (security flags, say).
    std::vector<std::string> extraArgs;
    // A form of this server posted to the action code.
    HttpAnswer Submit(const std::string &target, const std::string &body)
    {
        return Post(target, body, {"Origin: " + Url("")});
    }
    // The path and query of an absolute location.
    static std::string Target(const std::string &location)
    {
        size_t scheme = location.find("//");
        if (scheme == std::string::npos)
            return location;
        return location.substr(location.find('/', scheme + 2));
    }
    // A page, as a link of this server asks for it; a redirect that adds
    // the page's state is followed.
    std::string Page(const std::string &target)
    {
        HttpAnswer a = Get(target, {"Referer: " + Url("/")});
        if (a.status == 302 && a.Header("location"))
            a = Get(Target(*a.Header("location")), {"Referer: " + Url("/")});
        EXPECT_EQ(a.status, 200) << target;
        return a.body;
    }
    // A depot path as the result pages write it.
    static std::string Shown(const std::string &path)
    {
        std::string out;
        for (char c : path)
            out += c == '/' ? std::string("&#x2F;") : std::string(1, c);
        return out;
    }
    std::string FilePage(const char *file = "a.txt")
    {
        return Page(std::string("/@md=d@//depot/main/") + file + "?ac=22");
    }
    std::string FolderPage() { return Page("/@md=d@//depot/main/?ac=83"); }
};

} // namespace opsdepot
