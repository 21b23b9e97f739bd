// How the tables, forms and blocks of a page nest: the checker itself on
// small pieces of markup, then every stored copy of a page (whole pages
// and the pieces that the menu bar and the info pane write), so that a
// form opened between the rows of a table, or closed in another cell
// than the one it was opened in, fails here as it fails in tidy.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lib/htmlnesting.h"

namespace {

struct Case {
    const char *name;
    const char *html;
    const char *fault; // a part of the fault, or "" for none
};

const Case kCases[] = {
    {"form in one cell", "<Table><tr><td><Form action=\"x\"><Input></Form></td></tr></Table>", ""},
    {"form around a table", "<Form><Table><tr><td>a</td></tr></Table></Form>", ""},
    {"left-out cell and row ends", "<table><tr><td>a<td>b<tr><td>c</table>", ""},
    {"row groups", "<table><tbody><tr><td>a</td></tr></tbody></table>", ""},
    {"tags inside scripts and comments",
     "<table><tr><td><script>document.write(\"</td><form>\");</script>"
     "<!-- </table> --></td></tr></table>",
     ""},
    {"tags inside a text area", "<form><TextArea></form></Table></TextArea></form>", ""},
    {"a fragment closing what its caller opened", "</td></tr><tr><td>x</td></tr></Table>", ""},
    {"form between rows", "<table><tr><td>a</td></tr><form><tr><td><input></td></tr></form></table>",
     "<form> between the rows or cells of a table (in <table>)"},
    {"form across cells", "<table><tr><td><form></td><td><input></td><td></form></td></tr></table>",
     "</td> while <form> is open"},
    {"form ends after its table", "<table><tr><td><form>a</td></tr></table></form>",
     "</td> while <form> is open"},
    {"noscript between cells", "<table><tr><noscript>x</noscript><td>a</td></tr></table>",
     "<noscript> between the rows or cells of a table (in <tr>)"},
    {"table between rows, moved out whole", "<table><tr><td>a</td></tr><table><tr><td>b</td>"
     "</tr></table></table>", ""},
    {"stray table end", "<div><table><tr><td>a</td></tr></table></table></div>",
     "</table> while <div> is open"},
    {"stray noscript end", "<div><noscript>a</noscript></noscript></div>",
     "</noscript> while <div> is open"},
    {"cell outside a row", "<table><td>a</td></table>", "<td> outside a row"},
    {"fault's line", "<table>\n<tr>\n<form>\n", "line 3"},
};

TEST(HtmlNesting, FindsTheFirstMisnestedTag)
{
    for (const Case &c : kCases) {
        std::string fault = HtmlNestingFault(c.html);
        if (!*c.fault)
            EXPECT_EQ(fault, "") << c.name;
        else
            EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
    }
}

// Every stored copy under tests/data/web, with its name below it.
void StoredCopies(const std::string &dir, const std::string &prefix,
                  std::vector<std::string> &names)
{
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0)
            names.push_back(prefix + name);
        else if (name.find('.') == std::string::npos)
            StoredCopies(dir + "/" + name, prefix + name + "/", names);
    }
    closedir(d);
}

TEST(PageNesting, EveryStoredPageNestsItsFormsInCellsOrAroundTables)
{
    std::string root = std::string(Q9_TEST_DATA_DIR) + "/web";
    std::vector<std::string> names;
    StoredCopies(root, "", names);
    std::sort(names.begin(), names.end());
    ASSERT_GT(names.size(), 100u);
    for (const std::string &name : names) {
        std::ifstream in(root + "/" + name, std::ios::binary);
        std::stringstream page;
        page << in.rdbuf();
        ASSERT_FALSE(page.str().empty()) << name;
        EXPECT_EQ(HtmlNestingFault(page.str()), "") << name;
    }
}

} // namespace
