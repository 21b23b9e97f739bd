/*
 * Compares two files as token sequences and prints the differences as text. Compare builds both
 * sequences and a solver whose linked runs hold the common parts; a change is the gap between the
 * end of one run and the start of the next, so the writers walk pairs of neighbouring runs. The
 * context and unified writers first group changes into hunks, while the others go change by
 * change. Tokens may read their files again while they are compared or written, so CloseOutput
 * collects read failures as well as write failures.
 */
#include "client/diff/diff.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>

#include "sys/files/fileos.h"
#include "sys/files/filesys.h"

namespace {

// Starts with a newline because the marker follows a line that has none of its own.
const char kNoNewline[] = "\n\\ No newline at end of file\n";

// The deleted and inserted token counts of the change after run r.
int Deleted(const DiffRun *r) { return r->next->aStart - r->aEnd; }
int Inserted(const DiffRun *r) { return r->next->bStart - r->bEnd; }

// The lines after line `before` of a normal command: the line, the first
// and last line, or for no line the line after which the change goes.
void PutRange(FILE *out, int count, int before)
{
    // With before 1, a count of 3 prints "2,4", a count of 1 prints "2" and a count of 0 prints
    // "1".
    if (count > 1)
        fprintf(out, "%d,%d", before + 1, before + count);
    else
        fprintf(out, "%d", before + count);
}

int Clamp(int64_t v, int64_t low, int64_t high) { return (int)std::max(low, std::min(v, high)); }

} // namespace

// Closes an owned stream without reporting anything; a failed last write is seen only through
// CloseOutput.
Diff::~Diff()
{
    delete solver;
    delete seqA;
    delete seqB;
    if (ownsOutput && out)
        fclose(out);
}

void Diff::SetOutputFile(FILE *stream)
{
    if (ownsOutput && out)
        fclose(out);
    out = stream;
    ownsOutput = 0;
}

void Diff::SetOutput(const char *path, Error *e)
{
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    int fd = FileSysOs::calls.open(path, flags, 0600);
    FILE *stream = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!stream) {
        // Closing the descriptor may change errno, so the cause of the failure is put back before
        // Sys is called.
        int err = errno;
        if (fd >= 0)
            FileSysOs::calls.close(fd);
        errno = err;
        e->Sys("write", path);
        return;
    }
    // This call clears ownsOutput, so the flag must be set after it.
    SetOutputFile(stream);
    ownsOutput = 1;
}

void Diff::Compare(FileSys *a, FileSys *b, const DiffOptions &options, Error *e)
{
    delete solver;
    delete seqA;
    delete seqB;
    // Cleared so that an early return below leaves Write without a solver and the destructor
    // without a sequence it would delete twice.
    solver = nullptr;
    seqB = nullptr;
    kept = options;
    seqA = new DiffTokens(a, options, e);
    if (e->Test())
        return;
    seqB = new DiffTokens(b, options, e);
    if (e->Test())
        return;
    // The constructor does the whole search, so the runs are complete here. The solver stays set
    // even when a read failed, so the caller must check e before calling Write.
    solver = new DiffSolver(seqA, seqB);
    // Comparing tokens reads both files again.
    if (seqA->ReadFailed())
        *e = seqA->ReadError();
    else if (seqB->ReadFailed())
        *e = seqB->ReadError();
}

void Diff::Write(const DiffOptions &options)
{
    if (!solver || !out)
        return;
    markNoNewline = options.format == DiffOptions::FormatUnified;
    switch (options.format) {
    case DiffOptions::FormatNormal:
        WriteNormal();
        break;
    case DiffOptions::FormatContext:
    case DiffOptions::FormatUnified:
        WriteHunks(markNoNewline, options.Context());
        break;
    case DiffOptions::FormatRcs:
        WriteRcs();
        break;
    case DiffOptions::FormatHtml:
        WriteHtml();
        break;
    case DiffOptions::FormatSummary:
        WriteSummary();
        break;
    default:
        break;
    }
}

// Every token of the range with the prefix before it, as it is in the
// file; in unified output a range that ends without LF is marked.
void Diff::WriteLines(const char *prefix, DiffTokens *seq, int from, int to)
{
    // Starts at 1 so that an empty range never gets the marker; after the loop it tells about the
    // last token only.
    int endsInLf = 1;
    for (int i = from; i < to; ++i) {
        fputs(prefix, out);
        endsInLf = seq->Write(out, i, i + 1);
    }
    if (!endsInLf && markNoNewline)
        fputs(kNoNewline, out);
}

void Diff::WriteNormal()
{
    // The last run has no change after it, so the walk ends there. The solver's sentinels make
    // sure that there is a first run, even for empty files.
    for (const DiffRun *r = solver->FirstRun(); r->next; r = r->next) {
        const DiffRun *s = r->next;
        int del = Deleted(r), ins = Inserted(r);
        if (!del && !ins)
            continue;
        PutRange(out, del, r->aEnd);
        char letter = del && ins ? 'c' : del ? 'd' : 'a';
        fputc(letter, out);
        PutRange(out, ins, r->bEnd);
        fputc('\n', out);
        WriteLines("< ", seqA, r->aEnd, s->aStart);
        if (letter == 'c')
            fputs("---\n", out);
        WriteLines("> ", seqB, r->bEnd, s->bStart);
    }
}

// A hunk takes in the changes that follow as long as the run between two
// of them is at most 2n tokens long; the next hunk starts at the run that
// ended this one.
void Diff::WriteHunks(int unified, int context)
{
    // Held in 64 bits because the context count can be the largest int, and 2 * n or a position
    // plus n would then overflow.
    int64_t n = context, na = seqA->Count(), nb = seqB->Count();
    for (const DiffRun *r = solver->FirstRun(); r->next;) {
        const DiffRun *e = r->next;
        // With a context of 3, changes 6 common tokens apart share a hunk, since 3 lines after one
        // and 3 before the other leave no gap; 7 apart, they are split.
        while (e->next && e->aEnd - e->aStart <= 2 * n)
            e = e->next;
        Hunk h = {r,
                  e,
                  Clamp(r->aEnd - n, 0, na),
                  Clamp(e->aStart + n, 0, na),
                  Clamp(r->bEnd - n, 0, nb),
                  Clamp(e->bStart + n, 0, nb)};
        if (unified)
            WriteUnifiedHunk(h);
        else
            WriteContextHunk(h);
        // The run that gave this hunk its trailing context gives the next one its leading context;
        // it is longer than 2n unless it is the last run, which ends the loop.
        r = e;
    }
}

void Diff::WriteContextHunk(const Hunk &h)
{
    fputs("***************\n", out);
    fprintf(out, "*** %d,%d ****\n", h.aLow + 1, h.aHigh);
    WriteContextSide(h, 1);
    fprintf(out, "--- %d,%d ----\n", h.bLow + 1, h.bHigh);
    WriteContextSide(h, 0);
}

// One side of a context hunk, written only when some change of the hunk
// has lines on that side: common lines with "  ", changed lines with "! "
// when the change has lines on both sides, else with "- " or "+ ".
void Diff::WriteContextSide(const Hunk &h, int sideA)
{
    DiffTokens *seq = sideA ? seqA : seqB;
    int any = 0;
    for (const DiffRun *r = h.start; r != h.end; r = r->next)
        any |= sideA ? Deleted(r) : Inserted(r);
    if (!any)
        return;
    int pos = sideA ? h.aLow : h.bLow;
    for (const DiffRun *r = h.start; r != h.end; r = r->next) {
        int mine = sideA ? Deleted(r) : Inserted(r);
        int theirs = sideA ? Inserted(r) : Deleted(r);
        // A change with no lines on this side leaves pos alone, so the common lines before and
        // after it come out together with the next range.
        if (!mine)
            continue;
        int from = sideA ? r->aEnd : r->bEnd;
        WriteLines("  ", seq, pos, from);
        WriteLines(theirs ? "! " : sideA ? "- " : "+ ", seq, from, from + mine);
        pos = from + mine;
    }
    WriteLines("  ", seq, pos, sideA ? h.aHigh : h.bHigh);
}

void Diff::WriteUnifiedHunk(const Hunk &h)
{
    fprintf(out, "@@ -%d,%d +%d,%d @@\n", h.aLow + 1, h.aHigh - h.aLow, h.bLow + 1,
            h.bHigh - h.bLow);
    int pos = h.aLow;
    for (const DiffRun *r = h.start; r != h.end; r = r->next) {
        // Common lines are taken from A, so where the options ignore white space, B's form of such
        // a line is not shown.
        WriteLines(" ", seqA, pos, r->aEnd);
        WriteLines("-", seqA, r->aEnd, r->next->aStart);
        WriteLines("+", seqB, r->bEnd, r->next->bStart);
        pos = r->next->aStart;
    }
    WriteLines(" ", seqA, pos, h.aHigh);
}

void Diff::WriteRcs()
{
    for (const DiffRun *r = solver->FirstRun(); r->next; r = r->next) {
        int del = Deleted(r), ins = Inserted(r);
        if (del)
            fprintf(out, "d%d %d\n", r->aEnd + 1, del);
        if (!ins)
            continue;
        fprintf(out, "a%d %d\n", r->next->aStart, ins);
        seqB->Write(out, r->bEnd, r->next->bStart);
    }
}

void Diff::WriteHtml()
{
    for (const DiffRun *r = solver->FirstRun(); r; r = r->next) {
        seqA->WriteHtml(out, r->aStart, r->aEnd);
        // Tested only after the run is written, because the common text after the last change must
        // appear too.
        if (!r->next)
            break;
        fputs("<font color=red>", out);
        seqA->WriteHtml(out, r->aEnd, r->next->aStart);
        fputs("</font><font color=blue>", out);
        seqB->WriteHtml(out, r->bEnd, r->next->bStart);
        fputs("</font>", out);
    }
}

void Diff::WriteSummary()
{
    int adds = 0, added = 0, dels = 0, deleted = 0, changes = 0, changedOld = 0, changedNew = 0;
    for (const DiffRun *r = solver->FirstRun(); r->next; r = r->next) {
        int del = Deleted(r), ins = Inserted(r);
        // A gap with tokens on both sides counts once as changed, not as a deletion and an
        // addition: 2 old and 3 new lines give "changed 1 chunks 2 / 3 lines".
        if (del && ins) {
            ++changes;
            changedOld += del;
            changedNew += ins;
        } else if (del) {
            ++dels;
            deleted += del;
        } else if (ins) {
            ++adds;
            added += ins;
        }
    }
    fprintf(out,
            "add %d chunks %d lines\ndeleted %d chunks %d lines\nchanged %d chunks %d / %d "
            "lines\n",
            adds, added, dels, deleted, changes, changedOld, changedNew);
}

// The file's lines, read as line tokens, each with "-".
void Diff::WriteUnifiedDeleted(FileSys *file, Error *e)
{
    if (e->Test() || !out)
        return;
    // Default options read whole lines, and the local sequence leaves the result of Compare
    // untouched.
    DiffOptions lines;
    DiffTokens seq(file, lines, e);
    if (e->Test())
        return;
    fprintf(out, "@@ -1,%d +1,0 @@\n", seq.Count());
    markNoNewline = 1;
    WriteLines("-", &seq, 0, seq.Count());
    if (seq.ReadFailed())
        *e = seq.ReadError();
}

void Diff::CloseOutput(Error *e)
{
    for (DiffTokens *seq : {seqA, seqB}) {
        if (seq && seq->ReadFailed() && !e->Test())
            *e = seq->ReadError();
    }
    if (!ownsOutput || !out)
        return;
    // ferror catches a write that failed earlier, even when this last flush succeeds.
    int failed = fflush(out) != 0 || ferror(out);
    int err = errno;
    if (fclose(out) != 0 && !failed) {
        failed = 1;
        err = errno;
    }
    // fclose ends the stream even when it fails, so the pointer is dropped to keep the destructor
    // from closing it again.
    out = nullptr;
    ownsOutput = 0;
    if (failed && !e->Test()) {
        errno = err;
        e->Sys("write", "diff");
    }
}
