/*
 * Writes the list pages of branches, client workspaces, labels and users, each a table of rows
 * under an optional filter form. A view's Body runs the server command with a pane as its
 * receiver: BeginPane writes the form and column heads and stores the filters, StatRecord turns a
 * record into a row or drops it, and EndPane closes what BeginPane opened. The four lists share
 * this path and differ in a q9wListKind table and a few overridden steps such as Cells, KindPasses
 * and FormExtras. ReadRecord has to fill the field slots before Value or Text is used, since both
 * speak of the current record. Header and Cells write their columns apart from each other, so the
 * two must agree in number and order.
 */
#include "web/specs/q9wspeclistpane.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "client/clientapi.h"
#include "web/chrome/q9wmenuhtml.h"
#include "web/framework/q9wclientrootpane.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/actiontexts.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// The head of the menu column: a spacer when scripts run.
constexpr auto kMenuColumnHead =
    JoinTexts("<th bgcolor=\"#EEEEEE\"><script language=javascript>document.write(\"<img src='",
              IconAddressOf("/clearpixelIcon"),
              "' height='0' width='2' border='0' alt=''>\")</script><noscript>");

// The menu mask for clients of other users that are locked.
const int kClientMenuMask = 29;

// Stands in an empty date field and is handed to the field's clear and restore scripts as well, so
// all three uses in DateRow have to be the same text.
const char kDateHint[] = "yyyy/mm/dd";

// Column heads in the order in which the pane's Cells writes its cells; Header stops at the null,
// so the list must end with one.
const char *const kBranchColumns[] = {"Branch", "Owner", "Options", "Updated", "Accessed",
                                      "Description", nullptr};
const char *const kClientColumns[] = {"Client",  "Owner", "Host",        "Updated",
                                      "Accessed", "Root", "Description", nullptr};
const char *const kLabelColumns[] = {"Label", "Updated", "Accessed", "Owner", "Description",
                                     nullptr};
// E-mail has to stay at index 1: q9wUsersPane::ColumnShown hides the column by that number.
const char *const kUserColumns[] = {"Name", "E-mail", "Updated", "Accessed", "Full name",
                                    nullptr};

// The values are positional and follow the members of q9wListKind. The letter is the first
// character of every query parameter of the list: with 'b' the name filter is "bnm" and the flags
// are "bfl".
const q9wListKind kBranches = {"BRANCHES",
                               "Branches:",
                               ActionStatesBit(Ac::ViewBranches),
                               "branch filter",
                               "Branch Filter",
                               Ac::BranchesFilterPost,
                               'b',
                               "Branch name contains:",
                               "branch",
                               Ac::ViewBranchSpec,
                               "branch",
                               "No branches found.",
                               kBranchColumns,
                               "5"};
// The letter 'c' is also spelled out in the "cho" field of q9wClientsPane::FormExtras; changing it
// here alone would part the host field from the parameter that is read back.
const q9wListKind kClients = {"CLIENTS",
                              "Clients:",
                              ActionStatesBit(Ac::ViewClients),
                              "client filter",
                              "Client Filter",
                              Ac::ClientsFilterPost,
                              'c',
                              "Client name contains:",
                              "client",
                              Ac::ViewClient,
                              "client",
                              "No clients found.",
                              kClientColumns,
                              "5"};
// The letter 'l' is repeated in q9wLabelsView::Body, which reads "lfl" from the query before a
// pane exists.
const q9wListKind kLabels = {"LABELS",
                             "Labels:",
                             ActionStatesBit(Ac::ViewLabels),
                             "label filter",
                             "Label Filter",
                             Ac::LabelsFilterPost,
                             'l',
                             "Label name contains:",
                             "label",
                             Ac::ViewLabelSpec,
                             "label",
                             "No labels found.",
                             kLabelColumns,
                             "18"};
// The null is the menu: Header then writes a plain spacer before the second column, and the users'
// Cells writes no arrow to match.
const q9wListKind kUsers = {"USERS",
                            "Users:",
                            ActionStatesBit(Ac::ViewUsers),
                            "user filter",
                            "User Filter",
                            Ac::UsersFilterPost,
                            'u',
                            "User name contains:",
                            "User",
                            Ac::ViewUser,
                            nullptr,
                            "No users found.",
                            kUserColumns,
                            "5"};

void GrayRule(q9wHtml &h) { h.Img(q9wURL::GrayPixel(), "1", "100%", "", 1, "0", "0"); }

// False for a null a, so a record without the field never equals anything, and a caller that got
// true may dereference a.
bool Equal(const StrPtr *a, const StrPtr &b) { return a && !strcmp(a->Text(), b.Text()); }

} // namespace

// --- the shared pane -----------------------------------------------------------

q9wSpecListPane::q9wSpecListPane(q9wView *v, q9wRequest *r, const q9wListKind &k)
    : q9wPane(v, r), kind(k)
{
}

// Joins the list's letter and the suffix to the parameter's name, so lists on one query string
// don't read each other's filters. Returns null when the parameter is not there.
const StrPtr *q9wSpecListPane::Param(const char *suffix)
{
    // Room for the letter, six characters of suffix and the end byte; a longer suffix would be cut
    // and another name looked up. The suffixes used here have two letters.
    char name[8];
    snprintf(name, sizeof name, "%c%s", kind.letter, suffix);
    return request->query.GetVar(name);
}

// For values that go into form fields. Nothing is appended when the parameter is missing, so the
// field comes out empty.
void q9wSpecListPane::EscapedParam(const char *suffix, StrBuf &out)
{
    if (const StrPtr *v = Param(suffix)) {
        q9wStrBuf e;
        e.HtmlEscape(*v, request->unicode, 0);
        out << e;
    }
}

// The owner the filter form and note show: the user's own name when the flags ask for own specs
// only, otherwise the "ow" parameter. With escape 0 the text is raw and the caller has to escape
// it later.
void q9wSpecListPane::OwnerShown(StrBuf &out, int escape)
{
    const StrPtr *fl = Param("fl");
    // The flags are bits of the first character of "fl". The digits carry them in their low bits:
    // '1' is 0x31 and has bit 1, '2' is 0x32 and has bit 2, '3' is 0x33 and has both, '0' is 0x30
    // and has neither. An empty text gives the end byte, so no bits.
    const StrPtr *owner = fl && (fl->Text()[0] & 1) ? &request->api->GetUser() : Param("ow");
    if (!owner)
        return;
    q9wStrBuf e;
    if (escape)
        e.HtmlEscape(*owner, request->unicode, 0);
    else
        e.Append(*owner);
    out << e;
}

// Appends the template filled from the record, escaped for HTML. Unlike Text it reads the record
// itself and can format, as the date templates of CommonPasses need.
void q9wSpecListPane::Field(const char *templ, StrBufDict *record, StrBuf &out)
{
    // Most templates are one plain field and a text after it: the value
    // is escaped straight into out, as the template expander would.
    if (templ[0] == '%') {
        // Without a closing percent sign the length stays 0, which sends the template to the
        // expander; the same goes for "%%".
        const char *close = strchr(templ + 1, '%');
        size_t length = close ? (size_t)(close - templ - 1) : 0;
        if (length && length < 64 && !memchr(templ + 1, '@', length) &&
            !memchr(templ + 1, '?', length) && !strchr(close + 1, '%')) {
            char name[64];
            memcpy(name, templ + 1, length);
            name[length] = 0;
            // A missing field writes nothing, yet the text after it is still written.
            if (const StrPtr *value = record->GetVar(StrRef(name, (int)length)))
                AppendHtmlEscaped(out, *value, request->unicode, 0);
            out << close + 1;
            return;
        }
    }
    fieldText.Reset();
    fieldText.ExpandTemplate(StrRef(templ), record, request->unicode, 0);
    out << fieldText;
}

// Sorts the record's variables into the slots that Value and Text use, in one pass over the record
// instead of a lookup by name for each cell.
void q9wSpecListPane::ReadRecord(StrBufDict *record)
{
    // Names, lengths and keys are worked out at the first record and kept for the pane's life, as
    // the kind doesn't change.
    if (!fieldNames[kName]) {
        // The order must be that of the field indexes (kName, kOwner and so on), because a slot is
        // found by its position. Only the name field varies: it is "branch", "client", "label" or
        // "User".
        const char *names[kFields] = {kind.nameField, "Owner",   "Host",  "Root",
                                      "Update",       "Access",  "Description",
                                      "Options",      "Email",   "FullName"};
        for (int f = 0; f < kFields; ++f) {
            fieldNames[f] = names[f];
            fieldLengths[f] = (int)strlen(names[f]);
            fieldKeys[f] = StrBufDict::NameKey(names[f], fieldLengths[f]);
        }
    }
    // Counts the slots still empty, so that the loop can stop before the record's end once all are
    // filled. The found flags are cleared first; otherwise a field absent here would show the
    // previous record's value.
    int left = kFields;
    for (int f = 0; f < kFields; ++f)
        found[f] = false;
    StrRef name, value;
    uint32_t key;
    for (int i = 0; left && record->KeyedVarAt(i, name, value, key); ++i) {
        for (int f = 0; f < kFields; ++f) {
            // The key is compared first as the cheapest test, and the length and bytes then
            // confirm the name. A slot already found is skipped, so of two variables with the same
            // name the first one counts.
            if (found[f] || fieldKeys[f] != key || name.Length() != fieldLengths[f] ||
                memcmp(name.Text(), fieldNames[f], (size_t)fieldLengths[f]))
                continue;
            values[f].Set(value);
            found[f] = true;
            --left;
            break;
        }
    }
}

// Appends the current record's field escaped for HTML. The text after it is written even when the
// field is missing, which lets a caller keep a blank in an otherwise empty cell.
void q9wSpecListPane::Text(int field, StrBuf &out, const char *after)
{
    if (const StrPtr *value = Value(field))
        AppendHtmlEscaped(out, *value, request->unicode, 0);
    out << after;
}

// Writes only the opening tag of the link; the caller adds the shown text and the closing tag. An
// empty name makes a link that names no object, which the panes use for the user's own user and
// current client.
void q9wSpecListPane::RecordLink(const char *name, int action, StrBuf &out)
{
    // Every row links from the same state: it is made once a page.
    if (!linkBase.Length())
        request->StateLink(linkBase, nullptr, "path", nullptr);
    // The buffer is emptied here, so a caller must pass one of its own and not the row it is
    // building.
    out.Clear();
    StrRef shown(name);
    rowLinks.Open(out, linkBase, &shown, action, nullptr, request->unicode);
}

namespace {

// The bytes a menu script's object string escapes at one of its levels:
// control bytes, 0x7F, quotes, backslash, "<", ">", "&", "%" and the high
// bytes (those of a text that is not UTF-8, and the line separators).
struct MenuSpecials {
    // Indexed by the byte as an unsigned value. It is filled at compile time, so MenuObject does
    // one lookup per byte.
    bool special[256];
    constexpr MenuSpecials() : special()
    {
        for (int c = 0; c < 0x20; ++c)
            special[c] = true;
        special[0x7f] = true;
        for (int c = 0x80; c < 256; ++c)
            special[c] = true;
        for (const char *c = "'\"\\<>&%"; *c; ++c)
            special[(unsigned char)*c] = true;
    }
};
constexpr MenuSpecials kMenuSpecials;

} // namespace

namespace {

// The object as a string of a script in a link: a name of bytes none of
// the escapes change (neither the script string's, nor the link's, nor
// those of the string of a script it is written by) stands as it is, any
// other is escaped into kept.
const StrPtr &MenuObject(const StrPtr &object, q9wStrBuf &kept)
{
    // An empty object has no byte to test and counts as plain.
    bool plain = true;
    // The cast matters: where char is signed, a high byte would otherwise be a negative index.
    for (const char *p = object.Text(); *p && plain; ++p)
        plain = !kMenuSpecials.special[(unsigned char)*p];
    // Returning the argument itself is a signal: q9wMenuScript::Write compares addresses to learn
    // whether anything was escaped. A copy here would break that test.
    if (plain)
        return object;
    // The order is fixed: the text is first escaped as a script string, and that result is then
    // protected from the percent-decoding a browser does on a link before it runs the script in
    // it.
    q9wStrBuf inner;
    inner.JsString(object);
    q9wHtml::KeepThroughLinkDecoding(kept, inner);
    return kept;
}

// The marks of q9wMenuScript's holes: texts every escaper keeps, which
// stand nowhere else in an arrow.
const char kObjectMark[] = "q9hObject";
const char kNumberMark[] = "q9hNumber";

} // namespace

// Writes one complete arrow from its parts. It is the slow way, and q9wMenuScript::Write falls
// back on it when its prepared pieces can't be used.
void q9wSpecListPane::MenuScript(StrBuf &out, const StrPtr &object, int number, const char *menu,
                                 int mask, int spaces, const char *before)
{
    // Must live until WriteRowButton returns, as the button's object may point into it.
    q9wStrBuf kept;
    // The arrow's id: "m" and the number, written before its digits.
    char id[26];
    // The digits are written backwards from the end of the buffer, which leaves the byte in front
    // of them free for the "m". For 7 the text is "m7". A sign, 19 digits, the "m" and the end
    // byte take 22 bytes, within the 26.
    char *idText = StrPtr::FormatInt64(number, id + sizeof id) - 1;
    *idText = 'm';
    q9wMenuHtml::RowButton button;
    button.before = before;
    button.object = StrRef(MenuObject(object, kept));
    // The last byte of the buffer is the end byte, hence the 1 taken off: for "m7" the length
    // comes out as 2.
    button.id = StrRef(idText, (int)(id + sizeof id - 1 - idText));
    button.menu = menu;
    button.mask = mask;
    button.spaces = spaces;
    q9wMenuHtml::WriteRowButton(out, button);
}

// Prepares an arrow that is the same in every row but for its object and number: it is written
// once with marks in those places and cut at the marks. Write then only joins the pieces.
void q9wMenuScript::Make(const char *menu, int mask, int spaces, const char *before)
{
    q9wMenuHtml::RowButton marked;
    marked.before = before;
    marked.object = StrRef(kObjectMark);
    StrBuf id;
    id << "m" << kNumberMark;
    marked.id = StrRef(id.Text(), id.Length());
    marked.menu = menu;
    marked.mask = mask;
    marked.spaces = spaces;
    // The marks are listed in the order in which they are expected in the arrow: the object once,
    // then the number twice. Three cuts give four pieces.
    q9wMenuHtml::RowButtonPieces(marked, {kObjectMark, kNumberMark, kNumberMark}, pieces);
    // Kept for the fallback in Write, which needs the arguments again to build the whole arrow.
    this->menu.Set(menu);
    this->mask = mask;
    this->spaces = spaces;
    this->before.Set(before);
}

void q9wMenuScript::Write(StrBuf &out, const StrPtr &object, int number)
{
    // Another count means the arrow didn't split at the three marks, so the pieces can't be
    // trusted to hold the right holes and the arrow is written in full.
    if (pieces.size() != 4) {
        q9wSpecListPane::MenuScript(out, object, number, menu.Text(), mask, spaces, before.Text());
        return;
    }
    kept.Clear();
    // The reference is either the object itself or kept, so kept must not change before the link
    // has been written.
    const StrPtr &link = MenuObject(object, kept);
    char digits[24];
    const char *end = digits + sizeof digits - 1;
    const char *numberText = StrPtr::FormatInt64(number, digits + sizeof digits);
    // Counts up to the end byte and not past it: for 12 the two digits give a length of 2.
    int numberLength = (int)(end - numberText);
    // For an object "main" and number 3 the output is piece 0, main, piece 1, 3, piece 2, 3, piece
    // 3.
    out << pieces[0];
    // A plain object is the same in the script's string; another goes
    // through its escaper, as the arrow's writer writes it.
    if (&link == &object)
        out << object;
    else
        AppendJsString(out, link);
    out << pieces[1];
    out.Append(numberText, numberLength);
    out << pieces[2];
    out.Append(numberText, numberLength);
    out << pieces[3];
}

// Appends the popup arrow for one row. The count goes up only when an arrow is written, which
// gives each arrow of the pane its own id: m0, m1 and so on.
void q9wSpecListPane::MenuArrow(const StrPtr &name, int mask, StrBuf &out)
{
    // A page without its popup menus ("thx") gets no menu arrow.
    if (request->state.GetVar("thx"))
        return;
    ArrowFor(mask).Write(out, name, menuCount++);
}

// Finds the prepared arrow for a mask or makes it. Rows of one list switch between few masks, -1
// and the one for locked or foreign specs, so nearly every row finds its arrow here. The reference
// holds until another mask takes the same place.
q9wMenuScript &q9wSpecListPane::ArrowFor(int mask)
{
    for (int i = 0; i < arrowsMade; ++i)
        if (arrowMasks[i] == mask)
            return arrows[i];
    // A third mask takes the last place over.
    int i = arrowsMade < kArrows ? arrowsMade++ : kArrows - 1;
    arrows[i].Make(kind.menu, mask, 6);
    arrowMasks[i] = mask;
    return arrows[i];
}

// Fills and closes the name cell that the row start opened. The options text is handed back so
// that the branches list can show it without reading it again; the labels list needs it for the
// lock test alone.
void q9wSpecListPane::LockedNameCell(int lockedMask, q9wHtml &h,
                                     StrBuf &options)
{
    const StrPtr *name = Value(kName);
    // Has to come before the lock test below. The blank after it means the text is not empty even
    // for a record without options.
    Text(kOptions, options, " ");
    StrBuf link;
    RecordLink(name ? name->Text() : "", kind.nameAction, link);
    h << link;
    Text(kName, h);
    h << "</a>";
    // The whole menu for the user's own or an unlocked spec.
    int mine = Equal(Value(kOwner), request->api->GetUser()) ||
               strstr(options.Text(), "unlocked");
    // A mask of -1 has every bit set, so no menu entry is masked out.
    MenuArrow(name ? *name : StrRef::Null(), mine ? -1 : lockedMask, h);
    h << "</td>";
}

// Expects an open cell and closes it, also when the record has no owner, so the column count stays
// right.
void q9wSpecListPane::OwnerCell(q9wHtml &h)
{
    if (const StrPtr *owner = Value(kOwner)) {
        StrBuf link;
        RecordLink(owner->Text(), Ac::ViewUser, link);
        h << link;
        Text(kOwner, h);
        h << "</a>";
    }
    h << "</td>";
}

void q9wSpecListPane::AccessCell(q9wHtml &h)
{
    // A spec that was never used shows no date.
    const StrPtr *access = Value(kAccess);
    // The time is a count of seconds, so a first digit of 0 means the value is zero. Without this
    // test the row would show a date in 1970.
    if (access && access->Text()[0] != '0') {
        accessDates.Append(h, access);
        h << " ";
    }
    h << "</td>";
}

// Opens the next column as two cells, a narrow empty one and the one for the text. Header writes
// the same pair for every column after the first, so a cell added without it would shift the rest
// of the row.
void q9wSpecListPane::NextCell(q9wHtml &h, int nowrap)
{
    h << "<td></td>";
    h << (nowrap ? "<td nowrap>" : "<td>");
}

// Compares dates as text, which works because year, month and day stand in that order with fixed
// widths. The first character of the filter picks the test: "-" for before, "_" for on, none for
// after.
bool q9wSpecListPane::DatePasses(const char *v, const char *date)
{
    size_t n = strlen(v);
    // A full date with its "-" is 11 bytes long. For "-2024/03/15" the date 2024/03/14 passes and
    // 2024/03/15 doesn't.
    if (v[0] == '-')
        return n == 11 ? strcmp(date, v + 1) < 0 : strcmp(date, v + 1) <= 0;
    // Only as much as the filter holds is compared, so "_2024/03" takes every day of that month
    // and "_2024/03/15" just the one.
    if (v[0] == '_')
        return !strncmp(date, v + 1, strlen(v + 1));
    if (n == 10)
        return strcmp(date, v) >= 0;
    // A shortened date is compared over its own length: "2024/03" looks at 7 bytes, so 2024/03/01
    // passes and 2024/02/29 doesn't.
    return strncmp(date, v, n) >= 0;
}

// The first head cell is a spacer that stands over the empty cell at the start of each row.
void q9wSpecListPane::Header(q9wHtml &h)
{
    h.Tr(nullptr, nullptr, "#EEEEEE");
    h.Th();
    h.ClearPixel("18", kind.firstSpacer);
    h.ThEnd();
    for (int i = 0; kind.columns[i]; ++i) {
        // A hidden column loses its spacer too. The pane's Cells has to leave out the same pair.
        if (!ColumnShown(i))
            continue;
        if (i == 1 && kind.menu) {
            h << kMenuColumnHead.text;
            h.ClearPixel("0", "12");
            h << "</noscript></th>";
        } else if (i > 0) {
            h << "<th bgcolor=\"#EEEEEE\">";
            h.ClearPixel("0", "12");
            h << "</th>";
        }
        h << "<th align=\"left\">" << kind.columns[i] << "</th>";
    }
    h.TrEnd();
}

// Writes everything above the rows, then stores the filters. The bits of request->show decide
// whether the title (8) and the filter form (4) appear.
void q9wSpecListPane::BeginPane()
{
    StrBuf marker("BEGIN ");
    marker << kind.marker << " PANE";
    q9wHtml h;
    h.Comment(marker.Text());
    if (request->show & 8) {
        h.Tr().Td().Span("title") << kind.title;
        h.SpanEnd().TdEnd().TrEnd();
        h.Tr().Td("top");
        GrayRule(h);
        h.TdEnd().TrEnd();
    }
    Send(h);
    // Runs before flags and the filter members are set below, so the form and its note read the
    // query through Param.
    if (request->show & 4)
        WriteFilter();
    h.Clear();
    h.Tr().Td();
    h.ClearPixel("6", "1");
    h.TdEnd().TrEnd();
    // The gray outer table and the white one inside it both stay open for the rows; EndPane closes
    // them in reverse order.
    h.Tr().Td().Table("0", "100%", "0", "1", "#7F7F7F").Tr(nullptr, nullptr, "#FFFFFF").Td();
    h.Table("0", "100%", "0", "0", "#FFFFFF");
    Header(h);
    h << "<tr><td valign=\"top\" colspan=\"14\" height=\"5\">";
    GrayRule(h);
    h.TdEnd().TrEnd();
    Send(h);

    const StrPtr *fl = Param("fl");
    // The filters are stored once here so that each record is tested without another query lookup.
    // An empty one filters nothing, because the tests look at its length.
    flags = fl ? (unsigned char)fl->Text()[0] : 0;
    if (const StrPtr *v = Param("nm"))
        nameFilter.Set(*v);
    if (const StrPtr *v = Param("ow"))
        ownerFilter.Set(*v);
    if (const StrPtr *v = Param("du"))
        updatedFilter.Set(*v);
    if (const StrPtr *v = Param("da"))
        accessedFilter.Set(*v);
    // Comes last because an override may change what was just read: the clients list can add a bit
    // to flags.
    ReadFilters();
}

// Appends one date filter in words. It relies on out being empty for the first part: that part
// opens the bracket and later ones follow a semicolon.
void q9wSpecListPane::DateNote(StrBuf &out, const char *word, const char *suffix)
{
    const StrPtr *v = Param(suffix);
    if (!v)
        return;
    out << (out.Length() ? "; " : "(") << word << " ";
    int n = v->Length();
    const char *date = v->Text();
    if (date[0] == '-') {
        if (n <= 10)
            out << "on or";
        out << " before";
        ++date;
    } else if (date[0] == '_') {
        // The length includes the prefix, so a full date has 11 bytes: "_2024/03" reads "in:
        // 2024/03" and "_2024/03/15" reads "on: 2024/03/15".
        out << (n <= 10 ? "in" : "on");
        ++date;
    } else {
        if (n < 10)
            out << "in or";
        out << " after";
    }
    out << ": " << date;
}

// Sums up the active filters as plain text for the head of the filter block. out has to come in
// empty, since its length decides between the opening bracket and a semicolon.
void q9wSpecListPane::FilterNote(StrBuf &out)
{
    if (const StrPtr *name = Param("nm"))
        out << "(Name contains: \"" << *name << "\"";
    StrBuf owner;
    OwnerShown(owner, 0);
    if (HasOwnerField() && owner.Length())
        out << (out.Length() ? "; Owner: " : "(Owner: ") << "\"" << owner << "\"";
    // The hook is called twice: with 0 right after the owner and with 1 after the dates. An
    // override must act on just one value for each part, or the part appears twice.
    NoteExtras(out, 0);
    DateNote(out, "Updated", "du");
    DateNote(out, "Accessed", "da");
    NoteExtras(out, 1);
    // The bracket is closed only if some part opened it; without filters the note stays empty.
    if (out.Length())
        out << ")";
}

// Writes the label, three radio buttons and the text field of one date filter. ids packs the three
// button ids without separators, each exactly three characters: "uonub4uaf" is "uon", "ub4" and
// "uaf".
void q9wSpecListPane::DateRow(q9wHtml &h, const char *label, const char *radio, const char *ids,
                              const char *suffix)
{
    const StrPtr *v = Param(suffix);
    char prefix = v ? v->Text()[0] : 0;
    StrBuf field;
    field.Append(&kind.letter, 1);
    field << suffix;
    h.Td() << label;
    h.TdEnd().Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    const char *values[] = {"on", "before", "after"};
    const char *texts[] = {"on&nbsp;&nbsp;", "before&nbsp;&nbsp;", "after&nbsp;&nbsp;"};
    // The reverse of the prefixes DatePasses reads. A missing filter has prefix 0 and selects
    // "after".
    int checked = prefix == '_' ? 0 : prefix == '-' ? 1 : 2;
    for (int i = 0; i < 3; ++i) {
        char id[4] = {ids[i * 3], ids[i * 3 + 1], ids[i * 3 + 2], 0};
        h.RadioButton(radio, values[i], i == checked, nullptr, id);
        h << "<label for=\"" << id << "\">" << texts[i] << "</label>";
    }
    StrBuf date;
    if (v) {
        q9wStrBuf e;
        // The prefix is shown by the radio button, so it is taken off the text: "-2024/03/15"
        // fills the field with 2024/03/15.
        e.HtmlEscape(StrRef(prefix == '_' || prefix == '-' ? v->Text() + 1 : v->Text()),
                     request->unicode, 0);
        date << e;
    }
    StrBuf focus("formFieldClear(this, '"), blur("formFieldRestore(this, '");
    focus << kDateHint << "')";
    blur << kDateHint << "')";
    h.TextInput(field.Text(), date.Text(), 10, field.Text(), nullptr, focus.Text(), blur.Text());
    // The hint is put in by script, so a browser without scripts sends the field empty and not
    // with the hint as its date.
    if (!v || !v->Length())
        h << "<script language=javascript>var d = document.getElementById('" << field
          << "'); if (d) { d.value = '" << kDateHint << "'; d.style.color = '#A0A0A0'; }"
          << "</script>";
    h.TdEnd();
}

// Writes the form that posts the filters to the list's own post action. It takes its values from
// the query, as the pane's filter members aren't set yet.
void q9wSpecListPane::WriteFilter()
{
    StrBuf object, action;
    if (request->mode == 2)
        request->StateLink(object, nullptr, "path", request->path.Text());
    else
        object.Set(request->leafName);
    request->ActionLink(action, object.Text(), kind.postCode, nullptr);

    q9wHtml h;
    h.Tr().Td();
    // WriteShowHideHead takes no buffer and writes to the response itself, so the markup that
    // belongs before it has to be sent first.
    Send(h);
    // The description as text: the block's head escapes it.
    StrBuf note;
    FilterNote(note);
    request->WriteShowHideHead(kind.stateBit, kind.blockLabel, kind.blockHeading, note.Text(), 0);
    h.Clear();
    h.TdEnd().TrEnd();
    h.Tr().Td();
    // The block's start tag is written by script, and so is its end tag below the form. Without
    // scripts neither appears, so the two lines must stay a pair.
    h << "<script language=javascript>document.write(\"<div id='showhideBlock'>\")</script>\n";
    h.Table(nullptr, "100%", "0", "0").Tr().Td();
    if (request->browserKind != 2)
        h.ClearPixel("5", "1");
    h.Form(action.Text());
    h.Table("0", "100%", "2", "0", "#FFFFFF");
    h.Tr() << "<td rowspan=\"100%\">";
    h.ClearPixel("1", "14");
    h.TdEnd();

    StrBuf name, nameField;
    nameField.Append(&kind.letter, 1);
    nameField << "nm";
    EscapedParam("nm", name);
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    h << "<label for=\"" << nameField << "\">" << kind.nameLabel << "</label>";
    h.TdEnd().Td();
    h.TextInput(nameField.Text(), name.Text(), 20, nameField.Text());
    h.TdEnd().Td();
    h.ClearPixel("1", "50");
    h.TdEnd();
    DateRow(h, "Updated:", "Updated", "uonub4uaf", "du");
    h.Td(nullptr, nullptr, nullptr, nullptr, nullptr, "100%").TdEnd().TrEnd();

    h.Tr();
    if (HasOwnerField()) {
        StrBuf owner, ownerField;
        ownerField.Append(&kind.letter, 1);
        ownerField << "ow";
        OwnerShown(owner, 1);
        h.Td() << "<label for=\"" << ownerField << "\">Owner:</label>";
        h.TdEnd().Td();
        h.TextInput(ownerField.Text(), owner.Text(), 20, ownerField.Text());
        h.TdEnd().Td().TdEnd();
    } else {
        // Fills the place of the owner's label, field and spacer, three cells, so that the date
        // filter below stands under the one of the row above.
        h.Td(nullptr, nullptr, "3").TdEnd();
    }
    DateRow(h, "Accessed:", "Accessed", "aonab4aft", "da");
    h.TrEnd();
    FormExtras(h);
    h.Tr().Td();
    h.ClearPixel("5", "1");
    h.TdEnd().TrEnd();
    h.Tr() << "<td colspan=\"100%\" nowrap>";
    h.SubmitButton("Show", "Filter");
    h << " ";
    h.SubmitButton("Clear", "Reset Defaults");
    h.TdEnd().TrEnd().TableEnd();
    h.ClearPixel("10", "100%");
    GrayRule(h);
    h.FormEnd().TdEnd().TrEnd().TableEnd();
    h << "<script language=javascript>document.write(\"</div>\")</script>\n";
    h.TdEnd().TrEnd();
    Send(h);
}

// Says whether the current record is listed; every filter that is set has to pass. The tests on
// fields already read come first, and the dates, which need a template expanded for each record,
// come last.
bool q9wSpecListPane::CommonPasses(StrBufDict *record)
{
    const StrPtr *owner = Value(kOwner);
    if ((flags & 1) && !Equal(owner, request->api->GetUser()))
        return false;
    if (!KindPasses(record))
        return false;
    if (nameFilter.Length()) {
        const StrPtr *name = Value(kName);
        // The name may match anywhere and case counts: "rel" finds "my-rel-1" but not "Rel1". The
        // owner below has to match as a whole.
        if (!name || !strstr(name->Text(), nameFilter.Text()))
            return false;
    }
    if (ownerFilter.Length() && !Equal(owner, ownerFilter))
        return false;
    // Each filter is paired with the template that brings the record's time into the yyyy/mm/dd
    // form DatePasses compares.
    struct {
        const StrBuf &filter;
        const char *templ;
    } dates[] = {{updatedFilter, "%Update@*Y/*m/*d%"}, {accessedFilter, "%Access@*Y/*m/*d%"}};
    for (auto &d : dates) {
        if (!d.filter.Length())
            continue;
        StrBuf date;
        Field(d.templ, record, date);
        if (!DatePasses(d.filter.Text(), date.Text()))
            return false;
    }
    return true;
}

// Reads, tests and writes one record. The row is built in one buffer and sent whole.
void q9wSpecListPane::StatRecord(StrBufDict *record)
{
    ReadRecord(record);
    if (!CommonPasses(record))
        return;
    // Set before the page limit is asked, so a matching record counts as found even when its row
    // is no longer written.
    matched = 1;
    if (PageLimitReached())
        return;
    // The row's fixed markup, made at the first row.
    if (!rowGapTag.Length()) {
        q9wHtml gap;
        gap.ClearPixel("3", "1");
        gap.TdEnd().TrEnd();
        rowGapTag.Set(gap);
        for (int alt = 0; alt < 2; ++alt) {
            q9wHtml start;
            start.Tr("top", nullptr, nullptr, alt ? "list_row alt_row" : "list_row");
            // Leaves the name cell open for Cells to start in.
            start << "<td></td><td nowrap>";
            rowStart[alt].Set(start);
        }
    }
    q9wHtml h;
    // Room for a row at once instead of growing from append to append.
    h.Reserve(1024);
    h << rowStart[rowCount % 2];
    Cells(h);
    // Closes the last cell, which each Cells has to leave open.
    h << "</td>";
    h.TrEnd();
    // A thin second row follows with the shade of the first; the count goes up only after both, so
    // the pair shares its colour.
    h << "<tr class=\"" << (rowCount % 2 ? "alt_row b" : "b") << "\"><td colspan=\"100%\">";
    h << rowGapTag;
    ++rowCount;
    Send(h);
}

// Adds the "none found" row when it applies, then closes the inner and outer table of BeginPane
// with their cells and rows.
void q9wSpecListPane::EndPane()
{
    q9wHtml h;
    if (EmptyShown()) {
        h.Tr().Td().TdEnd().Td(nullptr, nullptr, "4") << kind.emptyText;
        h.TdEnd().TrEnd().Tr().Td();
        h.ClearPixel("5", "0");
        h.TdEnd().TrEnd();
    }
    h.TableEnd().TdEnd().TrEnd().TableEnd().TdEnd().TrEnd();
    StrBuf marker("END ");
    marker << kind.marker << " PANE";
    h.Comment(marker.Text());
    Send(h);
}

// --- branches --------------------------------------------------------------------

q9wBranchesPane::q9wBranchesPane(q9wView *v, q9wRequest *r)
    : q9wSpecListPane(v, r, kBranches), lockedMask(BranchMenuMask())
{
}

// Follows the order of kBranchColumns. The options cell uses the text that LockedNameCell filled
// in, so that call has to come first.
void q9wBranchesPane::Cells(q9wHtml &h)
{
    StrBuf options;
    LockedNameCell(lockedMask, h, options);
    NextCell(h);
    OwnerCell(h);
    NextCell(h);
    h << options << "</td>";
    NextCell(h);
    h << "<nobr>";
    updateDates.Append(h, Value(kUpdate));
    h << " </nobr></td>";
    NextCell(h);
    AccessCell(h);
    NextCell(h);
    Text(kDescription, h, " ");
}

// --- clients ---------------------------------------------------------------------

q9wClientsPane::q9wClientsPane(q9wView *v, q9wRequest *r) : q9wSpecListPane(v, r, kClients) {}

// Settles the filters that only clients have.
void q9wClientsPane::ReadFilters()
{
    // A remote user without the right to all clients who asks for usable ones gets only clients of
    // their own, by the same bit as the owner filter. It is added to flags and not to the query.
    if ((flags & 2) && !request->IsLocal() && !request->SecurityOn(Sec::AllClients))
        flags |= 1;
    if (const StrPtr *host = Param("ho")) {
        // Both spellings ask for clients without a host. They become one word, which KindPasses
        // then tests for the absence of a host.
        if (*host == "NULL" || *host == "\"\"")
            hostFilter.Set("NULL");
        else
            hostFilter.Set(*host);
    }
}

// Tests host and root, the fields other lists lack. With bit 2 of flags, clients bound to another
// host are left out, and for remote users those whose root is outside the configured prefix as
// well; the host filter applies after that in any case.
bool q9wClientsPane::KindPasses(StrBufDict *)
{
    const StrPtr *host = Value(kHost);
    const StrPtr &here = request->api->GetHost();
    int remote = !request->IsLocal();
    if (flags & 2) {
        if (remote && !request->SecurityOn(Sec::AllClients) &&
            !request->SecurityOn(Sec::HostlessClients) && !Equal(host, here))
            return false;
        if (host && host->Length() && !Equal(host, here))
            return false;
        if (remote && request->clientRootPrefix.Length()) {
            const StrPtr *root = Value(kRoot);
            if (!root || !q9wClientRootPane::PathUnder(*root, request->clientRootPrefix))
                return false;
        }
    }
    if (hostFilter.Length()) {
        // Passes a missing host and an empty one alike.
        if (hostFilter == "NULL")
            return !(host && host->Length());
        return Equal(host, hostFilter);
    }
    return true;
}

// Decides whether a client that isn't the current one gets a menu arrow. It hides no row: a client
// that fails here is still listed, just without its arrow.
bool q9wClientsPane::Usable()
{
    if (request->IsLocal() || request->SecurityOn(Sec::AllClients))
        return true;
    const StrPtr *owner = Value(kOwner);
    const StrPtr *host = Value(kHost);
    if (!Equal(owner, request->api->GetUser()))
        return false;
    bool hostOk = !host || Equal(host, request->api->GetHost()) ||
                  (!host->Length() && request->SecurityOn(Sec::HostlessClients));
    if (!hostOk)
        return false;
    if (request->clientRootPrefix.Length()) {
        const StrPtr *root = Value(kRoot);
        return root && q9wClientRootPane::PathUnder(*root, request->clientRootPrefix);
    }
    return true;
}

// Adds the host at the first call and the availability flag at the second, so the flag ends the
// note.
void q9wClientsPane::NoteExtras(StrBuf &out, int afterOwner)
{
    if (!afterOwner) {
        if (const StrPtr *host = Param("ho"))
            out << (out.Length() ? "; Host: " : "(Host: ") << "\"" << *host << "\"";
        return;
    }
    const StrPtr *fl = Param("fl");
    if (fl && (fl->Text()[0] & 2))
        out << (out.Length() ? "; " : "(") << "Exclude unavailable clients";
}

// The host field's name is the list's letter and "ho", which is what Param("ho") reads back.
void q9wClientsPane::FormExtras(q9wHtml &h)
{
    StrBuf host;
    EscapedParam("ho", host);
    const StrPtr *fl = Param("fl");
    h.Tr().Td() << "<label for=\"cho\">Host:</label>";
    h.TdEnd().Td();
    h.TextInput("cho", host.Text(), 20, "cho");
    h.TdEnd().Td().TdEnd();
    h << "<td colspan=\"100%\" nowrap>";
    h.CheckBox("canuse", "checked", fl && (fl->Text()[0] & 2), nullptr, "canuse");
    h << "<label for=\"canuse\">Exclude clients not available for use</label>";
    h.TdEnd().TrEnd();
}

void q9wClientsPane::Cells(q9wHtml &h)
{
    const StrPtr *name = Value(kName);
    // The current client, not one the user merely owns. Equal is false without a name, so the
    // arrow below may dereference it.
    int own = Equal(name, request->api->GetClient());
    StrBuf link;
    RecordLink(own || !name ? "" : name->Text(), Ac::ViewClient, link);
    h << link;
    Text(kName, h);
    h << "</a>";
    if (own)
        MenuArrow(*name, -1, h);
    else if (Usable())
        MenuArrow(name ? *name : StrRef::Null(), kClientMenuMask, h);
    h << "</td>";
    NextCell(h);
    OwnerCell(h);
    NextCell(h, 1);
    Text(kHost, h, " ");
    h << "</td>";
    NextCell(h);
    updateDates.Append(h, Value(kUpdate));
    h << " </td>";
    NextCell(h);
    AccessCell(h);
    NextCell(h);
    Text(kRoot, h, " ");
    h << "</td>";
    NextCell(h);
    Text(kDescription, h, " ");
}

// --- labels ----------------------------------------------------------------------

q9wLabelsPane::q9wLabelsPane(q9wView *v, q9wRequest *r)
    : q9wSpecListPane(v, r, kLabels), lockedMask(LabelMenuMask())
{
}

void q9wLabelsPane::NoteExtras(StrBuf &out, int afterOwner)
{
    if (afterOwner)
        return;
    const StrPtr *fl = Param("fl");
    // The limit can come from the action or from the flag, and the check box in FormExtras tests
    // the same pair so that note and form agree.
    if (request->action == Ac::ViewLabelsInPath || (fl && (fl->Text()[0] & 2)))
        out << (out.Length() ? "; " : "(") << "Limit to current path";
}

void q9wLabelsPane::FormExtras(q9wHtml &h)
{
    const StrPtr *fl = Param("fl");
    h.Tr() << "<td colspan=\"100%\" nowrap>";
    h.CheckBox("AllC", "n", request->action == Ac::ViewLabelsInPath || (fl && (fl->Text()[0] & 2)),
               nullptr, "AllC");
    h << "<label for=\"AllC\">Include only labels with files in current path</label>";
    h.TdEnd().TrEnd();
}

void q9wLabelsPane::Cells(q9wHtml &h)
{
    StrBuf options;
    LockedNameCell(lockedMask, h, options);
    NextCell(h);
    updateDates.Append(h, Value(kUpdate));
    h << "</td>";
    NextCell(h);
    AccessCell(h);
    NextCell(h);
    OwnerCell(h);
    NextCell(h);
    StrBuf desc;
    Text(kDescription, desc);
    // The text is already escaped, so a plain cut at the limit could leave half a reference such
    // as "&am" in the page. The length counts escaped bytes.
    if (desc.Length() > kMaxDescription) {
        // Cut before a character reference or a character that the cut
        // would split.
        int n = kMaxDescription;
        const char *text = desc.Text();
        // Looks at the last 11 bytes kept. A ";" met first means the last reference is complete.
        // An "&" met first means it is cut open, and the text then ends before it: "R &am" becomes
        // "R ".
        for (int i = n - 1; i >= 0 && i > n - 12; --i) {
            if (text[i] == ';')
                break;
            if (text[i] == '&') {
                n = i;
                break;
            }
        }
        // text[n] is the first byte dropped. If it continues a UTF-8 character, the cut moves back
        // to that character's first byte, so the whole character goes: for C3 A9 split in the
        // middle, n moves from A9 to C3.
        while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80)
            --n;
        desc.TruncateTo(n);
    }
    h << desc;
}

// --- users -----------------------------------------------------------------------

q9wUsersPane::q9wUsersPane(q9wView *v, q9wRequest *r) : q9wSpecListPane(v, r, kUsers) {}

// Used for both the column head and the cells, so the two can't disagree about the column.
bool q9wUsersPane::EmailShown() const
{
    return request->IsLocal() || !request->SecurityOn(Sec::HideEmail);
}

bool q9wUsersPane::ColumnShown(int column) const { return column != 1 || EmailShown(); }

// The first cell closes at once, as users have no menu. Their own entry links without a name, like
// the current client in the clients list.
void q9wUsersPane::Cells(q9wHtml &h)
{
    const StrPtr *name = Value(kName);
    int own = Equal(name, request->api->GetUser());
    StrBuf link;
    RecordLink(own || !name ? "" : name->Text(), Ac::ViewUser, link);
    h << link;
    Text(kName, h);
    h << "</a></td>";
    if (EmailShown()) {
        NextCell(h);
        StrBuf mail;
        mail << "mailto:";
        Text(kEmail, mail);
        q9wStrBuf href;
        href.HtmlAttribute(mail);
        h << "<a href=\"" << href << "\">";
        Text(kEmail, h);
        h << "</a></td>";
    }
    NextCell(h);
    updateDates.Append(h, Value(kUpdate));
    h << " </td>";
    NextCell(h);
    accessDates.Append(h, Value(kAccess));
    h << " </td>";
    NextCell(h, 1);
    Text(kFullName, h, " ");
}

// --- the views -------------------------------------------------------------------

q9wSpecListView::q9wSpecListView(q9wRequest *r, const char *title, const char *topic)
    : q9wView(r), helpTopic(topic)
{
    heading.Set(title);
    windowTitle.Set(title);
}

void q9wSpecListView::MenuPane() { WriteMenuBar(helpTopic); }

q9wBranchesView::q9wBranchesView(q9wRequest *r) : q9wSpecListView(r, "Branches", "branch") {}

// The pane is a local object that receives the command's records, so the command is ended before
// Body returns.
void q9wBranchesView::Body()
{
    q9wBranchesPane pane(this, request);
    request->CommandRunner("branches", 0, nullptr, &pane);
    request->EndCommand();
}

q9wClientsView::q9wClientsView(q9wRequest *r)
    : q9wSpecListView(r, "Client Workspaces", "client")
{
}

void q9wClientsView::Body()
{
    q9wClientsPane pane(this, request);
    request->CommandRunner("clients", 0, nullptr, &pane);
    request->EndCommand();
}

q9wLabelsView::q9wLabelsView(q9wRequest *r) : q9wSpecListView(r, "Labels", "label") {}

// The one list whose command can take an argument: a path that limits the labels to those with
// files under it.
void q9wLabelsView::Body()
{
    const StrPtr *fl = request->query.GetVar("lfl");
    // The action is switched before the pane runs, because the note, the check box and the path
    // below all go by it.
    if (fl && (fl->Text()[0] & 2))
        request->action = Ac::ViewLabelsInPath;
    q9wLabelsPane pane(this, request);
    if (request->action == Ac::ViewLabelsInPath) {
        StrBuf path;
        // On a file's history page the path is that file alone. Elsewhere it is the folder and all
        // below it: "//depot/main/" becomes "//depot/main/...".
        if (request->ContextAction() == Ac::RevisionHistory)
            path.Set(request->file);
        else
            path << request->folder << "...";
        // Never a word the server would read as a flag.
        if (path.Text()[0] != '-')
            request->AddArg(path);
    }
    request->CommandRunner("labels", 0, nullptr, &pane);
    request->EndCommand();
}

q9wUsersView::q9wUsersView(q9wRequest *r) : q9wSpecListView(r, "Users", "user") {}

void q9wUsersView::Body()
{
    q9wUsersPane pane(this, request);
    request->CommandRunner("users", 0, nullptr, &pane);
    request->EndCommand();
}
