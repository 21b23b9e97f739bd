// Helpers of the client tests: an environment put back after each test,
// temporary directories, capture of standard output and error, standard
// input from a text, and a ClientUser that writes down every callback.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <stdio_ext.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "client/clientuser.h"
#include "support/error.h"
#include "support/md5.h"
#include "support/strdict.h"
#include "sys/files/filesys.h"

namespace clienttest {

inline std::string S(const StrPtr &s) { return std::string(s.Text(), s.Length()); }

// MD5 of the bytes as 32 upper-case hexadecimal digits.
inline std::string Md5Hex(const std::string &text)
{
    MD5 md5;
    md5.Update(StrRef(text.data(), (int)text.size()));
    StrBuf out;
    md5.Final(&out);
    return out.Text();
}

inline std::string Fmt(const Error &e)
{
    StrBuf out;
    e.Fmt(&out);
    return S(out);
}

// Every setting the client library reads; each test starts with none of
// them set (and no configuration file), and the old values come back at
// the end.
class ScopedEnv {
  public:
    ScopedEnv()
    {
        static const char *const names[] = {
            "Q9PORT",  "Q9USER",   "Q9CLIENT",      "Q9HOST",     "Q9PASSWD",    "Q9TICKETS",
            "Q9TRUST", "Q9CONFIG", "Q9CHARSET",     "Q9LANGUAGE", "Q9EDITOR",    "EDITOR",
            "Q9DIFF",  "DIFF",     "Q9DIFFUNICODE", "Q9MERGE",    "MERGE",       "Q9MERGEUNICODE",
            "Q9PAGER", "PAGER",    "Q9IGNORE",      "Q9LOGINSSO", "Q9CLIENTPATH"};
        for (const char *n : names)
            Unset(n);
    }
    ~ScopedEnv()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second.first)
                setenv(it->first.c_str(), it->second.second.c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    void Set(const char *name, const std::string &value)
    {
        Save(name);
        setenv(name, value.c_str(), 1);
    }
    void Unset(const char *name)
    {
        Save(name);
        unsetenv(name);
    }

  private:
    void Save(const char *name)
    {
        for (auto &s : saved)
            if (s.first == name)
                return;
        const char *v = getenv(name);
        saved.push_back({name, {v != nullptr, v ? v : ""}});
    }
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
};

class TempDir {
  public:
    TempDir()
    {
        const char *tmp = getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/q9client.XXXXXX";
        std::vector<char> name(t.begin(), t.end());
        name.push_back('\0');
        if (mkdtemp(name.data()))
            path = name.data();
        EXPECT_FALSE(path.empty());
    }
    ~TempDir()
    {
        if (!path.empty())
            nftw(path.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string Path(const std::string &name) const { return path + "/" + name; }
    std::string Write(const std::string &name, const std::string &text) const
    {
        std::ofstream f(Path(name), std::ios::binary | std::ios::trunc);
        f << text;
        return Path(name);
    }

    std::string path;

  private:
    static int Remove(const char *p, const struct stat *, int, struct FTW *)
    {
        chmod(p, 0700);
        return remove(p);
    }
};

inline std::string ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Standard output (fd 1) or error (fd 2) goes to a file until Finish.
class Capture {
  public:
    explicit Capture(int fd) : fd(fd)
    {
        fflush(stdout);
        fflush(stderr);
        path = dir.Path("capture");
        int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        saved = dup(fd);
        dup2(out, fd);
        close(out);
    }
    ~Capture() { Finish(); }
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    std::string Finish()
    {
        if (saved >= 0) {
            fflush(stdout);
            fflush(stderr);
            dup2(saved, fd);
            close(saved);
            saved = -1;
            text = ReadFile(path);
        }
        return text;
    }

  private:
    TempDir dir;
    int fd;
    int saved = -1;
    std::string path;
    std::string text;
};

// Standard input reads the given text until the object goes.
class StdinFrom {
  public:
    explicit StdinFrom(const std::string &text)
    {
        std::string path = dir.Write("stdin", text);
        int in = open(path.c_str(), O_RDONLY);
        saved = dup(0);
        // Nothing stdio read ahead from an earlier input reaches this one.
        __fpurge(stdin);
        dup2(in, 0);
        close(in);
        clearerr(stdin);
    }
    ~StdinFrom()
    {
        // What stdio read ahead belongs to this text, not to the next one.
        // Dropped, not sought past: stdio's idea of the offset is that of
        // a file it no longer reads, and a seek to the end could land
        // inside what it holds.
        __fpurge(stdin);
        dup2(saved, 0);
        close(saved);
        clearerr(stdin);
    }
    StdinFrom(const StdinFrom &) = delete;
    StdinFrom &operator=(const StdinFrom &) = delete;

  private:
    TempDir dir;
    int saved;
};

// Writes down every callback as one line of text, in order.
class RecordingUser : public ClientUser {
  public:
    std::vector<std::string> events;
    int done = 0;
    int messages = 0;
    std::vector<std::map<std::string, std::string>> records;
    std::string input;      // what InputData supplies
    std::string editAppend; // what Edit appends to the file
    Error editError;        // what Edit reports
    std::string editedPath;

    void InputData(StrBuf *data, Error *) override { data->Append(input.c_str()); }
    void HandleError(Error *e) override { events.push_back("handle-error " + Fmt(*e)); }
    void Message(Error *e) override
    {
        ++messages;
        events.push_back(std::string("message ") + e->FmtSeverity() + " " + Fmt(*e));
    }
    int OutputErrorStatus(const char *text) override
    {
        events.push_back(std::string("error ") + text);
        return 0;
    }
    int OutputInfoStatus(char level, const char *text) override
    {
        events.push_back(std::string("info ") + level + " " + text);
        return 0;
    }
    int OutputTextStatus(const char *data, int length) override
    {
        events.push_back("text " + std::string(data, length));
        return 0;
    }
    int OutputBinaryStatus(const char *data, int length) override
    {
        events.push_back("binary " + std::string(data, length));
        return 0;
    }
    void OutputFstatInfo(StrDict *record) override
    {
        std::map<std::string, std::string> r;
        std::string line = "fstat";
        StrRef name, value;
        for (int i = 0; record->VarAt(i, name, value); ++i) {
            r[S(name)] = S(value);
            line += " " + S(name) + "=" + S(value);
        }
        records.push_back(r);
        events.push_back(line);
    }
    void ErrorPause(char *text, Error *) override
    {
        events.push_back(std::string("pause ") + text);
    }
    // Writes down the file's content and whether its owner may write
    // it, then appends editAppend (as the user's editor would).
    void Edit(FileSys *f, Error *e) override
    {
        std::string path = f->Path()->Text();
        struct stat st = {};
        stat(path.c_str(), &st);
        editedPath = path;
        events.push_back("edit " + ReadFile(path) + ((st.st_mode & S_IWUSR) ? " (rw)" : " (ro)"));
        if (!editAppend.empty()) {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out << editAppend;
        }
        if (editError.Test())
            *e = editError;
    }
    void CommandDone() override
    {
        ++done;
        events.push_back("done");
    }

    std::string Joined() const
    {
        std::string out;
        for (auto &e : events)
            out += e + "\n";
        return out;
    }
};

} // namespace clienttest
