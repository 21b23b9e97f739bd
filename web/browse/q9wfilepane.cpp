#include "web/browse/q9wfilepane.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "client/clientapi.h"
#include "support/error.h"
#include "support/strdict.h"
#include "web/browse/filestatus.h"
#include "web/framework/q9whtml.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// Generic error codes: a usage error, and an empty answer (no such file).
const int kGenericUsage = 2;
const int kGenericEmpty = 17;

const char *Field(StrBufDict *record, const char *name)
{
    StrPtr *value = record ? record->GetVar(name) : nullptr;
    return value ? value->Text() : nullptr;
}

bool Is(const char *value, const char *text) { return value && !strcmp(value, text); }

bool LessIgnoringCase(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

void Escaped(StrBuf &out, const char *text, int keepHigh)
{
    q9wStrBuf e;
    e.HtmlEscape(StrRef(text), keepHigh, 0);
    out << e;
}

void Icon(StrBuf &out, const FileIndicator &shown, int width)
{
    StrBuf tag;
    q9wURL::IconTag(tag, shown.icon, 17, width, shown.title ? shown.title : "", 1, nullptr,
                    nullptr);
    out << "<td width=\"" << width << "\">" << tag << "</td>";
}

} // namespace

q9wFilePane::q9wFilePane(q9wView *v, q9wRequest *r, int code)
    : q9wPane(v, r), listCode(code), folders(&subfolders)
{
    errorOnce = 0;
}

int q9wFilePane::AtRoot() const { return !strcmp(request->path.Text(), "//"); }

void q9wFilePane::BeginPane()
{
    if (headWritten)
        return;
    headWritten = 1;
    q9wHtml h;
    if (request->show & 8) {
        h.Span("title") << "Depot Tree:";
        h.SpanEnd().Br();
        StrBuf pixel;
        q9wURL::MakeURL(pixel, "/grayPixelIcon", 20, nullptr, request->unicode);
        h.Img(pixel.Text(), "1", "100%", nullptr, 1);
        h.Br();
    }
    Send(h);
    PathBreadcrumb(request->path.Text(), 0, 1, 1);
    h.Clear();
    h.Table("0", "100%", "0", "0");
    Send(h);
}

void q9wFilePane::StatRecord(StrBufDict *record)
{
    if (phase == Stopped || phase == Closed || !record)
        return;
    const char *name = Field(record, "name");
    if (phase == FoldersPhase && name) {
        std::string entry = std::string(name) + "/";
        depotNames.push_back(entry);
        const char *type = Field(record, "type");
        if (type && strcmp(type, "local"))
            nonLocalDepots.push_back(entry);
        return;
    }
    if (phase == FoldersPhase) {
        const char *dir = Field(record, "dir");
        if (!dir)
            return;
        const char *slash = strrchr(dir, '/');
        subfolders.push_back(std::string(slash ? slash + 1 : dir) + "/");
        return;
    }
    if (phase != FilesPhase)
        return;
    const char *headAction = Field(record, "headAction");
    int deleted = Is(headAction, "delete") || Is(headAction, "move/delete");
    if (deleted && request->hideDeleted && !Field(record, "haveRev") && !Field(record, "action"))
        return;
    if (PageLimitReached())
        return;
    WriteFileRow(record);
}

void q9wFilePane::InfoLine(const char *text, int)
{
    // Untagged "depots" output: the depot's name is its second word.
    if (phase != FoldersPhase || strncmp(text, "Depot ", 6))
        return;
    const char *name = text + 6;
    const char *end = strchr(name, ' ');
    depotNames.push_back(std::string(name, end ? end - name : strlen(name)) + "/");
}

void q9wFilePane::EndPane()
{
    switch (phase) {
    case FoldersPhase:
    case MappingPhase:
        if (AtRoot() && request->mode == 0 && phase == FoldersPhase && !depotNames.empty()) {
            // The view runs "where" next: its errors name the depots
            // the client view does not map.
            phase = MappingPhase;
            return;
        }
        if (AtRoot())
            MergeDepotLists();
        SortFolders();
        WriteFolderRows();
        if (AtRoot())
            CloseListing();
        else
            phase = FilesPhase;
        return;
    case FilesPhase:
        CloseListing();
        return;
    default:
        return;
    }
}

void q9wFilePane::MergeDepotLists()
{
    if (depotNames.empty())
        depotNames.push_back("depot/");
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

void q9wFilePane::WriteFolderRows()
{
    for (const std::string &name : *folders) {
        if (PageLimitReached())
            return;
        WriteFolderRow(name);
    }
}

void q9wFilePane::WriteFolderRow(const std::string &name)
{
    StrBuf clear, folder;
    q9wURL::IconTag(clear, "/clearpixelIcon", 17, 15, "", 1, nullptr, nullptr);
    q9wURL::IconTag(folder, "/depotfolderIcon", 17, 21, "", 1, nullptr, nullptr);
    StrBuf prefix;
    prefix << "<tr valign=\"top\"><td colspan=\"2\">" << clear << "</td><td colspan=\"2\">"
           << folder << "</td><td colspan=\"6\" width=\"100%\">";
    StrBuf text;
    Escaped(text, name.c_str(), request->unicode);
    WriteLink(prefix.Text(), name.c_str(), 83, nullptr, text.Text(), "</td></tr>\n", nullptr,
              nullptr, nullptr, nullptr, nullptr);
}

void q9wFilePane::StatusCells(StrBufDict *record, int deleted, StrBuf &out)
{
    StrPtr *pb = request->state.GetVar("pb");
    FileStatus s =
        FileStatus::Of(record, deleted, request->viewerMode, pb && atoi(pb->Text()) == 56);
    ++rowNumber;
    out << "<tr valign=\"top\">";
    Icon(out, s.lock, 7);
    Icon(out, s.action, 8);
    Icon(out, s.sync, 13);
    Icon(out, s.other, 8);
}

void q9wFilePane::WriteFileRow(StrBufDict *record)
{
    const char *depotFile = Field(record, "depotFile");
    if (!depotFile)
        return;
    const char *headAction = Field(record, "headAction");
    int deleted = Is(headAction, "delete") || Is(headAction, "move/delete");
    const char *leaf = AtRoot() ? depotFile + 2 : strrchr(depotFile, '/');
    if (!AtRoot())
        leaf = leaf ? leaf + 1 : depotFile;
    StrBuf prefix;
    StatusCells(record, deleted, prefix);
    prefix << "<td valign=\"top\" colspan=\"6\" width=\"100%\">";
    StrBuf text, suffix;
    Escaped(text, leaf, request->unicode);
    FileSuffix(record, suffix);
    StrBufDict args;
    int linkAction = 22;
    if (StrPtr *sr = request->query.GetVar("sr")) {
        args.SetVar("sr", sr->Text());
        linkAction = 64;
    }
    WriteLink(prefix.Text(), leaf, linkAction, linkAction == 64 ? &args : nullptr, text.Text(),
              suffix.Text(), nullptr, nullptr, nullptr, nullptr, nullptr);
    rowsWritten = 1;
}

void q9wFilePane::FileSuffix(StrBufDict *record, StrBuf &out)
{
    const char *headRev = Field(record, "headRev");
    const char *headType = Field(record, "headType");
    const char *type = Field(record, "type");
    int keepHigh = request->unicode;
    if (headRev && headType) {
        out << "<span class=\"filestat\">&nbsp;#";
        if (!request->viewerMode) {
            const char *have = Field(record, "haveRev");
            Escaped(out, have ? have : "0", keepHigh);
            out << "/";
        }
        Escaped(out, headRev, keepHigh);
        out << "&nbsp;";
        Escaped(out, headType, keepHigh);
        out << "</span>";
        if (type && strcmp(type, headType)) {
            out << " <nobr><font color=\"#C08080\">(opened as ";
            Escaped(out, type, keepHigh);
            out << ")</font></nobr>";
        }
        const char *owner = Field(record, "actionOwner");
        if (IsOtherUser(owner)) {
            StrBuf who;
            who << owner << "@" << request->api->GetClient();
            out << " <nobr><font color=\"#C08080\">(opened by ";
            Escaped(out, who.Text(), keepHigh);
            out << ")</font></nobr>";
        }
    } else if (type) {
        out << "<span class=\"filestat\">&nbsp;";
        Escaped(out, type, keepHigh);
        out << "</span>";
    }
    out << "</td></tr>\n";
}

int q9wFilePane::IsOtherUser(const char *user)
{
    if (!user)
        return 0;
    const char *me = request->api->GetUser().Text();
    if (request->api->GetProtocol("nocase"))
        return strcasecmp(user, me) != 0;
    return strcmp(user, me) != 0;
}

void q9wFilePane::HandleError(Error *e)
{
    if (phase == Stopped || phase == Closed)
        return;
    StrBuf text;
    e->Fmt(&text, EF_NEWLINE);
    if (phase == MappingPhase && e->IsWarning() && e->GetGeneric() == kGenericEmpty) {
        const char *at = strstr(text.Text(), "/... - file(s) not in client view");
        if (at && text.Length() > 2 && at >= text.Text() + 2)
            unmappedDepots.push_back(std::string((const char *)text.Text() + 2, at + 1));
        return;
    }
    if (e->GetSeverity() == E_FAILED && e->GetGeneric() == kGenericUsage &&
        strstr(text.Text(), "- must refer to client")) {
        BeginOnce();
        PathNotFound("The path entered could not be found.");
        phase = Stopped;
        stopped = 1;
        return;
    }
    ReportError(e, 1);
    if (stopped)
        phase = Stopped;
}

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
    errorShown = 1;
}

void q9wFilePane::WarningText(const char *text) { warning.Set(text); }

void q9wFilePane::CloseListing()
{
    if (phase == Closed)
        return;
    q9wHtml h;
    h.TableEnd();
    h.Comment("END FILE PANE");
    Send(h);
    phase = Closed;
}
