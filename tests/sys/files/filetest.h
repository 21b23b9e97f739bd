// Shared fixture of the file tests: a fresh temporary directory for each
// test, removed afterwards, and the real system calls restored.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/files/filesys.h"
#include "sys/files/fileos.h"

// The formatted text of an error.
inline std::string ErrorMessage(const Error &e)
{
    StrBuf s;
    e.Fmt(&s);
    return s.Text();
}

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char *n, const char *value) : name(n)
    {
        const char *old = getenv(n);
        had = old != nullptr;
        if (had)
            saved = old;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~ScopedEnv()
    {
        if (had)
            setenv(name, saved.c_str(), 1);
        else
            unsetenv(name);
    }

  private:
    const char *name;
    bool had;
    std::string saved;
};

class FileTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        char templ[] = "/tmp/q9filetest.XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }

    void TearDown() override
    {
        FileSysOs::calls = FileSysOs::real;
        EXPECT_EQ(nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS), 0) << dir;
    }

    static int RemoveEntry(const char *path, const struct stat *, int, struct FTW *)
    {
        return remove(path);
    }

    // dir/name
    std::string At(const std::string &name) const { return dir + "/" + name; }

    static void Put(const std::string &path, const std::string &bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << path;
    }

    static std::string Get(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Opens f for write, writes data in pieces of `piece` bytes and closes.
    static void WriteInPieces(FileSys *f, const std::string &data, size_t piece, Error *e)
    {
        f->Open(OpenWrite, e);
        for (size_t at = 0; at < data.size() && !e->Test(); at += piece)
            f->Write(data.data() + at, (int)std::min(piece, data.size() - at), e);
        f->Close(e);
    }

    // Opens f for read and reads it whole in requests of `piece` bytes.
    static std::string ReadInPieces(FileSys *f, int piece, Error *e)
    {
        std::string out;
        f->Open(OpenRead, e);
        if (e->Test())
            return out;
        std::string room(piece, '\0');
        int n;
        while ((n = f->Read(&room[0], piece, e)) > 0)
            out.append(room.data(), n);
        Error closing;
        f->Close(e->Test() ? &closing : e);
        return out;
    }

    static bool Exists(const std::string &path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

    // The permission bits of a path, or -1.
    static int Mode(const std::string &path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
    }

    std::string dir;
};
