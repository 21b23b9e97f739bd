/*
 * Runs the jobs command with the selection found in the address and writes the records as a table,
 * one row per job. The columns are unknown until a record brings the spec definition, so the pane
 * decodes it, starts the list and prepares the repeated markup at the first row; later rows just
 * fill in values. OutputFstatInfo and StatRecord are two ways in that meet in RowWanted and Row.
 * EndPane closes the tables that were opened, or says that no jobs were found.
 */
#include "web/chrome/q9wmenuhtml.h"
#include "web/specs/q9wjobsview.h"

#include <cstring>
#include <vector>

#include "support/error.h"
#include "web/framework/q9whtml.h"
#include "web/framework/q9wrowlinks.h"
#include "web/framework/treepath.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/specs/changeshelper.h"

namespace {

// The head of the fields menu's column: the menu's link, written by the
// script, up to the spacer shown without scripts.
constexpr auto kFieldsMenuHead =
    JoinTexts("<th style=\"border-right: 1px solid #7F7F7F; width: 17px;\">"
              "<script language=javascript>document.write(\"<a "
              "href=\\\"javascript:showMenu('','jcols','jobcols',-1,'')"
              "\\\" id='id_jcols' title='Visible fields'><img src='",
              IconAddressOf("/showhideIcon"),
              "' width='17' height='17' border='0' alt=''></a>\")</script><noscript>");

const int kNameCode = 101;
// The limit is inclusive: without a choice of columns, code 105 is shown and 106 is hidden.
const int kLastDefaultCode = 105;

const StrPtr *Query(q9wRequest *r, const char *name) { return r->query.GetVar(name); }

// A query value that is there and not empty.
const StrPtr *Given(q9wRequest *r, const char *name)
{
    const StrPtr *v = Query(r, name);
    return v && v->Length() ? v : nullptr;
}

// The jsf values of the URL, in order.
const StrPtr *Jsf(q9wRequest *r, int i) { return r->query.GetVar(StrRef("jsf"), i); }

void Escaped(q9wRequest *r, const StrPtr &text, StrBuf &out)
{
    AppendHtmlEscaped(out, text, r->unicode, 0);
}

// The number of bytes of the first n characters of text (bytes when the
// server is not unicode).
int CharBytes(const StrPtr &text, int n, int unicode)
{
    // Here n is returned unchecked, so the caller must know that the text has at least n bytes.
    // ValueText does, as it asks only for texts longer than its limit.
    if (!unicode)
        return n;
    const char *p = text.Text();
    const char *end = p + text.Length();
    // The decoder is taken to leave p on the last byte of a character, and the extra step moves to
    // the next one. For three characters of two bytes each and n = 2 the result is 4.
    for (int c = 0; p < end && c < n; ++c) {
        DecodeUtf8Char(&p);
        ++p;
    }
    // A sequence broken off at the end of the text may carry p past end, so the whole length is
    // returned then.
    return (int)(p < end ? p - text.Text() : text.Length());
}

} // namespace

// --- the page ------------------------------------------------------------------

q9wJobsView::q9wJobsView(q9wRequest *r) : q9wView(r)
{
    if (const StrPtr *ft = Query(r, "ft")) {
        heading << "Jobs (" << *ft << ")";
        windowTitle << "Jobs (" << *ft << ")";
    } else {
        heading.Set("Jobs");
        windowTitle.Set("Jobs");
    }
}

void q9wJobsView::Body()
{
    const StrPtr *mx = Given(request, "mx");
    const StrPtr *ft = Given(request, "ft");
    // Integrations count only where the branch history may be seen; otherwise jin in the address
    // has no effect on the command.
    int jin = Query(request, "jin") && !request->BranchHistoryHidden();
    if (mx) {
        request->AddArg(StrRef("-m"));
        request->AddArg(*mx);
    }
    if (ft) {
        request->AddArg(StrRef("-e"));
        request->AddArg(*ft);
    }
    // The reversed order is the default, so that a count picks the highest jobs: mx=25 alone gives
    // "-m 25 -r", and with jasc just "-m 25", the lowest.
    if (!Query(request, "jasc"))
        request->AddArg(StrRef("-r"));
    if (jin)
        request->AddArg(StrRef("-i"));
    // The paths come after all flags, as the command line requires. jin brings the path along even
    // without jfp, since following integrations has a meaning only for a path.
    if (jin || Query(request, "jfp")) {
        StrBuf path(request->path);
        // The path is used as it stands on a revision history page; elsewhere TreePath makes the
        // argument from it.
        if (request->ContextAction() != Ac::RevisionHistory)
            TreePath(request->path, path);
        // Each path of a text joined by " | " is an argument of its own,
        // as on the list of submitted changelists; none is a word the
        // server would read as a flag.
        std::vector<StrBuf> paths;
        ChangesHelper::PathArguments(path, paths);
        for (const StrBuf &p : paths)
            request->AddArg(p);
    }
    q9wJobsPane pane(this, request);
    request->CommandRunner("jobs", 0, nullptr, &pane);
    request->EndCommand();
}

void q9wJobsView::HeadExtras(q9wHtml &head)
{
    StrBuf title("Jobs - ");
    if (const StrPtr *ft = Query(request, "ft"))
        title << "(" << *ft << ") - ";
    if (const StrPtr *mx = Query(request, "mx"))
        title << "Last " << *mx;
    else
        title << "All";
    q9wStrBuf url;
    // This pane runs no command. It is made just to build the feed's address, so that the address
    // reflects the same query as the list.
    q9wJobsPane(this, request).FeedUrl(url);
    head.RssLink(title.Text(), url.Text());
}

void q9wJobsView::MenuPane() { WriteMenuBar("job"); }

// --- the pane ------------------------------------------------------------------

q9wJobsPane::q9wJobsPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

q9wJobsPane::~q9wJobsPane() = default;

bool q9wJobsPane::ScriptList() const
{
    const StrPtr *x = request->state.GetVar("X");
    return !(x && strchr(x->Text(), 'j')) && !request->state.GetVar("thx");
}

bool q9wJobsPane::FilterShown() const { return (request->show & 4) != 0; }

bool q9wJobsPane::IsFieldHidden(const char *name, int code)
{
    // One jsf value is enough to switch the defaults off: from then on just the named fields are
    // shown, and even the job name disappears unless it is named. The comparison respects letter
    // case.
    if (!Jsf(request, 0))
        return code > kLastDefaultCode;
    for (int i = 0; const StrPtr *shown = Jsf(request, i); ++i)
        if (!strcmp(shown->Text(), name))
            return false;
    return true;
}

void q9wJobsPane::FeedUrl(q9wStrBuf &out)
{
    StrBufDict args;
    for (const char *name : {"mx", "pcl", "sr"})
        if (const StrPtr *v = Given(request, name))
            args.SetVar(name, *v);
    // These are switches whose presence counts, not their value, so each is passed on as "1".
    for (const char *name : {"jasc", "jfp", "jin"})
        if (Query(request, name))
            args.SetVar(name, "1");
    StrBuf url;
    const char *object = request->leafName.Length() ? request->leafName.Text() : nullptr;
    q9wURL::MakeActionURL(url, object, Ac::JobsFeed, &args, request->unicode);
    out << url;
    // jsf may occur several times, so its values are appended one by one instead of going through
    // the dictionary.
    for (int i = 0; const StrPtr *v = Jsf(request, i); ++i) {
        q9wStrBuf value;
        value.UrlEncode(*v, request->unicode);
        out << "&jsf=" << value;
    }
    if (const StrPtr *ft = Given(request, "ft")) {
        q9wStrBuf value;
        value.UrlEncode(*ft, request->unicode);
        out << "&ft=" << value;
    }
    // The ending has to come last, after every parameter, and joins the final one directly: with a
    // jobview "open" the address ends in "&ft=open.q9webrss.xml".
    out << ".q9webrss.xml";
}

void q9wJobsPane::BeginPane()
{
    q9wHtml h;
    h.Comment("BEGIN JOBS PANE");
    if (request->show & 8) {
        StrBuf title;
        const StrPtr *pcl = Given(request, "pcl");
        const StrPtr *sr = Given(request, "sr");
        // pcl takes precedence over sr when both are given. The word "new" is tested first because
        // it stands for no number that could be put into the title.
        if (pcl && *pcl == "new") {
            title << "Select Job to Add to Default Changelist";
        } else if (pcl || sr) {
            title << "Select Job to Add to Changelist ";
            Escaped(request, pcl ? *pcl : *sr, title);
        } else {
            title << "Jobs:";
        }
        h.Tr().Td().Table("0", "100%", "0", "0").Tr().Td().Span("title") << title;
        h.SpanEnd().TdEnd().TrEnd().TableEnd().TdEnd().TrEnd();
        h.Tr().Td("top");
        h.ClearPixel("2", "100%");
        h.Img(q9wURL::GrayPixel(), "1", "100%", "", 1, "0", "0");
        h.TdEnd().TrEnd();
    }
    Send(h);
}

void q9wJobsPane::NamePairs()
{
    // "data" and "specdef" first, then the shown fields (once they are
    // known), as many as one pass looks for.
    pairNames.assign({"data", "specdef"});
    if (rowPartsMade) {
        // The names point into the tags held by fields. That works because RowWanted decodes the
        // definition once and leaves fields unchanged afterwards.
        for (int i : shownFields)
            pairNames.push_back(fields.Get(i)->tag.Text());
        shownPairsNamed = true;
    }
    recordPairs.Names(pairNames.data(), (int)pairNames.size());
}

void q9wJobsPane::OutputFstatInfo(StrDict *record)
{
    // For the first record the columns are usually not known yet, so just the two fixed names are
    // looked for.
    if (!pairNames.size())
        NamePairs();
    recordPairs.Read(*record);
    if (recordPairs.Get(0)) {
        q9wPane::OutputFstatInfo(record);
        return;
    }
    BeginOnce();
    // This must come before the values are collected, because it may decode the definition and
    // fill shownFields.
    if (!RowWanted(recordPairs.Get(1)))
        return;
    // At the first row the columns have just become known, so the same record is read again with
    // their names. Later records need a single pass.
    if (!shownPairsNamed) {
        NamePairs();
        recordPairs.Read(*record);
    }
    rowValues.resize(shownFields.size());
    for (size_t i = 0; i < shownFields.size(); ++i) {
        // The third shown field, i = 2, is at index 4. Fields past the number of names that one
        // pass can hold are looked up in the record singly.
        size_t k = i + 2;
        rowValues[i] = k < (size_t)RecordPairs::kMaxNames
                           ? recordPairs.Get((int)k)
                           : record->GetVar(fields.Get(shownFields[i])->tag);
    }
    Row(rowValues.data());
}

void q9wJobsPane::StatRecord(StrBufDict *record)
{
    // This way in does the same as OutputFstatInfo, but looks up each value by its tag instead of
    // in one pass.
    if (!RowWanted(record->GetVar("specdef")))
        return;
    rowValues.resize(shownFields.size());
    for (size_t i = 0; i < shownFields.size(); ++i)
        rowValues[i] = record->GetVar(fields.Get(shownFields[i])->tag);
    Row(rowValues.data());
}

bool q9wJobsPane::RowWanted(const StrPtr *specdef)
{
    // Noted before any test, so that EndPane does not report an empty result when records came but
    // no row was written.
    recordsSeen = 1;
    if (specdef) {
        // A definition repeated with later records is the same one:
        // decoding it again would list every column twice.
        if (!specCount) {
            Error e;
            fields.Decode(*specdef, &e);
        }
        ++specCount;
    }
    // Without a definition there are no columns, so such records are dropped. Records past the
    // page's limit are dropped too, after their definition has been counted.
    if (PageLimitReached() || !specCount)
        return false;
    if (!listStarted)
        StartList();
    if (!rowPartsMade)
        MakeRowParts();
    return true;
}

void q9wJobsPane::StartList()
{
    // Set before the filter is written, because WriteFilter tests it: the fields are known now,
    // and the form can offer them for choice.
    listStarted = 1;
    WriteFilter();
    q9wHtml h;
    h.Tr().Td();
    h.ClearPixel("6", "1");
    h.TdEnd().TrEnd();
    // Two tables are opened, a bordered one and the list within it, and both stay open for the
    // rows. EndPane closes them if listStarted is set.
    h.Tr().Td().Table("0", "100%", "0", "1", "#7F7F7F");
    h.Tr(nullptr, nullptr, "#FFFFFF").Td();
    ColumnMenu(h);
    h.Table("0", "100%", "0", "0", "#FFFFFF");
    h.Tr(nullptr, nullptr, "#EEEEEE");
    bool script = ScriptList() && FilterShown();
    if (script) {
        // One cell: the script writes the menu's link into it, and only a
        // browser without scripts shows the spacer (a noscript element
        // may not stand between cells).
        h << kFieldsMenuHead.text;
        h.ClearPixel("13", "17");
        h << "</noscript></th>";
    } else {
        h.Th();
        h.ClearPixel("13", "17");
        h.ThEnd();
    }
    int first = 1;
    for (int i = 0; i < fields.Count(); ++i) {
        SpecField *f = fields.Get(i);
        if (IsFieldHidden(f->tag.Text(), f->code))
            continue;
        h.Th(nullptr, "left");
        if (first && ScriptList())
            h << "<script language=javascript>document.write(\"&nbsp;\")</script>";
        first = 0;
        Escaped(request, f->tag, h);
        // Each heading is followed by a spacer cell, just as gapTag follows each value. Head and
        // rows must keep the same number of cells: with the menu's column and five fields that is
        // 1 + 2 * 5 = 11.
        h.ThEnd().Th(nullptr, nullptr, nullptr, nullptr, "#EEEEEE");
        h.ClearPixel("1", "12");
        h.ThEnd();
    }
    h.TrEnd();
    h << "<tr><td colspan=\"100%\" height=\"5\">";
    h.Img(q9wURL::GrayPixel(), "1", "100%", "", 1, "0", "0");
    h.TdEnd().TrEnd();
    Send(h);
}

void q9wJobsPane::ColumnMenu(q9wHtml &h)
{
    q9wMenuHtml(h).Start(request, "menu_jobcols");
    // Without jsf in the address the columns shown are implied by their codes. The links then have
    // to spell them out, or hiding one field would leave no list to take it from.
    StrBuf defaults;
    if (!Jsf(request, 0)) {
        for (int i = 0; i < fields.Count(); ++i) {
            SpecField *f = fields.Get(i);
            if (f->code > kLastDefaultCode)
                continue;
            q9wStrBuf name;
            name.UrlEncode(f->tag, request->unicode);
            defaults << "&jsf=" << name;
        }
    }
    for (int i = 0; i < fields.Count(); ++i) {
        SpecField *f = fields.Get(i);
        bool shown = !IsFieldHidden(f->tag.Text(), f->code);
        q9wStrBuf name;
        name.UrlEncode(f->tag, request->unicode);
        StrBuf url, label("&nbsp;");
        q9wURL::AppendQuery(url, Ac::JobColumnsPost, nullptr, 0);
        // With default fields A and B, the link for A ends in "&hide=A&jsf=A&jsf=B". When the
        // address has jsf values, defaults is empty and nothing is added here.
        url << "&" << (shown ? "hide=" : "show=") << name << defaults;
        Escaped(request, f->tag, label);
        q9wMenuHtml(h).UrlItem("jobcols", i, Ac::JobColumnsPost, url.Text(), label.Text(), 0,
                               shown ? "checkmarkIcon" : nullptr, 0, 0);
    }
    q9wMenuHtml(h).End();
}

void q9wJobsPane::MakeRowParts()
{
    rowPartsMade = true;
    for (int i = 0; i < fields.Count(); ++i) {
        SpecField *f = fields.Get(i);
        // Indexes into fields are kept, in the order of the spec. Row, NamePairs and rowValues all
        // rely on this order.
        if (!IsFieldHidden(f->tag.Text(), f->code))
            shownFields.push_back(i);
    }
    q9wHtml tag;
    tag.ClearPixel("1", "50");
    blankTag.Set(tag);
    tag.Clear();
    // A cell's end, its spacer cell and the next cell's start.
    tag.TdEnd().Td();
    tag.ClearPixel("1", "12");
    tag.TdEnd();
    gapTag.Set(tag);
    tag.Clear();
    tag.ClearPixel("3", "1");
    rowGapTag.Set(tag);
    // A row's start and its end with the spacer row, plain and alternate.
    for (int alt = 0; alt < 2; ++alt) {
        // The index matches rowCount % 2 in Row, so the first row is plain and the second
        // alternate. The empty cell at the start stands under the heading's menu cell.
        tag.Clear();
        tag.Tr("top", nullptr, nullptr, alt ? "list_row alt_row" : "list_row");
        tag << "<td>\n</td>\n";
        rowStart[alt].Set(tag);
        tag.Clear();
        tag.TrEnd();
        tag << "<tr class=\"" << (alt ? "alt_row b" : "b") << "\"><td colspan=\"100%\">";
        tag << rowGapTag;
        tag.TdEnd().TrEnd();
        rowEnd[alt].Set(tag);
    }
    if (!links)
        links.reset(new q9wStateLinks(request));
    links->Path(linkBase, {{"path", nullptr}});
    // Both point into the request's query and are not copies, so the query must stay unchanged
    // while rows are written. An empty value counts as not given.
    chooserPcl = Given(request, "pcl");
    chooserSr = Given(request, "sr");
    // A list that chooses a job for a changelist has no row menus. Here the mere presence of pcl
    // or sr decides, even with an empty value.
    rowMenus = !Query(request, "pcl") && !Query(request, "sr") && ScriptList();
    if (rowMenus)
        rowMenu.Make("job", -1, 5, "&nbsp;");
}

void q9wJobsPane::Row(const StrPtr *const *values)
{
    // The lengths are written out by hand and include the line break: 11 characters and 1 make 12.
    // Whoever changes a text must change its number too.
    static const StrRef kNameCellStart("<td nowrap>\n", 12);
    static const StrRef kCellStart("<td>\n", 5);
    // The row is made in a buffer kept from row to row, with room for a
    // row at once instead of growing from append to append.
    q9wHtml &h = rowHtml;
    h.Clear();
    h.Reserve(2048);
    h << rowStart[rowCount % 2];
    for (size_t c = 0; c < shownFields.size(); ++c) {
        SpecField *f = fields.Get(shownFields[c]);
        const StrPtr *value = values[c];
        h << (f->code == kNameCode ? kNameCellStart : kCellStart);
        // Tested first, since both other branches use the value through a reference and a record
        // may lack any field.
        if (!value)
            h << blankTag;
        else if (f->code == kNameCode)
            NameCell(*value, h);
        else
            ValueText(*f, *value, h);
        // Ends the value's cell as well as adding the spacer cell, so no branch above may close
        // its own cell.
        h << gapTag;
    }
    h << rowEnd[rowCount % 2];
    // Counted after the row's end is added, as start and end must take the same of the two styles.
    ++rowCount;
    Send(h);
}

void q9wJobsPane::ValueText(const SpecField &f, const StrPtr &value, StrBuf &out)
{
    if (f.type == SDT_DATE) {
        // A date is shown without its time: a day of ten characters followed by a blank and the
        // time gives n = 10. Without a blank the whole value is kept.
        const char *blank = strchr(value.Text(), ' ');
        int n = blank ? (int)(blank - value.Text()) : value.Length();
        // The escaper reads to the end of the text: cut a copy, on the
        // stack when short.
        char shortDay[64];
        // The comparison leaves room for the closing zero, so at most 63 characters go into the
        // array; longer ones take the other branch.
        if (n < (int)sizeof shortDay) {
            memcpy(shortDay, value.Text(), (size_t)n);
            shortDay[n] = 0;
            Escaped(request, StrRef(shortDay, n), out);
        } else {
            StrBuf day(StrRef(value.Text(), n));
            Escaped(request, day, out);
        }
    } else if (f.IsTextType() && value.Length() > kCellChars) {
        // The cut copy is made in a buffer kept from row to row.
        StrBuf &cut = rowCut;
        // The cut is made before escaping, so it cannot fall inside an entity, and it counts
        // characters, so it cannot split one. A plain text of 80 bytes becomes its first 50 and
        // three dots.
        cut.Set(value.Text(), CharBytes(value, kCellChars, request->unicode));
        cut.Append("...", 3);
        Escaped(request, cut, out);
    } else {
        Escaped(request, value, out);
    }
}

void q9wJobsPane::NameCell(const StrPtr &value, q9wHtml &h)
{
    StrBuf &name = rowName;
    // Quotes around the name are dropped for the address, while the visible text keeps them. The
    // length test prevents a lone quote from being taken as both the opening and the closing one.
    if (value.Length() >= 2 && value.Text()[0] == '"' && value.Text()[value.Length() - 1] == '"')
        name.Set(value.Text() + 1, value.Length() - 2);
    else
        name.Set(value);
    const StrPtr *pcl = chooserPcl;
    const StrPtr *sr = chooserSr;
    // The link's object, address and arguments are kept from row to row.
    StrBufDict &args = linkArgs;
    // The arguments outlive the row, so what the previous row set must go first.
    args.ClearVars();
    if (!pcl && !sr) {
        rowLinks.Open(h, linkBase, &name, Ac::ViewJob, &args, request->unicode);
    } else {
        // A job to add to a pending changelist or to a submitted one.
        linkObject.Set(linkBase);
        // A pending changelist travels as an argument and a submitted one as part of the object.
        // For "new" no number is sent; the job itself goes along as "jb" in each case.
        if (pcl && !(*pcl == "new"))
            args.SetVar("arg", *pcl);
        if (!pcl)
            linkObject << *sr;
        args.SetVar("jb", name);
        q9wURL::MakeURL(linkUrl, linkObject.Text(),
                        pcl ? Ac::EditPendingChangelist : Ac::ChangelistAddJobsForm, &args,
                        request->unicode);
        h << "<a href=\"";
        AppendHtmlLinkAttribute(h, linkUrl);
        h << "\">";
    }
    Escaped(request, value, h);
    // Closes the link of either branch, so rowLinks.Open must leave its anchor open.
    h << "</a>";
    if (!rowMenus)
        return;
    // The running number gives each menu arrow on the page an index of its own.
    rowMenu.Write(h, value, menuCount++);
}

void q9wJobsPane::FilterNote(StrBuf &out)
{
    const StrPtr *ft = Query(request, "ft");
    const StrPtr *mx = Query(request, "mx");
    if (ft)
        out << "(Jobview: \"" << *ft << "\"";
    // The length of out decides between opening the bracket and separating two parts, so out must
    // be empty on entry. With jfp and mx=25 the note reads "(Limit to current path; Show highest
    // 25 jobs)".
    auto sep = [&out]() { out << (out.Length() ? "; " : "("); };
    if (Query(request, "jfp") || Query(request, "jin")) {
        sep();
        out << "Limit to current path";
        if (Query(request, "jin"))
            out << " and include integrations";
    }
    const StrPtr *x = request->state.GetVar("X");
    if (Query(request, "jasc")) {
        sep();
        out << "Show lowest ";
        if (mx)
            out << *mx << " jobs";
    } else if (mx && !(x && strchr(x->Text(), 'm'))) {
        sep();
        out << "Show highest " << *mx << " jobs";
    }
    if (out.Length())
        out << ")";
}

void q9wJobsPane::WriteFilter()
{
    // Both StartList and EndPane may ask for the filter, and the flag keeps a second form with the
    // same ids off the page.
    if (!FilterShown() || filterWritten)
        return;
    filterWritten = 1;
    auto arg = [this](const char *name) {
        StrBuf v;
        if (const StrPtr *p = Query(request, name))
            Escaped(request, *p, v);
        return v;
    };
    StrBufDict args;
    // The form carries the changelist along, so that a list opened to choose a job is still one
    // after filtering.
    if (const StrPtr *pcl = Given(request, "pcl"))
        args.SetVar("pcl", *pcl);
    else if (const StrPtr *sr = Given(request, "sr"))
        args.SetVar("sr", *sr);
    StrBuf action;
    if (request->mode == 2) {
        StrBuf object;
        request->StateLink(object, nullptr, "path", request->path.Text());
        request->ActionLink(action, object.Text(), Ac::JobsFilterPost, &args);
    } else {
        request->ActionLink(action, request->leafName.Text(), Ac::JobsFilterPost, &args);
    }
    StrBuf note;
    FilterNote(note);
    // The whole filter block, its form ended within, stands in one cell.
    q9wHtml cell;
    cell.Tr().Td();
    // Sent ahead of the rest because WriteShowHideHead takes no buffer and writes its part itself;
    // held back in h, the cell would open after its own contents.
    Send(cell);
    request->WriteShowHideHead(ActionStatesBit(Ac::ViewJobs), "jobs filter", "Jobs Filter",
                               note.Text(), 0);

    q9wHtml h;
    // The block's div is written by script, and so is its end below. Without scripts neither
    // appears, and the markup stays balanced.
    h << "<script language=javascript>document.write(\"<div id='showhideBlock'>\")</script>\n";
    if (request->browserKind != 2)
        h.ClearPixel("5", "1");
    q9wStrBuf href;
    href.HtmlLinkAttribute(action);
    h.Form(href.Text());
    h.Table("0", "100%", "2", "0", "#FFFFFF");
    h.Tr().Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    h << "<label for=\"Filter\">Jobview:</label>";
    h.TdEnd().Td(nullptr, nullptr, "3");
    h.TextInput("Filter", arg("ft").Text(), 75, "Filter");
    h << " ";
    int asc = Query(request, "jasc") != nullptr;
    h.Select("Asc", 1, 0).Option(!asc, "hi") << "Show highest";
    h.Option(asc, "lo") << "Show lowest";
    h.SelectEnd() << " ";
    h.TextInput("Max", arg("mx").Text(), 3, "Max");
    h << "<label for=\"Max\"> jobs</label>";
    h.TdEnd().TrEnd();
    h.Tr().Td().TdEnd().Td(nullptr, nullptr, "3");
    h.CheckBox("Fp", "checked", Query(request, "jfp") != nullptr, nullptr, "Fp");
    h << "<label for=\"Fp\">Include only jobs with fixes in current path</label>";
    if (!request->BranchHistoryHidden()) {
        h << "&nbsp; &nbsp; &nbsp;";
        h.CheckBox("Integ", "checked", Query(request, "jin") != nullptr,
                   "if (this.checked) document.getElementById('Fp').checked = true", "Integ");
        h << "<label for=\"Integ\">Also include integrated fixes</label>";
    }
    h.TdEnd().TrEnd();
    h.Tr();
    // Before a definition has arrived there are no field names to offer. The chosen columns then
    // go along as hidden inputs, so that posting the form does not lose them.
    if (listStarted) {
        WriteFieldChooser(h);
    } else {
        h.Td();
        for (int i = 0; const StrPtr *v = Jsf(request, i); ++i) {
            StrBuf value;
            Escaped(request, *v, value);
            h.HiddenInput("Jsf", value.Text());
        }
        h.TdEnd();
    }
    h.TrEnd();
    h.Tr().Td(nullptr, nullptr, "4");
    h << "<a name=\"jobsOptions\">";
    h.SubmitButton("Show", "Filter");
    h << "</a> <a name=\"jobsOptions\">";
    h.SubmitButton("Clear", "Reset Defaults");
    h << "</a>";
    h.TdEnd().TrEnd().TableEnd().FormEnd();
    h.Img(q9wURL::GrayPixel(), "1", "100%", "", 1, "0", "0");
    h << "<script language=javascript>document.write(\"</div>\")</script>\n";
    // Ends the cell and row that were sent before the head of the block.
    h.TdEnd().TrEnd();
    Send(h);
}

void q9wJobsPane::WriteFieldChooser(q9wHtml &h)
{
    const StrPtr *x = request->state.GetVar("X");
    bool script = !x || (!strchr(x->Text(), 'j') && !request->state.GetVar("thx"));
    h.Td().TdEnd().Td("top", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    if (script)
        h << "<script></script><noscript>Visible fields:</noscript>";
    else
        h << "Visible fields:";
    h.TdEnd().Td();
    // Where scripts run, the list of fields is hidden because the column menu does its work. It
    // remains part of the form, so the shown columns are still posted with the filter.
    if (script)
        h << "<script language=javascript>document.write(\"<div id='hidesh' "
             "style='display:none'>\")</script>";
    h.Select("Jsf", 3, 1);
    for (int i = 0; i < fields.Count(); ++i) {
        SpecField *f = fields.Get(i);
        StrBuf name;
        Escaped(request, f->tag, name);
        // Fields now visible are preselected, which makes the posted Jsf values match the table
        // even if the user leaves the list alone.
        h.Option(!IsFieldHidden(f->tag.Text(), f->code), name.Text()) << name;
    }
    h.SelectEnd();
    if (script)
        h << "<script language=javascript>document.write(\"</div>\")</script>";
    h.TdEnd().Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%").TdEnd();
}

void q9wJobsPane::EndPane()
{
    int passwordNeeded = request->probeCache.passwordNeeded;
    q9wHtml h;
    // When a password is needed, the lack of records says nothing about the jobs, so no message
    // about an empty list is written.
    if (!recordsSeen && !passwordNeeded) {
        WriteFilter();
        h.Tr().Td() << "No jobs found.";
        h.TdEnd().TrEnd();
    }
    // Closes the inner table, its cell and row, then the bordered table with its own, in the
    // reverse order of StartList.
    if (listStarted)
        h.TableEnd().TdEnd().TrEnd().TableEnd().TdEnd().TrEnd();
    h.Tr().Td();
    h.ClearPixel("10", "1");
    h.TdEnd().TrEnd();
    if (FilterShown()) {
        if (listStarted) {
            StrBuf object, url;
            request->StateLink(object, nullptr, "path", "/tips");
            q9wURL::MakeURL(url, object.Text(), Ac::Help, nullptr, request->unicode);
            // The fragment is added after the address is complete, as it has to follow any query.
            url << "#bookmarks";
            q9wStrBuf href;
            href.HtmlLinkAttribute(url);
            h.Tr().Td(nullptr, nullptr, "3") << "Save these preferences with a <a href=\"" << href
                                             << "\">bookmark.</a>";
            h.TdEnd().TrEnd();
        } else if (!passwordNeeded) {
            h.Tr().Td(nullptr, nullptr, "3") << "Please re-try your request.";
            h.TdEnd().TrEnd();
        }
    }
    h.Comment("END JOBS PANE");
    Send(h);
}
