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

bool LessIgnoringCase(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

} // namespace

const char *q9wFilePane::Field(StrBufDict *record, const char *name)
{
    StrPtr *value = record ? record->GetVar(name) : nullptr;
    return value ? value->Text() : nullptr;
}

bool q9wFilePane::Is(const char *value, const char *text) { return value && !strcmp(value, text); }

void q9wFilePane::Escaped(StrBuf &out, const char *text, int keepHigh)
{
    q9wStrBuf e;
    e.HtmlEscape(StrRef(text), keepHigh, 0);
    out << e;
}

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
        h.Span("title");
        if (request->mode == 2)
            h << (request->IsLocal() ? "" : "Remote ") << "Workspace Tree:";
        else
            h << "Depot Tree:";
        h.SpanEnd().Br();
        StrBuf pixel;
        q9wURL::MakeURL(pixel, "/grayPixelIcon", 20, nullptr, request->unicode);
        h.Img(pixel.Text(), "1", "100%", nullptr, 1);
        h.Br();
    }
    Send(h);
    PathBreadcrumb(request->path.Text(), 0, 1, request->mode != 2);
    h.Clear();
    h.Table("0", "100%", "0", "0");
    Send(h);
}

void q9wFilePane::RefusePath(const char *message)
{
    BeginOnce();
    PathNotFound(message);
    stopped = 1;
    phase = Stopped;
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
        if (request->mode == 2) {
            // The workspace scan gives full local paths under the folder.
            size_t length = request->path.Length();
            if (strlen(dir) > length && !strncmp(dir, request->path.Text(), length)) {
                const char *name = dir + length;
                name += *name == '/';
                if (*name)
                    subfolders.push_back(std::string(name) + "/");
            }
            return;
        }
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
    if (request->mode == 2 && Is(Field(record, "action"), "delete"))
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
    if (request->cfHide || PageLimitReached())
        return 1;
    BeginOnce();
    StrBufDict record;
    record.SetVar("clientFile", name);
    WriteFileRow(&record);
    return 1;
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
    if (headWritten)
        h.TableEnd();
    h.Comment("END FILE PANE");
    Send(h);
    phase = Closed;
}
