// Diff: the entry point of the diff engine. It reads two files into token
// sequences, finds what they have in common and writes the differences in
// one of six formats to a stream:
//
//   0 normal   "2c2", "< old", "---", "> new"
//   1 context  "***************" hunks with "! ", "- ", "+ " lines
//   2 unified  "@@ -1,3 +1,4 @@" hunks with " ", "-", "+" lines
//   3 RCS      "d2 1" and "a3 1" commands, inserted lines as they are
//   4 HTML     the whole text, changes marked with coloured font tags;
//              the text itself is escaped for HTML
//   5 summary  counts of added, deleted and changed chunks and lines
//
// Use: construct; choose the output (SetOutput or SetOutputFile);
// Compare; when it succeeded, Write; CloseOutput; destroy.
#pragma once

#include <cstdio>

#include "client/diff/diffoptions.h"
#include "client/diff/diffsolver.h"
#include "client/diff/difftokens.h"
#include "support/error.h"

class FileSys;

class Diff {
  public:
    Diff() = default;
    ~Diff();
    Diff(const Diff &) = delete;
    Diff &operator=(const Diff &) = delete;

    // Writes to a stream that the caller owns.
    void SetOutputFile(FILE *stream);
    // Opens path for writing (a new file is made readable by its owner
    // only; a symbolic link is not followed). The Diff owns the stream.
    void SetOutput(const char *path, Error *e);
    // Reads a and b (two distinct file objects) into tokens of the
    // options' kind and analyses them. A failure to open or read either
    // file is left in e, and nothing may be written then.
    void Compare(FileSys *a, FileSys *b, const DiffOptions &options, Error *e);
    // Writes the result of Compare in the options' format and context.
    void Write(const DiffOptions &options);
    // Writes file in unified form as entirely deleted. A failure that e
    // holds on entry is kept and nothing is written; a read failure of
    // the file is set in e.
    void WriteUnifiedDeleted(FileSys *file, Error *e);
    // Reports a read failure of either file met while writing, then
    // flushes and closes a stream opened by SetOutput; a failed write is
    // the system error of "write" on "diff". A failure e already holds is
    // kept.
    void CloseOutput(Error *e);

    DiffTokens *SequenceA() const { return seqA; }
    DiffTokens *SequenceB() const { return seqB; }
    const DiffSolver *Analysis() const { return solver; }

  private:
    // The tokens of A from the start of one run to the end of the next:
    // a hunk of the context and unified formats.
    struct Hunk {
        const DiffRun *start;
        const DiffRun *end;
        int aLow, aHigh, bLow, bHigh;
    };

    void WriteNormal();
    void WriteHunks(int unified, int context);
    void WriteContextHunk(const Hunk &h);
    void WriteContextSide(const Hunk &h, int sideA);
    void WriteUnifiedHunk(const Hunk &h);
    void WriteRcs();
    void WriteHtml();
    void WriteSummary();
    void WriteLines(const char *prefix, DiffTokens *seq, int from, int to);

    DiffTokens *seqA = nullptr;
    DiffTokens *seqB = nullptr;
    FILE *out = nullptr;
    DiffSolver *solver = nullptr;
    DiffOptions kept;
    int ownsOutput = 0;
    int markNoNewline = 0; // the unified "\ No newline" line
};
