// The model depot with alice's workspace written by the server itself
// (a relative client root under a scratch folder, the files of the have
// list put there at its start), handed to the user q9web runs as, and the
// real q9web pointed at it as alice. What the tests read afterwards is
// what changed on disk (bytes, the write bits) and, once both servers have
// stopped, the depot's state as fixture text (have lists, opened files).
#pragma once

#include <gtest/gtest.h>

#include <ftw.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lib/webharness.h"

class WorkspaceTree : public WebHarness {
  protected:
    ~WorkspaceTree() override
    {
        if (!top.empty())
            nftw(top.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
    }

    // The server on the fixture: the depot "depot", the user alice and
    // her client "alice-ws" (root "alice", the whole depot in view),
    // followed by clientFiles (the client's have and open lines, then the
    // changes and other objects). Then the workspace is given to q9web's
    // user, and q9web starts with args (by default without browser
    // authentication).
    bool StartOn(const std::string &clientFiles,
                 const std::vector<std::string> &args = {"-a", "-u", "alice", "-c", "alice-ws"})
    {
        const std::string fixture =
            "level 33\n"
            "security none\n"
            "depot depot type=local desc=\"d\\n\" time=1704103200\n"
            "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
            "client alice-ws owner=alice host=\"\" root=alice desc=\"w\\n\" update=1704103200 "
            "access=1704103200\n"
            "    view //depot/... //alice-ws/...\n" +
            clientFiles;
        char pattern[] = "/tmp/q9w-files-XXXXXX";
        const char *made = mkdtemp(pattern);
        if (!made) {
            ADD_FAILURE() << "no scratch folder";
            return false;
        }
        top = made;
        chmod(top.c_str(), 0755);
        server.AddOption("--workspaces");
        server.AddOption(top);
        std::string why;
        if (!server.StartModel(fixture, &why)) {
            ADD_FAILURE() << why;
            return false;
        }
        Prepare();
        GiveToWebUser();
        return StartWeb(args);
    }
    // Changes to the workspace after the server wrote it, before q9web's
    // user gets it.
    virtual void Prepare() {}

    // A workspace path.
    std::string Local(const std::string &rest) const { return top + "/alice/" + rest; }
    static std::string Read(const std::string &path)
    {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return f ? s.str() : std::string("(missing)");
    }
    static void Write(const std::string &path, const std::string &bytes)
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << bytes;
    }
    static bool Exists(const std::string &path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }
    // Any write bit.
    static bool Writable(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222);
    }
    static bool Has(const std::string &text, const std::string &part)
    {
        return text.find(part) != std::string::npos;
    }
    // A page as a link of this server asks for it.
    HttpAnswer Page(const std::string &target) { return Get(target, {"Referer: " + Url("/")}); }
    // A form of this server posted to the target.
    HttpAnswer Submit(const std::string &target, const std::string &body)
    {
        return Post(target, body, {"Origin: " + Url("")});
    }
    // The part of a page between a pane's markers.
    static std::string Pane(const std::string &page, const std::string &name)
    {
        size_t begin = page.find("BEGIN " + name + " PANE");
        size_t end = page.find("END " + name + " PANE", begin);
        if (begin == std::string::npos || end == std::string::npos)
            return "";
        return page.substr(begin, end - begin);
    }
    // A path as the pages write it in texts.
    static std::string Shown(const std::string &path)
    {
        std::string out;
        for (char c : path)
            out += c == '/' ? std::string("&#x2F;") : std::string(1, c);
        return out;
    }
    // The lines of the stopped depot's state that begin (after their
    // indent) with the text.
    std::vector<std::string> StateLines(const std::string &start) const
    {
        std::vector<std::string> out;
        std::istringstream in(server.ModelState());
        for (std::string line; std::getline(in, line);) {
            size_t text = line.find_first_not_of(' ');
            if (text != std::string::npos && line.compare(text, start.size(), start) == 0)
                out.push_back(line.substr(text));
        }
        return out;
    }

    std::string top;

  private:
    // q9web runs as nobody when the tests run as root: the workspace is
    // then that user's, as a workspace is its user's.
    void GiveToWebUser()
    {
        if (geteuid() != 0)
            return;
        struct passwd *pw = getpwnam("nobody");
        ASSERT_NE(pw, nullptr);
        owner = pw->pw_uid;
        group = pw->pw_gid;
        nftw((top + "/alice").c_str(), Chown, 16, FTW_PHYS);
    }
    static int Chown(const char *path, const struct stat *, int, struct FTW *)
    {
        return lchown(path, owner, group);
    }
    static int Remove(const char *path, const struct stat *, int, struct FTW *)
    {
        return remove(path);
    }
    static inline uid_t owner = 0;
    static inline gid_t group = 0;
};
