// Table tests of the arguments that pages send to the server: one model
// server and one q9web serve every row of a table. After the requests of
// a row the test ends the row with a marker command of its own ("counter"
// with the row's name, on the test's own connection); q9web has finished
// the row's commands by then, because a page is only complete once its
// commands were answered. After the stop, the transcript falls apart at
// the markers into the commands of each row.
//
//     class HistoryArgs : public ArgTable {};
//     TEST_F(HistoryArgs, Table)
//     {
//         ASSERT_TRUE(StartTable(kFixture, {"-a", "-u", "alice", "-c", "ws"}));
//         for (const Row &r : rows) {
//             std::string page = Page(r.target, r.remote);
//             ... checks of the page ...
//             EndRow(r.target, {"filelog -l //depot/a/f.txt"});
//         }
//         CheckRows({"filelog"});   // stops q9web and the server
//     }
//
// The fixture must let the marker's user in without a password
// ("security none").
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/webharness.h"
#include "tests/web/modelreader.h"

// The address a remote browser connects from: q9web does not count it as
// local.
inline const char *RemotePeer() { return "127.0.0.2"; }

class ArgTable : public WebHarness {
  protected:
    // The model server on fixture, then q9web with args.
    bool StartTable(const std::string &fixture, const std::vector<std::string> &args)
    {
        std::string why;
        if (!server.StartModel(fixture, &why)) {
            ADD_FAILURE() << why;
            return false;
        }
        marker.reset(new ModelReader(server.Address(), kMarkerUser, kMarkerUser));
        return StartWeb(args);
    }

    // q9web stopped (cleanly, nothing left behind) and started again on
    // the same server with other arguments (other -s letters, say).
    bool RestartWeb(const std::vector<std::string> &args)
    {
        bool stoppedInTime = web.Stop();
        EXPECT_TRUE(stoppedInTime) << "q9web did not stop in time";
        EXPECT_EQ(web.ExitStatus(), 0) << web.Err();
        EXPECT_TRUE(web.GroupGone()) << "a process of q9web was left behind";
        return StartWeb(args);
    }

    // A GET as a local or a remote browser (with a Referer of this server,
    // as a browser that follows a link of a page sends it).
    HttpAnswer Fetch(const std::string &target, bool remote)
    {
        std::vector<std::string> head = {"Referer: " + Url("/")};
        return remote ? GetFrom(RemotePeer(), target, head) : Get(target, head);
    }

    // A POST of a form of this server, as a local or a remote browser.
    HttpAnswer Send(const std::string &target, const std::string &body, bool remote)
    {
        std::vector<std::string> head = {"Origin: " + Url(""), "Referer: " + Url("/")};
        return remote ? PostFrom(RemotePeer(), target, body, head) : Post(target, body, head);
    }

    // The page of a GET, after one redirect when q9web answers with one;
    // a status other than 200 fails the test.
    std::string Page(const std::string &target, bool remote = false)
    {
        HttpAnswer a = Fetch(target, remote);
        if (a.status == 302 && a.Header("location"))
            a = Fetch(PathOf(*a.Header("location")), remote);
        EXPECT_EQ(a.status, 200) << target << (remote ? " (remote)" : "") << "\n" << a.raw;
        return a.body;
    }

    // The path and query of an absolute URL of q9web.
    static std::string PathOf(const std::string &location)
    {
        size_t scheme = location.find("//");
        if (scheme == std::string::npos)
            return location;
        size_t slash = location.find('/', scheme + 2);
        return slash == std::string::npos ? "/" : location.substr(slash);
    }

    // Ends the row: the marker command on the test's own connection.
    // Returns the row's number, from 0.
    size_t EndRow()
    {
        std::string name = kMarkerPrefix + std::to_string(rows);
        marker->Run("counter", {name});
        return rows++;
    }

    // Ends the row, expecting exactly these of its commands (those that
    // CheckRows is told to look at), in order; name names the row in a
    // failure.
    void EndRow(const std::string &name, const std::vector<std::string> &commands)
    {
        EndRow();
        expected.emplace_back(name, commands);
    }

    // Stops q9web and the server, then compares the commands of each row
    // named in only with what EndRow expected of it.
    void CheckRows(const std::set<std::string> &only)
    {
        std::vector<std::vector<std::string>> got = RowCommands(only);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], expected[i].second) << expected[i].first;
    }

    // Stops q9web and the server; then, for each ended row, the commands
    // that q9web sent during it, each as its name and arguments joined by
    // blanks ("filelog -m 2 -l //depot/a/f.txt"), in order. Only the
    // commands named in only are kept (every command when it is empty).
    std::vector<std::vector<std::string>> RowCommands(const std::set<std::string> &only = {})
    {
        StopAll();
        std::set<int> own;
        for (const TestServerRecord *r : server.Received("user-counter"))
            if (Marker(*r))
                own.insert(r->conn);
        std::vector<std::vector<std::string>> out(1);
        for (const TestServerRecord *r : server.Received()) {
            if (r->func.compare(0, 5, "user-") != 0)
                continue;
            if (Marker(*r)) {
                out.emplace_back();
                continue;
            }
            std::string name = r->func.substr(5);
            if (own.count(r->conn) || (!only.empty() && !only.count(name)))
                continue;
            std::string line = name;
            for (const std::string &a : r->Args())
                line += " " + a;
            out.back().push_back(line);
        }
        out.pop_back(); // the commands after the last marker belong to no row
        EXPECT_EQ(out.size(), rows) << "a row's marker is missing from the transcript";
        return out;
    }

    // The test's own connection to the model, for markers and for reading
    // what a command left behind (through its own client library).
    ModelReader &Model() { return *marker; }

  private:
    static constexpr const char *kMarkerUser = "argtable";
    static constexpr const char *kMarkerPrefix = "argtable-row-";

    static bool Marker(const TestServerRecord &r)
    {
        std::vector<std::string> args = r.Args();
        return r.func == "user-counter" && args.size() == 1 &&
               args[0].compare(0, strlen(kMarkerPrefix), kMarkerPrefix) == 0;
    }

    std::unique_ptr<ModelReader> marker;
    size_t rows = 0;
    std::vector<std::pair<std::string, std::vector<std::string>>> expected;
};

// A table's mismatches name the row: the target, the browser and the
// q9web flags.
inline std::string RowName(const std::string &target, bool remote, const std::string &flags)
{
    return target + (remote ? " remote" : " local") + (flags.empty() ? "" : " -s " + flags);
}

// The arguments of a page address (its state block and its query),
// decoded, each as "name=value"; the letters of a state M sorted.
inline std::vector<std::string> AddressArguments(const std::string &location)
{
    std::vector<std::string> out;
    auto split = [&out](const std::string &text) {
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('&', start);
            std::string arg = PercentDecoded(text.substr(start, end - start));
            if (arg.compare(0, 2, "M=") == 0)
                std::sort(arg.begin() + 2, arg.end());
            if (!arg.empty())
                out.push_back(arg);
            start = end == std::string::npos ? text.size() : end + 1;
        }
    };
    size_t state = location.find("/@");
    if (state != std::string::npos)
        split(location.substr(state + 2, location.find('@', state + 2) - state - 2));
    size_t query = location.find('?');
    if (query != std::string::npos)
        split(location.substr(query + 1));
    return out;
}

// The arguments hold arg: "name=value" exactly, or a bare "name" with any
// value.
inline bool Carries(const std::vector<std::string> &args, const std::string &arg)
{
    if (arg.find('=') != std::string::npos)
        return std::find(args.begin(), args.end(), arg) != args.end();
    for (const std::string &a : args)
        if (a.compare(0, arg.size() + 1, arg + "=") == 0)
            return true;
    return false;
}
