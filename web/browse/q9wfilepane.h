// q9wFilePane: the listing of the folder page. The page runs all its
// commands into one pane ("depots", "where", "dirs", "fstat"); the pane
// cannot tell them apart by their output, so it keeps a phase that says
// what the next records mean, advanced at the end of each command:
//
//   1  folders: "depots" records at the root, "dir" records of "dirs"
//   2  the depot mapping: "where" errors name the depots the client
//      view does not map (the root in client-view mode)
//   0  the records of the files directly in the folder
//   6  stopped by an error; 7 closed. Both ignore everything.
//
// The head of the listing is written once, then the folder rows (all at
// once, sorted), the file rows as they come, and the closing, exactly
// once, with the marker "END FILE PANE". Every name from the server is
// escaped for the place it goes to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/memotable.h"
#include "support/strbuf.h"
#include "support/strdict.h"
#include "web/browse/filestatus.h"
#include "web/browse/q9wfilerows.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wpane.h"
#include "web/server/actioncodes.h"

class FileRecord;
struct q9wListColumn;

class q9wFilePane : public q9wPane {
  public:
    enum {
        FilesPhase = 0,
        FoldersPhase = 1,
        MappingPhase = 2,
        CollectPhase = 3,
        FilterPhase = 4,
        ThumbnailPhase = 5,
        Stopped = 6,
        Closed = 7
    };

    q9wFilePane(q9wView *view, q9wRequest *request, int listCode);

    void HandleError(Error *e) override;
    void OutputError(const char *text) override;
    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void OutputFstatInfo(StrDict *record) override;
    // The records of the files, listed or filtered, are rows.
    int RecordsAreRows() override;
    void EndPane() override;
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text, int escape) override;
    void WarningText(const char *text) override;

    // The closing markup and the end marker; the phase becomes Closed.
    // While holdEnd is set only the flag is cleared (the listing goes on
    // after the command that ended).
    void CloseListing();
    // "No files found." once, for the filter listings and the pattern
    // search.
    void WriteNoFiles();
    // The file's path relative to the listed folder.
    void RelativePath(const char *depotFile, const char *clientFile, StrBuf &out);
    // The first folder of a relative path with its separator; answers
    // the number of folder levels (0: the file lies in the folder).
    int FirstSubfolder(const char *relative, StrBuf &out);
    // Opens the name cell of a file in a subfolder and writes a link to
    // each folder between the first subfolder and the file; accumulated
    // grows by each folder passed.
    void WriteSubfolderLinks(const char *first, int depth, const char *rest, StrBuf &accumulated);
    // 1 for the plain folder listings (71, 72, 83).
    int PlainListing() const;

    // --- filters and columns (q9wfilefilters.cpp) ---
    // The row (1 to 8) of a filter code in the filter menu; 0 when it is
    // not there (147, the default, is row 0).
    static int FilterIndex(int code);
    static const char *FilterLabel(int row);
    // Appends the description of the current filter, "(...)", as plain
    // text; nothing when there is nothing to say.
    void WriteFilterDescription(StrBuf &out);
    // The collapsible filter block with the form "filterForm", left open
    // until CloseListing.
    void WriteFilterBlock();
    // The column chooser menu: a few groups, or every column.
    void WriteShortColumnMenu(q9wHtml &h);
    void WriteFullColumnMenu(q9wHtml &h);
    // The header row of the details display, with the column chooser.
    void WriteDetailsHead(q9wHtml &h);

    // The path is the depot root "//".
    int AtRoot() const;
    // Writes the head when due and the path box with the message; the
    // pane stops.
    void RefusePath(const char *message);

    // The view passed workspace file names with the server's wildcards
    // escaped: names in its warnings are unescaped again.
    int namesEscaped = 0;

    int phase = FoldersPhase;
    int listCode;
    // "name/" of every depot, and of those that are not local.
    std::vector<std::string> depotNames;
    std::vector<std::string> nonLocalDepots;
    // Folder names relative to the listed folder, each ending in "/".
    std::vector<std::string> subfolders;
    std::vector<std::string> unmappedDepots;
    // subfolders, or depotNames at the root in depot mode.
    std::vector<std::string> *folders;
    int rowNumber = 0;
    int rowsWritten = 0;
    // The file rows' menu links (menuLinks.generic: all through the
    // generic writer).
    q9wFileMenuLinks menuLinks;
    StrBuf warning;
    // Names from the info lines of "sync", "resolve", "diff" and from the
    // "opened" records: the view lists them with one more "fstat".
    std::vector<std::string> collectedFiles;
    // The full paths of the folder records, and whether they came at
    // different depths.
    std::vector<std::string> fullDirs;
    int mixedDepth = 0;
    // Characters cut from a record's path to make it relative to the
    // listed folder (0 until known).
    int prefixLength = 0;
    // A folder named in client syntax (//client/...) lists depot files:
    // their part below it is their workspace path below the folder's place
    // in the workspace (the client's root, then the folder's path below
    // the client), found again at the end of the depot path. Null when the
    // record does not show it (no workspace path, no known root).
    const char *BelowClientFolder(const char *depotFile, const char *clientFile);
    // 1 when the listed folder begins with the client's name, as a folder
    // in client syntax does.
    int ClientSyntaxFolder();
    // The end of "sync" (listing 56) must not close the listing.
    int holdEnd = 0;

    // --- rows (q9wfilerows.cpp) ---
    // Opens a file row (striped in the details display) and appends its
    // lock, open-action, synchronisation and other-users cells to out; in
    // the listings of files beyond the folder an indent cell comes first.
    // f holds the record's fields. Nothing (0) in the phases Stopped and
    // Closed.
    int StatusCells(q9wHtml &out, StrDict *record, const FileRecord &f, int deletedAtHead);
    // A file row of the record with its fields f: status cells, the name
    // cell with its link, the revisions and type, the menu button, the
    // opened-as and opened-by notes and, in the details display, the
    // detail cells.
    void WriteFileRow(StrDict *record, const FileRecord &f);
    // The rest of the row of a file in a subfolder, after its status cells
    // and the links of the folders between (the name cell is open); the
    // link object is folderPrefix + subfolder + leaf.
    void WriteSubfolderFileRow(const char *folderPrefix, const char *subfolder, const char *leaf,
                               int linkAction, StrBufDict *linkArgs, StrDict *record,
                               const FileRecord &f);
    // Appends the detail cells of a file row to out: size, last submitted
    // change, pending change and the opens of others, as hiddenColumns
    // and columnsAllowed leave them.
    void WriteDetailCells(StrDict *record, const FileRecord &f, q9wHtml &out);
    // Puts the subfolder (name ending in "/") into folders in their order
    // and writes the folder rows up to and including its own.
    void WriteFolderRowsThrough(const char *name);
    // The folder rows not written yet, until the page limit.
    void WriteRemainingFolderRows();
    // The object of a folder row's link and menu.
    void FolderObject(const char *name, StrBuf &object);
    void AppendFolderLink(q9wHtml &out, const char *name);
    // The popup-menu button of a folder row (none on a page without its
    // script, "thx").
    void AppendFolderMenuButton(StrBuf &out, const char *name);
    // The record's file lies directly in subfolder, a part below the
    // listed folder ending in its separator (null: the listed folder). The
    // part below the folder follows BelowFolder's rule, so a folder named
    // in client syntax finds its depot files.
    int IsInFolder(StrDict *record, const char *subfolder);
    // The separator of the listing's paths: the listed folder's last
    // character in a workspace, else "/".
    char Separator() const;
    // A workspace object that holds "@" and, after its last "@", the
    // client root: the text after the root.
    void TrimLinkObject(StrBuf &object);
    // The size text of a file of fileSize bytes: "0.01&nbsp;<span
    // class=\"filestat\">KB</span>" and so on.
    static void SizeText(StrBuf &out, const char *fileSize);

    // Rows written in the details display (their stripes), folder menu
    // buttons written, the last folder row written (index in folders).
    int stripeCount = 0;
    int folderMenuCount = 0;
    int lastFolderRow = -1;
    // 1 for the plain folder listings (codes 71, 72, 83).
    int browseListing = 1;
    // The "hd" bits of the columns hidden; 0 when the listing has no head
    // data for the detail columns.
    int hiddenColumns = 0;
    int columnsAllowed = 1;
    // The files of the rows written in the thumbnails display.
    std::vector<std::string> galleryFiles;

    // --- thumbnail gallery (q9wfilegallery.cpp) ---
    // The thumbnails display of a server that keeps thumbnails (level
    // above 19): the listing ends with the gallery of the thumbnail
    // command's records.
    int GalleryShown();
    // A record of the thumbnail command: its cell, linked like its row.
    void ThumbnailRecord(StrBufDict *record);
    // The gallery's end (the head alone when no thumbnail came), then the
    // listing's.
    void EndThumbnails();
    int thumbnailsCame = 0;
    // The narrow table of the rows beside the gallery is open.
    int galleryFrameOpen = 0;
    // The gallery's head after the listing table, and its cell table.
    void BeginGallery();
    // The preview cell of a record of the thumbnail listing ("attr-thumb"
    // in hexadecimal), for a file listed in the thumbnails display; the
    // link action and arguments are those of the file rows.
    void WriteThumbnailCell(StrBufDict *record, const char *depotFile, const char *headRev,
                            const char *haveRev, int linkAction, StrBufDict *linkArgs);
    // Closes the current block of cells ("No thumbnails available" when
    // it has none).
    void EndGallery();
    // Cells in the current block; the subfolder of the last image beyond
    // the listed folder, and the first component of it that names the
    // current group.
    int thumbCount = 0;
    StrBuf gallerySubfolder;
    StrBuf galleryGroup;

  protected:
    // A record's field, or null when the record lacks it.
    static const char *Field(StrDict *record, const char *name);
    static bool Is(const char *value, const char *text);
    // The text HTML-escaped onto out.
    static void Escaped(StrBuf &out, const char *text, int keepHigh);

  private:
    // The folders are known: folder rows, and the phase of what follows.
    void FoldersKnown();
    // A record of a filter listing (fields f): a row of a file in the
    // folder or in a subfolder.
    void FilterRecord(StrDict *record, const FileRecord &f);
    // The row of a record of the folder's own files (fields f), unless
    // the listing leaves it out.
    void FileRow(StrDict *record, const FileRecord &f);
    // A record of the folders ("depots", "dirs") or of the names to
    // collect.
    void ListRecord(StrDict *record);
    // The record (its fields f) is not listed (see the definition).
    int Hidden(const FileRecord &f);
    // Keeps the file name of an info line of the filter commands.
    void CollectName(const char *text);
    // The row of a file in a subfolder, after the folder rows up to and
    // including its first subfolder.
    void SubfolderFileRow(StrDict *record, const FileRecord &f, const char *first, int depth,
                          const char *relative);
    // The as-of text " (as of @...)" of the page's revision specifier.
    void AsOfText(StrBuf &out);
    void ArchiveLensLine();
    void ClientUnknownRow(q9wHtml &h);
    // The filter menu's code for the page (147 to 149 for the plain
    // listings and the pattern search).
    int SelectedFilter();
    void WriteFilterOptions(q9wHtml &h);
    void WriteColumnChooser(q9wHtml &h);
    // The items of a column list ending in a row with bit 0, numbered
    // from firstItem.
    void WriteColumnItems(const q9wListColumn *columns, int firstItem, q9wHtml &h);
    // A warning of the workspace listing that names a local file the
    // server does not know becomes a row of that file; 0 for others.
    int LocalFileRow(const StrBuf &text);
    void MergeDepotLists();
    void SortFolders();
    // The folder row of folders[index]; through: as WriteFolderRowsThrough
    // writes it.
    void WriteFolderRow(size_t index, int through);
    void EmptyFolderDetailCells(StrBuf &out, int through);
    void RowStart(StrBuf &out);
    // The file row of a record of the folder's own files.
    void WriteFileRow(StrDict *record);
    // The rest of a file row after its name: status span, menu button,
    // notes, detail cells and the row's end; a subfolder row has one
    // cell more before the details.
    void FileSuffix(StrDict *record, const FileRecord &f, int subfolderRow, StrBuf &out);
    // The revisions and type of a file row, "have/head type", at once when
    // all three are plain; 0 (nothing written) otherwise.
    int RevisionsWhole(StrBuf &out, const char *haveRev, const char *headRev,
                       const char *headType);
    // The notes after the menu button: opened as another type, opened by
    // another user.
    void OpenedNotes(const FileRecord &f, StrBuf &out);
    // The menu button of a file row (nested: written by a script), or the
    // script link the synchronisation icon opens the menu with.
    void FileMenuLink(const FileRecord &f, int nested, StrBuf &out);
    // The part of a row's file path (the client file in a workspace, else
    // the depot file) below the listed folder, that the row's menu names.
    const char *BelowFolder(const FileRecord &f, const char *file);
    // The part of file below the listed folder when file lies below it
    // (by its path, or for a folder in client syntax by its place in the
    // workspace); null otherwise.
    const char *PartBelowFolder(const FileRecord &f, const char *file);
    // The folder's place in the workspace, for BelowClientFolder; known
    // is set once it was worked out.
    StrBuf clientFolder;
    int clientFolderKnown = 0;
    // The anchor of a file row's name to object.
    void AppendFileLink(q9wHtml &out, const StrBuf &object, const StrBuf &name, int linkAction,
                        StrBufDict *linkArgs);
    // The head revision is a deletion.
    static int DeletedAtHead(const FileRecord &f);
    // What every file row of the page shares, read at the first row.
    struct RowSettings {
        int ready = 0;
        int details = 0;
        // The synchronisation icon opens the menu ("X" holds "L"); rows
        // write their menu button (neither that nor "thx").
        int syncMenu = 0;
        int menuButton = 0;
        // The listing shows the files to sync ("pb" 56).
        int unsyncedFilter = 0;
        // The action and arguments of the name links.
        int linkAction = Ac::RevisionHistory;
        StrBufDict linkArgs;
        // A depot file's name links to its leaf name (the depot view of a
        // folder below the root, with no revision).
        int leafLinks = 0;
        // The opening of the name cell.
        StrBuf nameCell;
    };
    const RowSettings &Rows();
    RowSettings rowSettings;
    // The texts a row is made in, kept from row to row.
    struct RowTexts {
        StrBuf name, object, suffix, link;
        q9wHtml row{1}, folderRow{1};
    };
    RowTexts rowTexts;
    void OtherOpens(StrDict *record, int nonLocal, const char *action, const char *actionOwner,
                    q9wHtml &out);
    int DetailsDisplay() const;
    // The name shown for a file and the object its links go to (0 when
    // the record lacks the file of the listing's kind).
    int NameAndObject(const char *depotFile, const char *clientFile, StrBuf &name,
                      StrBuf &object);
    // The table (or wrapping cells) that holds a block of previews.
    void GalleryCellTable(q9wHtml &h, int openRow);
    void StartGalleryGroup(const char *group);
    // The image tag of a preview.
    void ThumbnailImage(StrBuf &out, const char *hex, const char *name, const char *path,
                        const char *revision, int pixels, const char *border);
    int IsOtherUser(const char *user);
    // The lock, open-action, synchronisation and other-users cells of a
    // row at once: a listing shows a few combinations, each made once.
    void StatusRun(StrBuf &out, const FileStatus &s);

    int headWritten = 0;
    struct MadeStatusRun {
        FileStatus status;
        StrBuf html;
    };
    MemoTable<MadeStatusRun, 64> statusRuns;
};
