// Helpers of the diff engine tests: two texts put into files and
// compared, the output caught in memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "client/diff/diff.h"
#include "sys/files/filesys.h"
#include "tests/client/clienttest.h"

namespace difftest {

using clienttest::Fmt;
using clienttest::TempDir;

// A binary file object on a path; deleted with the holder.
inline std::unique_ptr<FileSys> FileAt(const std::string &path)
{
    std::unique_ptr<FileSys> f(FileSys::Create(TypeBinary));
    f->SetPath(StrRef(path.c_str()));
    return f;
}

// A stream that collects what is written to it.
class MemoryStream {
  public:
    MemoryStream() : stream(open_memstream(&buf, &len)) {}
    ~MemoryStream()
    {
        if (stream)
            fclose(stream);
        free(buf);
    }
    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;

    FILE *Stream() { return stream; }
    std::string Text()
    {
        fflush(stream);
        return std::string(buf, len);
    }

  private:
    char *buf = nullptr;
    size_t len = 0;
    FILE *stream;
};

// The output of the engine for files holding a and b, with the flags.
// A failure is an error of the test unless the caller asks for it.
inline std::string RunDiff(const std::string &a, const std::string &b, const char *flags,
                           Error *failure = nullptr)
{
    TempDir dir;
    auto fa = FileAt(dir.Write("a", a));
    auto fb = FileAt(dir.Write("b", b));
    DiffOptions options;
    options.Init(flags);
    MemoryStream out;
    Diff diff;
    diff.SetOutputFile(out.Stream());
    Error e;
    diff.Compare(fa.get(), fb.get(), options, &e);
    if (!e.Test())
        diff.Write(options);
    diff.CloseOutput(&e);
    if (failure)
        *failure = e;
    else
        EXPECT_FALSE(e.Test()) << Fmt(e);
    return out.Text();
}

// "1\n2\n3\n" from {"1", "2", "3"}.
inline std::string Lines(std::initializer_list<const char *> lines)
{
    std::string s;
    for (const char *l : lines)
        s += std::string(l) + "\n";
    return s;
}

} // namespace difftest
