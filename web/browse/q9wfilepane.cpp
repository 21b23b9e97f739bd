/*
 * Writes a folder's listing: a head, rows for subfolders and files, a thumbnail gallery where one
 * is shown, and the closing markup. Several commands run one after another into the same pane, and
 * `phase` decides how their records, text lines and errors are read. EndPane ends one command and
 * moves the phase on: folders first, then the folder's files, a filter pass or a collecting of
 * names, then thumbnails, then Closed. The commands must therefore arrive in the order of the
 * phases. Records, text lines and errors that come once the phase is Stopped or Closed are
 * dropped.
 */
#include "web/browse/q9wfilepane.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "client/clientapi.h"
#include "support/error.h"
#include "support/strdict.h"
#include "web/browse/filestatus.h"
#include "web/framework/filerecord.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// The end of the tree's title and the gray rule under it.
constexpr auto kTreeTitleRule =
    JoinTexts("</span><br>\n<img src=\"", IconAddressOf("/grayPixelIcon"),
              "\" height=\"1\" width=\"100%\" border=\"0\" alt=\"\" title=\"\"><br>\n");
// Goes on to the choice of a client, saying that the client is missing.
constexpr auto kToClientChoice =
    JoinTexts("<script language=javascript>window.location = \"",
              ActionAddressOf<Ac::ChooseClient>("/"), "&err=1\";</script>");

// Generic error codes: a usage error, and an empty answer (no such file).
const int kGenericUsage = 2;
const int kGenericEmpty = 17;

bool LessIgnoringCase(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

} // namespace

// Gives null for a null record as well as for a missing field. The text is not copied, so it is
// good only as long as the record's value is.
const char *q9wFilePane::Field(StrDict *record, const char *name)
{
    StrPtr *value = record ? record->GetVar(name) : nullptr;
    return value ? value->Text() : nullptr;
}

// A null value matches nothing, so the result of a field lookup can be passed without a test.
bool q9wFilePane::Is(const char *value, const char *text) { return value && !strcmp(value, text); }

void q9wFilePane::Escaped(StrBuf &out, const char *text, int keepHigh)
{
    AppendHtmlEscaped(out, StrRef(text), keepHigh, 0);
}

q9wFilePane::q9wFilePane(q9wView *v, q9wRequest *r, int code)
    : q9wPane(v, r), listCode(code), folders(&subfolders)
{
    errorOnce = 0;
    // A pattern in the state wins over the code passed in. This has to come before PlainListing,
    // which reads listCode.
    if (r->state.GetVar("pat"))
        listCode = Ac::FilesMatching;
    browseListing = PlainListing();
    if (StrPtr *hd = r->state.GetVar("hd")) {
        hiddenColumns = atoi(hd->Text());
        if (r->viewerMode) {
            // The viewer's columns: others' opens stand for all opens.
            if ((hiddenColumns & 7) == 7)
                hiddenColumns |= 8;
            // Either bit of a pair sets both, and the tests build on each other in this order. A
            // mask of 7 first gains 8 (15), then 32 through the 8 (47), then 16 through the 4
            // (63).
            if (hiddenColumns & (8 | 32))
                hiddenColumns |= 8 | 32;
            if (hiddenColumns & (4 | 16))
                hiddenColumns |= 4 | 16;
        }
    }
}

// For these codes the filter pass writes only files below subfolders. The folder's own files come
// from a later command in FilesPhase, except at the root.
int q9wFilePane::PlainListing() const
{
    return listCode == Ac::SwitchToDepotView || listCode == Ac::SwitchToClientView ||
           listCode == Ac::DepotTree;
}

int q9wFilePane::AtRoot() const { return !strcmp(request->path.Text(), "//"); }

// May be called repeatedly: headWritten lets only the first call write. The same flag tells
// CloseListing that there are tables to end.
void q9wFilePane::BeginPane()
{
    if (headWritten)
        return;
    headWritten = 1;
    StrPtr *pb = request->state.GetVar("pb");
    int code = pb ? atoi(pb->Text()) : 0;
    if (code == Ac::UnsyncedFiles || code == Ac::FilesMissingFromWorkspace ||
        code == Ac::OpenedUnchangedFiles || code == Ac::ChangedUnopenedFiles)
        columnsAllowed = 0;
    q9wHtml h;
    h.Reserve(1024); // the head at once
    if (request->show & 8) {
        h << "<span class=\"title\">";
        if (request->mode == 2)
            h << (request->IsLocal() ? "" : "Remote ") << "Workspace Tree:";
        else
            h << "Depot Tree:";
        h << kTreeTitleRule.text;
    }
    // ArchiveLensLine sends its own output, so the title has to leave this buffer first or it
    // would land below that line.
    Send(h);
    if (request->show & 4)
        WriteFilterBlock();
    if (request->revSpec.Length())
        ArchiveLensLine();
    PathBreadcrumb(request->path.Text(), 0, 1, request->mode != 2);
    h.Clear();
    AsOfText(h);
    RemoteWorkspaceNote(h);
    // With details shown two tables are opened, otherwise one. CloseListing tests noDetailView
    // again to end the same number, so the flag must not change in between.
    if (!request->noDetailView) {
        // The outer table draws the grid lines of the details display.
        h << "<table width=\"100%\" cellspacing=\"1\" cellpadding=\"0\" border=\"0\" "
             "bgcolor=\"#7F7F7F\"><tr bgcolor=\"#FFFFFF\"><td>";
        h.Table("0", "100%", "0", "0");
        WriteDetailsHead(h);
    } else {
        h.Table("0", "100%", "0", "0");
    }
    // The thumbnails display: the rows go into a narrow table on the
    // left, the gallery follows in a cell beside it.
    if (GalleryShown()) {
        h << "<tr><td valign=\"top\"><table width=\"200\">\n";
        // Cleared by EndThumbnails once the gallery's cell is closed, or by CloseListing when no
        // gallery followed.
        galleryFrameOpen = 1;
    }
    Send(h);
}

// The query's "sr" is preferred to the state's. One that is present but empty ends the search, so
// nothing is written even if the state has a value. A value of 1234 gives " (as of @1234)".
void q9wFilePane::AsOfText(StrBuf &out)
{
    StrPtr *sr = request->query.GetVar("sr");
    if (!sr)
        sr = request->state.GetVar("sr");
    if (!sr || !sr->Length())
        return;
    out << " (as of @";
    Escaped(out, sr->Text(), request->unicode);
    out << ")";
}

void q9wFilePane::ArchiveLensLine()
{
    StrBuf link, object;
    request->StateLink(object, request->path.Text(), "sr", nullptr);
    q9wURL::MakeURL(link, object.Text(), Ac::DepotTree, nullptr, request->unicode);
    q9wHtml h(1);
    h << "Archive Lens&#174 is <i>on</i> -- click ";
    h.Anchor(link.Text()) << "here";
    h.AnchorEnd() << " to turn it off.";
    h.Br();
    Send(h);
}

// Writes the head before the message, then stops the pane. From then on StatRecord, InfoLine,
// HandleError and OutputError return at once, and EndPane has no case for this phase.
void q9wFilePane::RefusePath(const char *message)
{
    BeginOnce();
    PathNotFound(message);
    stopped = 1;
    phase = Stopped;
}

// Takes the records that went through the pane's copy. ListRecord acts on the folder and
// collecting phases only, so records arriving in MappingPhase have no effect.
void q9wFilePane::StatRecord(StrBufDict *record)
{
    if (phase == Stopped || phase == Closed || !record)
        return;
    if (phase == FilesPhase)
        FileRow(record, FileRecord(record));
    else if (phase == FilterPhase)
        FilterRecord(record, FileRecord(record));
    else if (phase == ThumbnailPhase)
        ThumbnailRecord(record);
    else
        ListRecord(record);
}

void q9wFilePane::OutputFstatInfo(StrDict *record)
{
    // The records of the folders and of the files, most of a listing's,
    // are read where the client library holds them (the pane needs
    // nothing of its first record to begin). A spec's record and the
    // records of the other phases go through the pane's copy.
    if (phase != FilesPhase && phase != FoldersPhase && phase != FilterPhase) {
        q9wPane::OutputFstatInfo(record);
        return;
    }
    FileRecord f(record);
    if (f.Has(FileRecord::SpecDef)) {
        q9wPane::OutputFstatInfo(record);
        return;
    }
    // This path goes round the base's handling of a record, so the head has to be begun here.
    BeginOnce();
    if (phase == FilesPhase)
        FileRow(record, f);
    else if (phase == FilterPhase)
        FilterRecord(record, f);
    else if (phase == FoldersPhase)
        ListRecord(record);
}

int q9wFilePane::RecordsAreRows() { return phase == FilesPhase || phase == FilterPhase; }

// Understands three kinds of record: a depot ("name") and a folder ("dir") in FoldersPhase, and an
// opened file ("depotFile") in CollectPhase.
void q9wFilePane::ListRecord(StrDict *record)
{
    const char *name = phase == FoldersPhase ? Field(record, "name") : nullptr;
    if (name) {
        // Folder and depot names are kept with a trailing slash in every list. MergeDepotLists
        // compares them with the unmapped depots as whole strings and relies on that.
        std::string entry = std::string(name) + "/";
        depotNames.push_back(entry);
        const char *type = Field(record, "type");
        // A depot whose record has no type counts as local.
        if (type && strcmp(type, "local"))
            nonLocalDepots.push_back(entry);
        return;
    }
    if (phase == FoldersPhase) {
        const char *dir = Field(record, "dir");
        if (!dir)
            return;
        if (request->mode == 2) {
            // The workspace scan gives full local paths under the folder.
            size_t length = request->path.Length();
            if (strlen(dir) > length && !strncmp(dir, request->path.Text(), length)) {
                const char *name = dir + length;
                // The path may end in a slash or not. Below "/ws" the folder "/ws/lib" leaves
                // "/lib", below "/ws/" it leaves "lib", and both become "lib/".
                name += *name == '/';
                if (*name)
                    subfolders.push_back(std::string(name) + "/");
            }
            return;
        }
        // Cuts behind the last slash: "//depot/main/lib" gives 13, the length of "//depot/main/",
        // and the subfolder "lib/".
        const char *slash = strrchr(dir, '/');
        int at = slash ? (int)(slash + 1 - dir) : 0;
        // The folders' parents differ in length, so one prefix no longer fits all files.
        // RelativePath then looks for a file's parent in fullDirs.
        if (prefixLength && prefixLength != at)
            mixedDepth = 1;
        prefixLength = at;
        fullDirs.push_back(dir);
        subfolders.push_back(std::string(dir + at) + "/");
        return;
    }
    if (phase == CollectPhase) {
        const char *depotFile = Field(record, "depotFile");
        // Compares with the last name only, so a file repeated in consecutive records is collected
        // once, while a repeat further on would be added again.
        if (listCode == Ac::OpenedFilesAllClients && depotFile &&
            (collectedFiles.empty() || collectedFiles.back() != depotFile))
            collectedFiles.push_back(depotFile);
        // No row is written yet. The flag tells EndPane that something came, so that it goes on to
        // the filter pass instead of writing "No files found." and closing.
        if (listCode == Ac::OpenedFilesAllClients)
            rowsWritten = 1;
        return;
    }
}

void q9wFilePane::FileRow(StrDict *record, const FileRecord &f)
{
    if (Hidden(f))
        return;
    // With cfHide set, only files with an action, that is opened ones, are listed.
    if (request->cfHide && !f.Has(FileRecord::Action))
        return;
    if (PageLimitReached())
        return;
    WriteFileRow(record, f);
}

int q9wFilePane::Hidden(const FileRecord &f)
{
    // A file deleted at head that is neither in the workspace nor
    // opened, while deleted files are hidden; in the workspace, a file
    // opened for delete.
    if (DeletedAtHead(f) && request->hideDeleted && !f.Has(FileRecord::HaveRev) &&
        !f.Has(FileRecord::Action))
        return 1;
    return request->mode == 2 && Is(f.Text(FileRecord::Action), "delete");
}

void q9wFilePane::FilterRecord(StrDict *record, const FileRecord &f)
{
    const char *depotFile = f.Text(FileRecord::DepotFile);
    if (!depotFile || PageLimitReached())
        return;
    if (Hidden(f))
        return;
    StrBuf relative, first;
    RelativePath(depotFile, f.Text(FileRecord::ClientFile), relative);
    // Depth 0 means that the file lies directly in the folder. A plain listing skips it here,
    // because FilesPhase lists it and it would appear twice.
    int depth = FirstSubfolder(relative.Text(), first);
    if (depth)
        SubfolderFileRow(record, f, first.Text(), depth, relative.Text());
    else if (!PlainListing())
        WriteFileRow(record, f);
}

// Expects `first` to be the start of `relative`, slash included, as FirstSubfolder cuts it. For
// "lib/net/tcp/a.c", `first` is "lib/", the rest passed on is "net/tcp/a.c", `accumulated` comes
// back as "net/tcp/" and the leaf is "a.c".
void q9wFilePane::SubfolderFileRow(StrDict *record, const FileRecord &f, const char *first,
                                   int depth, const char *relative)
{
    WriteFolderRowsThrough(first);
    q9wHtml cells(1);
    // The status cells are sent before WriteSubfolderLinks runs, because that method sends its own
    // cell and the cells must keep their order in the row.
    if (StatusCells(cells, record, f, DeletedAtHead(f)))
        Send(cells);
    StrBuf accumulated;
    WriteSubfolderLinks(first, depth, relative + strlen(first), accumulated);
    const char *leaf = strrchr(relative, '/');
    leaf = leaf ? leaf + 1 : relative;
    const RowSettings &settings = Rows();
    WriteSubfolderFileRow(first, accumulated.Text(), leaf, settings.linkAction,
                          const_cast<StrBufDict *>(&settings.linkArgs), record, f);
}

// Finds the file's path below the listed folder by the first way that applies: at the depot root
// by dropping the leading "//", in a folder named by client syntax through BelowClientFolder, else
// by cutting off prefixLength characters. In workspace mode the local path is cut, if the record
// has one.
void q9wFilePane::RelativePath(const char *depotFile, const char *clientFile, StrBuf &out)
{
    out.Clear();
    const char *file = request->mode == 2 && clientFile ? clientFile : depotFile;
    if (AtRoot() && request->mode != 2) {
        out.Set(strncmp(depotFile, "//", 2) ? depotFile : depotFile + 2);
        return;
    }
    if (request->mode != 2) {
        if (const char *below = BelowClientFolder(depotFile, clientFile)) {
            out.Set(below);
            return;
        }
    }
    // No folder record has set the length, as is the case in workspace mode, so the path's own
    // length serves.
    if (!prefixLength)
        prefixLength = request->path.Length();
    // Takes the parent of the first listed folder under which the file lies, its last slash
    // included. The length found stays in prefixLength for later files; when no folder matches,
    // the previous one is used.
    if (request->mode != 2 && mixedDepth) {
        int nocase = request->api->GetProtocol("nocase") != nullptr;
        for (const std::string &dir : fullDirs) {
            const char *slash = strrchr(dir.c_str(), '/');
            if (!slash)
                continue;
            size_t length = slash + 1 - dir.c_str();
            int same = nocase ? !strncasecmp(dir.c_str(), file, length)
                              : !strncmp(dir.c_str(), file, length);
            if (strlen(file) > length && same) {
                prefixLength = (int)length;
                break;
            }
        }
    }
    size_t length = strlen(file);
    // A file name no longer than the prefix gives an empty string, so the pointer never runs past
    // the end of the name.
    out.Set(length > (size_t)prefixLength ? file + prefixLength : "");
}

// The slash test after the name keeps a longer name from matching: with client "ws1", "//ws1/src/"
// is accepted and "//ws10/src/" is not.
int q9wFilePane::ClientSyntaxFolder()
{
    const StrPtr &client = request->api->GetClient();
    const char *path = request->path.Text();
    return request->mode != 2 && client.Length() && !strncmp(path, "//", 2) &&
           !strncmp(path + 2, client.Text(), client.Length()) && path[2 + client.Length()] == '/';
}

// Returns the part of the depot path below the listed client folder, or null when it can't be
// told, and RelativePath then goes on to cut by length. The result points into depotFile, so the
// caller has to copy it before the record goes.
const char *q9wFilePane::BelowClientFolder(const char *depotFile, const char *clientFile)
{
    // Worked out once per pane, and a failure is remembered too, as an empty clientFolder. The sum
    // 3 + client length skips "//", the name and its slash: root "/home/u" and path "//ws1/src/"
    // skip 6 characters and give "/home/u/src/".
    if (!clientFolderKnown) {
        clientFolderKnown = 1;
        const StrBuf &root = request->clientRoot;
        if (ClientSyntaxFolder() && root.Length() && root[0] == '/') {
            clientFolder.Set(root);
            if (root[root.Length() - 1] != '/')
                clientFolder << "/";
            clientFolder << request->path.Text() + 3 + request->api->GetClient().Length();
        }
    }
    if (!clientFolder.Length() || !depotFile || !clientFile)
        return nullptr;
    size_t n = clientFolder.Length();
    if (strncmp(clientFile, clientFolder.Text(), n))
        return nullptr;
    const char *rest = clientFile + n;
    size_t restLength = strlen(rest), depotLength = strlen(depotFile);
    // The depot path must end in the same text as the local one, right after a slash. Below
    // "/home/u/src/" the rest "lib/a.c" matches "//depot/main/src/lib/a.c". Where the client view
    // renames files the ends differ and null is returned. The length test comes first, as it keeps
    // the index in the next one from going below zero.
    if (!restLength || restLength >= depotLength ||
        depotFile[depotLength - restLength - 1] != '/' ||
        strcmp(depotFile + depotLength - restLength, rest))
        return nullptr;
    return depotFile + depotLength - restLength;
}

// Sets `out` to the first folder with its slash and returns the number of slashes: "lib/net/a.c"
// gives "lib/" and 2. A name without a slash gives 0 and an empty `out`.
int q9wFilePane::FirstSubfolder(const char *relative, StrBuf &out)
{
    out.Clear();
    const char *slash = strchr(relative, '/');
    if (!slash)
        return 0;
    out.Set(relative, (int)(slash + 1 - relative));
    int depth = 0;
    // The step after each find moves past that slash; without it the loop would find the same one
    // for ever.
    for (const char *p = relative; (p = strchr(p, '/')); ++p)
        ++depth;
    return depth;
}

void q9wFilePane::WriteSubfolderLinks(const char *first, int depth, const char *rest,
                                      StrBuf &accumulated)
{
    (void)depth;
    const char *tail = strchr(rest, '/');
    const char *from = tail ? tail : rest;
    q9wHtml h(1);
    // The indent cell before the row's status icons (and, in the details
    // display, the empty cell after this one) line the row's detail cells
    // up with those of a direct file row: this cell spans one column.
    if (request->noDetailView && request->noThumbView) {
        h << "<td valign=\"top\" width=\"100%\">";
    } else {
        // A browser may break a line at a hyphen. Text under 40 characters with a hyphen and no
        // space is kept on one line, while longer text can still wrap.
        int nowrap = strchr(from, '-') && !strchr(from, ' ') && strlen(from) < 40;
        h << "<td valign=\"top\"" << (nowrap ? " nowrap" : "") << ">";
    }
    // Every folder between the first subfolder and the file.
    const char *p = rest;
    const char *slash;
    // With `first` "lib/" and rest "net/tcp/a.c" this links "net" to the folder ending in
    // "lib/net/" and "tcp" to the one ending in "lib/net/tcp/". The file name behind the last
    // slash is left to the caller.
    while ((slash = strchr(p, '/'))) {
        StrBuf name, object, url, text;
        name.Set(p, (int)(slash - p));
        object << first << accumulated << name << "/";
        request->ActionLink(url, object.Text(), Ac::DepotTree, nullptr);
        Escaped(text, name.Text(), request->unicode);
        h.Anchor(url.Text()) << text;
        h.AnchorEnd() << "/";
        // Added only after the link is built, since the object already joins `accumulated` and the
        // name; the other way round the name would stand in it twice.
        accumulated << name << "/";
        p = slash + 1;
    }
    Send(h);
}

void q9wFilePane::InfoLine(const char *text, int)
{
    // During the mapping phase only the errors matter, so its ordinary lines are dropped.
    if (phase == Stopped || phase == Closed || phase == MappingPhase)
        return;
    if (phase != FoldersPhase) {
        CollectName(text);
        return;
    }
    // Untagged "depots" output: the depot's name is its second word.
    if (strncmp(text, "Depot ", 6))
        return;
    const char *name = text + 6;
    const char *end = strchr(name, ' ');
    // "Depot main local" gives "main/". Without a second space the whole rest of the line is the
    // name.
    depotNames.push_back(std::string(name, end ? end - name : strlen(name)) + "/");
}

// Cuts the file name out of a line of untagged output, at a mark that depends on the listing:
// "//depot/a.c#3 - updating" gives "//depot/a.c" for the unsynced files. For three of the codes
// the whole line is the name. A line without the mark, or with nothing before it, is ignored.
void q9wFilePane::CollectName(const char *text)
{
    const char *end = nullptr;
    switch (listCode) {
    case Ac::UnresolvedFiles:
        end = strstr(text, " - ");
        break;
    case Ac::UnsyncedFiles:
        end = strchr(text, '#');
        break;
    case Ac::FilesMissingFromWorkspace:
    case Ac::OpenedUnchangedFiles:
    case Ac::ChangedUnopenedFiles:
        end = text + strlen(text);
        break;
    default:
        return;
    }
    if (!end || end == text)
        return;
    collectedFiles.push_back(std::string(text, end - text));
    rowsWritten = 1;
}

// The phase left behind here decides how the next command's output is read.
void q9wFilePane::EndPane()
{
    switch (phase) {
    case FilesPhase:
        if (GalleryShown())
            phase = ThumbnailPhase;
        else
            CloseListing();
        return;
    case FoldersPhase:
    case MappingPhase:
        FoldersKnown();
        return;
    case CollectPhase:
        // Set first because CloseListing below replaces it with Closed when no names were
        // collected.
        phase = FilterPhase;
        if (!rowsWritten) {
            WriteNoFiles();
            CloseListing();
        }
        return;
    case FilterPhase:
        if (PlainListing())
            WriteRemainingFolderRows();
        if (!rowsWritten)
            WriteNoFiles();
        // A plain listing still needs the folder's own files, which the next command brings. The
        // root holds depots and no files, so it skips that step.
        if (PlainListing() && !AtRoot())
            phase = FilesPhase;
        else if (GalleryShown())
            phase = ThumbnailPhase;
        else
            CloseListing();
        return;
    case ThumbnailPhase:
        EndThumbnails();
        return;
    default:
        return;
    }
}

// BeginPane opens the gallery's frame by this answer and EndPane chooses the thumbnail phase by
// it, so it has to stay the same throughout the pane.
int q9wFilePane::GalleryShown() { return !request->noThumbView && ServerLevel() > 19; }

void q9wFilePane::EndThumbnails()
{
    if (rowsWritten || thumbnailsCame) {
        // Rows were written but no thumbnail came: the gallery is begun here so that EndGallery
        // has one to end.
        if (!thumbCount && !thumbnailsCame)
            BeginGallery();
        EndGallery();
        q9wHtml h;
        h << "</td></td></tr>\n";
        Send(h);
        galleryFrameOpen = 0;
    }
    CloseListing();
}

void q9wFilePane::ThumbnailRecord(StrBufDict *record)
{
    StrBufDict args;
    int linkAction = Ac::RevisionHistory;
    if (request->SecurityOn(Sec::LinksToFiles))
        linkAction = request->mode == 2 ? Ac::WorkspaceFile : Ac::ObjectUrl;
    // Tested last, so that with an "sr" in the query the link leads to the revision's text
    // whatever was chosen before.
    if (StrPtr *sr = request->query.GetVar("sr")) {
        args.SetVar("sr", sr->Text());
        linkAction = Ac::ViewFileRevisionText;
    }
    int before = thumbCount;
    WriteThumbnailCell(record, Field(record, "depotFile"), Field(record, "headRev"),
                       Field(record, "haveRev"), linkAction, &args);
    if (thumbCount != before)
        thumbnailsCame = 1;
}

// At the depot root this runs twice. The first call, after the folders, only switches to
// MappingPhase; at the end of the next command the phase test fails and the call goes on to merge,
// sort and choose the next phase.
void q9wFilePane::FoldersKnown()
{
    if (AtRoot() && request->mode == 0 && phase == FoldersPhase && !depotNames.empty()) {
        // The view runs "where" next: its errors name the depots the
        // client view does not map.
        phase = MappingPhase;
        return;
    }
    if (AtRoot())
        MergeDepotLists();
    SortFolders();
    int pattern = request->state.GetVar("pat") != nullptr;
    int viewer = request->viewerMode;
    if ((request->poHide && !pattern) ||
        (viewer && listCode != Ac::FilesMatching && listCode != Ac::OpenedFilesAllClients)) {
        WriteRemainingFolderRows();
        if (listCode == Ac::SwitchToDepotView || listCode == Ac::SwitchToClientView ||
            (listCode == Ac::DepotTree && !AtRoot()))
            phase = FilesPhase;
        else
            CloseListing();
        return;
    }
    // The test above has let through only two codes for the viewer: matching files, which are
    // filtered directly, and the opened files of all clients, whose names are collected first.
    if (viewer) {
        phase = listCode == Ac::FilesMatching ? FilterPhase : CollectPhase;
        return;
    }
    // The filters of changed and missing files (58 to 60), like the
    // opened files of all clients, collect names first: their files are
    // listed by the "fstat" that follows, so the listing stays open.
    switch (listCode) {
    case Ac::FilesMatching:
    case Ac::SwitchToDepotView:
    case Ac::SwitchToClientView:
    case Ac::SwitchToWorkspaceView:
    case Ac::DepotTree:
        phase = FilterPhase;
        return;
    case Ac::UnsyncedFiles:
        holdEnd = 1;
        phase = FilterPhase;
        return;
    case Ac::UnresolvedFiles:
        phase = ServerLevel() > 17 ? FilterPhase : CollectPhase;
        return;
    default:
        phase = CollectPhase;
        return;
    }
}

// Must run after the mapping phase, which fills unmappedDepots, and before SortFolders, which
// works on whichever list `folders` points to. With no depot names at all, "depot/" is assumed.
void q9wFilePane::MergeDepotLists()
{
    if (depotNames.empty())
        depotNames.push_back("depot/");
    // Mode 1 lists every depot, mapped or not, by pointing `folders` at the depot names. Otherwise
    // only depots not reported as unmapped join the subfolders.
    if (request->mode == 1) {
        folders = &depotNames;
        return;
    }
    for (const std::string &name : depotNames)
        if (std::find(unmappedDepots.begin(), unmappedDepots.end(), name) == unmappedDepots.end())
            subfolders.push_back(name);
}

void q9wFilePane::SortFolders()
{
    const StrPtr *nocase = request->api->GetProtocol("nocase");
    if (nocase)
        std::sort(folders->begin(), folders->end());
    else
        std::sort(folders->begin(), folders->end(), LessIgnoringCase);
    folders->erase(std::unique(folders->begin(), folders->end()), folders->end());
}

void q9wFilePane::HandleError(Error *e)
{
    if (phase == Stopped || phase == Closed)
        return;
    StrBuf text;
    e->Fmt(&text, EF_NEWLINE);
    if (phase == MappingPhase && e->IsWarning() && e->GetGeneric() == kGenericEmpty) {
        const char *at = strstr(text.Text(), "/... - file(s) not in client view");
        // From "//beta/... - file(s) not in client view" this takes "beta/": past the two leading
        // slashes, up to and including the slash before the dots. For "//..." the match starts at
        // the second slash, before the name could begin, and is refused.
        if (at && text.Length() > 2 && at >= text.Text() + 2)
            unmappedDepots.push_back(std::string((const char *)text.Text() + 2, at + 1));
        return;
    }
    // A workspace file that the server doesn't know is reported as a warning. It becomes a row of
    // the listing instead of an error.
    if (request->mode == 2 && phase == FilesPhase && e->IsWarning() &&
        e->GetGeneric() == kGenericEmpty && LocalFileRow(text)) {
        return;
    }
    if (e->GetSeverity() == E_FAILED && e->GetGeneric() == kGenericUsage &&
        strstr(text.Text(), "- must refer to client")) {
        RefusePath("The path entered could not be found.");
        return;
    }
    ReportError(e, 1);
    if (stopped)
        phase = Stopped;
}

// Returns 1 when the message is one of the two about an unknown file, and HandleError then reports
// nothing. "/ws/new.txt - no such file(s)." gives a record holding only clientFile "/ws/new.txt",
// with no depot file or revision.
int q9wFilePane::LocalFileRow(const StrBuf &text)
{
    const char *phrase = strstr(text.Text(), " - no such file");
    if (!phrase)
        phrase = strstr(text.Text(), " - file(s) not in client view");
    if (!phrase)
        return 0;
    StrBuf name;
    name.Set(text.Text(), (int)(phrase - text.Text()));
    if (namesEscaped) {
        q9wStrBuf plain;
        plain.UnescapeSpecial(name);
        name.Set(plain);
    }
    // Still returns 1 although no row is written: the message is dealt with, and 0 would have it
    // shown as an error.
    if (request->cfHide || PageLimitReached())
        return 1;
    BeginOnce();
    StrBufDict record;
    record.SetVar("clientFile", name);
    WriteFileRow(&record);
    return 1;
}

// The text itself is never shown. Above server level 7 it is ignored; up to that level the fixed
// kOldServer message takes its place and the listing stops.
void q9wFilePane::OutputError(const char *text)
{
    if (phase == Stopped || phase == Closed)
        return;
    BeginOnce();
    if (ServerLevel() > 7)
        return;
    (void)text;
    ErrorBox(kOldServer, 1);
    stopped = 1;
    phase = Stopped;
}

// With `escape` 0 the text goes into the page as HTML, so the caller must pass finished markup. A
// message about missing access is cut to a fixed sentence, which drops whatever surrounds it.
void q9wFilePane::ErrorBox(const char *text, int escape)
{
    StrBuf shown;
    if (strstr(text, " has not been enabled by 'q9 protect'"))
        shown << "Access has not been enabled by 'q9 protect'";
    else if (escape)
        Escaped(shown, text, request->unicode);
    else
        shown << text;
    StrBuf clear;
    q9wURL::IconTag(clear, "/clearpixelIcon", 5, 1, "", 1, nullptr, nullptr);
    q9wHtml h;
    h << "<tr><td>" << clear << "</td></tr>\n<tr><td></td><td></td><td></td><td></td>"
      << "<td colspan=\"28\">";
    h.Text(shown.Text(), nullptr, nullptr, "red");
    h << "</td></tr>\n<tr><td>" << clear << "</td></tr>\n";
    Send(h);
    // Keeps WriteNoFiles from adding "No files found." below an error.
    errorShown = 1;
}

// Held back until WriteNoFiles shows it under its message. A later warning replaces an earlier
// one, and none appears if the listing has rows.
void q9wFilePane::WarningText(const char *text) { warning.Set(text); }

// Writes nothing after an error, nor for a listing whose code isn't marked as a filter list. It
// sets errorShown itself, so a second call adds no second row.
void q9wFilePane::WriteNoFiles()
{
    if (errorShown || !ActionHas(listCode, ActionRow::FilterList))
        return;
    BeginOnce();
    q9wHtml h;
    h << "<tr><td colspan=\"" << (listCode == Ac::FilesMatching ? 5 : 4)
      << "\"><nobr>No files found.</nobr>";
    if (warning.Length()) {
        h << "<p>";
        Escaped(h, warning.Text(), request->unicode);
    }
    h << "</td></tr>\n";
    Send(h);
    errorShown = 1;
}

void q9wFilePane::ClientUnknownRow(q9wHtml &h)
{
    q9wStrBuf client;
    client.HtmlEscape(request->api->GetClient(), request->unicode, 0);
    h << "<tr><td colspan=\"100%\"><font color=\"#FF0000\">Client '" << client
      << "' does not exist - Click</font> <b>Settings</b> <font color=\"#FF0000\">to change "
         "the client.</font>"
      << kToClientChoice.text
      << "</td></tr>\n";
}

// Ends the markup from the inside out: the gallery's narrow table, the client row, the listing's
// table, then the outer grid table. Once the phase is Closed, further calls do nothing.
void q9wFilePane::CloseListing()
{
    if (phase == Closed)
        return;
    // Set for the unsynced files: the pane counts as closed, but no closing markup is written
    // here.
    if (holdEnd) {
        holdEnd = 0;
        phase = Closed;
        return;
    }
    q9wHtml h;
    h.Reserve(512); // the end at once
    if (galleryFrameOpen) {
        // No gallery followed the rows: the narrow table ends here.
        h << "</table></td></tr>\n";
        galleryFrameOpen = 0;
    }
    // This is a table row, so it has to be written before TableEnd.
    if (headWritten && !request->viewerMode && request->unknownClient)
        ClientUnknownRow(h);
    // Without a head no table was opened, so there is none to end; the end comment is written
    // either way.
    if (headWritten) {
        h.TableEnd();
        if (!request->noDetailView)
            h << "</td></tr></table>\n";
    }
    h.Comment("END FILE PANE");
    Send(h);
    phase = Closed;
}
