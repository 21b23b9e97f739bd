/*
 * Serves a command's output, prompts and file work through the standard streams and the user's own
 * programs. Messages are split by severity: information goes to standard output with a level
 * prefix, the rest to standard error, each through the status form and then the plain form, so a
 * subclass can step in at either. Edit, diff and merge look up a program setting, line up its
 * arguments and meet in RunExternal, which starts the program directly or, with a pager, as a
 * pipe. Prompts and chained input share one line reader on standard input.
 */
#include "client/clientuser.h"

#include <cstdio>
#include <cstring>

#include "client/clientmerge.h"
#include "client/clientresolveaction.h"
#include "client/diff/clientdiff.h"
#include "client/q9tag.h"
#include "support/msgs.h"
#include "sys/charset/charsetapi.h"
#include "sys/commandrunner.h"
#include "sys/enviro.h"
#include "sys/files/filesys.h"
#include "sys/signaler.h"

namespace {

const char kFilesDiffer[] = "(... files differ ...)";

// The mask drops the modifier bits of the type word, so a file with extra flags still compares
// equal to its plain base type.
int BaseType(FileSys *f) { return f->type & TypeMask; }

// Unicode and UTF-16 files count as text here, which lets Edit open them and DiffToFile compare
// them by line.
int IsTextType(FileSys *f)
{
    int t = BaseType(f);
    return t == TypeText || t == TypeUnicode || t == TypeUtf16;
}

int IsUnicodeType(FileSys *f)
{
    int t = BaseType(f);
    return t == TypeUnicode || t == TypeUtf16;
}

// A chained input ends at a line holding only "." and its line end.
int IsChainEnd(const char *line, int length)
{
    // A bare "." with no line end, as the last line of the input may be, does not match and is
    // kept as data. ".\n" has length 2 and ".\r\n" has 3; ".a\n" fails on its second character.
    return length <= 3 && line[0] == '.' && (line[1] == '\r' || line[1] == '\n');
}

// Reads one line of at most ClientUser::kLineMax bytes; 0 at the end of
// the input.
int ReadLine(char *buf, int size, int *length)
{
    // fgets stops after size - 1 bytes, so a longer line arrives in pieces over several calls, and
    // only its last piece carries the line end.
    if (!fgets(buf, size, stdin))
        return 0;
    *length = (int)strlen(buf);
    return 1;
}

// The program with its words and the literal arguments, started directly.
void RunDirect(const char *command, const char *const *args, int count)
{
    CommandArgs words;
    words.AddCmd(command);
    for (int i = 0; i < count; ++i)
        words.AddArg(args[i]);
    char *w[CommandRunner::kMaxWords + 1];
    int n = words.Argv(w, CommandRunner::kMaxWords + 1);
    CommandArgv argv;
    argv.SetArgs(n, w);
    CommandRunner runner;
    runner.Run(argv);
}

// The program piped into the pager. The shell builds the pipe; the
// program's arguments and the pager reach it as positional parameters.
void RunPaged(const char *command, const char *const *args, int count, const char *pager)
{
    CommandArgs line;
    line.AddCmd(command);
    for (int i = 0; i < count; ++i)
        line.AddArg(args[i]);
    line.AddCmd("|");
    line.AddArg(pager);
    CommandRunner runner;
    runner.Run(line);
}

} // namespace

// --- input ---------------------------------------------------------------

void ClientUser::InputData(StrBuf *data, Error *)
{
    if (commandChaining) {
        char line[kLineMax + 1];
        int length;
        while (ReadLine(line, sizeof line, &length) && !IsChainEnd(line, length))
            data->Append(line, length);
    } else {
        int chunk = FileSys::BufferSize();
        // A chunk of 0 would make fread return 0 at once and the input would look empty.
        if (chunk < 1)
            chunk = 4096;
        size_t n;
        do {
            // Each round reserves a full chunk, then SetEnd cuts the buffer back to the bytes that
            // arrived. A short read does not end the loop; only a read of 0 bytes does, and it
            // leaves the length as it was.
            char *p = data->Alloc(chunk);
            n = fread(p, 1, chunk, stdin);
            data->SetEnd(p + n);
        } while (n > 0);
    }
    data->Terminate();
}

void ClientUser::Prompt(const StrPtr &msg, StrBuf &rsp, int noEcho, Error *e)
{
    PromptEx(msg, rsp, noEcho, 0, e);
}

void ClientUser::PromptEx(const StrPtr &msg, StrBuf &rsp, int noEcho, int noOutput, Error *e)
{
    if (!noOutput)
        fwrite(msg.Text(), 1, msg.Length(), stdout);
    // The question usually has no line end, so without the flush it could stay in the buffer while
    // the program already waits for the answer.
    fflush(stdout);
    NoEcho *echo = noEcho ? new NoEcho : nullptr;
    char line[kLineMax + 1];
    int length = 0;
    int got = ReadLine(line, sizeof line, &length);
    // This comes before the test of got, so that the end of the input passes through the echo
    // cleanup as well.
    EchoCleanup(echo);
    rsp.Clear();
    if (!got) {
        rsp.Terminate();
        e->Set(MsgClient::Eof);
        return;
    }
    // Only the '\n' is cut: "yes\n" of length 4 becomes "yes" of length 3. A bare return gives an
    // empty answer without an error, which callers can tell from the end of the input by e.
    if (length && line[length - 1] == '\n')
        --length;
    rsp.Set(line, length);
}

void ClientUser::ErrorPause(char *text, Error *e)
{
    OutputErrorStatus(text);
    StrBuf answer;
    Prompt(StrRef("Hit return to continue..."), answer, 0, e);
}

// --- errors and output ---------------------------------------------------

void ClientUser::HandleError(Error *e)
{
    StrBuf text;
    e->Fmt(&text, EF_NEWLINE);
    OutputErrorStatus(text.Text());
}

void ClientUser::Message(Error *e)
{
    // Only E_INFO takes the information path. Its text is formatted without a line end because
    // OutputInfo adds one, while OutputError prints the text as it gets it.
    if (e->GetSeverity() != E_INFO) {
        HandleError(e);
        return;
    }
    StrBuf text;
    e->Fmt(&text, EF_PLAIN);
    // The generic code becomes the level digit: 1 gives '1', which OutputInfo shows as "... ", and
    // 0 gives '0', shown without a prefix.
    OutputInfoStatus((char)('0' + e->GetGeneric()), text.Text());
}

void ClientUser::OutputError(const char *text)
{
    // Standard output is buffered; flushing it first keeps the error after the output that
    // preceded it when both go to one terminal.
    fflush(stdout);
    fputs(text, stderr);
    fflush(stderr);
}

void ClientUser::OutputInfo(char level, const char *text)
{
    if (level == '1')
        fputs("... ", stdout);
    else if (level == '2')
        fputs("... ... ", stdout);
    fputs(text, stdout);
    fputc('\n', stdout);
}

void ClientUser::OutputBinary(const char *data, int length) { fwrite(data, 1, length, stdout); }

void ClientUser::OutputText(const char *data, int length) { fwrite(data, 1, length, stdout); }

int ClientUser::RecordWanted() { return 1; }

void ClientUser::OutputFstatInfo(StrDict *record)
{
    StrRef name, value;
    for (int i = 0; record->VarAt(i, name, value); ++i) {
        if (name == Q9Tag::v_func || name == Q9Tag::v_specFormatted)
            continue;
        StrBuf line;
        line << name << " " << value;
        // strncmp gives 0 for a name that begins with "other", so such a field is nested one level
        // deeper: "... ... " in place of "... ".
        OutputInfoStatus(strncmp(name.Text(), "other", 5) ? '1' : '2', line.Text());
    }
    // The empty line marks the end of the record.
    OutputInfo('0', "");
}

void ClientUser::Help(const char *const *lines)
{
    for (; *lines; ++lines) {
        fputs(*lines, stdout);
        fputc('\n', stdout);
    }
}

int ClientUser::OutputErrorStatus(const char *text)
{
    OutputError(text);
    return 0;
}

int ClientUser::OutputInfoStatus(char level, const char *text)
{
    OutputInfo(level, text);
    return 0;
}

int ClientUser::OutputBinaryStatus(const char *data, int length)
{
    OutputBinary(data, length);
    return 0;
}

int ClientUser::OutputTextStatus(const char *data, int length)
{
    OutputText(data, length);
    return 0;
}

int ClientUser::HelpStatus(const char *const *lines)
{
    Help(lines);
    return 0;
}

// --- files and programs --------------------------------------------------

const char *ClientUser::Setting(const char *name, const char *alt)
{
    // Until SetClient has supplied the settings of a client, the global ones are used.
    Enviro *env = enviro ? enviro : &::enviro;
    const char *v = env->Get(name);
    return v || !alt ? v : env->Get(alt);
}

void ClientUser::Edit(FileSys *f, Error *e)
{
    if (!IsTextType(f)) {
        e->Set(MsgClient::CantEdit) << f->Path();
        return;
    }
    const char *editor = Setting("Q9EDITOR", "EDITOR");
    RunExternal(editor ? editor : "vi", f->Path()->Text(), nullptr, nullptr, nullptr, nullptr,
                nullptr, e);
}

void ClientUser::Diff(FileSys *f1, FileSys *f2, int doPage, char *diffFlags, Error *e)
{
    DiffToFile(f1, f2, nullptr, doPage, diffFlags, e);
}

void ClientUser::DiffToFile(FileSys *f1, FileSys *f2, FileSys *out, int doPage, char *diffFlags,
                            Error *e)
{
    if (IsTextType(f1) && IsTextType(f2)) {
        if (!ExternalDiff(f1, f2, doPage, diffFlags, e))
            ClientDiff(this).Run(f1, f2, out, doPage ? Setting("Q9PAGER", "PAGER") : nullptr,
                                 diffFlags, e);
        return;
    }
    // Compare gives 0 for equal files, which then produce no output at all.
    if (!f1->Compare(f2, e) || e->Test())
        return;
    if (!out) {
        fputs(kFilesDiffer, stdout);
        fputc('\n', stdout);
        return;
    }
    out->Open(OpenWrite, e);
    if (e->Test())
        return;
    StrBuf line;
    line << kFilesDiffer << "\n";
    out->Write(line.Text(), line.Length(), e);
    // The file is closed even after a failed write. The close has its own Error so that it cannot
    // hide the write error, and counts only when the write succeeded.
    Error closing;
    out->Close(&closing);
    if (!e->Test() && closing.Test())
        *e = closing;
}

// The user's diff program; 0 when none is set.
int ClientUser::ExternalDiff(FileSys *f1, FileSys *f2, int doPage, const char *flags, Error *e)
{
    // The Unicode program is chosen by the type of f1 alone and wins over the general one. With
    // only Q9DIFFUNICODE set, plain text files get 0 here and go to the built-in diff.
    const char *diff = Setting("Q9DIFF", "DIFF");
    const char *unicodeDiff = IsUnicodeType(f1) ? Setting("Q9DIFFUNICODE") : nullptr;
    const char *pager = doPage ? Setting("Q9PAGER", "PAGER") : nullptr;
    const char *program = unicodeDiff ? unicodeDiff : diff;
    if (!program)
        return 0;
    // At most four slots are filled, in the order flags, character set, f1, f2. Unused ones stay
    // null and RunExternal skips them: without flags or character set, the files are args[0] and
    // args[1].
    const char *args[5] = {};
    int n = 0;
    StrBuf flagArg;
    if (flags && *flags) {
        flagArg << "-" << flags;
        args[n++] = flagArg.Text();
    }
    const char *csName = unicodeDiff ? CharSetApi::Name(f1->contentCharSet) : nullptr;
    // An unknown character set is passed as an empty string, since RunExternal drops a null and
    // the file names would move up one place.
    if (unicodeDiff)
        args[n++] = csName ? csName : "";
    args[n++] = f1->Path()->Text();
    args[n++] = f2->Path()->Text();
    RunExternal(program, args[0], args[1], args[2], args[3], args[4], pager, e);
    return 1;
}

void ClientUser::Merge(FileSys *base, FileSys *theirs, FileSys *yours, FileSys *result, Error *e)
{
    const char *unicodeMerge = Setting("Q9MERGEUNICODE");
    // All three conditions must hold; a Unicode result without a character set falls through to
    // the general merge program, which gets the same four files but no character set name.
    if (IsUnicodeType(result) && result->contentCharSet && unicodeMerge) {
        const char *cs = CharSetApi::Name(result->contentCharSet);
        RunExternal(unicodeMerge, cs ? cs : "", base->Path()->Text(), theirs->Path()->Text(),
                    yours->Path()->Text(), result->Path()->Text(), nullptr, e);
        return;
    }
    const char *merger = Setting("Q9MERGE", "MERGE");
    if (!merger) {
        e->Set(MsgClient::NoMerger);
        return;
    }
    RunExternal(merger, base->Path()->Text(), theirs->Path()->Text(), yours->Path()->Text(),
                result->Path()->Text(), nullptr, nullptr, e);
}

MergeChoice ClientUser::Resolve(ClientMerge *m, Error *e) { return m->Resolve(e); }

MergeChoice ClientUser::ResolveAction(ClientResolveAction *a, int preview, Error *e)
{
    return a->Prompt(preview, e);
}

FileSys *ClientUser::NewFile(int type) { return FileSys::Create(type); }

void ClientUser::CommandDone() {}

void ClientUser::SetOutputCharsetId(int id) { outputCharset = id; }

void ClientUser::DisableSignalCleanup() { signaler.Disable(); }

void ClientUser::RunExternal(const char *command, const char *a1, const char *a2, const char *a3,
                             const char *a4, const char *a5, const char *pager, Error *)
{
    const char *given[5] = {a1, a2, a3, a4, a5};
    const char *args[5];
    int count = 0;
    for (const char *a : given)
        if (a)
            args[count++] = a;
    // Text still in the buffer must come out before the program writes to the same terminal.
    fflush(stdout);
    // Block and Catch enclose both ways of running the program; a return added between them would
    // leave the signal handling blocked.
    signaler.Block();
    if (pager)
        RunPaged(command, args, count, pager);
    else
        RunDirect(command, args, count);
    signaler.Catch();
}
