// The diff engine over two files: reads both, analyses them and writes the
// result in the given format to /dev/null; prints the milliseconds this
// took and the summary of the changes.
//
//   diff_bench FILE1 FILE2 [FLAGS]
#include <cstdio>
#include <ctime>

#include "client/diff/diff.h"
#include "sys/files/filesys.h"

namespace {

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The changed lines of the analysis: deleted and inserted tokens.
long Changed(const DiffSolver *solver)
{
    long n = 0;
    for (const DiffRun *r = solver->FirstRun(); r->next; r = r->next)
        n += (r->next->aStart - r->aEnd) + (r->next->bStart - r->bEnd);
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: diff_bench FILE1 FILE2 [FLAGS]\n");
        return 2;
    }
    FileSys *a = FileSys::Create(TypeBinary), *b = FileSys::Create(TypeBinary);
    a->SetPath(StrRef(argv[1]));
    b->SetPath(StrRef(argv[2]));
    DiffOptions options;
    options.Init(argc > 3 ? argv[3] : "u");
    FILE *sink = fopen("/dev/null", "wb");
    double start = Now();
    Error e;
    long changed = 0;
    {
        Diff diff;
        diff.SetOutputFile(sink);
        diff.Compare(a, b, options, &e);
        if (!e.Test()) {
            diff.Write(options);
            changed = Changed(diff.Analysis());
        }
        diff.CloseOutput(&e);
    }
    double ms = Now() - start;
    if (e.Test()) {
        StrBuf text;
        e.Fmt(&text);
        fprintf(stderr, "%s\n", text.Text());
        return 1;
    }
    printf("%.1f ms, %ld lines changed\n", ms, changed);
    fclose(sink);
    delete a;
    delete b;
    return 0;
}
