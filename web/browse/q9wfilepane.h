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

#include <string>
#include <vector>

#include "support/strbuf.h"
#include "web/framework/q9wpane.h"

class q9wFilePane : public q9wPane {
  public:
    enum { FilesPhase = 0, FoldersPhase = 1, MappingPhase = 2, Stopped = 6, Closed = 7 };

    q9wFilePane(q9wView *view, q9wRequest *request, int listCode);

    void HandleError(Error *e) override;
    void OutputError(const char *text) override;
    void BeginPane() override;
    void StatRecord(StrBufDict *record) override;
    void EndPane() override;
    void InfoLine(const char *text, int level) override;
    void ErrorBox(const char *text, int escape) override;
    void WarningText(const char *text) override;

    // The closing markup and the end marker; the phase becomes Closed.
    void CloseListing();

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
    StrBuf warning;

  protected:
    // A record's field, or null when the record lacks it.
    static const char *Field(StrBufDict *record, const char *name);
    static bool Is(const char *value, const char *text);
    // The text HTML-escaped onto out.
    static void Escaped(StrBuf &out, const char *text, int keepHigh);

  private:
    // A warning of the workspace listing that names a local file the
    // server does not know becomes a row of that file; 0 for others.
    int LocalFileRow(const StrBuf &text);
    void MergeDepotLists();
    void SortFolders();
    void WriteFolderRows();
    void WriteFolderRow(const std::string &name);
    void WriteFileRow(StrBufDict *record);
    void StatusCells(StrBufDict *record, int deleted, StrBuf &out);
    void FileSuffix(StrBufDict *record, StrBuf &out);
    int IsOtherUser(const char *user);

    int headWritten = 0;
};
