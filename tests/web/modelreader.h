// What the model depot holds, read by the test itself over its own
// connection (the client library, tagged, as a user on a client), never
// through a page of q9web: the state a command of a page left behind.
//
//     ModelReader model(server.Address(), "alice", "alice-ws");
//     ModelReader::Record spec = model.Spec("client", "alice-ws");
//     EXPECT_EQ(spec["View1"], "//depot/b/... //alice-ws/b/...");
//     EXPECT_EQ(model.Lines("have", {"//..."}), ...);
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/clientapi.h"
#include "tests/client/clienttest.h"

class ModelReader {
  public:
    using Record = std::map<std::string, std::string>;

    ModelReader(const std::string &address, const char *user, const char *client)
    {
        env.Set("HOME", home.path);
        env.Set("Q9TICKETS", home.Path("tickets"));
        env.Set("Q9TRUST", home.Path("trust"));
        api.SetProtocol("tag", "");
        api.SetPort(address.c_str());
        api.SetUser(user);
        api.SetClient(client);
        api.SetHost("testhost");
        Error e;
        api.Init(&e);
        EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
    }
    ~ModelReader()
    {
        Error e;
        api.Release(&e);
    }
    ModelReader(const ModelReader &) = delete;
    ModelReader &operator=(const ModelReader &) = delete;

    // The records of a command; the messages it gave go to messages.
    std::vector<Record> Run(const char *command, std::vector<std::string> args = {},
                            std::string *messages = nullptr)
    {
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(&a[0]);
        api.SetArgv((int)argv.size(), argv.data());
        clienttest::RecordingUser ui;
        api.Run(command, &ui);
        if (messages)
            for (const std::string &event : ui.events)
                if (event.compare(0, 8, "message ") == 0)
                    *messages += event.substr(8) + "\n";
        return ui.records;
    }

    // A spec form as the server holds it ("KIND -o NAME"): its fields by
    // name, list fields numbered (View0, View1, ...), without the form's
    // definition. Empty when the server gave no record.
    Record Spec(const char *kind, const std::string &name)
    {
        std::string why;
        std::vector<Record> records = Run(kind, {"-o", name}, &why);
        EXPECT_EQ(records.size(), 1u) << kind << " " << name << ": " << why;
        if (records.empty())
            return {};
        Record spec = records[0];
        spec.erase("specdef");
        spec.erase("func");
        return spec;
    }

    // One value of each record, in order ("depotFile" of "have", say).
    std::vector<std::string> Values(const char *command, std::vector<std::string> args,
                                    const std::string &field)
    {
        std::vector<std::string> out;
        for (const Record &r : Run(command, args)) {
            auto it = r.find(field);
            out.push_back(it == r.end() ? "(none)" : it->second);
        }
        return out;
    }

  private:
    clienttest::ScopedEnv env;
    clienttest::TempDir home;
    ClientApi api;
};
