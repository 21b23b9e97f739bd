/*
 * Brings a workspace file and an incoming version of it together, with or without their common
 * base. Create picks the two-way or a three-way merger; Open, a Write for each piece of content
 * and Close must then follow in that order, because digests and chunk counts are complete only
 * after Close. AutoResolve proposes a choice from them, and Resolve starts from that proposal and
 * lets the user decide in a dialogue. Incoming content goes into temporary files beside the user's
 * file, and InstallResult renames the chosen one over it. SetPerms comes last, as it acts on
 * whichever file then stands as yours.
 */
#include "client/clientmerge.h"

#include <cstring>
#include <initializer_list>

#include "support/md5.h"
#include "support/msgs.h"
#include "sys/charset/charsetcvt.h"
#include "sys/files/filesys.h"

namespace {

constexpr uint32_t C(int sev, int args, int generic, int area, int sub)
{
    return ErrorId::Code(sev, args, generic, area, sub);
}

// The argument count of 2 covers %file% and %count%; Budget::Spent supplies the path first and the
// number second, in the order of the text.
const ErrorId GaveUp = {C(E_FAILED, 2, 34, 8, 54),
                        "%file% - resolve given up after %count% prompts without a usable answer."};

// A dialogue ends without a decision after this many answers it could
// not use (unknown words, confirmations answered neither yes nor no, an
// empty answer whose default decides nothing), or after this many
// prompts in all: a caller that cannot answer never loops.
const int kMaxUnusable = 10;
const int kMaxPrompts = 100;

// The null entry ends the list, because HelpStatus is handed the array without a length.
const char *const threeWayHelp[] = {
    "Three-way merge options:",
    "",
    "    Accept:",
    "            at              Keep only changes to their file.",
    "            ay              Keep only changes to your file.",
    "            am              Keep merged file.",
    "            ae              Keep merged and edited file.",
    "            a               Keep autoselected file.",
    "",
    "    Diff:",
    "            dt              See their changes alone.",
    "            dy              See your changes alone.",
    "            dm              See merged changes.",
    "            d               Diff your file against merged file.",
    "",
    "    Edit:",
    "            et              Edit their file (read only).",
    "            ey              Edit your file (read/write).",
    "            e               Edit merged file (read/write).",
    "",
    "    Misc:",
    "            m               Run '$Q9MERGE base theirs yours merged'.",
    "            s               Skip this file.",
    "            h               Print this help message.",
    "            ^C              Quit the resolve operation.",
    "",
    "The autoselected 'accept' option is shown in []'s on the prompt.",
    "",
    nullptr,
};

const char *const twoWayHelp[] = {
    "Two-way merge options:",
    "",
    "    Accept:",
    "            at              Keep only changes to their file.",
    "            ay              Keep only changes to your file.",
    "",
    "    Diff:",
    "            d               Diff their file against yours->",
    "",
    "    Edit:",
    "            et              Edit their file (read/write).",
    "            ey              Edit your file (read/write).",
    "",
    "    Misc:",
    "            s               Skip this file.",
    "            h               Print this help message.",
    "            ^C              Quit the resolve operation.",
    "",
    nullptr,
};

// Text, unicode and utf16 files can be edited in the two-way dialogue.
int Editable(const FileSys *f)
{
    // Only the low four bits are compared, so modifier bits above them do not keep a text file
    // from being editable.
    int kind = f->type & 0xf;
    return kind == TypeText || kind == TypeUnicode || kind == TypeUtf16;
}

// What a dialogue was told, and whether it should go on.
class Budget {
  public:
    // An answer that the dialogue could not use.
    void Unusable() { ++unusable; }
    // 1 when the dialogue must end without a decision; e then says so.
    int Spent(FileSys *yours, Error *e)
    {
        // Called before each prompt, so the prompt being counted has not been shown yet and the
        // message reports one less. After ten unusable answers and no others, the eleventh call
        // finds prompts at 11 and reports 10; with usable answers only, call 101 is the first
        // refused and reports 100.
        ++prompts;
        if (unusable < kMaxUnusable && prompts <= kMaxPrompts)
            return 0;
        e->Set(GaveUp) << *yours->Path() << prompts - 1;
        return 1;
    }
    // Open to the dialogues because the three-way one keeps its own counter, which Confirm raises
    // too, and copies it in here before each check.
    int unusable = 0;

  private:
    int prompts = 0;
};

// The prompt, formatted afresh with its default answer, and the user's
// answer (the default when it is empty): 0 when the prompt failed.
int Ask(ClientUser *user, const ErrorId &prompt, const StrPtr &def, StrBuf &answer, int *wasEmpty,
        Error *e)
{
    Error question;
    question.Set(prompt) << def;
    StrBuf text;
    question.Fmt(&text);
    answer.Clear();
    user->Prompt(text, answer, 0, e);
    if (e->Test())
        return 0;
    *wasEmpty = !answer.Length();
    // Emptiness is recorded before the default replaces the answer; afterwards a plain Return
    // could not be told from the same word typed in full, which the three-way Resolve needs to
    // know.
    if (*wasEmpty)
        answer.Set(def);
    return 1;
}

// A failed step is shown to the user and forgotten.
void ShowAndClear(ClientUser *user, Error *e)
{
    // Anything below a warning is dropped unseen. The clearing matters as much as the display: the
    // dialogues reuse the same e, and Ask would take an error left in it for a failed prompt and
    // end the dialogue.
    if (e->GetSeverity() >= E_WARN)
        user->Message(e);
    e->Clear();
}

} // namespace

// --- the family -----------------------------------------------------------------

ClientMerge *ClientMerge::Create(ClientUser *user, int yourType, int resultType, int theirType,
                                 int baseType, int mode)
{
    FileSys *yours = user->NewFile(yourType);
    FileSys *theirs = user->NewFile(theirType);
    // Mode 0 needs no result or base file, so their types are ignored. The merger takes over the
    // files it is given and deletes them; when one is lacking, those already made are deleted here
    // and the caller gets null.
    if (mode == 0) {
        if (yours && theirs)
            return new ClientMerge2(user, yours, theirs);
        delete yours;
        delete theirs;
        return nullptr;
    }
    FileSys *result = user->NewFile(resultType);
    FileSys *base = user->NewFile(baseType);
    if (!yours || !theirs || !result || !base) {
        delete yours;
        delete theirs;
        delete result;
        delete base;
        return nullptr;
    }
    // Mode 2 differs from the plain three-way merge in its AutoResolve; every mode other than 0
    // and 2 ends in ClientMerge3.
    if (mode == 2)
        return new ClientMerge32(user, yours, result, theirs, base);
    return new ClientMerge3(user, yours, result, theirs, base);
}

ClientMerge *ClientMerge::Create(ClientUser *user, int yourType, int theirType, int mode)
{
    // The result takes the type of their file and the base takes the type of yours.
    return Create(user, yourType, theirType, theirType, yourType, mode);
}

// Renames the file of from over that of to and lets the object follow. With theirs as from and
// yours as to, yours afterwards points to the object that was theirs, now at the user's path, and
// theirs is null. When the rename fails, both pointers stay as they were and e holds the reason.
void ClientMerge::MoveOver(FileSys *&from, FileSys *&to, Error *e)
{
    from->Rename(to, e);
    if (e->Test())
        return;
    // The file is the user's from here on, so it must no longer count as temporary. The path has
    // to be taken over before to is deleted, since it is read from that object.
    from->isTemp = 0;
    from->SetPath(*to->Path());
    delete to;
    to = from;
    from = nullptr;
}

void ClientMerge::Tell(ClientUser *user, Error &message) { user->Message(&message); }

// --- two-way merge ----------------------------------------------------------------

ClientMerge2::ClientMerge2(ClientUser *user, FileSys *yours, FileSys *theirs)
    : user(user), yours(yours), theirs(theirs), theirsDigester(new MD5)
{
}

ClientMerge2::~ClientMerge2()
{
    delete yours;
    delete theirs;
    delete theirsDigester;
    // The converter goes after the files: theirs, or yours once InstallResult has moved the object
    // there, was given a pointer to it.
    delete theirsCvt;
}

StrPtr *ClientMerge2::GetYourDigest() { return yoursDigest.Length() ? &yoursDigest : nullptr; }

StrPtr *ClientMerge2::GetTheirDigest() { return theirsDigest.Length() ? &theirsDigest : nullptr; }

void ClientMerge2::SetBaseDigest(const StrPtr *digest)
{
    // Must come before Open, which computes the digest of yours only when a base digest is known.
    // Without one, AutoResolve falls back to comparing the two files themselves.
    if (!digest)
        return;
    baseDigest.Set(*digest);
    baseDigestKnown = 1;
}

void ClientMerge2::Open(const StrPtr *path, Error *e, CharSetCvt *cvt, int contentCharSet)
{
    yours->SetPath(*path);
    if (contentCharSet) {
        yours->contentCharSet = contentCharSet;
        theirs->contentCharSet = contentCharSet;
    }
    if (baseDigestKnown) {
        yours->Digest(&yoursDigest, e);
        if (e->Test())
            return;
    }
    if (cvt) {
        // The clone belongs to this object and is deleted by the destructor; the converter passed
        // in stays with the caller.
        theirsCvt = cvt->Clone();
        theirs->SetContentCvt(theirsCvt);
    }
    theirs->MakeTempBeside(path->Text());
    theirs->isTemp = 1;
    theirs->perms = PermReadWrite;
    theirs->Open(OpenWrite, e);
}

void ClientMerge2::Write(const StrPtr *data, const StrPtr *, Error *e)
{
    theirs->Write(data->Text(), data->Length(), e);
    // The digest covers the data as it was handed in, before any conversion that the file applies
    // while writing.
    if (baseDigestKnown)
        theirsDigester->Update(*data);
}

void ClientMerge2::Close(Error *e)
{
    theirs->Close(e);
    if (!baseDigestKnown)
        return;
    theirsDigester->Final(&theirsDigest);
    // At most one of the four flags gets set. With base digest A: yours B and theirs A is
    // yoursChanged, yours B and theirs B is both, yours B and theirs C is conflict, yours A and
    // theirs B is theirsChanged. When all three are A no flag is set.
    if (baseDigest != yoursDigest) {
        if (baseDigest == theirsDigest)
            yoursChanged = 1;
        else if (yoursDigest != theirsDigest)
            conflict = 1;
        else
            both = 1;
    } else if (baseDigest != theirsDigest) {
        theirsChanged = 1;
    }
}

MergeChoice ClientMerge2::AutoResolve(int mode)
{
    Error message;
    if (baseDigestKnown) {
        message.Set(MsgClient::MergeMsg2) << yoursChanged << theirsChanged << both << conflict;
        Tell(user, message);
        // Both sides changed alike, or neither changed at all, also ends in CMS_THEIRS, as the
        // contents are then the same either way.
        return conflict ? CMS_SKIP : yoursChanged ? CMS_YOURS : CMS_THEIRS;
    }
    // Contents that cannot be compared count as different.
    Error comparing;
    int differ = yours->Compare(theirs, &comparing);
    if (differ || comparing.Test()) {
        // The mode alters only the wording here; differing contents without a base digest are left
        // undecided in every mode.
        message.Set(mode == MA_FORCE ? MsgClient::NonTextFileMerge : MsgClient::ResolveManually);
        Tell(user, message);
        return CMS_SKIP;
    }
    // Equal contents are reported as one change made on both sides, in the same four counts as
    // above.
    message.Set(MsgClient::MergeMsg2) << 0 << 0 << 1 << 0;
    Tell(user, message);
    return CMS_THEIRS;
}

int ClientMerge2::BothEditable() const { return Editable(yours) && Editable(theirs); }

MergeChoice ClientMerge2::Resolve(Error *e)
{
    MergeChoice state = AutoResolve(MA_FORCE);
    // After CMS_SKIP there is no default, so a plain Return stays an empty answer, matches no
    // command and counts as unusable in the last branch.
    StrRef def(state == CMS_THEIRS ? "at" : state == CMS_YOURS ? "ay" : "");
    const ErrorId &prompt = BothEditable() ? MsgClient::MergePrompt2Edit : MsgClient::MergePrompt2;
    Budget budget;
    for (;;) {
        if (budget.Spent(yours, e))
            return CMS_QUIT;
        StrBuf answer;
        int empty = 0;
        if (!Ask(user, prompt, def, answer, &empty, e))
            return CMS_QUIT;
        if (answer == "?" || answer == "h")
            user->HelpStatus(twoWayHelp);
        else if (answer == "at")
            return CMS_THEIRS;
        else if (answer == "ay")
            return CMS_YOURS;
        else if (answer == "s")
            return CMS_SKIP;
        else if (answer == "d")
            user->Diff(theirs, yours, 1, nullptr, e);
        else if (answer == "et")
            user->Edit(theirs, e);
        else if (answer == "ey")
            user->Edit(yours, e);
        else {
            budget.Unusable();
            e->Set(MsgClient::BadFlag);
        }
        ShowAndClear(user, e);
    }
}

void ClientMerge2::InstallResult(MergeChoice choice, Error *e)
{
    // Only accepting theirs changes the workspace file. A second call finds theirs null after a
    // successful move and does nothing.
    if (choice != CMS_THEIRS || !theirs)
        return;
    theirs->Chmod(PermReadWrite, e);
    if (!e->Test())
        MoveOver(theirs, yours, e);
}

void ClientMerge2::SetPerms(const char *perms, Error *e)
{
    // Yours is the moved file once InstallResult has run; called earlier, this would set the mode
    // of the file about to be replaced.
    yours->ChmodCopy((FilePerm)FileSys::Perm(perms), e);
}

// --- three-way merge --------------------------------------------------------------

ClientMerge3::ClientMerge3(ClientUser *user, FileSys *yours, FileSys *result, FileSys *theirs,
                           FileSys *base)
    : user(user), yours(yours), base(base), theirs(theirs), result(result),
      yoursDigester(new MD5), theirsDigester(new MD5), resultDigester(new MD5)
{
}

ClientMerge3::~ClientMerge3()
{
    delete yours;
    delete base;
    delete theirs;
    delete result;
    delete yoursDigester;
    delete theirsDigester;
    delete resultDigester;
    // Converters are deleted after the files that were given pointers to them. The reverse one is
    // separate from resultCvt and has to be freed as well.
    delete baseCvt;
    delete theirsCvt;
    delete resultCvt;
    delete resultReverse;
}

StrPtr *ClientMerge3::GetMergedDigest()
{
    // The digest describes the merged text without markers, so it is withheld while the result has
    // conflicts or marker lines and would not match it. It is filled in by Close.
    return conflictChunks > 0 || markersWritten > 0 ? nullptr : &mergedDigest;
}

void ClientMerge3::SetNames(const StrPtr *baseName, const StrPtr *theirName,
                            const StrPtr *yourName)
{
    // A missing name leaves its marker with nothing after the label. The marker texts must stay
    // unchanged once writing has begun, because FindMarkers later looks for exactly these lines.
    StrRef none;
    const StrPtr &b = baseName ? *baseName : none;
    const StrPtr &t = theirName ? *theirName : none;
    const StrPtr &y = yourName ? *yourName : none;
    baseMarker.Set(">>>> ORIGINAL ");
    baseMarker.Append(&b);
    theirsMarker.Set("==== THEIRS ");
    theirsMarker.Append(&t);
    yoursMarker.Set("==== YOURS ");
    yoursMarker.Append(&y);
    bothMarker.Set("==== BOTH ");
    bothMarker.Append(&t);
    bothMarker.Append(" ");
    bothMarker.Append(&y);
    endMarker.Set("<<<<");
    namesSet = 1;
}

void ClientMerge3::SetDiffFlags(const StrPtr *flags)
{
    if (flags)
        diffFlags.Set(*flags);
}

namespace {

// A temporary file beside path, opened for writing.
void OpenTemp(FileSys *f, const StrPtr *path, Error *e)
{
    // The path given is that of the user's file; only its location is used, and the content goes
    // into a new file next to it.
    f->MakeTempBeside(path->Text());
    f->isTemp = 1;
    f->Open(OpenWrite, e);
}

CharSetCvt *CloneInto(CharSetCvt *cvt, FileSys *f)
{
    // The caller keeps the returned clone and must delete it after f; null means that the file is
    // written without conversion.
    if (!cvt)
        return nullptr;
    CharSetCvt *own = cvt->Clone();
    f->SetContentCvt(own);
    return own;
}

} // namespace

void ClientMerge3::Open(const StrPtr *path, Error *e, CharSetCvt *cvt, int contentCharSet)
{
    // Markers need their text before the first Write, so names never set are replaced by empty
    // ones.
    if (!namesSet)
        SetNames(nullptr, nullptr, nullptr);
    yours->SetPath(*path);
    if (contentCharSet)
        for (FileSys *f : {yours, base, theirs, result})
            f->contentCharSet = contentCharSet;
    // Each file converts through a converter of its own, so that no
    // other transfer can disturb a character half written.
    baseCvt = CloneInto(cvt, base);
    theirsCvt = CloneInto(cvt, theirs);
    resultCvt = CloneInto(cvt, result);

    yourChunks = theirChunks = bothChunks = conflictChunks = 0;
    // Starting from common text makes a first chunk that is common pass without a marker, while
    // any other kind goes through NewKind.
    lastBits = MB_COMMON;
    markersWritten = 0;
    noFinalNewline = 0;

    OpenTemp(base, path, e);
    if (e->Test())
        return;
    OpenTemp(theirs, path, e);
    if (e->Test())
        return;
    result->perms = PermReadWrite;
    OpenTemp(result, path, e);
}

void ClientMerge3::WriteMarker(const StrPtr &marker, Error *e)
{
    StrBuf line;
    // A marker must start a line of its own to be recognised again. After the text "abc" without a
    // newline, the end marker yields "abc", a newline, "<<<<" and a newline.
    if (noFinalNewline)
        line.Append("\n");
    line.Append(&marker);
    line.Append("\n");
    result->Write(line.Text(), line.Length(), e);
    noFinalNewline = 0;
    ++markersWritten;
}

// The marker and the count of a chunk of a new kind b. The text before
// the first chunk counts as common text, so that a change in the first
// chunk is counted and marked like any other.
void ClientMerge3::NewKind(int b, Error *e)
{
    const StrPtr *marker = &baseMarker;
    switch (b) {
    case MB_THEIRS_ONLY:
        ++theirChunks;
        marker = &theirsMarker;
        break;
    case MB_CONFLICT_THEIRS:
        marker = &theirsMarker;
        break;
    case MB_YOURS_ONLY:
        ++yourChunks;
        marker = &yoursMarker;
        break;
    case MB_CONFLICT_YOURS:
        marker = &yoursMarker;
        break;
    case MB_BOTH:
        ++bothChunks;
        marker = &bothMarker;
        break;
    case MB_COMMON:
        marker = &endMarker;
        break;
    // A conflict is counted at its base part only, so base, theirs and yours parts in a row make
    // one conflict and not three. The marker is already the base one from the initialisation.
    case MB_CONFLICT_BASE:
        ++conflictChunks;
        break;
    default:
        break;
    }
    // Normally only conflicts are marked, and common text gets the end marker only when it
    // directly follows a conflict. A conflict of three parts followed by common text thus writes
    // four markers: original, theirs, yours and end.
    if (showAll || (b & MB_CONFLICT) || (b == MB_COMMON && (lastBits & MB_CONFLICT)))
        WriteMarker(*marker, e);
}

void ClientMerge3::Write(const StrPtr *data, const StrPtr *bits, Error *e)
{
    int b = bits ? bits->Atoi() : 0;
    // Pieces of the same kind in a row continue one chunk and are counted once. The check stands
    // before the test for empty data, so a part without any text, such as a side that deleted the
    // lines, still gets its count and marker.
    if (b != lastBits)
        NewKind(b, e);
    lastBits = b;
    if (!data->Length())
        return;
    const char *p = data->Text();
    int n = data->Length();
    if (b & MB_BASE)
        base->Write(p, n, e);
    if (b & MB_THEIRS) {
        theirs->Write(p, n, e);
        theirsDigester->Update(p, n);
    }
    // Yours is only digested and not written, since the user's file already holds it.
    if (b & MB_YOURS)
        yoursDigester->Update(p, n);
    // The base part of a conflict goes into the result for the user to see, but not into its
    // digest, which takes only data flagged MB_RESULT. The digest therefore stands for the merge
    // without marker lines or base text.
    int toResult = (b & MB_RESULT) || showAll || b == MB_CONFLICT_BASE;
    if (b & MB_RESULT)
        resultDigester->Update(p, n);
    if (toResult) {
        result->Write(p, n, e);
        noFinalNewline = p[n - 1] != '\n';
    }
}

void ClientMerge3::Close(Error *e)
{
    // A conflict (or in show-all mode any change) at the end of the file
    // is closed as one in the middle would be.
    if (result && ((lastBits & MB_CONFLICT) || (showAll && lastBits != MB_COMMON)))
        WriteMarker(endMarker, e);
    for (FileSys *f : {base, theirs, result})
        if (f)
            f->Close(e);
    // The digests are finished even when closing a file failed, so the caller has to look at e
    // before relying on them.
    theirsDigester->Final(&theirsDigest);
    yoursDigester->Final(&yoursDigest);
    resultDigester->Final(&mergedDigest);
}

MergeChoice ClientMerge3::AutoResolve(int mode)
{
    Error message;
    message.Set(MsgClient::MergeMsg3) << yourChunks << theirChunks << bothChunks
                                      << conflictChunks;
    Tell(user, message);
    int forced = mode == MA_FORCE;
    // Showing all changes puts markers around them, so in a forced resolve the result is always
    // proposed for editing.
    if (showAll && forced)
        return CMS_EDIT;
    if (conflictChunks > 0)
        return forced ? CMS_EDIT : CMS_SKIP;
    // Changes made alike on both sides do not count here. With 0 yours, 0 theirs and 3 both the
    // answer is CMS_THEIRS; with 2 yours, 0 theirs and 3 both it is CMS_YOURS.
    if (yourChunks == 0)
        return CMS_THEIRS;
    if (theirChunks == 0)
        return CMS_YOURS;
    if (markersWritten > 0)
        return forced ? CMS_EDIT : CMS_SKIP;
    // Reached when both sides have changes of their own and none conflict, for example 2 yours and
    // 1 theirs. Only MA_AUTO and MA_FORCE accept such a merge; in other modes the file is skipped.
    return mode == MA_AUTO || forced ? CMS_MERGED : CMS_SKIP;
}

MergeChoice ClientMerge32::AutoResolve(int mode)
{
    Error message;
    message.Set(MsgClient::MergeMsg32) << theirChunks;
    Tell(User(), message);
    int forced = mode == MA_FORCE;
    if (showAll && forced)
        return CMS_EDIT;
    // Only their chunks are looked at. Any of them holds back the automatic answer unless the
    // resolve is forced, while with none theirs is taken in every mode.
    if (theirChunks > 0)
        return forced ? CMS_THEIRS : CMS_SKIP;
    return CMS_THEIRS;
}

MergeChoice ClientMerge3::ResolveFromResult()
{
    if (!result)
        return CMS_EDIT;
    // The result was written through resultCvt, so it is read back through the opposite
    // conversion; otherwise its digest could not match those taken from the data before
    // conversion. The old reverse converter is replaced in the file right after its deletion, and
    // nothing may read the file in between.
    if (resultCvt) {
        delete resultReverse;
        resultReverse = resultCvt->Reverse();
        result->SetContentCvt(resultReverse);
    }
    StrBuf digest;
    Error e;
    result->Digest(&digest, &e);
    if (e.Test())
        return CMS_EDIT;
    // The order settles ties: a result equal to both theirs and yours counts as theirs. A result
    // that matches none of the three, or cannot be read, is one the user has to accept as edited.
    if (digest == theirsDigest)
        return CMS_THEIRS;
    if (digest == yoursDigest)
        return CMS_YOURS;
    if (digest == mergedDigest)
        return CMS_MERGED;
    return CMS_EDIT;
}

bool ClientMerge3::FindMarkers(FileSys *file, Error *e)
{
    if (!file)
        return false;
    if (file == result && resultCvt) {
        delete resultReverse;
        resultReverse = resultCvt->Reverse();
        result->SetContentCvt(resultReverse);
    }
    file->Open(OpenRead, e);
    if (e->Test())
        return false;
    const StrPtr *markers[] = {&baseMarker, &theirsMarker, &yoursMarker, &bothMarker, &endMarker};
    bool found = false;
    StrBuf line;
    while (!found && file->ReadLine(&line, e) != 0 && !e->Test()) {
        // All markers begin with one of these three characters, so other lines, empty ones
        // included, are passed over without five comparisons.
        char c = line.Length() ? line[0] : 0;
        if (c != '<' && c != '>' && c != '=')
            continue;
        for (const StrPtr *m : markers)
            if (line == *m)
                found = true;
    }
    Error closing;
    file->Close(&closing);
    return found;
}

int ClientMerge3::HasNoMarkers()
{
    // When no marker was written, or Reevaluate found them gone, the file is not read at all.
    if (!markersWritten)
        return 1;
    Error e;
    return !FindMarkers(result, &e);
}

void ClientMerge3::InstallResult(MergeChoice choice, Error *e)
{
    // Merged and edited both install the result file, since the user's edits were made in that
    // same file. CMS_YOURS and the choices without a decision leave the workspace file alone.
    if (choice == CMS_MERGED || choice == CMS_EDIT) {
        if (result)
            MoveOver(result, yours, e);
    } else if (choice == CMS_THEIRS && theirs) {
        // Unlike the result, their file was not given write permission in Open, so it gets it
        // before it becomes the workspace file.
        theirs->Chmod(PermReadWrite, e);
        if (!e->Test())
            MoveOver(theirs, yours, e);
    }
}

void ClientMerge3::SetPerms(const char *perms, Error *e)
{
    yours->ChmodCopy((FilePerm)FileSys::Perm(perms), e);
}

// --- the three-way dialogue --------------------------------------------------------

bool ClientMerge3::Confirm(Error *question, Error *e)
{
    StrBuf text;
    question->Fmt(&text);
    // The counter is shared with the whole dialogue, not restarted for each question. Only the
    // first letter matters, so "yes" and "Y" agree; an empty answer counts as unusable. Once ten
    // are reached the answer is no, and the check before the next prompt in Resolve ends the
    // dialogue.
    while (unusableAnswers < kMaxUnusable) {
        StrBuf answer;
        user->Prompt(text, answer, 0, e);
        if (e->Test())
            return false;
        char c = answer.Length() ? answer[0] : 0;
        if (c == 'y' || c == 'Y')
            return true;
        if (c == 'n' || c == 'N')
            return false;
        ++unusableAnswers;
    }
    return false;
}

bool ClientMerge3::Confirm(const ErrorId &question, Error *e)
{
    Error q;
    q.Set(question);
    return Confirm(&q, e);
}

MergeChoice ClientMerge3::Reevaluate()
{
    MergeChoice state = ResolveFromResult();
    Error ignored;
    // From here on markersWritten is no longer a count but 1 or 0: whether an edited result still
    // contains a marker. Once it is 0 it stays 0, and GetMergedDigest and the default answer
    // follow it.
    markersWritten = markersWritten && state == CMS_EDIT && FindMarkers(result, &ignored) ? 1 : 0;
    // A result edited until it equals yours is offered as an edited file, so the default becomes
    // "ae" and not "ay".
    return state == CMS_YOURS ? CMS_EDIT : state;
}

namespace {

const char *DefaultAnswer(MergeChoice state, int markers)
{
    switch (state) {
    case CMS_EDIT:
        // With markers left the default opens the editor instead of accepting a file that still
        // contains them.
        return markers ? "e" : "ae";
    case CMS_MERGED:
        return "am";
    case CMS_THEIRS:
        return "at";
    case CMS_YOURS:
        return "ay";
    default:
        return "s";
    }
}

} // namespace

// One answer of the three-way dialogue: the choice it decides, or -1
// when the dialogue goes on.
int ClientMerge3::Act(const StrPtr &answer, MergeChoice &state, Error *e)
{
    char *flags = diffFlags.Length() ? diffFlags.Text() : nullptr;
    if (answer == "?" || answer == "h") {
        user->HelpStatus(threeWayHelp);
    } else if (answer == "a" && state != CMS_EDIT) {
        return state;
    } else if (answer == "a" || answer == "ae") {
        if (!markersWritten || Confirm(MsgClient::ConfirmMarkers, e))
            return CMS_EDIT;
    } else if (answer == "am") {
        if (state != CMS_EDIT || Confirm(MsgClient::ConfirmEdit, e))
            return CMS_MERGED;
    } else if (answer == "at") {
        // Taking theirs discards your changes and your side of conflicts, so it is confirmed
        // unless there are none. Changes made alike on both sides do not matter, as theirs
        // contains them.
        if (yourChunks + conflictChunks == 0 || Confirm(MsgClient::Confirm, e))
            return CMS_THEIRS;
    } else if (answer == "ay") {
        return CMS_YOURS;
    } else if (answer == "s") {
        return CMS_SKIP;
    } else if (answer == "d") {
        user->Diff(yours, result, 1, flags, e);
    } else if (answer == "dm") {
        user->Diff(base, result, 1, flags, e);
    } else if (answer == "dt") {
        user->Diff(base, theirs, 1, flags, e);
    } else if (answer == "dy") {
        user->Diff(base, yours, 1, flags, e);
    } else if (answer == "e" || answer == "m") {
        if (answer == "e")
            user->Edit(result, e);
        else
            user->Merge(base, theirs, yours, result, e);
        // The state follows the new content of the result, so the next prompt shows a matching
        // default. After a failed edit or merge the old state is kept.
        if (!e->Test())
            state = Reevaluate();
    } else if (answer == "et") {
        user->Edit(theirs, e);
    } else if (answer == "ey") {
        user->Edit(yours, e);
    } else {
        ++unusableAnswers;
        e->Set(MsgClient::BadFlag);
    }
    // Choices have to be zero or greater, because Resolve takes a negative value as no decision. A
    // refused confirmation ends here too and leads to another prompt.
    return -1;
}

MergeChoice ClientMerge3::Resolve(Error *e)
{
    MergeChoice state = AutoResolve(MA_FORCE);
    unusableAnswers = 0;
    Budget budget;
    for (;;) {
        // Act and Confirm raise the member counter, so the budget has to be brought up to date
        // before each check.
        budget.unusable = unusableAnswers;
        if (budget.Spent(yours, e))
            return CMS_QUIT;
        const char *def = DefaultAnswer(state, markersWritten);
        StrBuf answer;
        int empty = 0;
        if (!Ask(user, MsgClient::MergePrompt, StrRef(def), answer, &empty, e))
            return CMS_QUIT;
        // Return on an answer that decides nothing is no answer.
        if (empty && !strcmp(def, "e"))
            ++unusableAnswers;
        int decided = Act(answer, state, e);
        if (decided >= 0)
            return (MergeChoice)decided;
        ShowAndClear(user, e);
    }
}
