// The diff flags and two files to compare: whatever the bytes, parsing
// the flags, cutting the files into tokens of every kind, comparing them
// and writing every format must stay inside its buffers and end.
//
// The input is: one byte n, then n bytes (at most 15) of option letters,
// then one byte that chooses where the rest is cut in two (as a share of
// its length), then the two files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "client/diff/diff.h"
#include "sys/files/filesys.h"

namespace {

std::string dir;

std::string Put(const char *name, const uint8_t *data, size_t size)
{
    std::string path = dir + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, data, size) != (ssize_t)size)
        abort();
    close(fd);
    return path;
}

void RemoveDir()
{
    unlink((dir + "/a").c_str());
    unlink((dir + "/b").c_str());
    rmdir(dir.c_str());
}

FileSys *FileAt(const std::string &path)
{
    FileSys *f = FileSys::Create(TypeBinary);
    f->SetPath(StrRef(path.c_str()));
    return f;
}

// The tokens must cover the file exactly, one after the other.
void CheckTokens(DiffTokens *t, size_t size)
{
    if (t->Offset(0) != 0 || t->Offset(t->Count()) != (int64_t)size)
        abort();
    for (int i = 0; i < t->Count(); ++i)
        if (t->Length(i) <= 0)
            abort();
}

void CheckRuns(const DiffSolver *solver, int na, int nb)
{
    const DiffRun *r = solver->FirstRun();
    if (!r || r->aStart || r->bStart)
        abort();
    for (; r->next; r = r->next) {
        if (r->aEnd - r->aStart != r->bEnd - r->bStart || r->next->aStart < r->aEnd ||
            r->next->bStart < r->bEnd)
            abort();
    }
    if (r->aEnd != na || r->bEnd != nb)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FILE *sink = fopen("/dev/null", "wb");
    if (dir.empty()) {
        // A memory file system when there is one: the files are rewritten
        // for every input.
        char shm[] = "/dev/shm/q9fuzzdiff.XXXXXX", tmp[] = "/tmp/q9fuzzdiff.XXXXXX";
        const char *made = mkdtemp(shm);
        if (!made && !(made = mkdtemp(tmp)))
            abort();
        dir = made;
        atexit(RemoveDir);
    }
    if (size < 2 || size > 65536)
        return 0;
    size_t n = data[0] % 16;
    if (1 + n + 1 > size)
        return 0;
    std::string letters((const char *)data + 1, n);
    int cut = data[1 + n];
    const uint8_t *rest = data + 2 + n;
    size_t restSize = size - 2 - n, split = restSize * cut / 255;

    std::string pa = Put("a", rest, split), pb = Put("b", rest + split, restSize - split);
    FileSys *fa = FileAt(pa), *fb = FileAt(pb), *deleted = FileAt(pa);
    {
        DiffOptions options;
        options.Init(letters.c_str());
        Diff diff;
        diff.SetOutputFile(sink);
        Error e;
        diff.Compare(fa, fb, options, &e);
        if (e.Test())
            abort(); // both files exist and are readable
        CheckTokens(diff.SequenceA(), split);
        CheckTokens(diff.SequenceB(), restSize - split);
        CheckRuns(diff.Analysis(), diff.SequenceA()->Count(), diff.SequenceB()->Count());
        for (int format = 0; format <= DiffOptions::FormatSummary; ++format) {
            DiffOptions each = options;
            each.format = format;
            diff.Write(each);
        }
        diff.CloseOutput(&e);
        diff.WriteUnifiedDeleted(deleted, &e);
    }
    delete fa;
    delete fb;
    delete deleted;
    return 0;
}
