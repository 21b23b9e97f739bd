// The links of the pages and of a feed, for depot names that hold a
// backslash, blanks (first and later), a double quote, "<", ">" and an
// escape: no link holds a byte that a browser would read otherwise or
// change, or that ends a link for a feed reader (a blank, a backslash, a
// quote, "<", ">", a control or high byte), and a link followed as a
// browser follows it reaches the page of the same name: the commands the
// server then received name that object, and no depot path that the
// depot does not hold.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/lib/browseraddress.h"
#include "tests/web/argtable.h"
#include "tests/web/formreader.h"

namespace {

const char kFixture[] =
    "level 33\n"
    "security none\n"
    "depot depot type=local desc=\"d\\n\" time=1704103200\n"
    "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
    "client alice-ws owner=alice host=\"\" root=/ws/alice desc=\"w\\n\" update=1704103200 "
    "access=1704103200\n"
    "    view //depot/... //alice-ws/...\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"Odd names.\\n\"\n"
    "    add \"//depot/odd/a\\\\b.txt\" content=\"one\\n\"\n"
    "    add \"//depot/odd/ lead and more.txt\" content=\"two\\n\"\n"
    "    add \"//depot/odd/q\\\"x<y>.txt\" content=\"three\\n\"\n"
    "    add \"//depot/odd/ctl%01x.txt\" content=\"four\\n\"\n"
    "    add \"//depot/a b\\\\c/f.txt\" content=\"five\\n\"\n"
    "change 2 submitted user=alice client=alice-ws time=1704110400 desc=\"Again.\\n\"\n"
    "    edit \"//depot/odd/a\\\\b.txt\" content=\"one more\\n\"\n"
    "    edit \"//depot/a b\\\\c/f.txt\" content=\"five more\\n\"\n";

// What the depot holds: its files, and the folders they stand in.
const std::set<std::string> kFiles = {
    "//depot/odd/a\\b.txt", "//depot/odd/ lead and more.txt", "//depot/odd/q\"x<y>.txt",
    "//depot/odd/ctl%01x.txt", "//depot/a b\\c/f.txt"};
const std::set<std::string> kFolders = {"//depot/", "//depot/odd/", "//depot/a b\\c/"};

// The odd parts of the names: a link that holds one is followed.
const char *const kOddParts[] = {"a\\b.txt", " lead and more.txt", "q\"x<y>.txt", "ctl%01x.txt",
                                 "a b\\c/"};

// The pages whose links are read: the folders, each odd file's text and
// history, the changes of a folder and of a file, and the changes feed.
const char *const kPages[] = {
    "/@md=d@//depot/odd/?ac=83",
    "/@md=d@//depot/a%20b%5Cc/?ac=83",
    "/@md=d@//depot/odd/a%5Cb.txt?ac=64",
    "/@md=d@//depot/odd/%20lead%20and%20more.txt?ac=64",
    "/@md=d@//depot/odd/q%22x%3Cy%3E.txt?ac=64",
    "/@md=d@//depot/odd/a%5Cb.txt?ac=22",
    "/@md=d@//depot/odd/%20lead%20and%20more.txt?ac=22",
    "/@md=d@//depot/odd/q%22x%3Cy%3E.txt?ac=22",
    "/@md=d@//depot/a%20b%5Cc/?ac=43",
    "/@md=d@//depot/odd/a%5Cb.txt?ac=69",
    "/@md=d@//depot/a%20b%5Cc/?ac=164",
};

// The codes of the pages that name their object in their commands: a
// link to one of them is followed.
const std::set<int> kFollowed = {22, 43, 64, 69, 83};

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The text of a script's string literal: its escapes resolved.
std::string ScriptText(const std::string &literal)
{
    std::string out;
    for (size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] != '\\' || i + 1 == literal.size()) {
            out += literal[i];
        } else if (literal[i + 1] == 'x' && i + 3 < literal.size()) {
            out += (char)std::stoi(literal.substr(i + 2, 2), nullptr, 16);
            i += 3;
        } else {
            out += literal[++i];
        }
    }
    return out;
}

// Every address of a page as the browser reads it from the page: the
// values of href, src and action and the texts of a feed's <link>, their
// character references resolved; of a script link ("javascript:"), the
// addresses it opens.
std::vector<std::string> Addresses(const std::string &page)
{
    std::vector<std::string> out;
    for (const char *attribute : {" href=\"", " src=\"", " action=\""}) {
        for (size_t at = page.find(attribute); at != std::string::npos;
             at = page.find(attribute, at + 1)) {
            size_t start = at + strlen(attribute), end = page.find('"', start);
            std::string value = FormFields::Text(page.substr(start, end - start));
            if (value.compare(0, 11, "javascript:") != 0) {
                out.push_back(value);
                continue;
            }
            for (size_t open = value.find("runurl('"); open != std::string::npos;
                 open = value.find("runurl('", open + 1)) {
                size_t from = open + 8, close = value.find('\'', from);
                out.push_back(ScriptText(value.substr(from, close - from)));
            }
        }
    }
    for (size_t at = page.find("<link>"); at != std::string::npos;
         at = page.find("<link>", at + 1)) {
        size_t start = at + 6;
        out.push_back(FormFields::Text(page.substr(start, page.find("</link>", start) - start)));
    }
    return out;
}

// The path and query of an address of the page, as it is written: an
// absolute one's after its host, a relative one's put behind the page's
// base.
std::string Written(const std::string &address, const std::string &basePath)
{
    size_t scheme = address.find("://");
    if (scheme != std::string::npos && scheme < address.find('/'))
        return address.substr(address.find('/', scheme + 3));
    if (address.compare(0, 2, "//") == 0)
        return address.substr(address.find('/', 2));
    if (!address.empty() && address[0] == '/')
        return address;
    std::string base = basePath.substr(0, basePath.find('?'));
    if (!address.empty() && address[0] == '?')
        return base + address;
    return base.substr(0, base.rfind('/') + 1) + address;
}

// The object an address names: its path after the state block, decoded;
// an address without a state block names a depot path with one "/".
std::string ObjectOf(const std::string &written)
{
    std::string path = written.substr(0, written.find('?'));
    if (path.compare(0, 2, "/@") == 0)
        path = path.substr(path.find('@', 2) + 1);
    else if (path.compare(0, 2, "//") != 0)
        path = "/" + path;
    return PercentDecoded(path);
}

int ActionOf(const std::string &written)
{
    size_t ac = written.find("?ac=");
    return ac == std::string::npos ? -1 : atoi(written.c_str() + ac + 4);
}

// Every part of a path below a folder is a wildcard ("*", "*.c", "...").
bool Wildcards(const std::string &rest)
{
    for (size_t start = 0; start < rest.size();) {
        size_t end = rest.find('/', start);
        std::string part = rest.substr(start, end - start);
        if (part.find('*') == std::string::npos && part.find("...") == std::string::npos)
            return false;
        start = end == std::string::npos ? rest.size() : end + 1;
    }
    return true;
}

// A depot path of a command stands for what the depot holds: a file, or
// a folder alone or with wildcards below it ("*.c", "*/..."), with a
// revision after it or not.
bool HeldByTheDepot(std::string arg)
{
    arg = arg.substr(0, arg.find_first_of("#@"));
    if (kFiles.count(arg))
        return true;
    for (const std::string &folder : kFolders)
        if (arg.compare(0, folder.size(), folder) == 0 && Wildcards(arg.substr(folder.size())))
            return true;
    return false;
}

// The command names object: as it is, or with a revision or wildcard
// after a file's or a folder's name.
bool Names(const std::string &arg, const std::string &object)
{
    if (arg.compare(0, object.size(), object) != 0)
        return false;
    if (arg.size() == object.size() || object.back() == '/')
        return true;
    return strchr("#@", arg[object.size()]) != nullptr;
}

class OddNameLinks : public ArgTable {};

TEST_F(OddNameLinks, LinksOfOddNamesAreWholeAndReachTheirPage)
{
    ASSERT_TRUE(StartTable(kFixture, {"-a", "-u", "alice", "-c", "alice-ws"}));
    // Each row: what it fetched, and the object its commands must name
    // (none for a page read).
    std::vector<std::pair<std::string, std::string>> rows;
    for (const char *target : kPages) {
        SCOPED_TRACE(target);
        std::string page = Page(target);
        rows.emplace_back(target, "");
        EndRow();
        size_t base = page.find("<Base href=\"");
        std::string basePath = target;
        if (base != std::string::npos) {
            base += 12;
            basePath = Written(FormFields::Text(page.substr(base, page.find('"', base) - base)), "");
        }
        std::set<std::pair<std::string, int>> followed;
        int odd = 0;
        for (const std::string &address : Addresses(page)) {
            for (unsigned char c : address)
                EXPECT_TRUE(c > 0x20 && c < 0x7F && !strchr("\\\"<>", c))
                    << "byte " << (int)c << " in " << address;
            std::string written = Written(address, basePath);
            std::string object = ObjectOf(written);
            bool holdsOdd = false;
            for (const char *part : kOddParts)
                holdsOdd = holdsOdd || Has(object, part);
            odd += holdsOdd;
            int ac = ActionOf(written);
            if (!holdsOdd || !kFollowed.count(ac) || !followed.insert({object, ac}).second)
                continue;
            // As a browser requests it, with the page it was on as the
            // Referer.
            Page(BrowserRequestTarget(written));
            rows.emplace_back(written, object);
            EndRow();
        }
        EXPECT_GT(odd, 0) << "no link of the page names an odd name";
        EXPECT_GT(followed.size(), 0u) << "no link of the page was followed";
    }
    std::vector<std::vector<std::string>> commands = RowCommands();
    ASSERT_EQ(commands.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].first);
        bool named = rows[i].second.empty();
        for (const std::string &line : commands[i]) {
            for (size_t at = line.find(" //depot/"); at != std::string::npos;
                 at = line.find(" //depot/", at + 1)) {
                // The arguments are joined by blanks, and a name may hold
                // blanks: the longest argument the depot holds.
                std::string rest = line.substr(at + 1), arg;
                std::vector<size_t> ends = {rest.size()};
                for (size_t blank = rest.rfind(' '); blank != std::string::npos && blank > 0;
                     blank = rest.rfind(' ', blank - 1))
                    ends.push_back(blank);
                for (size_t end : ends) {
                    if (HeldByTheDepot(rest.substr(0, end))) {
                        arg = rest.substr(0, end);
                        break;
                    }
                }
                EXPECT_FALSE(arg.empty()) << "a path the depot does not hold: " << line;
                named = named || Names(arg, rows[i].second);
            }
        }
        EXPECT_TRUE(named) << "no command names " << rows[i].second;
    }
}

} // namespace
