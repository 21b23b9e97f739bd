/*
 * Turns the callbacks of a running server command into pieces of an HTML page. Text, record,
 * message and error callbacks first make sure that BeginPane has run, then hand their data to the
 * rendering operations, which are empty here apart from InfoLine and ErrorBox; CommandDone runs
 * EndPane and readies the object for another command. Failed errors are matched against a rule
 * table that picks silence, a box or a hint, and the graver outcomes set the stopped flag. The
 * rest are helpers for panes: error rows, links that carry the request's state, breadcrumbs and
 * the bit mask of a file's state. HTML leaves through Send, so the request can capture it instead
 * of writing it.
 */
#include "web/framework/q9wpane.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/client.h"
#include "client/diff/diff.h"
#include "support/debug.h"
#include "support/msgs.h"
#include "support/spec.h"
#include "support/specdata.h"
#include "sys/enviro.h"
#include "sys/files/filesys.h"
#include "sys/files/pathsys.h"
#include "web/framework/filerecord.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wview.h"
#include "web/framework/q9wworkspacepath.h"
#include "web/server/actioncodes.h"
#include "web/server/charsetsearch.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstatecopy.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

// Stands in for the real message when the server's level is 7 or below, and is also what the
// default InfoLine shows.
const char q9wPane::kOldServer[] = "Q9web requires Quorvant server version of 99.2 or above";
const char q9wPane::kFormWithoutData[] = "Form contains no data.";

namespace {

// Bounds both the entry array of SeqFieldOrder and the largest "seq" value it accepts.
const int kMaxSeqEntries = 53;

// One row of the table of failed errors: the first row whose generic code
// and conditions hold decides.
struct ErrorRule {
    int generic;      // -1: any code
    int level;        // 1: protocol level above 7; -1: 7 or below; 0: any
    const char *has;  // the text holds it (null: any text)
    const char *has2; // and this too
    int asWarning;    // -1: either mode
    int noAuth;       // -1: with or without authentication
    // ReportError sets the stopped flag for every outcome except ShowNothing and ShowBox.
    q9wPane::Outcome outcome;
};

// Order matters: rows with a text or mode condition stand before the plain row of the same generic
// code, which would otherwise hide them. For example, generic 4 with "Password invalid" passes
// over two rows whose text is missing and stops at StopLoginHint, while other texts of code 4 fall
// through to ShowBox. The text match is case-sensitive, hence the rows for both "password" and
// "Password".
const ErrorRule kErrorRules[] = {
    {0, 0, nullptr, nullptr, -1, -1, q9wPane::ShowNothing},
    {1, 1, "password", nullptr, -1, -1, q9wPane::StopChangeHint},
    {1, 1, "Password", nullptr, -1, -1, q9wPane::StopChangeHint},
    {1, 1, "q9 login", nullptr, -1, -1, q9wPane::StopLoginHint},
    {1, 1, nullptr, nullptr, -1, -1, q9wPane::ShowBox},
    {1, -1, nullptr, nullptr, -1, -1, q9wPane::StopOldServer},
    {2, 0, "use 'client' command", nullptr, -1, -1, q9wPane::StopClientHint},
    {2, 0, "User", "doesn't exist", -1, -1, q9wPane::StopLoginHint},
    {2, 0, nullptr, nullptr, 0, -1, q9wPane::ShowBox},
    {2, 0, nullptr, nullptr, 1, -1, q9wPane::ShowNothing},
    {4, 0, "Password should be", nullptr, -1, -1, q9wPane::StopChangeHint},
    {4, 0, "please login again", nullptr, -1, -1, q9wPane::StopLoginHint},
    {4, 0, "Password invalid", nullptr, -1, -1, q9wPane::StopLoginHint},
    {4, 0, nullptr, nullptr, -1, -1, q9wPane::ShowBox},
    {33, 0, nullptr, nullptr, -1, -1, q9wPane::StopWithBox},
    {34, 0, nullptr, nullptr, -1, -1, q9wPane::StopWithBox},
    {35, 0, nullptr, nullptr, -1, -1, q9wPane::StopWithBox},
    {37, 0, nullptr, nullptr, -1, -1, q9wPane::StopWithBox},
    {38, 0, nullptr, nullptr, -1, -1, q9wPane::StopWithBox},
    {36, 0, "Quorvant password (Q9PASSWD)", nullptr, -1, 1, q9wPane::StopAdminNotice},
    {36, 0, "Quorvant password (Q9PASSWD)", nullptr, -1, 0, q9wPane::StopLoginHint},
    {36, 0, nullptr, nullptr, -1, -1, q9wPane::StopWithBox},
    {-1, 0, nullptr, nullptr, -1, -1, q9wPane::ShowBox},
};

bool Holds(const char *text, const char *part) { return !part || strstr(text, part); }

// The conditions of a row are joined by "and"; a wildcard value (-1, 0 for the level, null for a
// text) drops its condition.
bool RuleHolds(const ErrorRule &r, int generic, const char *text, int level, int asWarning,
               int noAuth)
{
    if (r.generic != -1 && r.generic != generic)
        return false;
    // The border lies between 7 and 8: level 7 still matches the rows marked -1, level 8 the rows
    // marked 1.
    if ((r.level == 1 && level <= 7) || (r.level == -1 && level > 7))
        return false;
    if (r.asWarning != -1 && r.asWarning != (asWarning ? 1 : 0))
        return false;
    if (r.noAuth != -1 && r.noAuth != (noAuth ? 1 : 0))
        return false;
    return Holds(text, r.has) && Holds(text, r.has2);
}

// Text files for the diff hook: text, unicode and utf16.
bool IsTextLike(FileSys *f)
{
    // The base type sits in the low four bits; the mask drops the modifier bits above them, so a
    // text file with modifiers still compares equal to TypeText.
    int base = f->type & 0xf;
    return base == TypeText || base == TypeUnicode || base == TypeUtf16;
}

// Diff flags as they may reach a program's arguments: letters and digits.
void SafeFlags(const char *flags, StrBuf &out)
{
    // Other characters are dropped and not treated as an error: "-du5; x" becomes "du5x". Null
    // flags give an empty string. The cast is needed because isalnum is undefined for negative
    // char values.
    out.Clear();
    for (const char *p = flags; p && *p; ++p)
        if (isalnum((unsigned char)*p))
            out.Extend(*p);
    out.Terminate();
}

// Prints the plain value of a field and then its numbered values, up to the first index that is
// missing.
void DebugSpec(Spec *spec, StrDict *values)
{
    for (int i = 0; i < spec->Count(); ++i) {
        SpecField *f = spec->Get(i);
        StrPtr *v = values->GetVar(f->tag);
        printf("%s: %s\n", f->tag.Text(), v ? v->Text() : "");
        for (int x = 0;; ++x) {
            StrPtr *item = values->GetVar(f->tag, x);
            if (!item)
                break;
            printf("%s: %s\n", f->tag.Text(), item->Text());
        }
    }
}

} // namespace

// The view and the request are borrowed: the destructor frees just the two specs, so both must
// outlive the pane.
q9wPane::q9wPane(q9wView *v, q9wRequest *r) : view(v), request(r) {}

q9wPane::~q9wPane()
{
    delete spec;
    delete spareSpec;
}

void q9wPane::Send(const StrPtr &html) { request->WriteOrCapture(html); }

int q9wPane::ServerLevel()
{
    // A server that has not reported its level counts as 0, which puts it on the old side of each
    // threshold used here (7, 15 and 17).
    const StrPtr *level = request->api->GetProtocol("server2");
    return level ? level->Atoi() : 0;
}

// Whichever callback comes first opens the pane. CommandDone clears the flag again, so the same
// object can open a new pane for its next command.
void q9wPane::BeginOnce()
{
    if (begun)
        return;
    BeginPane();
    begun = 1;
}

// --- callbacks ------------------------------------------------------------

void q9wPane::OutputInfo(char level, const char *text)
{
    BeginOnce();
    InfoLine(text, level);
}

void q9wPane::OutputText(const char *data, int length)
{
    BeginOnce();
    if (length > 0) {
        // The data comes with a length and TextOutput takes none, so the copy supplies the closing
        // NUL. An empty block still opens the pane but writes nothing.
        StrBuf text(StrRef(data, length));
        TextOutput(text.Text());
    }
}

void q9wPane::OutputBinary(const char *data, int length)
{
    BeginOnce();
    // The length is passed along, so NUL bytes inside the data do not end it.
    if (length > 0)
        BinaryOutput(data, length);
}

void q9wPane::OutputError(const char *text)
{
    BeginOnce();
    // On a newer server the text is shown and the page goes on; on an old one the version notice
    // replaces the text and the pane stops.
    if (ServerLevel() > 7) {
        ErrorBox(text, 1);
        return;
    }
    ErrorBox(kOldServer, 1);
    stopped = 1;
}

void q9wPane::CommandDone()
{
    // A command that produced no output still gets its BeginPane here, so EndPane has something to
    // close.
    BeginOnce();
    EndPane();
    begun = 0;
}

void q9wPane::HandleError(Error *e) { ReportError(e, 0); }

void q9wPane::Message(Error *e)
{
    // Just informational messages are handled below; warnings and errors go the way of
    // HandleError.
    if (e->GetSeverity() != E_INFO) {
        HandleError(e);
        return;
    }
    const ErrorId *id = e->GetId(0);
    // The message is recognised by its subsystem and code, not by its wording.
    if (id && id->Subsystem() == MsgServer::TriggerOutput.Subsystem() &&
        id->SubCode() == MsgServer::TriggerOutput.SubCode()) {
        // A trigger's output is for the server's operator, never the page;
        // with -i standard output is the browser's connection.
        if (!request->inetd) {
            StrBuf text;
            e->Fmt(&text, EF_NEWLINE);
            fwrite(text.Text(), 1, text.Length(), stdout);
            fflush(stdout);
        }
        e->Clear();
        return;
    }
    StrBuf text;
    e->Fmt(&text, EF_PLAIN);
    // The generic code travels as a character, so 2 arrives in InfoLine as '2' (50) and not as the
    // number 2; codes above 9 run on past the digits, 33 giving 'Q'.
    OutputInfo((char)('0' + e->GetGeneric()), text.Text());
}

// A prompt is left unanswered: the buffer stays as the caller passed it.
void q9wPane::Prompt(const StrPtr &, StrBuf &, int, Error *) {}

// Answers the server's request for a form. The posted fields are read under the definition in
// "specdef", and the resulting table is formatted back into spec text for the server. If the
// definition does not decode or the post cannot be parsed, data is left alone, an error box is
// written and the pane stops.
void q9wPane::InputData(StrBuf *data, Error *)
{
    Client *client = GetClient();
    StrPtr *specdef = client ? client->GetVar("specdef") : nullptr;
    // Without a client or a definition there is nothing to parse the post by; data is left
    // untouched and no error is shown.
    if (!specdef)
        return;
    int debug = q9debug.GetLevel(DT_NET) > 2;
    if (debug)
        printf("specdef: %s\n", specdef->Text());
    Error e;
    Spec form;
    form.Decode(*specdef, &e);
    if (e.Test() || !request->ParseFormPost(&form, nullptr)) {
        ErrorBox(kFormWithoutData, 1);
        stopped = 1;
        return;
    }
    StrBuf text;
    form.Format(&request->specTable, &text);
    data->Set(text);
    if (debug)
        printf("form: %s\n", text.Text());
}

// Once the page limit warning is out, a pane whose records are rows wants no more of them; other
// panes keep receiving records.
int q9wPane::RecordWanted() { return !pageLimitWarned || !RecordsAreRows(); }

int q9wPane::RecordsAreRows() { return 0; }

void q9wPane::OutputFstatInfo(StrDict *record)
{
    // One dictionary takes every record of the pane and keeps its storage
    // from record to record; a record that arrives while another is still
    // handled gets a dictionary of its own.
    std::unique_ptr<StrBufDict> own;
    // A nested record must not clear recordFields, because the outer record's StatRecord may still
    // be reading it.
    if (recordFieldsBusy)
        own.reset(new StrBufDict);
    StrBufDict &fields = own ? *own : recordFields;
    fields.ClearVars();
    // The busy flag belongs to the record that uses the shared dictionary, so a record with its
    // own dictionary gives the hold no flag.
    RecordFieldsHold hold(own ? nullptr : &recordFieldsBusy);
    // A spec record holds "specdef"; the copy notes whether one came.
    int mayHoldSpec = 0;
    StrRef n, v;
    for (int i = 0; record->VarAt(i, n, v); ++i) {
        fields.SetVar(n, v);
        // The first letter is tested before the full comparison because this runs for each field
        // of each record.
        mayHoldSpec |= n.Text()[0] == 's' && !strcmp(n.Text(), "specdef");
    }
    if (!begun) {
        // The first record's hooks could change the copy: then it is
        // looked up (a lookup of a large record indexes all its names).
        int copied = fields.Count();
        FirstRecord(&fields);
        BeginPane();
        begun = 1;
        mayHoldSpec |= fields.Count() != copied;
    }
    delete spec;
    // The spare changes hands: spareSpec is cleared next, so one pointer at a time owns the
    // object. A record without "specdef" leaves this spec empty, but StatRecord still finds one.
    spec = spareSpec ? spareSpec : new Spec;
    spareSpec = nullptr;
    StrPtr *specdef = mayHoldSpec ? fields.GetVar("specdef") : nullptr;
    if (!specdef) {
        StatRecord(&fields);
    } else {
        StrBufDict values;
        SpecDataTable table(&values);
        int debug = q9debug.GetLevel(DT_NET) > 2;
        StrPtr *data = fields.GetVar("data");
        Error e;
        spec->Decode(*specdef, &e);
        // With both a definition and "data", the form's text is parsed into values and StatRecord
        // gets those instead of the raw record fields.
        if (data && !e.Test()) {
            spec->Parse(data->Text(), &table, &e, 0);
            if (debug) {
                DebugSpec(spec, &values);
                printf("specString = %s\n", data->Text());
            }
            // Reordering comes after the parse: it replaces spec, while the values are looked up
            // by tag and so stay valid. StatRecord then meets the fields in the new order.
            if (ServerLevel() > 15)
                SeqFieldOrder(*specdef);
            StatRecord(&values);
        } else {
            // There is no "data", or the definition did not decode: the record's own fields serve
            // as the values, and the decode error is not reported.
            if (debug)
                DebugSpec(spec, &fields);
            StatRecord(&fields);
        }
    }
    // A spec still as new serves the next record.
    if (spec && !spareSpec && !spec->Count() && !spec->GetComment().Length())
        spareSpec = spec;
    else
        delete spec;
    // After a record the object is either freed or parked in spareSpec. If spec still pointed to
    // it, the destructor would delete it a second time.
    spec = nullptr;
}

// Rebuilds spec with its fields in the order that the "seq" marks ask for. The definition is cut
// at ";;" into entries; position N takes the entry with "seq:N", or else the first unused entry
// without a mark. With A, B (seq:1) and C, position 1 takes B, position 2 takes A and position 3
// takes C.
void q9wPane::SeqFieldOrder(const StrPtr &definition)
{
    // The order matters just for a spec that can be edited, and the text search spares the work
    // for definitions that have no mark at all.
    if (!specEditable || !strstr(definition.Text(), "seq"))
        return;
    struct Entry {
        const char *p;
        int length;
        int seq;
        int taken;
    } entries[kMaxSeqEntries];
    int count = 0;
    const char *p = definition.Text(), *end = definition.End();
    while (p < end && count < kMaxSeqEntries) {
        const char *stop = strstr(p, ";;");
        // The end mark stays with its entry, so the entries can be joined again in another order
        // without adding separators.
        const char *entryEnd = stop ? stop + 2 : end;
        Entry &en = entries[count++];
        en.p = p;
        en.length = (int)(entryEnd - p);
        en.seq = 0;
        en.taken = 0;
        // The copy keeps the search inside this entry; on the definition itself, strstr would run
        // on and find the "seq" of a later field.
        StrBuf text(StrRef(p, en.length));
        const char *seq = strstr(text.Text(), "seq");
        const char *colon = seq ? strchr(seq, ':') : nullptr;
        if (colon) {
            int64_t n = StrPtr::ParseInt64(colon + 1);
            // Out of range, as 60 is against the limit of 53, becomes -1, which is neither a
            // position nor "unmarked". Such an entry is not chosen, so a position stays empty and
            // the decoded order is kept.
            en.seq = n < 0 || n > kMaxSeqEntries ? -1 : (int)n;
        }
        p = entryEnd;
    }
    if (p < end)
        return; // more fields than the order holds: none is dropped
    StrBuf ordered;
    for (int position = 1; position <= count; ++position) {
        Entry *chosen = nullptr;
        for (int i = 0; i < count && !chosen; ++i)
            if (!entries[i].taken && entries[i].seq == position)
                chosen = &entries[i];
        for (int i = 0; i < count && !chosen; ++i)
            if (!entries[i].taken && entries[i].seq == 0)
                chosen = &entries[i];
        // Two entries that both say "seq:1" end here as well: the second fits no position, so one
        // of them finds no entry.
        if (!chosen)
            return; // a gap nothing fills: the decoded order stays
        chosen->taken = 1;
        ordered.Append(chosen->p, chosen->length);
        // The last entry may come without its end mark.
        if (chosen->length < 2 || strncmp(chosen->p + chosen->length - 2, ";;", 2))
            ordered.Append(";;");
    }
    Error e;
    // Decoding goes into a new object, and the present spec is given up only after that has
    // succeeded.
    std::unique_ptr<Spec> reordered(new Spec);
    reordered->Decode(ordered, &e);
    if (e.Test())
        return;
    delete spec;
    spec = reordered.release();
}

// Shows the difference of two files. If either is not text, a single line says that they differ,
// and equal files give no output. Text files go to the program named in the environment when the
// request is local, and otherwise through InternalDiff.
void q9wPane::Diff(FileSys *f1, FileSys *f2, int, char *diffFlags, Error *e)
{
    if (!IsTextLike(f1) || !IsTextLike(f2)) {
        if (f1->Compare(f2, e) && !e->Test())
            OutputInfo('0', "(... files differ ...)\n");
        return;
    }
    StrBuf flags;
    SafeFlags(diffFlags, flags);
    // Used when the command has no environment of its own. It is declared at this level because
    // program may point to text it holds, which is needed until the program has run.
    Enviro own;
    Enviro *env = GetEnviro() ? GetEnviro() : &own;
    const char *program = env->Get("Q9DIFF");
    // DIFF is asked just when Q9DIFF gives null. An empty Q9DIFF that is not null therefore skips
    // DIFF and leads to the internal diff.
    if (!program)
        program = env->Get("DIFF");
    if (program && *program && request->IsLocal()) {
        // The program runs without a shell: each path is one argument.
        if (flags.Length()) {
            StrBuf flagArg;
            // The cleaned flags become one argument, "du5" giving "-du5". Without flags the
            // argument is left out, since a bare "-" would reach the program as an argument of its
            // own.
            flagArg << "-" << flags;
            RunExternal(program, flagArg.Text(), f1->Path()->Text(), f2->Path()->Text(), nullptr,
                        nullptr, nullptr, e);
        } else {
            RunExternal(program, f1->Path()->Text(), f2->Path()->Text(), nullptr, nullptr, nullptr,
                        nullptr, e);
            ++diffCount;
        }
        return;
    }
    InternalDiff(f1, f2, flags.Text(), e);
}

// Runs the built-in diff into a temporary file, reads that back and passes it to OutputText like
// text from the server.
void q9wPane::InternalDiff(FileSys *f1, FileSys *f2, const char *flags, Error *e)
{
    std::unique_ptr<FileSys> out(FileSys::Create(TypeText));
    out->MakeSystemTemp();
    // The two inputs are opened anew as binary files on the same paths, whatever types the
    // caller's objects have.
    std::unique_ptr<FileSys> a(FileSys::Create(TypeBinary)), b(FileSys::Create(TypeBinary));
    a->SetPath(*f1->Path());
    b->SetPath(*f2->Path());
    DiffOptions options;
    options.Init(flags);
    StrBuf text;
    {
        ::Diff engine;
        engine.SetOutput(out->Path()->Text(), e);
        if (e->GetSeverity() < E_WARN)
            engine.Compare(a.get(), b.get(), options, e);
        if (e->GetSeverity() < E_WARN)
            engine.Write(options);
        // Comparing and writing are skipped after a warning or worse, but the output is closed in
        // either case. The engine goes out of scope with this block, before the file is read back
        // and removed.
        engine.CloseOutput(e);
    }
    if (e->GetSeverity() < E_WARN)
        out->ReadFile(&text, e);
    // A failure to remove the temporary file goes into its own Error, so it cannot change the
    // result the caller sees in e.
    Error removing;
    out->Unlink(&removing);
    if (text.Length())
        OutputText(text.Text(), text.Length());
}

// Severity decides first: a fatal error stops with its text, anything below failed is shown as a
// warning or a box without stopping, and just the failed ones go through the rule table.
void q9wPane::ReportError(Error *e, int asWarning)
{
    BeginOnce();
    StrBuf text;
    e->Fmt(&text, EF_NEWLINE);
    int severity = e->GetSeverity();
    if (severity == E_FATAL) {
        stopped = 1;
        ErrorBox(text.Text(), 1);
        return;
    }
    if (severity < E_FAILED) {
        if (asWarning)
            WarningText(text.Text());
        else
            ErrorBox(text.Text(), 1);
        return;
    }
    // The rules search the formatted message, so a change in the server's wording can move an
    // error to another row.
    Outcome o = Classify(e->GetGeneric(), text.Text(), ServerLevel(), asWarning, request->noAuth);
    if (o != ShowNothing && o != ShowBox)
        stopped = 1;
    switch (o) {
    case ShowNothing:
        return;
    case ShowBox:
    case StopWithBox:
        ErrorBox(text.Text(), 1);
        return;
    case StopOldServer:
        ErrorBox(kOldServer, 1);
        return;
    case StopChangeHint:
        WritePasswordHint(text.Text(), 1);
        return;
    case StopLoginHint:
        WritePasswordHint(text.Text(), 0);
        return;
    case StopClientHint:
        ClientChoiceBox(text.Text());
        return;
    case StopAdminNotice: {
        StrBuf notice;
        AdminNotice(notice);
        // The notice contains a line-break tag, so it must go out unescaped.
        ErrorBox(notice.Text(), 0);
        return;
    }
    }
}

// Generic 36 with the Q9PASSWD text shows how the rows work: with noAuth set it gives
// StopAdminNotice, with noAuth 0 StopLoginHint, and any other text of that code StopWithBox.
q9wPane::Outcome q9wPane::Classify(int generic, const char *text, int level, int asWarning,
                                   int noAuth)
{
    for (const ErrorRule &r : kErrorRules)
        if (RuleHolds(r, generic, text, level, asWarning, noAuth))
            return r.outcome;
    // The last row of the table matches whatever comes, so the loop returns before this point as
    // long as that row stays.
    return ShowBox;
}

void q9wPane::AdminNotice(StrBuf &out)
{
    q9wHtml br;
    br.Br();
    out << "Q9Web "
        << "has encountered a Quorvant "
        << "password error." << br << "Please contact your "
        << "Q9Web administrator to "
        << "resolve this problem.";
}

// Replaces the server's advice to use a command by links. The text before the phrase is kept, so
// "X unknown - use 'client' command to create it." shows "X unknown - " followed by the links. A
// script then sends the browser on to the client chooser.
void q9wPane::ClientChoiceBox(const char *text)
{
    int keepHigh = request->unicode;
    const char *phrase = strstr(text, "use 'client' command");
    // If the phrase is missing, the whole text is kept.
    StrBuf before(StrRef(text, phrase ? (int)(phrase - text) : (int)strlen(text)));
    q9wStrBuf html;
    html.HtmlEscape(before, keepHigh, 0);
    StrBuf base;
    request->StateLink(base, nullptr, "path", "/");
    StrBuf create, choose;
    q9wURL::MakeURL(create, base.Text(), Ac::EditClient, nullptr, keepHigh);
    q9wURL::MakeURL(choose, base.Text(), Ac::ViewClients, nullptr, keepHigh);
    q9wHtml h(1);
    // The link for creating a client is offered to local requests, or when the setting for it is
    // on; others are told just to choose one.
    if (request->IsLocal() || request->SecurityOn(Sec::CreateClients)) {
        h << "either ";
        h.Anchor(create.Text()) << "create it";
        h.AnchorEnd() << " or ";
    } else {
        h << "please ";
    }
    h.Anchor(choose.Text()) << "choose an existing client";
    h.AnchorEnd() << ".";
    html << h;

    q9wStrBuf target;
    q9wURL::AppendLink(target, request->baseUrl, request->browserKind == 2 ? 0 : keepHigh);
    StrBufDict args;
    args.SetVar("err", "1");
    StrBuf choice;
    q9wURL::MakeActionURL(choice, nullptr, Ac::ChooseClient, &args, keepHigh);
    target << choice;
    q9wStrBuf script;
    // The address goes between quotes inside a script, where a quote of its own would end the
    // string early.
    script.JsString(target);
    html << "\n<script language=javascript>\nwindow.location = '" << script << "'\n</script>";
    // The server's words were escaped above and the rest is markup, so the box must not escape
    // again.
    ErrorBox(html.Text(), 0);
}

// For a pane that runs no command: both ends are written at once, and the begun flag is neither
// read nor set.
void q9wPane::BeginAndEndPane()
{
    BeginPane();
    EndPane();
}

// --- rendering operations -------------------------------------------------

void q9wPane::FirstRecord(StrBufDict *) {}
void q9wPane::BeginPane() {}
void q9wPane::StatRecord(StrBufDict *) {}
void q9wPane::TextOutput(const char *) {}
void q9wPane::BinaryOutput(const char *, int) {}
void q9wPane::EndPane() {}
void q9wPane::WarningText(const char *) {}

// A pane that does not expect info lines treats one as the sign of an old server: the message
// itself is dropped, but stopped is not set.
void q9wPane::InfoLine(const char *, int) { ErrorBox(kOldServer, 1); }

// The default form is table rows, so the surrounding markup must be an open table; ErrorDd is the
// form for a definition list.
void q9wPane::ErrorBox(const char *text, int escape) { ErrorRows(text, escape); }

// --- helpers --------------------------------------------------------------

void q9wPane::ErrorText(const char *text, int escape)
{
    // With escape 0 the text is taken as finished HTML, so the caller must have escaped any
    // foreign part of it.
    q9wStrBuf shown;
    if (escape)
        shown.HtmlEscape(StrRef(text), request->unicode, 0);
    else
        shown.Set(text);
    q9wHtml h;
    h.Text(shown.Text(), nullptr, nullptr, "red");
    // This message also sends the browser to the login action on the same host and scheme. The
    // test reads the text as it came, since escaping could change its quotes.
    if (strstr(text, " has not been enabled by 'q9 protect'")) {
        StrBuf url;
        url << (request->https ? "https://" : "http://") << request->host;
        q9wURL::AppendQuery(url, Ac::LoginPost, nullptr, 0);
        q9wStrBuf quoted;
        quoted.JsString(url);
        h << "<script language=javascript>\nwindow.location = \"" << quoted << "\"</script>\n";
    }
    Send(h);
}

void q9wPane::ErrorRows(const char *text, int escape)
{
    // With errorOnce set, the first box wins and later ones are dropped. ErrorDd shares the flag,
    // so a box in one form also silences the other.
    if (errorOnce && errorShown)
        return;
    StrBuf pixel;
    q9wURL::MakeURL(pixel, "/clearpixelIcon", Ac::Icon, nullptr, request->unicode);
    q9wHtml h;
    h.Tr().Td().Img(pixel.Text(), "5", "0", nullptr, 1).TdEnd().TrEnd();
    h.Tr().Td(nullptr, nullptr, "6", nullptr, nullptr, nullptr, nullptr, 1);
    // ErrorText sends its part itself, so the opened cell has to go out first; h is then cleared,
    // or the opening would be sent twice.
    Send(h);
    ErrorText(text, escape);
    h.Clear();
    h.TdEnd().TrEnd();
    h.Tr().Td().Img(pixel.Text(), "5", "0", nullptr, 1).TdEnd().TrEnd();
    Send(h);
    errorShown = 1;
}

void q9wPane::ErrorDd(const char *text, int escape)
{
    if (errorOnce && errorShown)
        return;
    Send(StrRef("<dd>"));
    ErrorText(text, escape);
    Send(StrRef("\n"));
    errorShown = 1;
}

// Builds the link object for a path under a state: null takes the request's own state, otherwise
// the given copy is used, which lets a caller change or remove arguments first.
void q9wPane::StateTarget(StrBuf &out, StrBufDict *state, const char *object)
{
    if (!state) {
        request->StateLink(out, nullptr, "path", object);
        return;
    }
    // This setting is read from the request even when the caller passes another state.
    const StrPtr *pgc = request->state.GetVar("pgc");
    q9wURL::MakeStatePath(out, state, 0, nullptr, "path", object, pgc && *pgc == "y" ? 0 : 1);
}

// Writes one of three boxes: a notice to see the administrator, a login form, or the message with
// a link to the password settings. The last serves as the answer to a login hint too when the
// settings form was just posted.
void q9wPane::WritePasswordHint(const char *text, int changeLink)
{
    int keepHigh = request->unicode;
    int relogin = !changeLink && request->action != Ac::SettingsPost;
    StrBuf helpObject, help, changeObject, change;
    StateTarget(helpObject, nullptr, "/auth");
    q9wURL::MakeURL(help, helpObject.Text(), Ac::Help, nullptr, keepHigh);
    StateTarget(changeObject, nullptr, "//");
    q9wURL::MakeURL(change, changeObject.Text(), Ac::Settings, nullptr, keepHigh);
    q9wStrBuf escaped;
    escaped.HtmlEscape(StrRef(text), keepHigh, 0);

    q9wHtml box(1);
    // In viewer mode with authentication, logging in is possible but changing the password is not:
    // such a request gets past the notice just when relogin is set.
    int browseOnlyWithAuth = request->viewerMode && request->viewerAuth;
    if (request->noAuth || (request->viewerMode && !request->viewerAuth) ||
        (browseOnlyWithAuth && !relogin)) {
        AdminNotice(box);
    } else if (relogin) {
        // Closes a form that the page may have open, since HTML forms cannot be nested.
        box << "</Form>" << escaped << " See the ";
        box.Anchor(help.Text()) << "help";
        box.AnchorEnd() << " for further information."
                        << "<p>";
        StrBuf login;
        q9wURL::MakeActionURL(login, nullptr, Ac::LoginPost, nullptr, keepHigh);
        StrBuf back(request->leafName);
        StrBuf query(request->urlQuery);
        // Cuts the "&pw" mark from the address to return to, so "ac=5&pw" becomes "ac=5". The move
        // overlaps, hence memmove, and takes the closing NUL along; TruncateTo then makes the
        // buffer's stored length agree with the shorter text.
        if (char *pw = strstr(query.Text(), "&pw")) {
            memmove(pw, pw + 3, strlen(pw + 3) + 1);
            query.TruncateTo((int)strlen(query.Text()));
        }
        if (query.Length())
            back << "?" << query;
        box.LoginFields(login.Text());
        box.LoginButtons(back.Text());
    } else {
        box << escaped;
        box.Br();
        box.Anchor(change.Text()) << "Change password";
        box.AnchorEnd() << " or see the ";
        box.Anchor(help.Text()) << "help";
        box.AnchorEnd() << " for further information.";
    }
    passwordHintShown = 1;
    // The message is kept before ErrorBox is called, so it remains available even if errorOnce
    // makes that call drop the box.
    keptMessage.Set(box);
    ErrorBox(box.Text(), 0);
}

void q9wPane::PathNotFound(const char *message)
{
    int keepHigh = request->unicode;
    q9wStateCopy depot(request->state);
    depot.RemoveVar("cdf");
    // The copy is taken at this point on purpose: "cdf" is already gone, but "cd", "md" and "wr"
    // still have the request's values, which the workspace link keeps while the depot link
    // replaces them.
    q9wStateCopy tree(depot);
    StrBuf depotObject, treeObject, depotUrl, treeUrl;
    if (request->mode == 2) {
        depot.SetVar("md", "c");
        depot.SetVar("cd", "//");
        depot.RemoveVar("wr");
        StateTarget(depotObject, &depot, "/");
        StateTarget(treeObject, &tree, "/");
    } else {
        depot.SetVar("cd", "//");
        StateTarget(depotObject, &depot, "//");
        StateTarget(treeObject, &tree, "//");
    }
    q9wURL::MakeURL(depotUrl, depotObject.Text(), Ac::DepotTree, nullptr, keepHigh);
    q9wURL::MakeURL(treeUrl, treeObject.Text(), Ac::SwitchToWorkspaceView, nullptr, keepHigh);
    q9wStrBuf escaped;
    escaped.HtmlEscape(StrRef(message), keepHigh, 0);
    q9wHtml h(1);
    h.Table().Tr().Td(nullptr, nullptr, "2") << escaped
                                             << " Please re-enter path or choose one of the "
                                                "following:";
    h.TdEnd().TrEnd();
    h.Tr().Td().TdEnd().Td();
    h.Anchor(depotUrl.Text()) << "Depot Tree";
    h.AnchorEnd().TdEnd().TrEnd();
    h.Tr().Td().TdEnd().Td();
    h.Anchor(treeUrl.Text()) << (request->IsLocal() ? "" : "Remote ") << "Workspace Tree";
    h.AnchorEnd().TdEnd().TrEnd().TableEnd();
    ErrorBox(h.Text(), 0);
}

// Meant to be asked again and again: the first time the limit is found reached it writes the
// warning, and from then on it returns 1 without asking the request.
int q9wPane::PageLimitReached()
{
    if (pageLimitWarned)
        return 1;
    if (!request->PageLimitReached())
        return 0;
    WarnPageLimit();
    return 1;
}

void q9wPane::WarnPageLimit()
{
    if (pageLimitWarned)
        return;
    StrBuf object, url;
    StateTarget(object, nullptr, "/");
    q9wURL::MakeURL(url, object.Text(), Ac::Settings, nullptr, request->unicode);
    url << "#pcl";
    q9wHtml h(1);
    h << "WARNING: data on this page has been truncated "
      << "because the page content limit was exceeded!"
      << "<p>";
    h.Anchor(url.Text()) << "Change the page content limit";
    h.AnchorEnd();
    int once = errorOnce;
    errorOnce = 0; // the warning is shown even after an error box
    ErrorBox(h.Text(), 0);
    errorOnce = once;
    // From now on RecordWanted refuses records for panes that show them as rows.
    pageLimitWarned = 1;
}

// Prefix, text and suffix go in as HTML, so the caller escapes them beforehand. The space set
// aside counts the object three times because URL escaping can turn one byte into three, as a
// space into %20.
void q9wPane::WriteLink(const char *prefix, const char *object, int actionCode, StrBufDict *args,
                        const char *text, const char *suffix, const char *cls, const char *title,
                        const char *id, const char *attrName, const char *attrValue)
{
    q9wHtml h(1);
    // Room for the whole link at once (a listing writes one a row).
    h.Reserve((prefix ? (int)strlen(prefix) : 0) + (text ? (int)strlen(text) : 0) +
              (suffix ? (int)strlen(suffix) : 0) + (object ? 3 * (int)strlen(object) : 0) + 256);
    if (prefix)
        h << prefix;
    AppendLink(h, object, actionCode, args, text, cls, title, id, attrName, attrValue);
    if (suffix)
        h << suffix;
    Send(h);
}

void q9wPane::AppendLink(q9wHtml &out, const char *object, int actionCode, StrBufDict *args,
                         const char *text, const char *cls, const char *title, const char *id,
                         const char *attrName, const char *attrValue)
{
    // Kept from call to call: a listing writes one link a row.
    StrBuf &url = linkUrl;
    url.Reset();
    // A null object is passed on as an empty string, which the breadcrumbs use for links to the
    // page's own path.
    request->ActionLink(url, object ? object : "", actionCode, args);
    out.Anchor(url.Text(), nullptr, cls, nullptr, title, id, attrName, attrValue);
    if (text)
        out << text;
    out.AnchorEnd();
}

void q9wPane::GraySeparatorRow()
{
    StrBuf pixel;
    q9wURL::MakeURL(pixel, "/grayPixelIcon", Ac::Icon, nullptr, request->unicode);
    q9wHtml h;
    h.Tr().Td("top", nullptr, "12", nullptr, nullptr, nullptr, "5", 0, nullptr, "padding:0 0");
    h.Img(pixel.Text(), "1", "100%", nullptr, 1, "0", "0");
    h.TdEnd().TrEnd();
    Send(h);
}

void q9wPane::RemoteWorkspaceNote(StrBuf &out)
{
    // The note applies just when mode is 2 and the request is not local; otherwise out is left as
    // it was.
    if (request->IsLocal() || request->mode != 2)
        return;
    q9wStrBuf host;
    host.HtmlEscape(request->api->GetHost(), request->unicode, 0);
    out << "&nbsp; <span class=\"remote\"><nobr>(workspace files are located on remote machine \""
        << host << "\")</nobr></span>";
}

// The result of WorkspaceBreadcrumb is dropped here; pathUnderRoot still tells afterwards whether
// the path lay under the root.
void q9wPane::PathBreadcrumb(const char *path, int linkFile, int big, int depotSyntax)
{
    if (depotSyntax)
        DepotBreadcrumb(path, linkFile, big);
    else
        WorkspaceBreadcrumb(path, linkFile, big);
}

namespace {

// The pieces of a breadcrumb: its class, separators and suffixes.
struct Crumbs {
    const char *cls;
    StrRef separator;
    StrRef more;     // "/..."
    // The big form closes the bold itself, because the code for a bare root returns before the
    // place where the other paths close it.
    StrRef rootMore; // "..." (with the bold end when big)

    explicit Crumbs(int big)
        : cls(big ? "bigger" : "status"),
          separator(big ? StrRef("<span class=\"bigger\">/</span>")
                        : StrRef("<span class=\"status\">/</span>")),
          more(big ? StrRef("<span class=\"bigger\">/...</span>")
                   : StrRef("<span class=\"status\">/...</span>")),
          rootMore(big ? StrRef("<span class=\"bigger\">...</span></b>")
                       : StrRef("<span class=\"status\">...</span>"))
    {
    }
};

// The escaper reads a text up to its NUL: a part is copied out first.
void Escaped(q9wStrBuf &out, const char *p, int length, int keepHigh)
{
    StrBuf part(StrRef(p, length));
    out.Clear();
    out.HtmlEscape(part, keepHigh, 0);
}

} // namespace

// Writes a depot path with a link on each part. The folder "//depot/dir/" gives links on "//",
// "depot" and "dir" followed by "/..."; for the file "//depot/dir/a.c" the last part is "a.c",
// which links to its revision history.
void q9wPane::DepotBreadcrumb(const char *path, int linkFile, int big)
{
    int keepHigh = request->unicode;
    Crumbs c(big);
    q9wStateCopy linkState(request->state);
    // Stays null while the request's state can be used unchanged; StateTarget then takes its
    // shorter way.
    StrBufDict *base = nullptr;
    if (linkFile || request->mode == 2) {
        if (linkFile)
            linkState.RemoveVar("cdf");
        if (request->mode == 2) {
            // In mode 2 the request's state describes a workspace, so links to depot paths need
            // the mode and current folder replaced and the workspace root removed.
            linkState.SetVar("md", "d");
            linkState.SetVar("cd", "//");
            linkState.RemoveVar("wr");
        }
        base = &linkState;
    }
    // The whole breadcrumb goes out at once.
    q9wHtml h(1);
    h.Reserve(512 + 8 * (int)strlen(path));
    if (big)
        h << "<b>";

    StrBuf target;
    if (base || strcmp(path, "//"))
        StateTarget(target, base, "//");
    if (!strcmp(path, "//")) {
        AppendLink(h, target.Length() ? target.Text() : nullptr, Ac::DepotTree, nullptr, "//",
                   c.cls);
        h << c.rootMore;
        Send(h);
        return;
    }
    AppendLink(h, target.Text(), Ac::DepotTree, nullptr, "//", c.cls);

    int length = (int)strlen(path);
    const char *lastSlash = CharsetStrrchr(path, '/');
    // For a file the loop stops after the last slash, leaving the name to the code below; for a
    // folder it runs to the end.
    const char *cut = linkFile && lastSlash ? lastSlash + 1 : path + length;
    // Zero when the breadcrumb shows the page's own path in an unchanged mode; links to that path
    // can then do without a full object.
    int differs = request->mode == 2 || request->path != path;
    const char *segment = path + (strncmp(path, "///", 3) ? 2 : 3);
    int segments = 0;
    q9wStrBuf text;
    StrBuf previous(target), here;
    for (const char *q = segment; q < cut; ++q) {
        if (*q != '/')
            continue;
        if (segments)
            h << c.separator;
        here.Clear();
        // The last folder of the page's own path keeps an empty target. With "//depot/dir/",
        // "depot" gets a full target and "dir" a null object.
        if (!(!linkFile && !differs && q + 1 == path + length)) {
            StrBuf upTo(StrRef(path, (int)(q + 1 - path)));
            StateTarget(here, base, upTo.Text());
        }
        Escaped(text, segment, (int)(q - segment), keepHigh);
        AppendLink(h, here.Length() ? here.Text() : nullptr, Ac::DepotTree, nullptr, text.Text(),
                   c.cls);
        previous.Set(here);
        ++segments;
        segment = q + 1;
    }

    const char *rest = lastSlash ? lastSlash + 1 : path + length;
    Escaped(text, rest, (int)(path + length - rest), keepHigh);
    if (linkFile) {
        if (segments)
            h << c.separator;
        StrBuf object;
        // On a page with the same path the bare file name is enough as the object; elsewhere the
        // full path with its state is needed.
        if (differs)
            StateTarget(object, base, path);
        else
            object.Set(rest);
        AppendLink(h, object.Text(), Ac::RevisionHistory, nullptr, text.Text(), c.cls);
    } else if (!*rest) {
        h << c.more;
    } else {
        if (segments)
            h << c.separator;
        AppendLink(h, differs && previous.Length() ? previous.Text() : nullptr, Ac::DepotTree,
                   nullptr, text.Text(), c.cls);
        h << c.more;
    }
    if (big)
        h << "</b>";
    Send(h);
}

// Writes a local path with links from the workspace root downwards and returns 1. A path outside
// the root, missing or hidden is written as plain text and gives 0.
int q9wPane::WorkspaceBreadcrumb(const char *path, int linkFile, int big)
{
    int keepHigh = request->unicode;
    Crumbs c(big);
    StrPtr *wr = request->state.GetVar("wr");
    int under = 0, depth = 0;
    StrBuf root;
    if (wr) {
        root.Set(*wr);
        // The root is compared without its closing slash, except for "/" itself, which would
        // become empty.
        if (*wr != "/" && root.Length())
            root.TruncateTo(root.Length() - 1);
        StrBuf self(path);
        if (strcmp(path, "/") && self.Length())
            self.TruncateTo(self.Length() - 1);
        if (!linkFile && self == root) {
            under = 1;
        } else {
            std::unique_ptr<PathSys> p(PathSys::Create());
            p->Set(path);
            // Climbs until a parent equals the root and counts the steps. For the file
            // "/home/ws/src/a.c" under "/home/ws/", the parents are "/home/ws/src" and "/home/ws",
            // so depth ends at 2. Comparing whole parents keeps "/home/ws2" from passing as part
            // of "/home/ws".
            while (p->ToParent(nullptr)) {
                ++depth;
                StrBuf parent(*p);
                if (parent.Length() > 1 && parent.Text()[parent.Length() - 1] == '/')
                    parent.TruncateTo(parent.Length() - 1);
                if (parent == root) {
                    under = 1;
                    break;
                }
            }
        }
    }
    // Stored before the file system is asked, so it stays 1 for a path that lies under the root
    // but does not exist.
    pathUnderRoot = under;

    std::unique_ptr<FileSys> f(FileSys::Create(TypeText));
    StrBuf local(path);
    // From level 18 on the path has its special characters escaped, and the test on disk needs the
    // plain name. The links below go on using the path as given.
    if (linkFile && ServerLevel() > 17) {
        q9wStrBuf plain;
        plain.UnescapeSpecial(StrRef(path));
        local.Set(plain);
    } else if (!linkFile && strcmp(path, "/") && local.Length()) {
        local.TruncateTo(local.Length() - 1);
    }
    f->SetPath(local);
    // A file link needs just something that exists, while a folder link needs a directory.
    int exists = (f->Stat() & (linkFile ? StatExists : StatDir)) != 0;
    // A remote browser learns nothing of what lies beyond a link.
    if (exists && under && q9wWorkspacePath::HiddenFromRemote(request, root, local))
        exists = 0;

    q9wStrBuf text;
    if (!under || !exists) {
        Escaped(text, path, (int)strlen(path), keepHigh);
        q9wHtml h(1);
        h << text;
        if (big)
            h << "</font></b>";
        h << "<br>";
        Send(h);
        // Just the file-state action adds an error box. A hidden path has exists set to 0, so it
        // gets the same message as one that is missing.
        if (request->action == Ac::FileState)
            ErrorBox(exists ? "Workspace root is unset or not in current path!"
                            : "The path entered could not be found.",
                     1);
        return 0;
    }

    // Under is set only where "wr" was found, so wr is not null from here on. The slash is left
    // out for the root "/", which already ends in one.
    StrBuf base(root);
    if (*wr != "/")
        base << "/";
    q9wStateCopy state(request->state);
    if (linkFile)
        state.RemoveVar("cdf");
    StrBuf first;
    StateTarget(first, &state, base.Text());
    if (big)
        Send(StrRef("<b>"));
    // Depth 0 means that the path is the root folder itself: one link is the whole breadcrumb, and
    // rootMore closes the bold.
    if (depth == 0) {
        Escaped(text, wr->Text(), wr->Length(), keepHigh);
        WriteLink(nullptr, first.Text(), Ac::DepotTree, nullptr, text.Text(), c.rootMore.Text(),
                  c.cls, nullptr, nullptr, nullptr, nullptr);
        return 1;
    }
    Escaped(text, base.Text(), base.Length(), keepHigh);
    WriteLink(nullptr, first.Text(), Ac::DepotTree, nullptr, text.Text(), nullptr, c.cls, nullptr,
              nullptr, nullptr, nullptr);

    // The components below the root; the last one is the file or folder.
    const char *p =
        path + (strncmp(path, base.Text(), base.Length()) ? root.Length() : base.Length());
    int length = (int)strlen(path);
    const char *end = path + length;
    // Without this the last component of "/home/ws/src/" would be the empty text after the slash
    // instead of "src".
    if (!linkFile && end > p && end[-1] == '/')
        --end;
    const char *last = p;
    for (const char *q = p; q < end; ++q)
        if (*q == '/')
            last = q + 1;
    // For "/home/ws/src/lib/a.c" under "/home/ws/", p starts at "src" and last at "a.c". The loop
    // links "src" to "/home/ws/src/" and "lib" to "/home/ws/src/lib/"; "a.c" is written after it.
    StrBuf object;
    for (const char *q = p; q < last; ++q) {
        if (*q != '/')
            continue;
        object.Set(StrRef(path, (int)(q + 1 - path)));
        StrBuf target;
        StateTarget(target, &state, object.Text());
        Escaped(text, p, (int)(q - p), keepHigh);
        WriteLink(nullptr, target.Text(), Ac::DepotTree, nullptr, text.Text(), c.separator.Text(),
                  c.cls, nullptr, nullptr, nullptr, nullptr);
        p = q + 1;
    }
    StrBuf target;
    StateTarget(target, &state, path);
    Escaped(text, last, (int)(end - last), keepHigh);
    if (linkFile)
        WriteLink(nullptr, target.Text(), Ac::RevisionHistory, nullptr, text.Text(), nullptr, c.cls,
                  nullptr, nullptr, nullptr, nullptr);
    else
        WriteLink(nullptr, target.Text(), Ac::DepotTree, nullptr, text.Text(), c.more.Text(), c.cls,
                  nullptr, nullptr, nullptr, nullptr);
    if (big)
        Send(StrRef("</b>"));
    return 1;
}

namespace {

// An absent value contains nothing.
bool Contains(const StrPtr *v, const char *part) { return v && strstr(v->Text(), part); }

// The bits of a file without a record, from the state's "pb".
struct PageBits {
    const char *pb;
    int mask;
};
// The numbers are sums of the bits that the record version sets: 21 is 0x1, 0x4 and 0x10, and 263
// is 0x1, 0x2, 0x4 and 0x100.
const PageBits kPageBits[] = {{"56", 32799}, {"58", 21}, {"59", 263}, {"60", 32855}};

} // namespace

int q9wPane::LocalBrowser()
{
    // A negative value means not asked yet; the answer is kept because the mask is worked out for
    // each file of a listing.
    if (localBrowser < 0)
        localBrowser = request->IsLocal() ? 1 : 0;
    return localBrowser;
}

int q9wPane::FileStateMask(StrBufDict *r)
{
    if (!r) {
        StrPtr *pb = request->state.GetVar("pb");
        for (const PageBits &b : kPageBits)
            if (pb && *pb == b.pb)
                return b.mask;
        // An absent or unlisted "pb" leaves just the lowest bit.
        return 1;
    }
    return FileStateMask(FileRecord(r));
}

// Adds up independent bits from the fields of one record, an absent field being null. An unopened
// text file with head revision 3 and have revision 2 gives 0x5C67F: among others 0x8 and 0x4000
// because the revisions differ, and 0x40 because it has a head type and no action.
int q9wPane::FileStateMask(const FileRecord &r)
{
    const StrPtr *headRev = r.Get(FileRecord::HeadRev);
    const StrPtr *haveRev = r.Get(FileRecord::HaveRev);
    const StrPtr *headType = r.Get(FileRecord::HeadType);
    const StrPtr *action = r.Get(FileRecord::Action);
    // The record's own type goes first and may differ from the type of the head revision, which
    // serves when the record has none.
    const StrPtr *type = r.Has(FileRecord::Type) ? r.Get(FileRecord::Type) : headType;
    // Most types are "text" or start with it.
    const char *t = type ? type->Text() : "";
    // A missing type counts as text. The search also finds types with "text" inside, such as
    // "ktext".
    bool textLike = !type || (t[0] == 't' && t[1] == 'e' && t[2] == 'x' && t[3] == 't') ||
                    Contains(type, "text") || Contains(type, "unicode") ||
                    Contains(type, "symlink") || Contains(type, "utf16");
    bool editOrAdd = action && (*action == "edit" || *action == "add");
    // The letter l counts just after the plus sign, as in "binary+l"; the one in "symlink" does
    // not. The head type is used, so a file without a head revision type is not exclusive.
    const char *plus = headType ? strchr(headType->Text(), '+') : nullptr;
    bool exclusive = plus && strchr(plus, 'l');
    // Presence alone counts for the locks; their values are not read.
    bool ourLock = r.Has(FileRecord::OurLock), otherLock = r.Has(FileRecord::OtherLock);

    int mask = 0x1 | 0x2;
    if (headRev)
        mask |= 0x4 | 0x10 | 0x8000;
    if (headRev && (!haveRev || *haveRev != *headRev))
        mask |= 0x8;
    if (haveRev)
        mask |= 0x20;
    if (!action)
        mask |= headType ? 0x40 : 0x80;
    else
        mask |= 0x100;
    if (textLike && headRev)
        mask |= 0x200;
    if (textLike)
        mask |= 0x400;
    if (editOrAdd && textLike && LocalBrowser())
        mask |= 0x800;
    if (editOrAdd && textLike)
        mask |= 0x1000;
    if (editOrAdd)
        mask |= 0x2000 | 0x20000;
    // Narrower than 0x8 above: both revisions must be known, so a file the workspace does not have
    // gets 0x8 but not this bit.
    if (haveRev && headRev && *haveRev != *headRev)
        mask |= 0x4000;
    // The comparison is by text, which is enough to tell revision 1 from later ones: "2" and "10"
    // both sort after "1".
    if (headRev && strcmp(headRev->Text(), "1") > 0)
        mask |= 0x10000;
    // A file open for add is left out even when it has a head type.
    if (headType && !(action && *action == "add"))
        mask |= 0x40000;
    // This bit and the next exclude each other: an opened file gets this one while nobody holds a
    // lock and the next one when the lock is ours. An exclusive type such as "text+l" gets
    // neither.
    if (!exclusive && action && !ourLock && !otherLock)
        mask |= 0x80000;
    if (!exclusive && action && ourLock)
        mask |= 0x100000;
    if (r.Has(FileRecord::Unresolved))
        mask |= 0x200000;
    return mask;
}
