// Ignore files are workspace content: whatever their lines, the rules they
// make stay inside the matcher's tables and answer at once. The first line
// of the input is the file asked about (below /ws); the rest is the ignore
// file, read at every level under its absolute name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "sys/files/filesys.h"
#include "sys/ignore.h"
#include "tests/fuzz/fuzzinput.h"

namespace {

// The ignore file, removed when the run ends.
FileSys *IgnoreFile()
{
    static std::unique_ptr<FileSys> f;
    if (!f) {
        static const std::string name = "/tmp/q9-fuzz-ignore-" + std::to_string(getpid());
        f.reset(FileSys::Create(TypeBinary));
        f->SetPath(StrRef(name.c_str()));
        f->perms = PermOwnerReadWrite;
        f->isTemp = 1;
    }
    return f.get();
}

void WriteIgnoreFile(const char *p, const char *end)
{
    FileSys *f = IgnoreFile();
    Error e;
    f->Open(OpenWrite, &e);
    if (!e.Test() && end > p)
        f->Write(p, (int)(end - p), &e);
    f->Close(&e);
    if (e.Test())
        __builtin_trap();
}

// Whether every rule line can never match: a line with "..." or five "*"
// in a row. Blank lines and comments make no rules.
bool OnlySenselessLines(const char *p, const char *end)
{
    while (p < end) {
        StrBuf line(NextLine(p, end));
        line.TrimBlanks();
        if (!line.Length() || line[0] == '#')
            continue;
        // The rule ends at a NUL, as the line's text does.
        if (!strstr(line.Text(), "...") && !strstr(line.Text(), "*****"))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Shorter than the reader's buffer, so that no line comes in pieces.
    if (size > 4000)
        return 0;
    const char *p = (const char *)data;
    const char *end = p + size;
    StrRef first = NextLine(p, end);
    std::string path = "/ws/" + std::string(first.Text(), first.Length());
    if (memchr(path.data(), 0, path.size()))
        return 0;
    WriteIgnoreFile(p, end);

    const StrPtr &name = *IgnoreFile()->Path();
    StrRef file(path.c_str());
    IgnoreRules rules;
    if (rules.Reject(file, StrRef("unset")))
        __builtin_trap();
    int answer = rules.Reject(file, name);
    if (answer != 0 && answer != 1)
        __builtin_trap();
    // The kept rules give the same answer as the first build.
    if (rules.Reject(file, name) != answer)
        __builtin_trap();
    if (answer && OnlySenselessLines(p, end))
        __builtin_trap();
    return 0;
}
