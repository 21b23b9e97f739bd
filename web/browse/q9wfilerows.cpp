// The rows of the folder listing: folder rows and file rows with their
// status cells and the revision and opened notes after the name.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "client/clientapi.h"
#include "support/strdict.h"
#include "web/browse/filestatus.h"
#include "web/browse/q9wfilepane.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

void Icon(StrBuf &out, const FileIndicator &shown, int width)
{
    StrBuf tag;
    q9wURL::IconTag(tag, shown.icon, 17, width, shown.title ? shown.title : "", 1, nullptr,
                    nullptr);
    out << "<td width=\"" << width << "\">" << tag << "</td>";
}

} // namespace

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
