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

#include "sys/files/fileos.h"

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
