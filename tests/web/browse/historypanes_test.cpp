// The history panes on their own, fed records as the server sends them:
// the revision history's row menus, radio buttons and record headers (a
// history through three files), the annotate layouts with escaped
// prefixes and popups, the folder comparison's rows and totals, and the
// checks of the values a URL may give.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/strdict.h"
#include "tests/lib/browserrequest.h"
#include "tests/web/browse/pagetext.h"
#include "tests/web/chrome/menufixture.h"
#include "web/browse/q9wannotatepane.h"
#include "web/browse/q9wdiff2pane.h"
#include "web/browse/q9wfilelogpane.h"
#include "web/browse/q9whistorypages.h"
#include "web/framework/q9whtml.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"

namespace {

// A revision of a record: number, change, action, type, user,
// description, and its integration records (how, file, end revision).
struct Rev {
    // Bare pointers, not owned: the texts must stay alive and in place until AddRevisions has read
    // them. Literals do, but strings kept in a vector do so only while that vector does not
    // reallocate.
    const char *rev, *change, *action, *type, *user, *desc;
    // Each inner vector must have at least three entries, as AddRevisions reads indexes 0, 1 and 2
    // without looking at the size. The number in the third is written with its sign, as "#3".
    std::vector<std::vector<const char *>> integ;
};

// Fills one filelog record in the server's flat form, where the index is part of each name.
// Revisions are numbered from 0 in the order given, newest first by the callers' convention. A
// first entry for revision 3 with two integrations gives "rev0" = "3" and then "how0,0" and
// "how0,1", each with its "file" and "erev" partner.
void AddRevisions(StrBufDict &record, const char *depotFile, const std::vector<Rev> &revs)
{
    record.SetVar("depotFile", depotFile);
    for (size_t i = 0; i < revs.size(); ++i) {
        std::string n = std::to_string(i);
        const Rev &r = revs[i];
        record.SetVar(("rev" + n).c_str(), r.rev);
        record.SetVar(("change" + n).c_str(), r.change);
        record.SetVar(("action" + n).c_str(), r.action);
        record.SetVar(("type" + n).c_str(), r.type);
        record.SetVar(("user" + n).c_str(), r.user);
        record.SetVar(("client" + n).c_str(), "ws");
        // The same moment for each revision, 2024-01-01 11:00:00 UTC. A test that cares about
        // dates builds its record by hand instead.
        record.SetVar(("time" + n).c_str(), "1704106800");
        record.SetVar(("desc" + n).c_str(), r.desc);
        // A revision with an empty integ gets no "how", "file" or "erev" name at all, not an empty
        // value, which is what marks it as having no integrations.
        for (size_t j = 0; j < r.integ.size(); ++j) {
            std::string ij = n + "," + std::to_string(j);
            record.SetVar(("how" + ij).c_str(), r.integ[j][0]);
            record.SetVar(("file" + ij).c_str(), r.integ[j][1]);
            record.SetVar(("erev" + ij).c_str(), r.integ[j][2]);
        }
    }
}

// Builds a parsed request without a socket. The state goes between "/@" and the next "@", the
// target after it: the default state with "//depot/a.txt?ac=22" gives "GET
// /@md=d@//depot/a.txt?ac=22 HTTP/1.0". Returns null when Build fails, so callers check it before
// use. With capture set, what a pane writes is read back from the request's captured text.
std::unique_ptr<BrowserRequest> Request(const std::string &target, const std::string &state = "md=d")
{
    auto b = std::make_unique<BrowserRequest>("GET /@" + state + "@" + target +
                                              " HTTP/1.0\r\nHost: web:8080\r\n\r\n");
    if (!b->Build())
        return nullptr;
    (*b)->capture = 1;
    return b;
}

// The mask of the row menu of revision rev (menu id "<file>_<rev>").
std::string MenuMaskOf(const std::string &html, const std::string &id)
{
    // The menu call sits inside markup that a script writes, so its quotes appear as \x26quot;,
    // the script escape of &quot;. The id and the menu name are matched together, so that "0_4" is
    // not found in some other call or attribute.
    std::string key = "\\x26quot;" + id + "\\x26quot;,\\x26quot;revhist\\x26quot;,";
    size_t at = html.find(key);
    if (at == std::string::npos)
        return "";
    // The mask is the text from the end of the key up to the next comma: after the key for "0_4",
    // the text "253,..." gives "253". A row without a menu has given "" above, which differs from
    // every mask.
    at += key.size();
    return html.substr(at, html.find(',', at) - at);
}

// Checks the mask values by themselves first, then which revision of a five-revision file gets
// which mask.
TEST(FilelogPane, MasksOfTheRowMenus)
{
    // -1 has all bits set. A zero first argument clears the bit 2 and a zero second one the bit 8:
    // 255 - 2 = 253, 255 - 8 = 247, and with both 255 - 10 = 245.
    EXPECT_EQ(q9wFilelogPane::MenuMask(1, 1), -1);
    EXPECT_EQ(q9wFilelogPane::MenuMask(1, 0), 247);
    EXPECT_EQ(q9wFilelogPane::MenuMask(0, 1), 253);
    EXPECT_EQ(q9wFilelogPane::MenuMask(0, 0), 245);

    auto b = Request("//depot/main/f.txt?ac=22&fl=-i");
    ASSERT_TRUE(b);
    q9wFilelogPane pane(nullptr, &b->Get());
    // The pane is fed by hand and asks no server, so the head and workspace revisions have to be
    // set before the first record is written.
    pane.headRevNumber = 5;
    pane.haveRevNumber = 5;
    StrBufDict record;
    // Each revision stands for one case: 5 is deleted, 4 is binary, 3 is a plain text edit, 2 adds
    // the file again and 1 is the first add.
    AddRevisions(record, "//depot/main/f.txt",
                 {{"5", "50", "delete", "text", "u", "gone", {}},
                  {"4", "40", "integrate", "binary", "u", "merged", {}},
                  {"3", "30", "edit", "text", "u", "edited", {}},
                  {"2", "20", "add", "ktext", "u", "re-added", {}},
                  {"1", "10", "add", "text", "u", "first", {}}});
    // The order the pane needs: BeginPane once, StatRecord for each record, then EndPane, which
    // completes the tables and forms counted below. The captured text is whole only after that.
    pane.BeginPane();
    pane.StatRecord(&record);
    pane.EndPane();
    std::string html = b->Get().captured.Text();
    EXPECT_EQ(MenuMaskOf(html, "0_5"), ""); // a deleted revision has no menu
    EXPECT_EQ(MenuMaskOf(html, "0_4"), "253") << html;
    EXPECT_EQ(MenuMaskOf(html, "0_3"), "-1") << html;
    // Revision 2 is an add, so its mask is that of a zero second argument, 247, even though
    // revision 1 is listed below it.
    EXPECT_EQ(MenuMaskOf(html, "0_2"), "247") << html;
    EXPECT_EQ(MenuMaskOf(html, "0_1"), "247") << html; // with "fl" the first add has one
    EXPECT_TRUE(Has(html, "<b>5</b>")) << html;
    // Five revisions less the deleted one, which gets no radio button to be picked for a diff.
    EXPECT_EQ(Count(html, "name=\\x27revs\\x27"), 4u) << html;
    EXPECT_EQ(Count(html, "<Table"), Count(html, "</Table>")) << html;
    EXPECT_EQ(Count(html, "<Form"), Count(html, "</Form>")) << html;
}

// Follows a history from a release file through the main line to a development file, one record
// for each file. The first record is the file asked for; the later ones are told apart by a header
// row and by paths in their radio values.
TEST(FilelogPane, HistoryOfThreeFiles)
{
    auto b = Request("//depot/rel/f.txt?ac=22&fl=-i");
    ASSERT_TRUE(b);
    q9wFilelogPane pane(nullptr, &b->Get());
    // The workspace revision is set behind the head on purpose: the frame checked below belongs to
    // a workspace file that is out of date.
    pane.headRevNumber = 2;
    pane.haveRevNumber = 1;
    StrBufDict first, second, third;
    AddRevisions(first, "//depot/rel/f.txt",
                 {{"2", "9", "edit", "text", "alice", "fix\nsecond line", {}},
                  {"1", "8", "branch", "text", "alice", "branch", {{"branch from", "//depot/main/f.txt", "#3"}}}});
    AddRevisions(second, "//depot/main/f.txt",
                 {{"3", "7", "integrate", "text", "bob", "merge",
                   {{"copy from", "//depot/dev/f.txt", "#2"}, {"branch into", "//depot/rel/f.txt", "#1"}}}});
    AddRevisions(third, "//depot/dev/f.txt", {{"2", "5", "edit", "text", "<b>carol</b>", "", {}}});
    pane.BeginPane();
    pane.StatRecord(&first);
    pane.StatRecord(&second);
    pane.StatRecord(&third);
    pane.EndPane();
    std::string html = b->Get().captured.Text();
    // Three records but two header rows: the first file is the page's own and gets none.
    EXPECT_EQ(Count(html, "<td colspan=\"12\">"), 2u) << html;
    EXPECT_EQ(pane.fileIndex, 2);
    // Radio values of the later files carry their depot path.
    EXPECT_TRUE(Has(html, "value=\\x27-3\\x26#x2F;\\x26#x2F;depot\\x26#x2F;main")) << html;
    EXPECT_TRUE(Has(html, "value=\\x27-2\\x26#x2F;\\x26#x2F;depot\\x26#x2F;dev")) << html;
    // Row menus only in the first record.
    EXPECT_FALSE(MenuMaskOf(html, "0_2").empty()) << html;
    // Both calls belong to the two revisions of the first file; the later files have two revisions
    // as well, and neither adds a menu.
    EXPECT_EQ(Count(html, "showMenu("), 2u) << html;
    // The workspace revision (older than the head) is framed yellow.
    EXPECT_TRUE(Has(html, "border: solid 2px #e5c700; background: #EEEEEE;\"><b>&nbsp;1&nbsp;</b>")) << html;
    // Integration records link to the other file's history.
    EXPECT_TRUE(Has(html, "branch from <a href=")) << html;
    EXPECT_TRUE(Has(html, "&#x2F;&#x2F;depot&#x2F;main&#x2F;f.txt</a>#3")) << html;
    EXPECT_TRUE(Has(html, "copy from ")) << html;
    // Fields escaped; a description keeps its line breaks; an empty one
    // is a blank.
    EXPECT_TRUE(Has(html, "&lt;b&gt;carol&lt;&#x2F;b&gt;")) << html;
    EXPECT_FALSE(Has(html, "<b>carol")) << html;
    EXPECT_TRUE(Has(html, "fix<br>second line")) << html;
    EXPECT_EQ(Count(html, "<Table"), Count(html, "</Table>")) << html;
}

// Two cases in which the leading cells carry no controls: a file with a single add, where there is
// nothing to compare, and a state with "thx=1", which writes the page without script.
TEST(FilelogPane, SingleAddAndNoLeadingCells)
{
    auto b = Request("//depot/a.txt?ac=22");
    ASSERT_TRUE(b);
    {
        // The pane lives only in this block. Its output belongs to the request, which outlives it,
        // so the text can be read afterwards.
        q9wFilelogPane pane(nullptr, &b->Get());
        StrBufDict record;
        AddRevisions(record, "//depot/a.txt", {{"1", "3", "add", "text", "u", "d", {}}});
        pane.BeginPane();
        pane.StatRecord(&record);
        pane.EndPane();
    }
    std::string html = b->Get().captured.Text();
    EXPECT_FALSE(Has(html, "revs")) << html;
    EXPECT_FALSE(Has(html, "showMenu(")) << html;
    // A blank cell takes the place of the menu, so the row still has the same number of columns.
    // It is looked for in its script-escaped form.
    EXPECT_TRUE(Has(html, "style=\\x27padding:0 0\\x27\\x3E\\x26nbsp;")) << html;

    auto t = Request("//depot/a.txt?ac=22", "md=d&thx=1");
    ASSERT_TRUE(t);
    q9wFilelogPane pane(nullptr, &t->Get());
    StrBufDict record;
    // Two revisions are needed here: a lone add has no menu even without "thx", so it would prove
    // nothing about the state value.
    AddRevisions(record, "//depot/a.txt",
                 {{"2", "4", "edit", "text", "u", "d", {}}, {"1", "3", "add", "text", "u", "d", {}}});
    pane.BeginPane();
    pane.StatRecord(&record);
    pane.EndPane();
    std::string thx = t->Get().captured.Text();
    EXPECT_FALSE(Has(thx, "document.write")) << thx;
    EXPECT_FALSE(Has(thx, "showMenu(")) << thx;
}

// Each link's cache token left out: "&amp;c=" or "@c=" keeps its lead.
std::string WithoutTokens(const std::string &html)
{
    // Copies the page byte by byte, drops what stands between a lead and the next delimiter, and
    // keeps both: "@c=Ab3@//depot" becomes "@c=@//depot". Tokens are fresh for each link, so two
    // pages can only be compared after this.
    std::string out;
    for (size_t i = 0; i < html.size();) {
        // The separator is part of the lead because "c=" alone would also match the end of longer
        // names such as "pgc=".
        size_t lead = html.compare(i, 7, "&amp;c=") == 0 ? 7 : html.compare(i, 3, "@c=") == 0 ? 3 : 0;
        if (!lead) {
            out += html[i++];
            continue;
        }
        out += html.substr(i, lead);
        // The delimiter itself is not skipped; the next turn of the loop copies it or sees it as
        // the start of another lead. A token that runs to the end of the text ends the copy.
        i = html.find_first_of("@&\"", i + lead);
        if (i == std::string::npos)
            break;
    }
    return out;
}

// The anchors of a revision row as the state links write them: "Open
// revision in browser" (the state with "sr" set, the file's path) and
// "View changelist".
std::string RowAnchors(q9wRequest &r, const char *change, const char *depotFile)
{
    // Gives the expected anchors by building both links in full through the state links, without
    // the shortcut the pane takes for rows after the first. The two come back in one string with
    // "|" between them.
    q9wStateLinks links(&r);
    StrBuf object, url, open, view;
    links.Path(object, {{"sr", change}, {"path", depotFile}});
    q9wURL::MakeURL(url, object.Text(), 98, nullptr, r.unicode);
    AppendHtmlLinkAttribute(open, url);
    // Here the path is emptied and the changelist is put behind the state as the link's object,
    // whereas the first link carries the changelist inside the state as "sr".
    links.Path(object, {{"path", ""}});
    object << change;
    q9wURL::MakeURL(url, object.Text(), 10, nullptr, r.unicode);
    AppendHtmlLinkAttribute(view, url);
    // Callers cut at the first "|", so the states and paths used in the test must not put one into
    // the first anchor.
    return WithoutTokens(std::string("<a href=\"") + open.Text() +
                         "\" title=\"Open revision in browser\">") +
           "|" + WithoutTokens(std::string("<a href=\"") + view.Text() + "\" title=\"View changelist\">");
}

// Rows after the first write their two state links from the first row's
// link with their own changelist and a fresh token: every row's anchors
// are what the state links write for it, for a state with hostile values,
// one whose links add no token, a change that is not digits and a history
// through two files.
TEST(FilelogPane, RowLinksAreTheStateLinksOfEachRow)
{
    // The values hold characters that need encoding in a URL, in HTML or in both: blanks, angle
    // brackets, an ampersand, quotes, a percent sign and UTF-8 bytes. A link patched at the wrong
    // place or encoded twice would differ from the expected one.
    const char *states[] = {
        "md=d",
        "md=d&pgc=y",
        "md=d&cd=//depot/a%20%3Cb%3E%20%26%20%22c%22/&dw=b&pat=x%25y&u=o%27neil",
        "md=d&cd=//depot/caf%C3%A9/&rt=s&thv=d",
    };
    // "&c=1" inside the file name looks like a token's lead. Replacing the token of a row's link
    // must not touch it.
    const char *first = "//depot/a <b> & \"c\"/f&c=1.txt";
    // The name holds "@" and "#", which otherwise separate parts of a link or a revision, next to
    // two UTF-8 bytes.
    const char *second = "//depot/caf\xC3\xA9/g@2#3.txt";
    for (const char *state : states) {
        auto b = Request("//depot/x/f.txt?ac=22", state);
        ASSERT_TRUE(b) << state;
        q9wFilelogPane pane(nullptr, &b->Get());
        StrBufDict one, two;
        // The changelists differ in length from row to row (2, 4, 4, 1 and 1 characters), so a
        // link made from the first row's cannot rely on the number keeping its width. "3x&y" needs
        // escaping as well.
        AddRevisions(one, first,
                     {{"5", "50", "edit", "text", "u", "d", {}},
                      {"4", "4000", "edit", "text", "u", "d", {}},
                      {"3", "3x&y", "edit", "text", "u", "d", {}},
                      {"2", "7", "edit", "text", "u", "d", {}},
                      {"1", "1", "add", "text", "u", "d", {}}});
        AddRevisions(two, second,
                     {{"2", "12", "edit", "text", "u", "d", {}}, {"1", "9", "add", "text", "u", "d", {}}});
        pane.BeginPane();
        pane.StatRecord(&one);
        pane.StatRecord(&two);
        pane.EndPane();
        // Tokens are stripped from the page just as RowAnchors strips them from the expected
        // links; otherwise no two anchors would be equal.
        std::string html = WithoutTokens(b->Get().captured.Text());
        size_t at = 0;
        const char *rows[][2] = {{"50", first}, {"4000", first}, {"3x&y", first}, {"7", first},
                                 {"1", first},  {"12", second}, {"9", second}};
        for (const auto &row : rows) {
            std::string anchors = RowAnchors(b->Get(), row[0], row[1]);
            std::string open = anchors.substr(0, anchors.find('|'));
            std::string view = anchors.substr(anchors.find('|') + 1);
            // The search goes on from the last match and never starts again, so it also proves the
            // order: within a row the revision link comes before the changelist link, and the rows
            // follow the records.
            at = html.find(open, at);
            ASSERT_NE(at, std::string::npos) << state << " " << row[0] << "\n" << open << "\n" << html;
            at = html.find(view, at);
            ASSERT_NE(at, std::string::npos) << state << " " << row[0] << "\n" << view << "\n" << html;
        }
        // Every row link has a token, unless the state keeps the page's
        // cache.
        std::string raw = b->Get().captured.Text();
        // The first group may be empty, so a link with the lead but no token still counts as a
        // link and then fails the comparison of the two counts.
        std::regex token("(?:&amp;|@)c=([0-9A-Za-z]*)@[^\"]*\" title=\"(Open revision in browser|View changelist)\"");
        size_t links = 0, tokens = 0;
        for (auto m = std::sregex_iterator(raw.begin(), raw.end(), token); m != std::sregex_iterator();
             ++m) {
            ++links;
            // Adds one only when the token has exactly three characters.
            tokens += (*m)[1].length() == 3;
        }
        EXPECT_EQ(Count(raw, "\" title=\"Open revision in browser\""), 7u) << state;
        // Seven rows with two links each make 14. With "pgc" in the state no link may carry a
        // token, so the count has to be 0.
        EXPECT_EQ(links, strstr(state, "pgc") ? 0u : 14u) << state << "\n" << raw;
        EXPECT_EQ(tokens, links) << state << "\n" << raw;
    }
}

// The pane's page for records given as the connection gives them (a
// dictionary of references into each record) and for the same records
// given as the pane's own copies, tokens left out.
std::string PageOf(const std::vector<StrBufDict *> &records, bool asSent, int thumbDigests = 0)
{
    // Both ways use the same request, revision numbers and EndPane, so a difference in the result
    // can only come from how the records were handed over.
    auto b = Request("//depot/rel/f.txt?ac=22&fl=-i");
    if (!b)
        return "";
    q9wFilelogPane pane(nullptr, &b->Get());
    pane.headRevNumber = 2;
    pane.haveRevNumber = 1;
    pane.thumbDigestSeen = thumbDigests;
    // As sent, nobody calls BeginPane here: OutputFstatInfo has to open the pane by itself at the
    // first record for the two pages to be equal.
    if (!asSent)
        pane.BeginPane();
    for (StrBufDict *record : records) {
        if (!asSent) {
            pane.StatRecord(record);
            continue;
        }
        // A new dictionary for each record, filled in the record's own order. It points into the
        // record, which therefore must not change while the pane works on it.
        StrPtrDict sent;
        StrRef name, value;
        for (int i = 0; record->VarAt(i, name, value); ++i)
            sent.PutVar(name, value);
        pane.OutputFstatInfo(&sent);
    }
    pane.EndPane();
    return WithoutTokens(b->Get().captured.Text());
}

// A history read where the connection holds its records is the history
// read from the pane's copies: records without integrations (read in
// place), with integrations and with thumbnails (read from a copy), and
// a history through several files.
TEST(FilelogPane, RecordsAsSentAreTheRecordsCopied)
{
    StrBufDict plain, integrated, later;
    AddRevisions(plain, "//depot/rel/f <&> \"x\".txt",
                 {{"3", "12", "edit", "text", "<b>u</b>", "d <&>", {}},
                  {"2", "x&y", "edit", "text", "u", "d", {}},
                  {"1", "10", "add", "text", "u", "d", {}}});
    AddRevisions(integrated, "//depot/main/f.txt",
                 {{"2", "7", "integrate", "text", "bob", "merge",
                   {{"copy from", "//depot/dev/f.txt", "#2"}, {"branch into", "//depot/rel/f.txt", "#1"}}},
                  {"1", "5", "add", "text", "bob", "first", {}}});
    AddRevisions(later, "//depot/dev/f.txt", {{"2", "5", "edit", "text", "carol", "", {}}});
    // The mixed histories matter most: the third goes from a record read in place to a copied one
    // and back, and the fourth has two in a row read in place, so anything kept from one record to
    // the next would show.
    const std::vector<std::vector<StrBufDict *>> histories = {
        {&plain}, {&integrated}, {&plain, &integrated, &later}, {&later, &plain}};
    for (const auto &records : histories) {
        std::string copied = PageOf(records, false);
        // PageOf returns an empty text when the request cannot be built, and two empty texts would
        // compare equal, so the page is first shown to have rows.
        EXPECT_TRUE(Has(copied, "Open revision in browser")) << copied;
        EXPECT_EQ(PageOf(records, true), copied);
    }
    EXPECT_EQ(PageOf({&plain}, true, 1), PageOf({&plain}, false, 1));
}

// A row's date is the template's "*Y/*m/*d" of its time, for times close
// together (kept from row to row), across a day's end, out of order, and
// times the numbers of a date cannot show or that are no time.
TEST(FilelogPane, DatesAreTheTemplateDates)
{
    // In UTC the first three are 11:00:00, 11:10:00 and 23:59:59 of 2024-01-01, the fourth is
    // midnight one second later, and the fifth goes back to the first day. A date kept from the
    // row before must be dropped at both changes. The good time after the three bad ones shows
    // that they leave nothing behind.
    const char *times[] = {"1704106800", "1704107400", "1704153599", "1704153600", "1704110000",
                           "99999999999999", "-5", "abc", "1704153601", ""};
    auto b = Request("//depot/a.txt?ac=22");
    ASSERT_TRUE(b);
    q9wFilelogPane pane(nullptr, &b->Get());
    StrBufDict record;
    record.SetVar("depotFile", "//depot/a.txt");
    const int count = (int)(sizeof times / sizeof times[0]);
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        // Revisions count down from 10 to 1 and changelists from 100 to 91. User and description
        // are left unset, which gives the blank cell that the expected text ends with.
        record.SetVar(("rev" + n).c_str(), std::to_string(count - i).c_str());
        record.SetVar(("change" + n).c_str(), std::to_string(100 - i).c_str());
        record.SetVar(("action" + n).c_str(), "edit");
        record.SetVar(("type" + n).c_str(), "text");
        record.SetVar(("time" + n).c_str(), times[i]);
    }
    pane.BeginPane();
    pane.StatRecord(&record);
    pane.EndPane();
    std::string html = b->Get().captured.Text();
    size_t at = 0;
    for (const char *time : times) {
        StrBuf date;
        // The expected date comes from the template's own writer, not from a literal, so the test
        // holds in any time zone and for the values that are no time.
        AppendTemplateTime(date, StrRef(time), "*Y/*m/*d");
        // The date cell follows the changelist's.
        std::string cell = std::string("</td>\n<td rowspan=\"2\">\n") + date.Text() +
                           "</td>\n<td rowspan=\"2\">\n&nbsp;</td>";
        at = html.find(cell, at);
        ASSERT_NE(at, std::string::npos) << time << " " << date.Text() << "\n" << html;
        // Steps past the start of this match. Neighbouring rows can have the same date, and
        // without the step one cell would satisfy them all.
        ++at;
    }
}

// An empty answer calls BeginPane and EndPane with no StatRecord between them. The page must then
// carry the message and still close what it opened.
TEST(FilelogPane, NoRecordSaysNotAvailable)
{
    auto b = Request("//depot/a.txt?ac=22");
    ASSERT_TRUE(b);
    q9wFilelogPane pane(nullptr, &b->Get());
    pane.BeginPane();
    pane.EndPane();
    std::string html = b->Get().captured.Text();
    EXPECT_TRUE(Has(html, "Filelog not available.")) << html;
    EXPECT_EQ(Count(html, "<Table"), Count(html, "</Table>")) << html;
}

// A common history row is written from the runs of such a row with its
// fields between them, and a row menu of a digit revision from the runs
// recorded from the menu buttons' writer: the page has the same bytes as
// when every row is written by the generic row writer and every menu by
// the buttons' writer, for rows of every kind (text and
// binary, diffable or not, striped or not, hostile or empty texts, the
// workspace revision, changelists and revisions that are no digits, rows
// of later files), at every server level the pages are written for.
class FilelogRowLevels : public menutest::AtEveryLevel {};

// Writes the same records twice for each level and query, once with the quick row writer and once
// with genericRows set, and compares the pages byte for byte.
TEST_F(FilelogRowLevels, CommonRowsAreTheGenericRowsBytes)
{
    ASSERT_TRUE(servers->Started());
    // Must live through the whole test: the pages are compared with their tokens in, so both runs
    // have to draw the same ones.
    menutest::FixedTokens tokens;
    StrBufDict first, later;
    std::vector<Rev> revs;
    const char *const actions[] = {"edit", "integrate", "add", "branch", "edit"};
    const char *const types[] = {"text", "binary", "ktext", "utf16", "symlink", "binary+l"};
    const char *const users[] = {"alice", "<b>\"u\"&amp;</b>", "", "remote", "\xe9t\xe9"};
    const char *const descs[] = {"fixed it\n", "", "<script>x</script> & \"q\"", "a\tb\n\nc\xff"};
    // Room for every number at once: the revisions point into them.
    std::vector<std::string> numbers;
    // Exactly 80 are stored, 40 revisions and then 40 changelists. One more would make the vector
    // reallocate and leave the pointers already held in revs dangling.
    numbers.reserve(80);
    for (int n = 40; n >= 1; --n)
        numbers.push_back(std::to_string(n));
    for (int n = 40; n >= 1; --n) {
        // k is the row and also the index of the revision's number: revision 40 is row 0. The
        // lists have 5, 6, 5 and 4 entries, so action, type and description together repeat only
        // after 60 rows, and no two of the 40 are alike.
        int k = 40 - n;
        // Row 7, revision 33, and row 9, revision 31, have a changelist that is not digits. Its
        // number is still stored below, so the count of 80 holds.
        const char *change = k == 7 ? "x&y" : k == 9 ? "default" : nullptr;
        numbers.push_back(std::to_string(100 + n));
        revs.push_back(Rev{numbers[k].c_str(), change ? change : numbers.back().c_str(),
                           k == 5 ? "delete" : actions[k % 5], types[k % 6], users[k % 5],
                           descs[k % 4], {}});
    }
    // Twenty-two digits do not fit a 64-bit integer, so this revision has to be handled as text.
    revs.push_back(Rev{"1234567890123456789012", "17", "edit", "text", "u", "long", {}});
    AddRevisions(first, "//depot/main/f.txt", revs);
    AddRevisions(later, "//depot/dev/f.txt",
                 {{"3", "12", "edit", "text", "u", "d", {}}, {"2", "11", "edit", "text", "u", "d", {}}});
    for (int level : menutest::kServedLevels)
        for (const char *query : {"", "&fl=-i"}) {
            SCOPED_TRACE(testing::Message() << "level " << level << query);
            std::string page[2];
            // Index 0 is the quick writer's page and index 1 the generic one's, which serves as
            // the reference. Each run needs a new request, since the output collects there.
            for (int generic : {0, 1}) {
                std::unique_ptr<BrowserRequest> b = menutest::Request(
                    std::string("/@md=d@//depot/main/f.txt?ac=22") + query, servers->At(level));
                q9wFilelogPane pane(nullptr, &b->Get());
                pane.genericRows = generic;
                pane.headRevNumber = 40;
                pane.haveRevNumber = 30;
                pane.BeginPane();
                pane.StatRecord(&first);
                pane.StatRecord(&later);
                pane.EndPane();
                page[generic] = menutest::Captured(*b);
            }
            // Revision 39 must really have its row menu; two pages without rows would be equal as
            // well.
            ASSERT_NE(page[1].find("0_39"), std::string::npos) << page[1];
            EXPECT_EQ(page[0], page[1]);
        }
}

// A width below three cuts the dots instead of running over the column: 2 gives "..", while 3
// gives the three dots with nothing after them.
TEST(AnnotatePane, DotsFill)
{
    const struct {
        int width;
        const char *fill;
    } cases[] = {{4, "... "}, {7, "...  "}, {2, ".."}, {3, "..."}};
    for (auto &c : cases) {
        StrBuf out;
        q9wAnnotatePane::DotsFill(c.width, out);
        EXPECT_EQ(std::string(out.Text()), c.fill) << c.width;
    }
}

TEST(AnnotatePane, HistoryTableLookups)
{
    // One line for each revision, newest first: revision, change, user and action, each followed
    // by a tab. The text begins with a newline so that the first line has one before it like the
    // others. The action is empty for the revision by bob.
    StrBuf table("\n3\t56\tbob\t\t\n2\t1234\talice\tintegrate\t\n1\t7\talice\tadd\t\n");
    q9wAnnotatePane::HistoryLine line;
    ASSERT_TRUE(q9wAnnotatePane::FindChange(table, "1234", line));
    EXPECT_EQ(std::string(line.revision.Text()), "2");
    EXPECT_EQ(std::string(line.user.Text()), "alice");
    EXPECT_EQ(std::string(line.action.Text()), "integrate");
    ASSERT_TRUE(q9wAnnotatePane::FindRevision(table, "3", line));
    EXPECT_EQ(std::string(line.change.Text()), "56");
    EXPECT_FALSE(q9wAnnotatePane::FindRevision(table, "0", line));
    // A lookup compares the whole field: "12" is only the start of "1234" and must not find it.
    EXPECT_FALSE(q9wAnnotatePane::FindChange(table, "12", line));
}

// The plain layout with deleted lines shown. "lower" and "upper" are the first and the last
// revision that contain the line.
TEST(AnnotatePane, PlainLayoutWithDeletedLines)
{
    auto b = Request("//depot/a.txt?ac=143&rev1=3", "md=d&M=d");
    ASSERT_TRUE(b);
    (*b)->action = 143;
    // The last two arguments are the newest revision and its changelist. A line whose upper is 5
    // is still in the file; line1 ends at 2 and so counts as removed, in revision 2 + 1 = 3. Its
    // link runs from there back to revision 1, and 3 - 1 + 1 = 3 is the "mx" expected below.
    q9wAnnotatePane pane(nullptr, &b->Get(), StrBuf("5"), StrBuf("50"));
    StrBufDict line1, line2;
    line1.SetVar("lower", "1");
    line1.SetVar("upper", "2");
    line1.SetVar("data", "old <b> line");
    line2.SetVar("lower", "3");
    line2.SetVar("upper", "5");
    line2.SetVar("data", "kept\n");
    pane.BeginPane();
    pane.StatRecord(&line1);
    pane.StatRecord(&line2);
    pane.EndPane();
    std::string html = b->Get().captured.Text();
    EXPECT_TRUE(Has(html, "name=\"annOpts\"")) << html;
    EXPECT_TRUE(Has(html, "?ac=195")) << html;
    // The revision asked for in the URL comes back in the form with "#" put before it.
    EXPECT_TRUE(Has(html, "value=\"#3\"")) << html;
    // The line removed in revision 3: its history link, struck in red,
    // escaped, with a newline added.
    EXPECT_TRUE(Has(html, "?ac=22&amp;rev1=3&amp;mx=3\" class=\"fixed\">1-2</a>:<strike><Font"))
        << html;
    EXPECT_TRUE(Has(html, "old &lt;b&gt; line")) << html;
    EXPECT_FALSE(Has(html, "<b> line")) << html;
    EXPECT_TRUE(Has(html, "class=\"fixed\">3-5</a>:kept\n")) << html;
    EXPECT_EQ(Count(html, "<Table"), Count(html, "</Table>")) << html;
}

// The detailed layout needs two panes in this order: the history pane collects the table, the
// column widths and the popups, and the annotate pane then looks up each line's changelist in
// them.
TEST(AnnotatePane, DetailedLayoutBlocksUsersAndPopups)
{
    auto b = Request("//depot/a.txt?ac=194", "md=d&M=du");
    ASSERT_TRUE(b);
    (*b)->action = 194;
    StrBuf table;
    int changeWidth = 0, userWidth = 0;
    q9wHtml popups;
    {
        // Results go out through the pointers, so the table, widths and popups are declared
        // outside the block and stay when this pane is gone.
        q9wAnnFilelogPane history(nullptr, &b->Get(), &table, &changeWidth, &userWidth, &popups);
        StrBufDict record;
        AddRevisions(record, "//depot/a.txt",
                     {{"3", "1234", "edit", "text", "bob", "third <i>", {}},
                      {"2", "56", "edit", "text", "o'neil", "second", {}},
                      {"1", "7", "add", "text", "alice", "first", {}}});
        history.BeginPane();
        history.StatRecord(&record);
        history.EndPane();
    }
    // The widest values decide: "1234" has four characters and "o'neil" six.
    EXPECT_EQ(changeWidth, 4);
    EXPECT_EQ(userWidth, 6);
    std::string shown = popups.Text();
    EXPECT_TRUE(Has(shown, "id=\"menu_1234\"")) << shown;
    EXPECT_TRUE(Has(shown, "third &lt;i&gt;")) << shown;
    EXPECT_TRUE(Has(shown, "o&#x27;neil") || Has(shown, "o&#39;neil")) << shown;
    EXPECT_FALSE(Has(shown, ">o'neil<")) << shown;

    q9wAnnotatePane pane(nullptr, &b->Get(), StrBuf("3"), StrBuf("1234"));
    pane.historyTable = &table;
    pane.columnWidth = changeWidth;
    pane.userWidth = userWidth;
    // Lower changelist, upper changelist and text. Neighbours with the same pair form one block,
    // so the four lines make three: 7 to 1234 twice, 7 to 56, and 1234 alone. An upper of 1234,
    // the newest, means the line is still there.
    const char *lines[][3] = {{"7", "1234", "a\n"}, {"7", "1234", "b\n"}, {"7", "56", "gone\n"},
                              {"1234", "1234", "new <x>\n"}};
    pane.BeginPane();
    for (auto &l : lines) {
        StrBufDict r;
        r.SetVar("lower", l[0]);
        r.SetVar("upper", l[1]);
        r.SetVar("data", l[2]);
        pane.StatRecord(&r);
    }
    pane.EndPane();
    std::string html = b->Get().captured.Text();
    // Three blocks; the second in an alternate row, closed before the pre
    // ends.
    EXPECT_TRUE(Has(html, "id=\"id_0\"")) << html;
    // Blocks are numbered from 0, so this is the third and last.
    EXPECT_TRUE(Has(html, "id=\"id_2\"")) << html;
    EXPECT_EQ(Count(html, "<div class=\"alt_row\">"), 1u) << html;
    EXPECT_EQ(Count(html, "<div"), Count(html, "</div>")) << html;
    // Right-aligned change numbers and the users, the placeholder of a
    // line not removed.
    EXPECT_TRUE(Has(html, ">   7</a> alice   ... "  )) << html;
    // The line removed by change 56: the removing change and user, struck.
    EXPECT_TRUE(Has(html, "showPopup('b1','1234',-1,'')")) << html;
    // The line's upper is 56, the last changelist that still had it. The next one in the history
    // table, 1234 by bob, is shown as the remover, with "bob" padded to the user width of six.
    EXPECT_TRUE(Has(html, ">1234</a> bob   ")) << html;
    EXPECT_TRUE(Has(html, "<strike>")) << html;
    EXPECT_TRUE(Has(html, "new &lt;x&gt;")) << html;
    EXPECT_EQ(Count(html, "<Table"), Count(html, "</Table>")) << html;
}

// The detailed layouts with revision numbers: a block's number is its
// first revision, linked to the history from that revision (the wide
// layout's link runs from the removing revision, with the count of
// revisions between them); a removed line's second number is the
// revision that removed it.
TEST(AnnotatePane, DetailedLayoutsWithRevisionNumbers)
{
    // Each case gives an action, a state with "r" in its "M" value, and texts the page must
    // contain. Changelists are turned into revisions through the history table: 7 is shown as 1
    // and 1234 as 3, set right in three columns. The popup still takes the changelist, so its id
    // matches the one the history pane wrote.
    const struct Case {
        int action;
        const char *state;
        std::vector<std::string> shown;
    } cases[] = {
        {193, "md=d&M=r", {"?ac=22&amp;rev1=1\" class=\"fixed\"", ">  1</a>&#9474;a\n",
                          ">  3</a>&#9474;new &lt;x&gt;"}},
        {194, "md=d&M=dr", {"?ac=22&amp;rev1=3&amp;mx=3#1\" class=\"fixed\"",
                            ">  1</a> ...&#9474;a\n",
                            "showPopup('b1','1234',-1,'')\" id=\"id_b1\">  3</a>&#9474;<strike>",
                            ">  3</a> ...&#9474;new &lt;x&gt;"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        auto b = Request("//depot/a.txt?ac=" + std::to_string(c.action), c.state);
        ASSERT_TRUE(b);
        (*b)->action = c.action;
        StrBuf table;
        int changeWidth = 0, userWidth = 0;
        q9wHtml popups;
        {
            // Run again for each case, because it writes to the table, widths and popups of that
            // case alone.
            q9wAnnFilelogPane history(nullptr, &b->Get(), &table, &changeWidth, &userWidth,
                                      &popups);
            StrBufDict record;
            AddRevisions(record, "//depot/a.txt",
                         {{"3", "1234", "edit", "text", "bob", "third", {}},
                          {"2", "56", "edit", "text", "carol", "second", {}},
                          {"1", "7", "add", "text", "alice", "first", {}}});
            history.BeginPane();
            history.StatRecord(&record);
            history.EndPane();
        }
        q9wAnnotatePane pane(nullptr, &b->Get(), StrBuf("3"), StrBuf("1234"));
        pane.historyTable = &table;
        pane.columnWidth = changeWidth;
        pane.userWidth = userWidth;
        // The middle line was last present in changelist 56, revision 2, so revision 3 removed it.
        // The wide layout's link then starts at 3 and covers 3 - 1 + 1 = 3 revisions.
        const char *lines[][3] = {{"7", "1234", "a\n"}, {"7", "56", "gone\n"},
                                  {"1234", "1234", "new <x>\n"}};
        pane.BeginPane();
        for (auto &l : lines) {
            StrBufDict r;
            r.SetVar("lower", l[0]);
            r.SetVar("upper", l[1]);
            r.SetVar("data", l[2]);
            pane.StatRecord(&r);
        }
        pane.EndPane();
        std::string html = b->Get().captured.Text();
        for (const std::string &text : c.shown)
            EXPECT_TRUE(Has(html, text)) << text << "\n" << html;
    }
}

TEST(AnnotatePane, PopupIdsKeepAHostileChangeText)
{
    auto b = Request("//depot/a.txt?ac=193");
    ASSERT_TRUE(b);
    (*b)->action = 193;
    StrBuf table;
    int changeWidth = 0, userWidth = 0;
    q9wHtml popups;
    q9wAnnFilelogPane history(nullptr, &b->Get(), &table, &changeWidth, &userWidth, &popups);
    StrBufDict record;
    // The changelist is sent as text and becomes part of the popup's id. Replacing its quotes
    // keeps the id a single attribute value; the other markup characters stay as sent, and the
    // expected text spells out both.
    AddRevisions(record, "//depot/a.txt",
                 {{"1", "7\" onclick=\"x()\"><b>&", "add", "text", "alice", "first", {}}});
    history.BeginPane();
    history.StatRecord(&record);
    history.EndPane();
    std::string shown = popups.Text();
    // The id is an attribute value: its quotes are references.
    EXPECT_TRUE(Has(shown, "<div id=\"menu_7&quot; onclick=&quot;x()&quot;><b>&\" class=\"ttip\" "
                           "style=\"display:none\">"))
        << shown;
    EXPECT_FALSE(Has(shown, "onclick=\"x()\"")) << shown;
}

// A history longer than the page's limit (pc=4: 4 KiB): the popups and
// the history table keep the newest revisions up to that limit (a
// revision whose user name alone is past it ends them, and widens no
// column), and the page-limit warning is written once.
TEST(AnnotatePane, HistoryIsKeptWithinThePageLimit)
{
    auto b = Request("//depot/a.txt?ac=193", "md=d&pc=4&M=u");
    ASSERT_TRUE(b);
    (*b)->action = 193;
    StrBuf table;
    int changeWidth = 0, userWidth = 0;
    q9wHtml popups;
    std::vector<std::string> numbers;
    for (int i = 300; i > 0; --i)
        numbers.push_back(std::to_string(i));
    // 65,536 characters, sixteen times the page limit. It is the user of index 5, which is
    // revision 295.
    std::string huge(64 * 1024, 'u');
    {
        q9wAnnFilelogPane history(nullptr, &b->Get(), &table, &changeWidth, &userWidth, &popups);
        // The history comes in three records of 100 revisions, with BeginPane called before each
        // and EndPane once at the end. What was kept, and the fact that the limit was reached,
        // must carry over from one record to the next.
        for (int part = 0; part < 3; ++part) {
            std::vector<Rev> revs;
            for (int i = part * 100; i < part * 100 + 100; ++i)
                revs.push_back({numbers[i].c_str(), numbers[i].c_str(), "edit", "text",
                                i == 5 ? huge.c_str() : "bob", "a description", {}});
            StrBufDict record;
            AddRevisions(record, "//depot/a.txt", revs);
            history.BeginPane();
            history.StatRecord(&record);
        }
        history.EndPane();
    }
    std::string shown = popups.Text(), lines = table.Text();
    // The popups may pass the limit by up to 512 bytes; the table, checked next, may not pass it
    // at all.
    EXPECT_LE(shown.size(), 4096u + 512u);
    EXPECT_LE(lines.size(), 4096u);
    EXPECT_TRUE(Has(shown, "id=\"menu_300\"")) << shown;
    EXPECT_FALSE(Has(shown, "id=\"menu_1\"")) << shown;
    // An edit leaves the action field empty, hence the two tabs after the user.
    EXPECT_TRUE(Has(lines, "\n300\t300\tbob\t\t\n")) << lines;
    // Revision 296 is the last one before the long user name, so five revisions remain. Cutting
    // ends the list there; it does not skip one revision and go on with 294.
    EXPECT_TRUE(Has(lines, "\n296\t296\tbob\t\t\n")) << lines;
    EXPECT_FALSE(Has(lines, "\n295\t")) << lines;
    EXPECT_FALSE(Has(lines, "\n1\t1\t")) << lines;
    EXPECT_FALSE(Has(lines, huge)) << lines.size();
    // Still the width of "bob": a revision that is not kept must not count for the columns.
    EXPECT_EQ(userWidth, 3);
    EXPECT_EQ(Count(b->Get().captured.Text(), "WARNING: data on this page has been truncated"),
              1u);
}

// BeginPane and EndPane without a line between them are what both an unknown file and an empty one
// look like to the pane, so one message covers both.
TEST(AnnotatePane, NoLinesSayNotFound)
{
    auto b = Request("//depot/a.txt?ac=142");
    ASSERT_TRUE(b);
    (*b)->action = 142;
    q9wAnnotatePane pane(nullptr, &b->Get(), StrBuf("1"), StrBuf("1"));
    pane.BeginPane();
    pane.EndPane();
    EXPECT_TRUE(Has(b->Get().captured.Text(), "File not found, or file is empty."));
}

StrBufDict Pair(const char *status, const char *left, const char *right, const char *type1 = "text",
                const char *type2 = "text")
{
    // One record of a folder comparison. A null left or right leaves out that side's path,
    // revision and type together, the form of a file that exists in one folder only. The revisions
    // are fixed at 1 and 2 so that a swap of the sides shows in the links.
    StrBufDict r;
    r.SetVar("status", status);
    if (left) {
        r.SetVar("depotFile", left);
        r.SetVar("rev", "1");
        r.SetVar("type", type1);
    }
    if (right) {
        r.SetVar("depotFile2", right);
        r.SetVar("rev2", "2");
        r.SetVar("type2", type2);
    }
    return r;
}

std::string Folders(const std::vector<StrBufDict> &records, const std::string &query = "")
{
    // The query is put straight behind the action, so it has to begin with "&".
    auto b = Request("//depot?ac=209" + query);
    if (!b)
        return "";
    q9wDiff2DirsPane pane(nullptr, &b->Get());
    pane.BeginPane();
    // Taken by value because StatRecord wants a pointer it may write through, while the list is
    // const.
    for (StrBufDict r : records)
        pane.StatRecord(&r);
    pane.EndPane();
    return b->Get().captured.Text();
}

TEST(Diff2DirsPane, RowsAndTotals)
{
    std::string html = Folders({Pair("content", "//depot/a/x.c", "//depot/b/x.c"),
                                Pair("right only", nullptr, "//depot/b/new.c"),
                                Pair("left only", "//depot/a/old.c", nullptr)},
                               "&fil1=//depot/a/...&fil2=//depot/b/...");
    // One record of each kind, so the total of three is the sum of the added, deleted and changed
    // counts.
    EXPECT_TRUE(Has(html, "<b>3</b> Total Diffs: ")) << html;
    EXPECT_TRUE(Has(html, "&nbsp; 1 Added &nbsp;")) << html;
    EXPECT_TRUE(Has(html, "&nbsp; 1 Deleted &nbsp;")) << html;
    EXPECT_TRUE(Has(html, "&nbsp; 1 Changed &nbsp;</span>")) << html;
    // The bracket lists filetype-only and other changes and is left out when there are none. The
    // check covers the whole page, so nothing else in it may use a bracket either.
    EXPECT_FALSE(Has(html, "(")) << html;
    // Only the changed file has two sides to compare; the rows with a single side get no link.
    EXPECT_EQ(Count(html, "alt=\"Diff 2 files\""), 1u) << html;
    // Paths and revisions are taken from the record, not from the folders in the URL, and the
    // slashes are percent-encoded as they are query values.
    EXPECT_TRUE(Has(html, "?ac=207&amp;rev1=1&amp;rev2=2&amp;fil1=%2F%2Fdepot%2Fa%2Fx.c&amp;fil2=%"
                          "2F%2Fdepot%2Fb%2Fx.c"))
        << html;
    EXPECT_TRUE(Has(html, "<td class=\"g\">")) << html;
    EXPECT_TRUE(Has(html, "<td class=\"r\">")) << html;
    EXPECT_EQ(Count(html, "<td class=\"d\">"), 2u) << html;
    EXPECT_TRUE(Has(html, "&#x2F;&#x2F;depot&#x2F;a&#x2F;...")) << html; // the first label
    EXPECT_EQ(Count(html, "<Table"), Count(html, "</Table>")) << html;
    EXPECT_EQ(Count(html, "<tr"), Count(html, "</tr>")) << html;
}

TEST(Diff2DirsPane, TypeOnlyAndOtherChanges)
{
    // The contents are equal and only the types differ: the row shows "=" in place of a diff link,
    // and both types are marked red.
    std::string one = Folders({Pair("types", "//depot/a/x", "//depot/b/x", "text", "binary")});
    EXPECT_TRUE(Has(one, "<center>=</center>")) << one;
    EXPECT_EQ(Count(one, "<font color=\"#FF0000\">"), 2u) << one;
    EXPECT_TRUE(Has(one, "Changed&nbsp; (1 filetype-only change) &nbsp;</span>")) << one;
    std::string three = Folders({Pair("types", "//depot/a/x", "//depot/b/x", "text", "binary"),
                                 Pair("types", "//depot/a/y", "//depot/b/y", "text", "binary"),
                                 Pair("<odd>", "//depot/a/z", "//depot/b/z")});
    // The two counts are kept apart. A status the pane does not know is counted under other
    // changes and shown escaped in its row.
    EXPECT_TRUE(Has(three, "(2 filetype-only changes, 1 other changes)")) << three;
    EXPECT_TRUE(Has(three, "&lt;odd&gt;")) << three;
    // Without "fil1" in the URL the column has no path to show and falls back to a fixed label.
    EXPECT_TRUE(Has(Folders({}), "Dir 1")) ;
    EXPECT_TRUE(Has(Folders({}), "&nbsp; No differences found."));
    // The label is made from the URL alone, path and revision joined by "#", so it is there even
    // when no record comes.
    std::string labelled = Folders({}, "&fil1=//depot/x&rev1=5");
    EXPECT_TRUE(Has(labelled, "&#x2F;&#x2F;depot&#x2F;x#5")) << labelled;
}

TEST(Diff2FilesPane, FileAndFolderForms)
{
    auto b = Request("//depot/main/a.txt?ac=205");
    ASSERT_TRUE(b);
    (*b)->action = 205;
    {
        q9wDiff2FilesPane form(nullptr, &b->Get());
        form.BeginPane();
        // The form is written between BeginPane and EndPane, which supply what surrounds it. Both
        // file fields start with the page's own path, and both revision choices with "default".
        form.WriteForm();
        form.EndPane();
    }
    std::string html = b->Get().captured.Text();
    EXPECT_EQ(Count(html, "value=\"&#x2F;&#x2F;depot&#x2F;main&#x2F;a.txt\""), 2u) << html;
    EXPECT_EQ(Count(html, "value=\"default\" checked"), 2u) << html;
    EXPECT_TRUE(Has(html, "value=\"Diff Files\"")) << html;
    EXPECT_TRUE(Has(html, "name=\"revVal1\"")) << html;
    EXPECT_TRUE(Has(html, "name=\"dateVal2\"")) << html;
    EXPECT_TRUE(Has(html, "id=\"rev2\"")) << html;
    EXPECT_EQ(Count(html, "<Table"), Count(html, "</Table>")) << html;
    EXPECT_EQ(Count(html, "<Form"), Count(html, "</Form>")) << html;

    // "mu=0" is passed on to the page's script. The call is written without the form, so WriteForm
    // is not needed here.
    auto m = Request("//depot/main/a.txt?ac=205&mu=0");
    ASSERT_TRUE(m);
    (*m)->action = 205;
    q9wDiff2FilesPane form(nullptr, &m->Get());
    form.BeginPane();
    form.EndPane();
    EXPECT_TRUE(Has(m->Get().captured.Text(), "setmushow(0);")) << m->Get().captured.Text();
}

TEST(HistoryPages, UrlValuesAreChecked)
{
    // Digits or one of three words. "-1" has to be refused because a leading minus would make it
    // an option of the command it is passed to, and "1,2" and "3@4" because they would name a
    // range or a second specifier.
    for (const char *ok : {"1", "42", "head", "have", "none"})
        EXPECT_TRUE(q9wHistoryPages::IsRevision(ok)) << ok;
    for (const char *bad : {"", "-1", "1,2", "#3", "3@4", "x"})
        EXPECT_FALSE(q9wHistoryPages::IsRevision(bad)) << bad;
    // Wider than IsRevision: labels and dates are let through, with "-", "/", ":" and "." inside
    // them. A leading minus, range and revision signs, wildcards and line breaks are still
    // refused, as the next list shows.
    for (const char *ok : {"12", "rel-1.0", "2024/01/02", "2024/01/02:10:00:00", "now"})
        EXPECT_TRUE(q9wHistoryPages::IsRevSpec(ok)) << ok;
    for (const char *bad : {"", "-a", "1,@2", "x#1", "a@b", "a*", "...", "a\nb"})
        EXPECT_FALSE(q9wHistoryPages::IsRevSpec(bad)) << bad;
    for (const char *bad : {"", "-dc", "//depot/a\x01"})
        EXPECT_FALSE(q9wHistoryPages::IsPathArg(bad)) << bad;

    // Returns the flag to use, or null for none. "-h" is kept at level 24 and turned into "-i" at
    // 23, and a nonzero third argument gives null for it. The text must match as a whole: "-x -i"
    // is dropped although it contains a flag that is allowed.
    EXPECT_STREQ(q9wHistoryPages::HistoryFlag("-i", 20, 0), "-i");
    EXPECT_STREQ(q9wHistoryPages::HistoryFlag("-h", 24, 0), "-h");
    EXPECT_STREQ(q9wHistoryPages::HistoryFlag("-h", 23, 0), "-i");
    EXPECT_EQ(q9wHistoryPages::HistoryFlag("-h", 30, 1), nullptr);
    EXPECT_EQ(q9wHistoryPages::HistoryFlag("-m1", 30, 0), nullptr);
    EXPECT_EQ(q9wHistoryPages::HistoryFlag("-x -i", 30, 0), nullptr);
}

TEST(HistoryPages, DiffOptionsFromTheAllowList)
{
    // Letters are picked one by one: "w-q" keeps only the w, "uu" gives a single u, and a letter
    // is dropped below the level that knows it, as l is at 16 but not at 17. With c the page cuts
    // the context itself, 15 lines unless "dc" gives a number, so no option is sent; "dc" of 0
    // sends -dc instead, and context stays -1.
    const struct {
        const char *dw, *dc;
        int level;
        const char *option;
        int context;
    } cases[] = {
        {"c", "0", 20, "-dc", -1},     {"cO", nullptr, 20, "", 0},   {"wc", nullptr, 20, "-dw", 15},
        {"l", nullptr, 16, "", -1},    {"l", nullptr, 17, "-dl", -1}, {"c", "7", 20, "", 7},
        {"u", nullptr, 13, "", -1},    {"bw", nullptr, 20, "-dbw", -1},
        {"x;rm -rf", nullptr, 20, "", -1}, {"w-q", nullptr, 20, "-dw", -1}, {"uu", nullptr, 20, "-du", -1},
    };
    for (auto &c : cases) {
        StrBuf option;
        // No case expects 99, so a call that left the context unset would fail.
        int context = 99;
        q9wHistoryPages::DiffOptions(c.dw, c.dc, c.level, option, context);
        EXPECT_EQ(std::string(option.Text()), c.option) << c.dw << " " << c.level;
        EXPECT_EQ(context, c.context) << c.dw << " " << c.level;
    }
}

} // namespace
