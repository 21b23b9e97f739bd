/*
 * Writes the script block and the style sheet for the head of a page. q9wPageHead::Write settles
 * whether popup menus are wanted, then runs WriteScript, which filters a table of script pieces,
 * and WriteStyle, which strings rule groups together in a fixed order. Browser kind and version,
 * action code, state variables and the states cookie of the request decide what goes in. Rules
 * that do not depend on the request sit in shared q9wFixedHtml objects, while the others are built
 * anew for each page. The pieces append to the same q9wHtml, so the order of calls is the order in
 * the page.
 */
#include "web/framework/q9wpagehead.h"

#include <cstdlib>
#include <cstring>

#include "web/framework/q9wfixedhtml.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"

namespace {

// Both family lists go into the style sheet as they stand, so a name with a space in it would have
// to bring its own quotes.
const char kFontV[] = "verdana,arial,helvetica,sans-serif";
const char kFontM[] = "monospace,verdana,arial,helvetica,sans-serif";
// Also passed as the visited colour on ordinary pages, so visited links there look the same as
// unvisited ones.
const char kLinkColour[] = "#0000CC";
// Takes the place of kLinkColour for visited links when the state's "pgc" is "y" (see WriteStyle).
const char kCachedVisited[] = "#861C8B";

// What a piece of the page head depends on.
enum When {
    Always,
    OldIE,     // Internet Explorer below 7
    PopupPage, // action codes 193 and 194
    DiffPage,  // the diff pages (ActionRow::DiffPage)
};

// Whether a piece of the script belongs to the popup menus, which the
// state's "thx" turns off; the rest (what form fields, the revision
// history's form, the file menu's mask and the diff keys call) is
// written on every page with a script.
enum Part { Shared, Menus };

// A piece need not be a whole function. hideMenu and showMenu are each spread over consecutive
// entries, with a part for old browsers in the middle, so moving an entry or giving one of them
// another condition can leave the braces of the page's script unbalanced.
struct Piece {
    // Tested for each request by Applies. A call and the function it needs must agree here: the
    // call of msie6hack and its definition are both OldIE, so neither is written without the
    // other.
    When when;
    // Whatever a Shared piece uses must be Shared too. pageTop is, because showDiv and scrollto
    // call it, and so is mShw, because setmushow assigns it.
    Part part;
    const char *text;
};

// The script block, in order. Tabs indent; the text is written as it
// stands.
const Piece kScript[] = {
    {OldIE, Menus, "var selfil;\n"},
    {Always, Menus, "var finm;\n"
                    "var args;\n"},
    {Always, Shared, "var mShw = 0;\n"},
    {Always, Menus, "var m;\n"},
    {Always, Shared,
             // The page position of an element: its offsets summed over
             // its offset parents.
             "function pageTop(e) {\n"
             "\tvar t = 0;\n"
             "\tfor (; e; e = e.offsetParent)\n"
             "\t\tt += e.offsetTop;\n"
             "\treturn t;\n"
             "}\n"
             "function pageLeft(e) {\n"
             "\tvar l = 0;\n"
             "\tfor (; e; e = e.offsetParent)\n"
             "\t\tl += e.offsetLeft;\n"
             "\treturn l;\n"
             "}\n"},
    {Always, Menus, "function hideMenu() {\n"
                    "\tif (m)\n"
                    "\t\tm.style.display = \"none\";\n"},
    {OldIE, Menus, "\tif (selfil) {\n"
                   "\t\tselfil.style.visibility = \"visible\";\n"
                   "\t\tselfil = 0;\n"
                   "\t}\n"},
    {Always, Menus, "}\n"},
    {Always, Shared,
             "function formFieldClear(field, text) {\n"
             "\tif (field.value == text) {\n"
             "\t\tfield.value = \"\";\n"
             "\t\tfield.style.color = \"#000000\";\n"
             "\t}\n"
             "}\n"
             "function formFieldRestore(field, text) {\n"
             "\tif (field.value == \"\") {\n"
             "\t\tfield.value = text;\n"
             "\t\tfield.style.color = \"#A0A0A0\";\n"
             "\t}\n"
             "}\n"
             "function hideDiv(divname) {\n"
             "\tvar d = document.getElementById(divname);\n"
             "\tif (d)\n"
             "\t\td.style.display = \"none\";\n"
             "}\n"
             "function showDiv(divname, divloc) {\n"
             "\tvar d = document.getElementById(divname);\n"
             "\tvar l = document.getElementById(divloc);\n"
             "\tif (!d || !l)\n"
             "\t\treturn;\n"
             "\td.style.top = (pageTop(l) + l.offsetHeight + 10) + \"px\";\n"
             "\td.style.left = (pageLeft(l) + l.offsetWidth / 2) + \"px\";\n"
             "\td.style.display = \"block\";\n"
             "}\n"
             "function validateFilelogForm() {\n"
             "\tvar option = '\"Diff vs. Selected Revision\"';\n"
             "\tvar f = document.forms[\"filelogForm\"];\n"
             "\tvar revs = f ? f.elements[\"revs\"] : null;\n"
             "\tvar rev2 = f && f.elements[\"rev2\"] ? f.elements[\"rev2\"].value : \"\";\n"
             "\tif (revs && revs.length == undefined)\n"
             "\t\trevs = [revs];\n"
             "\tfor (var i = 0; revs && i < revs.length; i++) {\n"
             "\t\tif (!revs[i].checked)\n"
             "\t\t\tcontinue;\n"
             "\t\tif (revs[i].value == rev2) {\n"
             "\t\t\talert(\"You attempted to compare a file with itself. Before choosing the \" +\n"
             "\t\t\t\toption + \" option, you must select one of the other revisions by \" +\n"
             "\t\t\t\t\"clicking its radio button.\");\n"
             "\t\t\treturn false;\n"
             "\t\t}\n"
             "\t\treturn true;\n"
             "\t}\n"
             "\talert(\"Before choosing the \" + option +\n"
             "\t\t\" option, you must select a revision by clicking its radio button.\");\n"
             "\treturn false;\n"
             "}\n"},
    {Always, Menus,
             "function showMenu(filename, id, menu, show, arg) {\n"
             "\thideMenu();\n"
             "\tm = document.getElementById(\"menu_\" + menu);\n"
             "\tif (!m)\n"
             "\t\treturn;\n"
             "\tfinm = filename;\n"
             "\tif (mShw != 0 && arg == \"\")\n"
             "\t\targs = \"&mu=\" + mShw;\n"
             "\telse\n"
             "\t\targs = arg;\n"
             "\tfor (var j = 0; j < 32; j++) {\n"
             "\t\tvar n = Math.pow(2, j);\n"
             "\t\tfor (var o = n; ; o++) {\n"
             "\t\t\tvar item = document.getElementById(\"id_mu\" + menu + o);\n"
             "\t\t\tif (!item)\n"
             "\t\t\t\tbreak;\n"
             "\t\t\tif (show & n) {\n"
             "\t\t\t\titem.style.display = \"block\";\n"
             "\t\t\t\tvar twin = document.getElementById(\"id_mu\" + menu + o + \"h\");\n"
             "\t\t\t\tif (twin)\n"
             "\t\t\t\t\ttwin.style.display = \"none\";\n"
             "\t\t\t} else {\n"
             "\t\t\t\titem.style.display = \"none\";\n"
             "\t\t\t}\n"
             "\t\t\tif (n < 4)\n"
             "\t\t\t\tbreak;\n"
             "\t\t}\n"
             "\t}\n"
             "\tvar at = document.getElementById(\"id_\" + id);\n"
             "\tif (!at)\n"
             "\t\treturn;\n"
             "\tvar top = pageTop(at) + at.offsetHeight + 1;\n"},
    {OldIE, Menus, "\tmsie6hack(top);\n"},
    {Always, Menus, "\tm.style.top = top + \"px\";\n"
                    "\tm.style.left = (pageLeft(at) - 8) + \"px\";\n"
                    "\tm.style.display = \"block\";\n"
                    "}\n"},
    {Always, Shared, "function setmushow(show) {\n"
                     "\tmShw = show;\n"
                     "}\n"},
    {Always, Menus,
             "function runcmd(cmd) {\n"
             "\tlocation.href = finm + \"?ac=\" + cmd + args;\n"
             "}\n"
             "function runurl(url) {\n"
             "\tlocation.href = url;\n"
             "}\n"
             "function runuXc(url, cmd) {\n"
             "\tlocation.href = url + finm + cmd;\n"
             "}\n"
             "function promptuXc(str, url, cmd) {\n"
             "\tvar answer = prompt(str, \"\");\n"
             "\tif (answer != null && answer != \"\")\n"
             "\t\trunuXc(url + answer, cmd);\n"
             "}\n"},
    {OldIE, Menus, "function msie6hack(mtop) {\n"
            "\tvar s = document.getElementById(\"selectFilter\");\n"
            "\tif (!s)\n"
            "\t\treturn;\n"
            "\tif (mtop < pageTop(s) + s.offsetHeight + 1) {\n"
            "\t\ts.style.visibility = \"hidden\";\n"
            "\t\tselfil = s;\n"
            "\t} else {\n"
            "\t\tselfil = 0;\n"
            "\t}\n"
            "}\n"},
    {PopupPage, Menus, "function showPopup(id, menu, show, arg) {\n"
                "\thideMenu();\n"
                "\tm = document.getElementById(\"menu_\" + menu);\n"
                "\tif (!m)\n"
                "\t\treturn;\n"
                "\targs = arg;\n"
                "\tvar at = document.getElementById(\"id_\" + id);\n"
                "\tif (!at)\n"
                "\t\treturn;\n"
                "\tm.style.top = (pageTop(at) - 8) + \"px\";\n"
                "\tm.style.left = (pageLeft(at) + at.offsetWidth) + \"px\";\n"
                "\tm.style.display = \"block\";\n"
                "}\n"},
    {Always, Menus, "function showhi(id) {\n"
             "\tvar p = document.getElementById(id + \"p\");\n"
             "\tvar h = document.getElementById(id + \"h\");\n"
             "\tif (p)\n"
             "\t\tp.style.display = \"none\";\n"
             "\tif (h)\n"
             "\t\th.style.display = \"inline\";\n"
             "}\n"
             "function hidehi(id) {\n"
             "\tvar p = document.getElementById(id + \"p\");\n"
             "\tvar h = document.getElementById(id + \"h\");\n"
             "\tif (p)\n"
             "\t\tp.style.display = \"inline\";\n"
             "\tif (h)\n"
             "\t\th.style.display = \"none\";\n"
             "}\n"
             "function check4ESC(e) {\n"
             "\tvar key = e ? e.keyCode : (window.event ? window.event.keyCode : 0);\n"
             "\tif (m && key == 27) {\n"
             "\t\thideMenu();\n"
             "\t\tm = null;\n"
             "\t}\n"
             "\treturn true;\n"
             "}\n"
             "document.onkeyup = check4ESC;\n"},
    {DiffPage, Shared, "var nDif=0;\n"
               "var mDif=0;\n"
               "function set_mDif(i) {\n"
               "\tmDif = i;\n"
               "}\n"
               "function scrollto(id) {\n"
               "\tvar e = document.getElementById(id);\n"
               "\tif (!e)\n"
               "\t\treturn;\n"
               "\te.className = \"np\";\n"
               "\twindow.scrollTo(0, pageTop(e) - 5);\n"
               "}\n"
               "function unmarkChunk() {\n"
               "\tvar e = document.getElementById(\"an\" + nDif);\n"
               "\tif (e)\n"
               "\t\te.className = \"\";\n"
               "}\n"
               "function showchunk(chk) {\n"
               "\tunmarkChunk();\n"
               "\tnDif = chk;\n"
               "\tscrollto(\"an\" + nDif);\n"
               "\treturn false;\n"
               "}\n"
               "function check4np(e) {\n"
               "\tvar np = document.getElementById(\"nextprev\");\n"
               "\tif (!np || !np.checked)\n"
               "\t\treturn true;\n"
               "\tvar key = window.event && !window.event.ctrlKey ? window.event.keyCode : e.which;\n"
               "\tif (key == 78 || key == 110) {\n"
               "\t\tunmarkChunk();\n"
               "\t\tif (nDif < 0 || nDif >= mDif)\n"
               "\t\t\tnDif = 0;\n"
               "\t\tnDif++;\n"
               "\t\tscrollto(\"an\" + nDif);\n"
               "\t\treturn false;\n"
               "\t}\n"
               "\tif (key == 80 || key == 112) {\n"
               "\t\tunmarkChunk();\n"
               "\t\tif (nDif <= 1)\n"
               "\t\t\tnDif = mDif + 1;\n"
               "\t\telse if (nDif > mDif)\n"
               "\t\t\tnDif = mDif;\n"
               "\t\tnDif--;\n"
               "\t\tscrollto(\"an\" + nDif);\n"
               "\t\treturn false;\n"
               "\t}\n"
               "\treturn true;\n"
               "}\n"
               "document.onkeypress = check4np;\n"},
};

// A link rule that follows A: the class, its font size and weight, and
// its family (null: V).
struct LinkClass {
    // The class name without its dot, which LinkStates adds: "file" becomes A.file:link and so on.
    const char *cls;
    // In pixels.
    int size;
    // Null writes no font-weight at all, so the link takes the weight of the text around it.
    const char *weight;
    // LinkRules puts kFontV in place of null before it calls LinkStates, which writes the family
    // unchecked.
    const char *family;
};

const LinkClass kLinkClasses[] = {
    {"nav_link", 11, nullptr, nullptr}, {"path", 14, "bold", nullptr},
    {"remote", 10, "bold", nullptr},    {"file", 12, "bold", nullptr},
};

// Text classes: selector, family, size, weight, style, colour, extra
// properties (null: none of them).
struct TextRule {
    // Written unchanged, so it brings its own dot or tag name, unlike LinkClass::cls.
    const char *selector;
    // Must not be null: TextRuleOut writes family and size without a test, and only the weight,
    // colour and extra may be left out.
    const char *family;
    int size;
    const char *weight;
    const char *colour;
    // Whole declarations, each with its closing semicolon, since only a space and the closing
    // brace follow.
    const char *extra;
};

// Written before the tab rules. TD.recent_activity sets no weight or colour and so keeps normal
// and #000000 from the TD rule, which matches the same cell.
const TextRule kTextRules[] = {
    {"TD", kFontV, 12, "normal", "#000000", nullptr},
    {"TH", kFontV, 11, "bold", "#000000", nullptr},
    {"TD.recent_activity", kFontV, 11, nullptr, nullptr, "padding: 3px;"},
};

// Written after the tab rules. A class selector outranks the plain TD rule, so a cell of class
// filestat gets 10px instead of 12px, while a null field, such as the colour of .fSmall, leaves
// the TD value in force.
const TextRule kClassRules[] = {
    {".fSmall", kFontV, 12, nullptr, nullptr, nullptr},
    {".fSmaller", kFontV, 10, nullptr, nullptr, nullptr},
    {".fNormal", kFontV, 14, nullptr, nullptr, nullptr},
    {".doublespace", kFontV, 14, nullptr, nullptr, "line-height: 180%;"},
    {".statusLabel", kFontV, 10, "bold", "#FFCC66", "padding: 4px 5px 0px 0px;"},
    {".statusPath", kFontV, 10, "bold", "#FFCC66", "padding: 0px 5px 0px 0px;"},
    {".pathField", kFontV, 11, nullptr, "#FFFFFF", "white-space: nowrap; padding-bottom: 5px;"},
    {".connectionField", kFontV, 11, nullptr, "#FFFFFF", "padding: 4px 60px 0px 0px;"},
    {".status", kFontV, 11, nullptr, "#FFFFFF", nullptr},
    {".tab", kFontV, 11, "bold", "#000000", nullptr},
    {".version", kFontV, 10, nullptr, "#999999", nullptr},
    {".remote", kFontV, 10, nullptr, "#996d02", nullptr},
    {".title", kFontV, 18, "bold", "#000000", nullptr},
    {".copyright", kFontV, 11, nullptr, "#999999", "font-style: italic;"},
    {".path", kFontV, 14, "bold", nullptr, "vertical-align: top;"},
    {".label", kFontV, 12, "bold", "#000000", nullptr},
    {".normal", kFontV, 12, "normal", "#000000", nullptr},
    {".fixed", kFontM, 12, "normal", "#000000", nullptr},
    {".subtitle", kFontV, 14, "bold", "#000000", "text-align: left;"},
    {".filestat", kFontV, 10, nullptr, "#999999", nullptr},
};

// The built-in icons, as the style sheet refers to them.
void Icon(q9wHtml &out, const char *name)
{
    // The text after the name is the same for every icon, so it is joined once at compile time,
    // closing parenthesis included. Icon(out, "bullet") writes "url(/bulletIcon", the query of the
    // icon action and ")".
    static constexpr auto kAfterName = JoinTexts("Icon", kActionQuery<Ac::Icon>, ")");
    out << "url(/" << name << kAfterName.text;
}

// Starts with a space and ends with a semicolon, so it can follow an opening brace or another
// declaration directly.
void Font(q9wHtml &out, const char *family, int size)
{
    out << " font-family: " << family << "; font-size: " << size << "px;";
}

// 16384 bytes, which leaves about 3 KB above the size that Write gives for its usual output.
const int kHeadRoom = 16 * 1024;

// Writes one rule on one line. The .statusPath row gives the family list, "font-size: 10px;",
// "font-weight: bold;", "color: #FFCC66;" and then its padding, in that order.
void TextRuleOut(q9wHtml &out, const TextRule &r)
{
    out << "  " << r.selector << " {";
    Font(out, r.family, r.size);
    if (r.weight)
        out << " font-weight: " << r.weight << ";";
    if (r.colour)
        out << " color: " << r.colour << ";";
    if (r.extra)
        out << " " << r.extra;
    out << " }\n";
}

// The three states of a link class: colour, font and, on hover, the
// underline.
void LinkStates(q9wHtml &out, const char *cls, const char *colour, const char *visited,
                const char *family, int size, const char *weight)
{
    // The order matters. The three selectors have equal weight in CSS, so the later rule wins, and
    // with hover before visited a visited link would keep its visited colour under the mouse.
    const char *states[] = {"link", "visited", "hover"};
    for (const char *state : states) {
        out << "  A";
        // Without a class the rules are for every link, as A:link. Rules with a class are more
        // specific and override them wherever they stand.
        if (cls)
            out << "." << cls;
        // Hover shares the colour of link, and only visited has its own. For class "tab" both are
        // #000000, so the three states differ just in the underline.
        out << ":" << state << " { color: " << (!strcmp(state, "visited") ? visited : colour)
            << ";";
        Font(out, family, size);
        if (weight)
            out << " font-weight: " << weight << ";";
        // Undoes the "text-decoration: none" that LinkRules sets for all links, but only while the
        // mouse is over the link.
        if (!strcmp(state, "hover"))
            out << " text-decoration: underline;";
        out << " }\n";
    }
}

// Browser kind 2 stands for Internet Explorer here. Version 6.0 passes and 7.0 does not, and a low
// version number of another browser does not count.
bool IsOldIE(q9wRequest *r) { return r->browserKind == 2 && r->browserVersion < 7.0f; }

// False when the state has no such variable: the null test comes first, so nothing is dereferenced
// then.
bool StateIs(q9wRequest *r, const char *name, const char *value)
{
    StrPtr *v = r->state.GetVar(name);
    return v && *v == value;
}

bool Applies(When when, q9wRequest *r)
{
    // There is no default case, so a compiler that checks enum switches can point out a new When
    // value that has no case yet.
    switch (when) {
    case Always:
        return true;
    case OldIE:
        return IsOldIE(r);
    case PopupPage:
        return r->action == Ac::AnnotatedWithDetails ||
               r->action == Ac::AnnotatedWithDetailsAndDeletedLines;
    case DiffPage:
        // The same test picks DiffRules in WriteStyle, so the key script and the .np class it sets
        // on the current chunk reach the same pages.
        return q9wPageHead::IsDiffPage(r->action);
    }
    // Reached only by a value outside the enumerators, whose piece is then left out.
    return false;
}

void WriteScript(q9wHtml &out, q9wRequest *r, bool menus)
{
    // The HTML comment hides the script from browsers that do not know the tag. Script engines
    // skip the opening mark as a one-line comment, so the first piece has to start on a new line.
    out << "<script type=\"text/javascript\"><!--\n";
    // Both tests must hold. With menus off, a diff page still gets the Shared helpers and the diff
    // keys, but no menu functions and no Escape handler.
    for (const Piece &p : kScript)
        if ((menus || p.part == Shared) && Applies(p.when, r))
            out << p.text;
    // The slashes keep the script engine from reading the end of the HTML comment as code.
    out << "//--></script>\n";
}

// The visited colour reaches the plain links, the classes of kLinkClasses and the fixed links.
// Status and tab links pass their own colour twice and so look the same on every page.
void LinkRules(q9wHtml &out, const char *visited)
{
    // Less specific than the rules with a state, so the hover underline still overrides it.
    out << "  A { text-decoration: none; }\n";
    LinkStates(out, nullptr, kLinkColour, visited, kFontV, 12, nullptr);
    LinkStates(out, "status", "#FFFFFF", "#FFFFFF", kFontV, 11, nullptr);
    for (const LinkClass &c : kLinkClasses) {
        // The tab rules depend on this row: without a "path" entry in kLinkClasses they would not
        // be written at all.
        if (!strcmp(c.cls, "path")) // the tab links stand between nav_link and path
            LinkStates(out, "tab", "#000000", "#000000", kFontV, 11, "bold");
        LinkStates(out, c.cls, kLinkColour, visited, c.family ? c.family : kFontV, c.size,
                   c.weight);
    }
    // There is no hover rule for this class. A link under the mouse still matches :link or
    // :visited, and with the class these outrank A:hover, so it stays #0000FF and without an
    // underline.
    out << "  A.bigger:link, A.bigger:visited { text-decoration: none; color: #0000FF;";
    Font(out, kFontV, 14);
    out << " }\n";
    LinkStates(out, "fixed", kLinkColour, visited, kFontM, 12, "normal");
}

void TabRules(q9wHtml &out, q9wRequest *r)
{
    // Any version of browser kind 2 gets 3 pixels and the others get 1. The same value serves the
    // resting and the active tab, so a tab does not change its width when the mouse enters it.
    int rightBorder = r->browserKind == 2 ? 3 : 1;
    out << "  table.fHeader { border: 0px; width: 100%; background: #115577 ";
    Icon(out, "headerBkgrnd");
    out << " repeat-x top; }\n"
        << "  .logo { padding: 4px 15px 7px 7px; width: 114px; }\n"
        << "  .tabsspr { background: #c4c3c3 ";
    Icon(out, "tabBackground");
    out << "; border-left: 1px solid #eeeeee; padding: 2px 0px; }\n"
        << "  .tabs { background: #c4c3c3 ";
    Icon(out, "tabBackground");
    // Hovered cells and the active tab share the next rule, so both get the lighter background and
    // the other icon.
    out << "; border-left: 1px solid #eeeeee; border-right: " << rightBorder
        << "px solid #7f7f7f; padding: 2px 0px; }\n"
        << "  td.tabs:hover, .actab { background: #eeeeee ";
    Icon(out, "activeTabBackground");
    out << "; border-left: 1px solid #eeeeee; border-right: " << rightBorder
        << "px solid #7f7f7f; padding: 2px 0px; }\n";
    // Internet Explorer below 7 honours :hover on links only, so td.tabs:hover does nothing there
    // and the link inside the cell has to carry the highlight.
    if (IsOldIE(r)) {
        out << "  .tabs a:hover { background: #eeeeee ";
        Icon(out, "activeTabBackground");
        // The 2 pixel border with no left padding takes the same room as the 2 pixel left padding
        // of the resting link, so the text does not shift sideways.
        out << "; border-left: 2px solid #eeeeee; padding: 2px 10px 2px 0px; }\n";
    }
    // Less specific than the .tabs a:hover rule above, so standing after it does not undo the
    // hover padding.
    out << "  .tabs a, .actab a { padding: 1px 10px 1px 2px; }\n";
}

void MenuRules(q9wHtml &out, q9wRequest *r)
{
    out << "  .ttip { position: absolute; border: 1px solid #000000; background-color: #FFFFF0; "
           "font-family: arial; font-size: 12px; }\n"
        << "  .mu { position: absolute; border: 2px solid #C0C0C0; background-color: #E6E6E6; "
           "}\n";
    // As with the tabs, old versions can highlight only the link. The others colour the whole row,
    // which needs a second rule to turn the text of the link white on the dark background.
    if (IsOldIE(r))
        out << "  .mu a:hover { background-color: #008; color: #FFFFFF; }\n";
    else
        out << "  .mu div:hover { background-color: #008; }\n"
            << "  .mu div:hover a { color: #FFFFFF; }\n";
    out << "  .muaro { background: ";
    Icon(out, "menuarrow");
    out << " no-repeat left center; padding-left: 12px; }\n"
        << "  a:hover .muaro { background-image: ";
    // Replaces only the image. Position, repeat and the 12 pixel indent stay as set by the .muaro
    // rule.
    Icon(out, "menuarrowhover");
    out << "; }\n";
}

// These menus open without script. A nested list is hidden until the mouse is over its parent
// item, and the item's relative position makes it the reference for "left: 100%", which puts the
// nested list at its right edge.
void PopOutMenuRules(q9wHtml &out)
{
    out << "  div.menu ul { list-style: none; margin: 0px; padding: 0px; }\n"
        << "  div.menu ul li { position: relative; }\n"
        << "  div.menu ul ul { display: none; position: absolute; top: 0px; left: 100%; "
           "background-color: #E6E6E6; border: 1px solid #7F7F7F; }\n"
        << "  div.menu ul li:hover > ul { display: block; }\n"
        << "  .menu ul li { list-style-position: inside; list-style-image: ";
    // The icon for items without a class. The checkmark and bullet rules are more specific and
    // replace it.
    Icon(out, "notselected");
    out << "; }\n"
        << "  .menu ul li.divider { border-top: 1px solid #7F7F7F; }\n"
        << "  .menu ul li.checkmark { list-style-image: ";
    Icon(out, "checkmark");
    out << "; }\n"
        << "  .menu ul li.checkmark:hover { list-style-image: ";
    // The hovered item gets a dark background from a rule further down, so the marks change to
    // their highlighted icons along with it.
    Icon(out, "checkmarkhighlighted");
    out << "; }\n"
        << "  .menu ul li.bullet { list-style-image: ";
    Icon(out, "bullet");
    out << "; }\n"
        << "  .menu ul li.bullet:hover { list-style-image: ";
    Icon(out, "bullethighlighted");
    out << "; }\n"
        << "  .menu ul li:hover { background-color: #008; }\n"
        << "  .menu ul li:hover > a { color: #FFFFFF; }\n";
}

void ThumbnailRules(q9wHtml &out, q9wRequest *r)
{
    // With no size in the state s is 162 (164 with "thb"). The box is then 162 pixels wide and the
    // image row 160 high, and for 4 columns the minimum width is (162 + 10) * 4 = 688, where 10 is
    // the 5 pixel margin on both sides of a box.
    int s = q9wPageHead::ThumbnailSize(r);
    out << "  DIV.thumb { background-color: #ffffff; width: " << s
        << "px; line-height: 1; float: left; margin: 5px; text-align: center; }\n"
        << "  P.img { margin-top: 0px; margin-bottom: 0px; height: " << s - 2 << "px; }\n"
        << "  P.txt { margin-top: 5px; margin-bottom: 1px; }\n"
        << "  IMG.minwidth { width: " << (s + 10) * r->thumbColumns << "px; }\n";
}

void DiffRules(q9wHtml &out, q9wRequest *r)
{
    // Puts one family in front of the monospace list. The name with a space carries its own quotes
    // inside the literal.
    out << "  table.f td { font-family: " << (r->browserKind == 2 ? "courier" : "\"courier new\"")
        << "," << kFontM << "; font-size: 80%; }\n"
        << "  th.diffpath { font-family: " << kFontV << "; font-size: 60%; font-weight: bold; }\n"
        << "  td.n { background-color: #E0E0E0; text-align: right; }\n"
        << "  td.r { background-color: #FFD0D0; text-align: right; }\n"
        << "  td.g { background-color: #C0FFC0; text-align: right; }\n"
        << "  td.b { background-color: #E0E0FF; text-align: right; }\n"
        << "  td.rx { background-color: #FFD0D0; }\n"
        << "  td.gx { background-color: #C0FFC0; }\n"
        << "  td.bx { background-color: #E0E0FF; }\n"
        << "  .cc { font-size: 8px; color: #FFFFFF; background-color: #FFFFFF; }\n"
        << "  .np { border: 2px solid #808080; }\n"
        << "  .np td.raro { background-color: #FFA6A6; }\n"
        << "  .np td.garo { background-color: #80FF80; }\n"
        << "  .np td.baro { background-color: #B3B2FF; }\n";
}

// Each row gives one rule with two selectors, the bare class and the cell inside table.f, so "r"
// colours both ".r" and "table.f td.r" with #FFD0D0.
void AnnotateRules(q9wHtml &out)
{
    const char *const rows[][2] = {
        {"l", "#F5F5F5"}, {"r", "#FFD0D0"}, {"g", "#C0FFC0"}, {"d", "#E7E7E7"}, {"w", "#FFFFFF"},
    };
    for (const auto &row : rows)
        out << "  ." << row[0] << ", table.f td." << row[0] << " { background-color: " << row[1]
            << "; }\n";
}

// Where a top_line cell stands in a top_row, the darker top_row border wins because its selector
// is the more specific one.
void HistoryRules(q9wHtml &out)
{
    out << "  table.rev_history { width: 100%; border: 1px solid #7F7F7F; }\n"
        << "  table.rev_history th { background-color: #EEEEEE; padding: 3px 8px; }\n"
        << "  table.rev_history td { padding: 3px 8px; }\n"
        << "  table.rev_history td.top_line { border-top: 1px solid #d1d5da; }\n"
        << "  table.rev_history tr.top_row td { border-top: 1px solid #7F7F7F; }\n"
        << "  table.rev_history tr.alt_row { background-color: #f1f5fa; }\n";
}

// The list pages whose block the Q9WStates cookie may close, and its bit.
struct BlockBit {
    // Compared with the action of the request itself, not with its context action.
    int ac;
    // A mask for the number in the cookie. The bit set means closed, so a page without a stored
    // choice shows its block.
    int bit;
};

// Pages that share a bit open and close together, as the two label lists do. A cookie of 40 (32 +
// 8) closes the label lists and the submitted changelist pages and leaves the rest open. Bit 256
// is taken by the command-log block and must not be used here.
const BlockBit kBlockBits[] = {
    {Ac::ViewJobs, 1},
    {Ac::ViewUsers, 2},
    {Ac::ViewClients, 4},
    {Ac::ViewLabels, 8},
    {Ac::ViewLabelsInPath, 8},
    {Ac::ViewBranches, 16},
    {Ac::ViewSubmittedChangelists, 32},
    {Ac::FileSubmittedChangelists, 32},
    {Ac::AddJobToSubmittedChangelist, 32},
    {Ac::FilesMatching, 128},
    {Ac::DepotTree, 128},
};

// The block rules of the page, then those of the command-log block.
void ShowHideRules(q9wHtml &out, q9wRequest *r)
{
    // atoi gives 0 for text that does not begin with a number, so an empty cookie leaves all
    // blocks open.
    int states = atoi(r->statesCookie.Text());
    bool listed = false;
    for (const BlockBit &b : kBlockBits) {
        if (b.ac != r->action)
            continue;
        // No inline parts and no number: the rules are for the plain ids, such as showhideBlock.
        q9wPageHead::ShowHide(out, (states & b.bit) != 0, 0, 0, 0);
        listed = true;
        break;
    }
    // Only for pages that the table does not list. The block starts open, whatever the cookie
    // says, with inline parts 1 to 3 shown and part 4 hidden.
    if (!listed && r->ContextAction() == Ac::RevisionHistory)
        q9wPageHead::ShowHide(out, 0, 3, 1, 0);
    // Written for every page in addition to the rules above. The number 9 makes its ids
    // showhideBlock9, hideBlockIcon9 and showBlockIcon9, so the two sets do not collide.
    q9wPageHead::ShowHide(out, (states & 256) != 0, 0, 0, 9);
}

// The link and text rules, which only the colour of visited links
// changes, and the class rules after the tab rules: written once per
// process (see q9wFixedHtml).
void WriteLinkAndTextRules(q9wHtml &out, const char *visited)
{
    // Opens the element and the comment that WriteStyle closes, so this text has to be the first
    // of the sheet.
    out << "  <Style type=\"text/css\"><!--\n";
    LinkRules(out, visited);
    for (const TextRule &t : kTextRules)
        TextRuleOut(out, t);
    out << "  UL.none { list-style-type: none; }\n"
        << "  DT { font-family: " << kFontV
        << "; font-size: 12px; color: #000000; font-weight: bold; }\n"
        << "  DD { font-family: " << kFontV
        << "; font-size: 12px; color: #000000; font-weight: normal; }\n";
}

// The text is shared by all requests, so the function may use constants only. Anything read from a
// request would be fixed for the pages that follow. The visited colour has two values, hence two
// objects.
q9wFixedHtml linkAndTextRules([](q9wHtml &out) { WriteLinkAndTextRules(out, kLinkColour); });
q9wFixedHtml cachedLinkAndTextRules(
    [](q9wHtml &out) { WriteLinkAndTextRules(out, kCachedVisited); });

// Kept apart from the link and text rules because the tab rules, which depend on the browser,
// stand between them.
q9wFixedHtml classRules([](q9wHtml &out) {
    for (const TextRule &t : kClassRules)
        TextRuleOut(out, t);
    out << "  .filestat a, .filestat a:link, .filestat a:visited, .filestat a:hover { "
           "text-decoration: none; }\n"
        << "  .pre, .pre a, .pre a:link, .pre a:visited, .pre a:hover { font-family: monospace; "
           "font-size: 12px; color: #000000; text-decoration: none; }\n"
        << "  TR.b td { border-bottom: 1px solid #E8EAEC; }\n";
});

// Fixed and per-request groups alternate, and the order is part of the result: among rules of
// equal weight the later one wins.
void WriteStyle(q9wHtml &out, q9wRequest *r, bool menus)
{
    // Only the value "y" selects the other visited colour. A missing "pgc" or any other value
    // gives the usual one.
    out << (StateIs(r, "pgc", "y") ? cachedLinkAndTextRules : linkAndTextRules).Text();
    TabRules(out, r);
    out << classRules.Text();
    MenuRules(out, r);
    out << "  TD.thumbnail_pane { border: 1px solid #7F7F7F; }\n";
    if (r->action == Ac::Settings)
        out << "  TD.radio_box { border: 1px solid #c5c5c5; padding: 5px; }\n";
    out << "  TR.list_row td, TR.pathbr_row td { padding-top: 1px; padding-bottom: 2px; }\n"
        << "  div.alt_row, TR.alt_row { background-color: #f1f5fa; }\n";
    if (menus)
        PopOutMenuRules(out);
    // The thumbnail rules need the menus as well, so the state's "thx" or a page without script
    // drops them even when "thw" is set.
    if (menus && r->state.GetVar("thw") &&
        (r->action == Ac::FilesMatching || r->action == Ac::DepotTree))
        ThumbnailRules(out, r);
    // At most one of these groups is written. DiffRules and AnnotateRules both set td.r and td.g
    // inside different selectors, so joining the branches would mix their colours.
    if (q9wPageHead::IsDiffPage(r->action))
        DiffRules(out, r);
    else if (r->action == Ac::DiffTwoFoldersPage)
        AnnotateRules(out);
    else if (r->action == Ac::RevisionHistory)
        HistoryRules(out);
    ShowHideRules(out, r);
    out << "  --></Style>\n";
}

} // namespace

// The flag comes from the table of actions, so a new diff page is marked there and then gets both
// its script and its rules.
bool q9wPageHead::IsDiffPage(int ac) { return ActionHas(ac, ActionRow::DiffPage); }

// The width of a thumbnail box in pixels: 162 without "thz", 82 for "s" and 122 for any other
// value.
int q9wPageHead::ThumbnailSize(q9wRequest *r)
{
    StrPtr *thz = r->state.GetVar("thz");
    int size = !thz ? 162 : *thz == "s" ? 82 : 122;
    // The presence of "thb" is enough, whatever its value. It makes the sizes 164, 84 and 124.
    if (r->state.GetVar("thb"))
        size += 2;
    return size;
}

// Appends to what out already holds. A nonzero noScript also turns the menus off, since they
// cannot work without the script, and with them the pop-out and thumbnail rules.
void q9wPageHead::Write(q9wHtml &out, q9wRequest *request, int noScript)
{
    // The script and the style sheet take some 13 KB: room for them at once
    // instead of a buffer copied at every growth.
    out.Reserve(out.Length() + kHeadRoom);
    // "thx": no popup menus (and no thumbnail wrapping); the scripts that
    // the page still calls stay.
    bool menus = !noScript && !request->state.GetVar("thx");
    if (!noScript)
        WriteScript(out, request, menus);
    // Written even without script. The rules from the cookie then still decide which blocks are
    // visible.
    WriteStyle(out, request, menus);
}

// Writes the starting state of a block that can be folded: the block, its hide and show icons, and
// the inline parts numbered from 1. The first nOpen parts are visible while the block is open and
// the next nClosed while it is closed.
void q9wPageHead::ShowHide(q9wHtml &out, int closed, int nOpen, int nClosed, int block)
{
    StrBuf number;
    // For block 0 the text stays empty, so the ids carry no number.
    if (block)
        number << block;
    out << "  div#showhideBlock" << number << (closed ? " { display: none; }\n"
                                                      : " { display: block; }\n");
    // The hide icon follows the block and the show icon is its opposite, so exactly one of the two
    // is visible.
    out << "  div#hideBlockIcon" << number << (closed ? " { display: none; }\n"
                                                       : " { display: inline; }\n");
    out << "  div#showBlockIcon" << number << (closed ? " { display: inline; }\n"
                                                       : " { display: none; }\n");
    for (int i = 1; i <= nOpen + nClosed; ++i) {
        // With closed 0, nOpen 3 and nClosed 1, parts 1 to 3 are shown and part 4 is hidden. A
        // nonzero closed turns all four around.
        bool shown = i <= nOpen ? !closed : closed;
        // The part's own number comes first and the block's after it, so part 2 of block 9 has the
        // id showhideInline29.
        out << "  div#showhideInline" << i << number
            << (shown ? " { display: inline; }\n" : " { display: none; }\n");
    }
}
