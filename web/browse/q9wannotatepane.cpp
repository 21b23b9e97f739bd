/*
 * Writes a file's annotated text with the links, popups and columns that explain its lines. The
 * history pane turns revision records into popup HTML and into a table of one line a revision, and
 * reports the widest change and user. The annotation pane looks changes and revisions up in such a
 * table, so the table and the widths must be set before BeginPane builds the blank prefix and
 * finds the top change. Its first record writes the options form and opens tables that EndPane
 * closes. WritePopups sends the popups after the text, within the page's limit.
 */
#include "web/browse/q9wannotatepane.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/numberedfields.h"
#include "support/strdict.h"
#include "support/strtools.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// A change's link to the file's history from that change on, up to the
// change.
constexpr auto kHistoryChangeQuery = JoinTexts(kActionQuery<Ac::RevisionHistory>, "&amp;sr=");

const char kBoxLine[] = "&#9474;";

const char *Get(StrDict *record, const char *name)
{
    StrPtr *v = record->GetVar(name);
    return v ? v->Text() : nullptr;
}

bool HasLetter(q9wRequest *r, char letter)
{
    StrPtr *m = r->state.GetVar("M");
    return m && strchr(m->Text(), letter);
}

// The fields of one table line starting at p (after its newline).
void SplitLine(const char *p, q9wAnnotatePane::HistoryLine &out)
{
    // The order of the columns as Popups writes them. A line that ends early leaves the later
    // fields as they were, so the callers reset out first.
    StrBuf *fields[] = {&out.revision, &out.change, &out.user, &out.action};
    for (StrBuf *f : fields) {
        const char *tab = p;
        while (*tab && *tab != '\t' && *tab != '\n')
            ++tab;
        f->Set(StrRef(p, (int)(tab - p)));
        if (*tab != '\t')
            return;
        p = tab + 1;
    }
}

// Plain bytes (letters, digits, "_", "-" and ".") stand as they are
// through every escaper of a page: a plain text is written as it is,
// another through its escaper.
// (q9wStateLinkPieces::Plain's test, a table read a byte.)
struct PlainBytes {
    // Filled at compile time. Entry 0 stays false, which is what stops the scan in Plain at the
    // terminator.
    bool plain[256] = {};
    constexpr PlainBytes()
    {
        for (int c = 0; c < 256; ++c)
            plain[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    }
};
constexpr PlainBytes kPlainBytes;

// An empty or null text answers false, so callers take their general path for it.
bool Plain(const char *text)
{
    if (!text || !*text)
        return false;
    const unsigned char *p = (const unsigned char *)text;
    while (kPlainBytes.plain[*p])
        ++p;
    return !*p;
}

// plain must be Plain(text) for this same text: true for another text would put it into the page
// unescaped. A caller that writes a text in several places works it out once.
void AppendPlainOrEscaped(StrBuf &out, const char *text, bool plain, int keepHigh)
{
    if (plain)
        out << text;
    else
        AppendHtmlEscaped(out, StrRef(text), keepHigh, 0);
}

void AppendPlainOrEscaped(StrBuf &out, const char *text, int keepHigh)
{
    AppendPlainOrEscaped(out, text, Plain(text), keepHigh);
}

// A revision or changelist number as the server sent it, which may pass
// the range of an int: its value, or 0 for a text that is not one.
int64_t Number(const char *text)
{
    int64_t value = 0;
    StrTools::DigitsValue(text, value);
    return value;
}

// The revisions from low to high, both counted (at least 0): the span
// of a history link.
int64_t Span(int64_t low, int64_t high)
{
    if (high < low)
        return 0;
    // Compared before 1 is added: from 0 to INT64_MAX the sum would overflow, so the span stays at
    // INT64_MAX.
    return high - low < INT64_MAX ? high - low + 1 : INT64_MAX;
}

} // namespace

// --- the history of the detailed layout -------------------------------

q9wAnnFilelogPane::q9wAnnFilelogPane(q9wView *v, q9wRequest *r, StrBuf *t, int *changeWidth,
                                     int *userWidth, q9wHtml *p)
    : q9wPane(v, r), table(t), maxChangeWidth(changeWidth), maxUserWidth(userWidth), popups(p)
{
    *table << "\n";
    *maxChangeWidth = 0;
    *maxUserWidth = 0;
}

void q9wAnnFilelogPane::BeginPane() { popups->Comment("BEGIN ANNOTATE POPUPS"); }

void q9wAnnFilelogPane::EndPane() { popups->Comment("END ANNOTATE POPUPS"); }

void q9wAnnFilelogPane::ErrorBox(const char *text, int escape) { ErrorRows(text, escape); }

// The history record is read where the client library holds it, without
// the pane's copy: it holds a field for each attribute of each revision,
// read once each (a history brings no spec).
void q9wAnnFilelogPane::OutputFstatInfo(StrDict *record)
{
    BeginOnce();
    Popups(record);
}

void q9wAnnFilelogPane::StatRecord(StrBufDict *record) { Popups(record); }

// Worked out at first use and then kept, so bytes sent later do not lower it. A negative value
// marks it as not worked out yet, which is why a page already over its limit is stored as 0.
int64_t q9wAnnFilelogPane::Budget()
{
    if (budget < 0) {
        // The popups stand after the text: the page shows at most what its
        // limit leaves now (a captured page, its whole limit).
        int64_t room = request->pageLimit;
        if (!request->capture)
            room -= request->bytesSent;
        budget = room > 0 ? room : 0;
    }
    return budget;
}

void q9wAnnFilelogPane::WritePopups(q9wRequest *request, const StrBuf &popups)
{
    static const char kOpen[] = "<tr><td colspan=\"3\">\n";
    static const char kClose[] = "</td></tr>\n";
    static const char kPopupEnd[] = "</div>\n";
    // The whole popups that keep the page within its limit: the text
    // before them may have filled it, and its end still follows.
    int64_t room = popups.Length();
    // sizeof counts the terminator of each text too, so two bytes more than needed are held back.
    // The result is negative when the page is full already, and then no popup is kept.
    if (!request->capture)
        room = (int64_t)request->pageLimit - request->bytesSent - (int)sizeof kOpen -
               (int)sizeof kClose;
    int length = popups.Length();
    // Cuts after a closing div, so that no tag or popup is left half written: with popups ending
    // at 900, 1800 and 2700 and room for 2000, the first 1800 bytes are sent.
    if (room < length) {
        length = 0;
        for (const char *p = popups.Text(); (p = strstr(p, kPopupEnd));) {
            p += sizeof kPopupEnd - 1;
            if (p - popups.Text() > room)
                break;
            length = (int)(p - popups.Text());
        }
    }
    if (!length)
        return;
    request->WriteOrCapture(StrRef(kOpen));
    request->WriteOrCapture(StrRef(popups.Text(), length));
    request->WriteOrCapture(StrRef(kClose));
}

// bytes is counted before escaping, so a row that passes may still turn out longer. The popups and
// the table are each held against the whole budget; the exact cut of the popups is left to
// WritePopups.
bool q9wAnnFilelogPane::Fits(const StrBuf &buf, int64_t bytes)
{
    // Escaping never makes a text shorter.
    if (buf.Length() + bytes <= Budget())
        return true;
    WarnPageLimit();
    return false;
}

void q9wAnnFilelogPane::ReservePopups(StrBuf &h, int linkBytes)
{
    // Room for a popup's fixed text, its links and its description
    // escaped, taken at once: a buffer that grows as the popups come
    // copies all of them again each time. Never more than the page can
    // show.
    int64_t room = 0, most = Budget() - h.Length();
    // Stops at the first row without a revision or once the page's room is used up, so a long
    // history is not walked to its end. rows must hold the record by now.
    for (int i = 0; rows.Get(i, kRowRev) && room < most; ++i) {
        const StrPtr *desc = rows.Get(i, kRowDesc);
        // A description of 100 bytes with links of 150 counts 384 + 150 + 200 = 734 bytes; the
        // doubling leaves room for escapes.
        room += 384 + linkBytes + (desc ? 2 * (int64_t)desc->Length() : 0);
    }
    if (room > most)
        room = most;
    if (room > 0)
        h.Reserve(h.Length() + (int)room);
}

// Adds the revisions of one file's history record to the popups and to the table. The two fill up
// independently, and the loop goes on while either still has room.
void q9wAnnFilelogPane::Popups(StrDict *record)
{
    int keepHigh = request->unicode;
    StrPtr *depotFileField = record->GetVar("depotFile");
    const char *depotFile = depotFileField ? depotFileField->Text() : nullptr;
    StrBuf linkBase;
    // The first record takes its links from the page's own leaf name; a later one is built on its
    // own depot path. fileIndex is raised for the later ones, and a value above 0 puts the depot
    // path at the head of each popup.
    if (recordSeen) {
        request->StateLink(linkBase, nullptr, "path", depotFile ? depotFile : "");
        ++fileIndex;
    } else {
        recordSeen = 1;
        linkBase.Set(request->leafName);
    }
    // The state link with an empty path; changes and users are linked by appending their name to
    // it.
    StrBuf changes;
    request->StateLink(changes, nullptr, "path", "");
    // The links of the popups as Anchor writes them: the revision's history
    // link on linkBase (as ActionLink makes it) and the change's and user's
    // links on changes (as MakeURL does), whose link attribute forms are
    // made once a record when the objects stand as they are (a link's bytes
    // are escaped one by one).
    StrBuf kept, historyAttribute, changesAttribute;
    // The addresses are compared, not the texts: the answer is linkBase's own text when the object
    // stands as it is. Otherwise historyAttribute stays empty, which sends the popups through
    // ActionLink below.
    if (request->ActionObject(kept, linkBase.Text()) == linkBase.Text()) {
        StrBuf link;
        q9wURL::AppendObjectLink(link, linkBase.Text(), keepHigh);
        AppendHtmlLinkAttribute(historyAttribute, link);
    }
    if (q9wURL::IsStatePath(changes.Text())) {
        StrBuf escaped;
        AppendUrlEncodedPath(escaped, changes, keepHigh);
        AppendHtmlLinkAttribute(changesAttribute, escaped);
    }
    auto changesLink = [&](q9wHtml &h, const char *name, bool plain, int ac) {
        if (changesAttribute.Length()) {
            h << "<a href=\"" << changesAttribute;
            if (plain) {
                h << name;
            } else {
                StrBuf escaped;
                AppendUrlEncodedPath(escaped, StrRef(name), keepHigh);
                AppendHtmlLinkAttribute(h, escaped);
            }
            h << "?ac=" << ac << "\">";
            return;
        }
        StrBuf object(changes), url;
        object << name;
        q9wURL::MakeURL(url, object.Text(), ac, nullptr, keepHigh);
        h.Anchor(url.Text());
    };
    if (popupsFull && tableFull)
        return;
    rows.Read(*record, {"rev", "change", "user", "type", "action", "time", "desc"});
    q9wHtml &h = *popups;
    if (!popupsFull)
        ReservePopups(h, historyAttribute.Length() + 2 * changesAttribute.Length());
    auto length = [](const StrPtr *field) { return field ? (int64_t)field->Length() : 0; };
    for (int i = 0; !popupsFull || !tableFull; ++i) {
        const StrPtr *revField = rows.Get(i, kRowRev);
        if (!revField)
            break;
        const char *rev = revField->Text();
        const StrPtr *changeField = rows.Get(i, kRowChange);
        const StrPtr *userField = rows.Get(i, kRowUser);
        const StrPtr *typeField = rows.Get(i, kRowType);
        const StrPtr *actionField = rows.Get(i, kRowAction);
        const char *change = changeField ? changeField->Text() : nullptr;
        const char *user = userField ? userField->Text() : nullptr;
        const char *type = typeField ? typeField->Text() : nullptr;
        const char *action = actionField ? actionField->Text() : nullptr;
        // A revision without a change takes "0", which the popup shows as "Default" and which
        // keeps the table's column filled.
        if (!change || !*change)
            change = "0";
        if (!user)
            user = "";
        bool plainChange = Plain(change), plainUser = Plain(user);
        // The row's texts and what the table's line adds to them.
        int64_t lineBytes = revField->Length() + (int64_t)strlen(change) + (int64_t)strlen(user) +
                            length(actionField) + 8;
        int64_t popupBytes = lineBytes + length(typeField) + length(rows.Get(i, kRowDesc)) +
                             (fileIndex && depotFile ? (int64_t)strlen(depotFile) : 0) + 256;
        // Once set, a full mark stays: a later, shorter row is not squeezed in, so each buffer
        // holds the record's first revisions without gaps. The short circuit also skips Fits, and
        // with it a second warning for the same buffer.
        popupsFull = popupsFull || !Fits(h, popupBytes);
        tableFull = tableFull || !Fits(*table, lineBytes);
        // The id ends in the change, the same text NumberLink hands to showPopup.
        if (!popupsFull) {
            // As Div("menu_" + change, "ttip", "display:none") writes it.
            h << "<div id=\"menu_";
            if (plainChange)
                h << change;
            else
                AppendHtmlAttribute(h, change);
            h << "\" class=\"ttip\" style=\"display:none\">";
            if (fileIndex)
                AppendHtmlEscaped(h, StrRef(depotFile ? depotFile : ""), keepHigh, 0);
            h << "<b>";
            if (historyAttribute.Length()) {
                // As ActionLink with the argument sr: the query value escaped.
                h << "<a href=\"" << historyAttribute << kHistoryChangeQuery.text;
                if (plainChange) {
                    h << change;
                } else {
                    StrBuf value;
                    AppendUrlEncoded(value, StrRef(change), keepHigh);
                    AppendHtmlLinkAttribute(h, value);
                }
                h << "\">";
            } else {
                StrBufDict args;
                args.SetVar("sr", change);
                StrBuf url;
                request->ActionLink(url, linkBase.Text(), Ac::RevisionHistory, &args);
                h.Anchor(url.Text());
            }
            h << "#";
            AppendPlainOrEscaped(h, rev, keepHigh);
            h.AnchorEnd();
            h << (fileIndex ? "<br>" : " ") << "Change: ";
            if (!strcmp(change, "0") || !strcmp(change, "default")) {
                h << "Default";
            } else {
                changesLink(h, change, plainChange, Ac::ViewChangelist);
                AppendPlainOrEscaped(h, change, plainChange, keepHigh);
                h.AnchorEnd();
            }
            // As the template "%time@*Y/*m/*d *H:*M%" writes it.
            h << " on ";
            dates.AppendWithMinutes(h, rows.Get(i, kRowTime));
            h << " by ";
            changesLink(h, user, plainUser, Ac::ViewUser);
            AppendPlainOrEscaped(h, user, plainUser, keepHigh);
            h.AnchorEnd();
            h << " (";
            AppendPlainOrEscaped(h, type ? type : "", keepHigh);
            h << ") '";
            AppendPlainOrEscaped(h, action ? action : "", keepHigh);
            h << "'</b>";
            h.Br();
            // As the template "%desc%" writes it, line feeds as breaks.
            if (const StrPtr *desc = rows.Get(i, kRowDesc))
                AppendHtmlEscaped(h, *desc, keepHigh, 1);
            // WritePopups looks for this closing div and newline to find where a popup ends, so
            // the two must change together.
            h.DivEnd() << "\n";
        }
        if (tableFull)
            continue;
        // The history table: revision, change, user, action (none for
        // "edit"); no field may hold a tab or a line end.
        int start = table->Length();
        *table << rev << "\t" << change << "\t";
        // The user goes into the table escaped, and DetailedLine writes it out as it stands;
        // escaping it there again would show the entities.
        AppendPlainOrEscaped(*table, user, plainUser, keepHigh);
        *table << "\t" << (action && strcmp(action, "edit") ? action : "") << "\t";
        // Runs before the line's own newline is added. A line end left inside a field would start
        // a false line for FindRevision and cut SplitLine short.
        for (char *c = table->Text() + start; *c; ++c)
            if (*c == '\n' || *c == '\r')
                *c = ' ';
        *table << "\n";
        if ((int)strlen(change) > *maxChangeWidth)
            *maxChangeWidth = (int)strlen(change);
        if ((int)strlen(user) > *maxUserWidth)
            *maxUserWidth = (int)strlen(user);
    }
}

// --- the annotated text -----------------------------------------------

q9wAnnotatePane::q9wAnnotatePane(q9wView *v, q9wRequest *r, const StrBuf &headRev,
                                 const StrBuf &headChange)
    : q9wPane(v, r), headRevText(headRev), headChangeText(headChange)
{
    topChange.Set(headChange);
}

void q9wAnnotatePane::Flush(q9wHtml &h)
{
    if (h.Length())
        Send(h);
    h.Clear();
}

void q9wAnnotatePane::DotsFill(int width, StrBuf &out)
{
    // Three dots and, as blanks, the spare width less its half: width 7 gives 7 - 4 / 2 = 5, so
    // "..." and two blanks, and Pad then adds two on the left, which centres the dots. Below width
    // 3 there are as many dots as columns.
    int n = width - (width - 3 > 0 ? width - 3 : 0) / 2;
    out.Clear();
    for (int i = 0; i < n; ++i)
        out.Extend(i < 3 ? '.' : ' ');
    out.Terminate();
}

bool q9wAnnotatePane::FindRevision(const StrBuf &table, const char *revision, HistoryLine &out)
{
    out = HistoryLine();
    // The newline and the tab tie the key to the whole first column, so "1" is not found in "11".
    // The first line matches too, as the table begins with a newline.
    std::string key = std::string("\n") + revision + "\t";
    const char *at = strstr(table.Text(), key.c_str());
    if (!at)
        return false;
    SplitLine(at + 1, out);
    return true;
}

bool q9wAnnotatePane::FindChange(const StrBuf &table, const char *change, HistoryLine &out)
{
    out = HistoryLine();
    std::string key = std::string("\t") + change + "\t";
    const char *at = strstr(table.Text(), key.c_str());
    if (!at)
        return false;
    const char *start = at;
    while (start > table.Text() && start[-1] != '\n')
        --start;
    SplitLine(start, out);
    return true;
}

void q9wAnnotatePane::BeginPane()
{
    q9wHtml h;
    h.Comment("BEGIN ANNOTATE PANE");
    Send(h);
    StrPtr *fl = request->query.GetVar("fl");
    // The action picks the plain or the detailed family; the letter then decides about deleted
    // lines, whichever of the family's actions was asked for.
    if (request->action == Ac::ViewAnnotatedFileText ||
        request->action == Ac::AnnotatedWithDeletedLines) {
        layout =
            HasLetter(request, 'd') ? Ac::AnnotatedWithDeletedLines : Ac::ViewAnnotatedFileText;
        numberWidth = headRevText.Length();
    } else {
        followIntegrations = fl && *fl == "-i";
        // With integrations followed, lines can come from several files whose revision numbers
        // overlap, so change numbers are shown instead.
        showRevNumbers = HasLetter(request, 'r') && !followIntegrations;
        showUsers = HasLetter(request, 'u');
        layout = HasLetter(request, 'd') ? Ac::AnnotatedWithDetailsAndDeletedLines
                                         : Ac::AnnotatedWithDetails;
    }
    if (!Detailed())
        return;
    if (showRevNumbers) {
        // At least 3, so that the three dots of a standing line fit. With change numbers the width
        // set beforehand stays.
        columnWidth = headRevText.Length() < 3 ? 3 : headRevText.Length();
    }
    // The prefix of a line that repeats the block above must be as wide as the columns
    // DetailedLine writes. In the wide layout with users, columns of 4 and 8 give 1 + 8 + 2 + 16 +
    // 1 = 28 blanks, the same as 4 + 1 + 8 + 2 + 4 + 1 + 8 there.
    int twice = layout == Ac::AnnotatedWithDetailsAndDeletedLines ? 2 : 1;
    blankPrefix.Clear();
    if (layout == Ac::AnnotatedWithDetailsAndDeletedLines)
        blankPrefix << " ";
    for (int i = 0; i < twice * columnWidth; ++i)
        blankPrefix << " ";
    if (showUsers) {
        blankPrefix << (layout == Ac::AnnotatedWithDetailsAndDeletedLines ? "  " : "");
        for (int i = 0; i < twice * userWidth; ++i)
            blankPrefix << " ";
        blankPrefix << " ";
    }
    blankPrefix << kBoxLine;
    DotsFill(columnWidth, dotsFill);
    StrPtr *rev1 = request->query.GetVar("rev1");
    StrPtr *rev2 = request->query.GetVar("rev2");
    // With a revision range, lines are judged against the range's last revision instead of the
    // head: rev2, or rev1 when it stands alone.
    if (rev1 && historyTable) {
        HistoryLine line;
        FindRevision(*historyTable, (rev2 ? rev2 : rev1)->Text(), line);
        topChange.Set(line.change);
    }
}

void q9wAnnotatePane::OptionsForm()
{
    int keepHigh = request->unicode;
    q9wURL::MakeURL(pixel, "/clearpixelIcon", Ac::Icon, nullptr, keepHigh);
    auto spacer = [&](q9wHtml &h, const char *height, const char *width) {
        h.Img(pixel.Text(), height, width, nullptr, 1);
    };
    StrBuf action;
    if (request->mode == 2) {
        StrBuf object;
        request->StateLink(object, nullptr, "path", request->path.Text());
        q9wURL::MakeURL(action, object.Text(), Ac::AnnotateOptionsPost, nullptr, keepHigh);
    } else {
        q9wStrBuf leaf;
        leaf.UrlEncodePath(request->leafName, keepHigh);
        action << leaf;
        q9wURL::AppendQuery(action, Ac::AnnotateOptionsPost, nullptr, 0);
    }
    q9wHtml h;
    // A row of the page's table holds the pane's own tables.
    h << "<tr><td colspan=\"3\">\n";
    h.Table(nullptr, "100%", "0", "0", "#FFFFFF").Tr().Td();
    spacer(h, "15", "10");
    h.TdEnd().TrEnd();
    h.Tr().Td();
    spacer(h, "5", "10");
    h.TdEnd().Td(nullptr, nullptr, "100%", nullptr, nullptr, "100%");
    h.Form(action.Text(), "annOpts");
    int deleted = layout == Ac::AnnotatedWithDeletedLines ||
                  layout == Ac::AnnotatedWithDetailsAndDeletedLines;
    if (Detailed()) {
        spacer(h, "5", "10");
        h << "Show:&nbsp;";
        StrPtr *m = request->state.GetVar("M");
        // Read from the state and not from showRevNumbers, which is off while integrations are
        // followed; the hidden field below then carries the choice through the post.
        int revNo = m && strchr(m->Text(), 'r');
        if (!followIntegrations) {
            h.RadioButton("showRevNo", "n", !revNo, nullptr, "chgno");
            h.Text("changelists &nbsp;", nullptr, nullptr, nullptr, "chgno");
            h.RadioButton("showRevNo", "y", revNo, nullptr, "revno");
            h.Text("revision numbers", nullptr, nullptr, nullptr, "revno");
        } else if (revNo) {
            h.HiddenInput("showRevNo", "y");
        }
        spacer(h, "5", "15");
        h.CheckBox("showUser", "y", showUsers, nullptr, "showUser");
        h.Text("users", nullptr, nullptr, nullptr, "showUser");
        spacer(h, "5", "15");
        h.CheckBox("showDelLi", "y", deleted, nullptr, "showDelLi");
        h.Text("deleted lines", nullptr, nullptr, nullptr, "showDelLi");
        spacer(h, "5", "30");
    } else {
        h.HiddenInput("noDetails", "y");
        spacer(h, "5", "5");
        h.CheckBox("showDelLi", "y", deleted, nullptr, "showDelLi");
        h.Text("Show deleted lines", nullptr, nullptr, nullptr, "showDelLi");
        spacer(h, "5", "40");
    }
    StrBuf range;
    StrPtr *rev1 = request->query.GetVar("rev1"), *rev2 = request->query.GetVar("rev2");
    StrPtr *sr = request->query.GetVar("sr"), *sr2 = request->query.GetVar("sr2");
    // Puts the range back into the field, revisions as "#3,5" and changes as "@100,200". rev1
    // takes precedence over sr.
    if (rev1) {
        range << "#" << *rev1;
        if (rev2)
            range << "," << *rev2;
    } else if (sr) {
        range << "@" << *sr;
        if (sr2)
            range << "," << *sr2;
    }
    h << "Revision range:&nbsp;";
    q9wStrBuf value;
    value.HtmlEscape(range, keepHigh, 0);
    h.TextInput("RevRange", value.Text(), 24);
    spacer(h, "5", "20");
    h.SubmitButton("Go", "Redisplay");
    h.FormEnd().TdEnd().TrEnd();
    if (strstr(request->userAgent.Text(), "Opera")) {
        h.Tr().Td();
        spacer(h, "15", "1");
        h.TdEnd().TrEnd();
    }
    h.Tr().Td().TdEnd();
    h.Td(nullptr, nullptr, "100%", nullptr, nullptr, "100%", nullptr, 0, nullptr,
         "border-top: 1px solid #D1D5DA;");
    spacer(h, "1", "100%");
    h.TdEnd().Td();
    spacer(h, "5", "11");
    h.TdEnd().TrEnd().TableEnd();
    h.Table("0", "100%", "8", "1", "#FFFFFF").Tr(nullptr, nullptr, "#FFFFFF").Td();
    h.Table(nullptr, nullptr, "2", "0", "#FFFFFF").Tr().Td() << "<pre>";
    // From here a row, two nested tables and a preformatted block stand open across the lines;
    // EndPane closes them in reverse.
    tablesOpen = 1;
    Send(h);
}

// A line's record is read where the client library holds it, without the
// pane's copy (an annotation brings no spec).
void q9wAnnotatePane::OutputFstatInfo(StrDict *record)
{
    BeginOnce();
    Line(record);
}

void q9wAnnotatePane::StatRecord(StrBufDict *record) { Line(record); }

void q9wAnnotatePane::Line(StrDict *record)
{
    // The form comes before the limit test, so a page that is already full still gets it.
    // recordSeen marks the file as found even if no text line follows.
    if (!recordSeen) {
        recordSeen = 1;
        OptionsForm();
    }
    if (PageLimitReached())
        return;
    const char *lower = Get(record, "lower"), *upper = Get(record, "upper");
    const char *data = Get(record, "data");
    // A record without all three fields is no text line and is passed over.
    if (!lower || !upper || !data)
        return;
    if (Detailed())
        DetailedLine(lower, upper, data);
    else
        PlainLine(lower, upper, data);
}

// Right-aligns: "7" in width 3 becomes two blanks and "7", while a longer text is added whole. out
// is appended to, which PlainLine uses to join two numbers.
void q9wAnnotatePane::Pad(StrBuf &out, const char *text, int width)
{
    int n = (int)strlen(text);
    if (n < width) {
        char *at = out.Alloc(width - n);
        memset(at, ' ', (size_t)(width - n));
    }
    out.Append(text, n);
}

void q9wAnnotatePane::LineText(q9wHtml &h, const char *data, int struck, int addNewline)
{
    StrRef text(data);
    if (struck) {
        escapedLine.Clear();
        escapedLine.HtmlEscape(text, request->unicode, 0);
        h.Text(escapedLine.Text(), "strike", nullptr, "FF0000");
    } else {
        AppendHtmlEscaped(h, text, request->unicode, 0);
    }
    int n = text.Length();
    if (addNewline && (!n || data[n - 1] != '\n'))
        h << "\n";
}

void q9wAnnotatePane::HistoryUrl(StrBuf &out, const char *rev1, int64_t mx)
{
    StrBufDict args;
    args.SetVar("rev1", rev1);
    if (mx > 0) {
        char n[24];
        args.SetVar("mx", StrPtr::FormatInt64(mx, n + sizeof n));
    }
    out.Clear();
    request->ActionLink(out, request->leafName.Text(), Ac::RevisionHistory, &args);
}

// Builds the URL in full and, for the first change of plain bytes, keeps its pieces in changeLink,
// from which ChangeHref writes later links.
void q9wAnnotatePane::ChangeUrl(StrBuf &out, const char *change)
{
    if (!links)
        links.reset(new q9wStateLinks(request));
    StrBuf &object = changeObject;
    links->Path(object, {{"path", ""}});
    int at = object.Length();
    object << change;
    q9wURL::MakeStateURL(out, object, Ac::ViewChangelist, nullptr, request->unicode);
    if (changeLink.Made() || !Plain(change))
        return;
    StrBuf query;
    q9wURL::AppendQuery(query, Ac::ViewChangelist, nullptr, request->unicode);
    changeLink.Make(object, at, object.Length() - at, request->StateLinkAddsToken() != 0, query,
                    request->unicode, q9wStateLinkPieces::LinkAttribute);
}

void q9wAnnotatePane::ChangeHref(StrBuf &out, const char *change)
{
    out.Clear();
    // A change of plain bytes takes the pieces of the first such link.
    if (changeLink.Made() && Plain(change)) {
        changeLink.Write(out, change);
        return;
    }
    StrBuf url;
    ChangeUrl(url, change);
    AppendHtmlLinkAttribute(out, url);
}

void q9wAnnotatePane::PlainLine(const char *lower, const char *upper, const char *data)
{
    StrBuf prefix;
    Pad(prefix, lower, numberWidth);
    int64_t head = Number(headRevText.Text());
    int64_t up = Number(upper), low = Number(lower);
    if (layout == Ac::AnnotatedWithDeletedLines) {
        prefix << "-";
        Pad(prefix, upper, numberWidth);
    }
    q9wStrBuf shown;
    shown.HtmlEscape(prefix, request->unicode, 0);
    StrBuf url;
    if (layout == Ac::AnnotatedWithDeletedLines) {
        // upper is the last revision that has the line, so the next one removed it: for 3-6 with
        // head 9 the link starts at revision 7 and spans 5. A line still in the head has up equal
        // to head and links to that.
        int64_t removedBy = up < head ? up + 1 : up;
        char r[24];
        HistoryUrl(url, StrPtr::FormatInt64(removedBy, r + sizeof r), Span(low, removedBy));
    } else {
        HistoryUrl(url, lower, 0);
    }
    StrPtr *rev1 = request->query.GetVar("rev1"), *rev2 = request->query.GetVar("rev2");
    int64_t top = rev2 ? Number(rev2->Text()) : rev1 ? Number(rev1->Text()) : head;
    // The line is struck out when this is older than the top revision: upper 6 against top 9 is
    // struck, 9 is not. Without the deleted lines the head itself is compared.
    int64_t last = layout == Ac::AnnotatedWithDeletedLines ? up : head;
    q9wHtml h(1);
    h.Anchor(url.Text(), nullptr, "fixed") << shown;
    h.AnchorEnd() << ":";
    LineText(h, data, last < top, 1);
    Send(h);
}

void q9wAnnotatePane::NumberLink(q9wHtml &h, const char *id, const char *popupChange,
                                 const StrBuf &href, const char *text)
{
    // As Anchor(url, nullptr, "fixed", popup handler, nullptr, "id_" id)
    // writes it, with the link already in its attribute form.
    h << "<a href=\"" << href << "\" class=\"fixed\"";
    // A page without its popup menus ("thx") gets no popup on hover.
    if (!request->state.GetVar("thx")) {
        h << " onmouseover=\"showPopup('";
        // Plain bytes stand as they are in a script string and in an
        // attribute.
        if (Plain(id) && Plain(popupChange)) {
            h << id << "','" << popupChange;
        } else {
            // A script string inside an attribute is escaped twice, first for the script and then
            // for the attribute, as the browser undoes them in the opposite order.
            q9wStrBuf &js = popupArgs;
            js.Clear();
            js.JsString(StrRef(id));
            js << "','";
            js.JsString(StrRef(popupChange));
            AppendHtmlAttribute(h, js);
        }
        h << "',-1,'')\"";
    }
    h << " id=\"id_";
    AppendHtmlAttribute(h, id);
    h << "\">";
    AppendHtmlEscaped(h, StrRef(text), request->unicode, 0);
    h.AnchorEnd();
}

void q9wAnnotatePane::DetailedLine(const char *lower, const char *upper, const char *data)
{
    // upper is the last change that has the line; one below the top change means the line was gone
    // by then.
    int deleted = Number(upper) < Number(topChange.Text());
    // The line's HTML, kept from line to line.
    q9wHtml &h = lineHtml;
    h.Clear();
    // Lines with the same first and last change as the line before form one block and get blanks
    // instead of numbers.
    if (blockLower == lower && blockUpper == upper) {
        h << blankPrefix;
        LineText(h, data, deleted, 0);
        Send(h);
        return;
    }
    ++blockIndex;
    // Odd blocks are shaded by a div that stays open over their lines; the next, even block closes
    // it. The test for 2 keeps block 0 from closing a div that was not opened.
    if (blockIndex & 1)
        h.Div(nullptr, "alt_row");
    else if (blockIndex >= 2)
        h.DivEnd();
    blockLower.Set(lower);
    blockUpper.Set(upper);

    // The history lines and links the layout shows: the first change's
    // revision and user, the removing change's (the wide layout's) and
    // its link when the line was removed.
    int wide = layout == Ac::AnnotatedWithDetailsAndDeletedLines;
    HistoryLine &low = lowLine, &up = upLine;
    low = HistoryLine();
    up = HistoryLine();
    if (historyTable && (showRevNumbers || showUsers))
        FindChange(*historyTable, lower, low);
    StrBuf &removing = removingChange;
    removing.Set(upper);
    // The change that removed the line is that of the revision after upper's. If upper is change
    // 120 at revision 4, revision 5 is looked up and its change, say 150, is taken. When that
    // revision is not in the table, upper itself stands.
    if (wide && deleted && historyTable) {
        HistoryLine last;
        int64_t rev = -1;
        if (FindChange(*historyTable, upper, last))
            StrTools::DigitsValue(last.revision.Text(), rev);
        HistoryLine next;
        char digits[24];
        if (rev < INT64_MAX &&
            FindRevision(*historyTable, StrPtr::FormatInt64(rev + 1, digits + sizeof digits),
                         next))
            removing.Set(next.change);
    }
    // With revision numbers a standing line needs this too, for its history link; removing is then
    // still upper.
    if (historyTable && wide && (showRevNumbers || (showUsers && deleted)))
        FindChange(*historyTable, removing.Text(), up);

    // The links in their attribute form.
    StrBuf &firstUrl = firstHref, &removedUrl = removedHref;
    firstUrl.Clear();
    removedUrl.Clear();
    if (showRevNumbers) {
        StrBuf url;
        if (layout == Ac::AnnotatedWithDetails) {
            HistoryUrl(url, low.revision.Text(), 0);
            AppendHtmlLinkAttribute(firstUrl, url);
        } else {
            // Both links open the history at up's revision and span down to the first: low 2 and
            // up 5 give 4. removedUrl is taken before the fragment with the first revision is
            // added for firstUrl.
            HistoryUrl(url, up.revision.Text(),
                       Span(Number(low.revision.Text()), Number(up.revision.Text())));
            AppendHtmlLinkAttribute(removedUrl, url);
            url << "#" << low.revision;
            AppendHtmlLinkAttribute(firstUrl, url);
        }
    } else {
        ChangeHref(firstUrl, lower);
        if (wide && deleted)
            ChangeHref(removedUrl, removing.Text());
    }

    char digits[24], idRemoved[32];
    const char *id = StrPtr::FormatInt64(blockIndex, digits + sizeof digits);
    // The second number of a block takes the same index after a 'b', which keeps the two element
    // ids apart: "id_12" and "id_b12". The copied length includes the terminator.
    idRemoved[0] = 'b';
    memcpy(idRemoved + 1, id, strlen(id) + 1);
    StrBuf &number = numberText;
    number.Clear();
    Pad(number, showRevNumbers ? low.revision.Text() : lower, columnWidth);
    NumberLink(h, id, lower, firstUrl, number.Text());
    if (showUsers) {
        StrBuf padded(low.user);
        for (int n = low.user.Length(); n < userWidth; ++n)
            padded << " ";
        h << " " << padded;
    }
    if (wide) {
        h << (showUsers ? "  " : " ");
        if (deleted) {
            StrBuf removedBy;
            Pad(removedBy, showRevNumbers ? up.revision.Text() : removing.Text(), columnWidth);
            NumberLink(h, idRemoved, removing.Text(), removedUrl, removedBy.Text());
        } else {
            StrBuf dots;
            Pad(dots, dotsFill.Text(), columnWidth);
            h << dots;
        }
        if (showUsers) {
            StrBuf who(deleted ? up.user : StrBuf("..."));
            for (int n = who.Length(); n < userWidth; ++n)
                who << " ";
            h << " " << who;
        }
    }
    h << kBoxLine;
    LineText(h, data, deleted, 0);
    Send(h);
}

void q9wAnnotatePane::EndPane()
{
    q9wHtml h;
    if (recordSeen) {
        // An odd last block has its div still open, with no later block to close it.
        if (blockIndex >= 0 && (blockIndex & 1))
            h.DivEnd();
        if (tablesOpen) {
            h << "</pre>";
            h.TdEnd().TrEnd().TableEnd().TdEnd().TrEnd().TableEnd();
            h.TdEnd().TrEnd();
            tablesOpen = 0;
        }
    } else {
        // Without a single record no table was opened, so the message brings its own row.
        h.Tr().Td() << "File not found, or file is empty.";
        h.TdEnd().TrEnd();
    }
    h.Comment("END ANNOTATE PANE");
    Send(h);
}
