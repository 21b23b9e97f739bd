#include "web/server/q9wurlcommand.h"

#include <string.h>

#include "support/strdict.h"

#include "web/server/actioncodes.h"
#include "web/server/q9wurl.h"
#include "web/server/securityletters.h"

namespace {

const char *const kViewerCommands[] = {
    "annotate", "branch",     "branches", "change",     "changes", "changelist", "changelists",
    "client",   "clients",    "describe", "diff",       "diff2",   "depot",      "dirs",
    "filelog",  "files",      "fixes",    "fstat",      "have",    "help",       "info",
    "integrated", "job",      "jobs",     "label",      "labels",  "opened",     "print",
    "resolved", "user",       "users",    "workspace",  "workspaces", "where",
};

const char *const kFormCommands[] = {
    "branch", "change", "changelist", "client", "depot", "group",
    "job",    "jobspec", "label",     "submit", "user",  "workspace",
};

const char kGlobalOptions[] = "Error: You can not use global options with Q9 commands within "
                              "Q9Web. See Q9Web help for more information.";
const char kBrowseOnly[] = "Operation not allowed in browse-only mode.";
const char kNotAllowed[] = "Operation not allowed in Q9Web Standard or Viewer mode.";
const char kNoInteg[] = "Integrations currently are not allowed.";
const char kNeedC[] = "Operation requires -c flag.";
const char kNeedO[] = "Operation requires -o flag.";
const char kBadChar[] = "Invalid command character - '<', '|' and '>' are not allowed.";
const char kSymlink[] = "Permission denied to reopen a symlink file";
const char kOandI[] = "The flags -o and -i cannot be used in the same command.";
const char kPrintWildcards[] = "Wildcards are not allowed with print";
const char kRawRefused[] = "Raw Q9 command input currently is not allowed.";

template <size_t N> int Listed(const char *const (&list)[N], const char *name)
{
    for (const char *n : list)
        if (!strcmp(n, name))
            return 1;
    return 0;
}

int IsViewerCommand(const char *name) { return Listed(kViewerCommands, name); }
int IsFormCommand(const char *name) { return Listed(kFormCommands, name); }

int HexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
int LowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
int HexValue(char c) { return c <= '9' ? c - '0' : c >= 'a' ? c - 'a' + 10 : c - 'A' + 10; }

// An escape at p: two upper-case hexadecimal digits, or two lower-case
// ones of a byte of 0x80 and above, as links write those bytes (so that a
// command typed into the command bar keeps its non-ASCII characters).
int IsEscape(const char *p)
{
    if (p[0] != '%')
        return 0;
    if (HexDigit(p[1]) && HexDigit(p[2]))
        return 1;
    return LowerHexDigit(p[1]) && LowerHexDigit(p[2]) && HexValue(p[1]) >= 8;
}

// A revision marker escaped twice at p, as a hand-written command URL
// gives one after a path and its "<" or ">".
int EscapedMarkerAt(const char *p) { return !strncmp(p, "%2523", 5) || !strncmp(p, "%2540", 5); }

// Bytes that a command text holds as they are: Split reads each as
// itself, a browser sends it unchanged, and none is a separator of the
// URL or of the words.
int PlainInText(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c && strchr("-._~/:,=+*!$'();", c));
}

// "print" with an option that holds the letter o: the file would be
// written on this host.
int PrintsToFile(const std::vector<std::string> &words)
{
    if (words[0] != "print")
        return 0;
    for (size_t i = 1; i < words.size(); ++i)
        if (words[i].size() > 1 && words[i][0] == '-' && words[i].find('o') != std::string::npos)
            return 1;
    return 0;
}

// A word of a form command's arguments that is a flag: "-" and at least
// one more character. The server reads a group ("-of") as its letters,
// each in its own case.
int IsFlagWord(const std::string &word) { return word.size() > 1 && word[0] == '-'; }

// The flags that leave a form command a showing when they come with "-o":
// "-f" forces nothing but a deletion or a form read in, "-t" names the
// template the form shown is made from (the rest of its word, or the next
// word, is that name).
const char kShowingFlags[] = "of";
const char kTemplateFlag = 't';

// 1 when the flag word holds only flags of a showing; *shows is set when
// one of them is "o".
int OnlyShowingFlags(const std::string &word, int *shows)
{
    for (size_t i = 1; i < word.size(); ++i) {
        if (word[i] == kTemplateFlag)
            return 1;
        if (!memchr(kShowingFlags, word[i], sizeof kShowingFlags - 1))
            return 0;
        *shows |= word[i] == 'o';
    }
    return 1;
}

// The page of a form command's form, by the command's name.
struct FormPage {
    const char *command;
    int action;
};
const FormPage kFormPages[] = {
    {"job", Ac::ViewJob},           {"label", Ac::ViewLabelSpec},
    {"branch", Ac::ViewBranchSpec}, {"client", Ac::ViewClient},
    {"workspace", Ac::ViewClient},  {"user", Ac::ViewUser},
    {"change", Ac::ViewChangelist}, {"changelist", Ac::ViewChangelist},
};

q9wUrlCommand::Refusal Refuse(const char *message, const char *topic)
{
    q9wUrlCommand::Refusal r;
    r.message = message;
    r.topic = topic;
    return r;
}

// A command that would change something, refused: in viewer mode, which
// only browses; for a browser on another host, which may run only the
// commands that show something (as its other commands are refused).
q9wUrlCommand::Refusal ChangeRefused(const q9wUrlCommand::Facts &facts)
{
    return Refuse(facts.viewerMode ? kBrowseOnly : kNotAllowed, "commands");
}

} // namespace

const char q9wUrlCommand::kTooManyWords[] = "Invalid Q9 command: more than 128 words.";
const char q9wUrlCommand::kNulByte[] = "Invalid Q9 command: it holds a NUL character.";

const char *q9wUrlCommand::Find(const char *url)
{
    const char *path = q9wURL::ObjectPathStart(q9wURL::SkipSchemeHost(url));
    if (!path)
        return nullptr;
    path += strspn(path, "/");
    return strncmp(path, kMarker, sizeof kMarker - 1) ? nullptr : path + sizeof kMarker - 1;
}

int q9wUrlCommand::CommandText(const char *url, std::string &text)
{
    const char *at = Find(url);
    if (!at)
        return 0;
    text.assign(at);
    size_t q = text.rfind('?');
    if (q != std::string::npos && q != 0)
        text.resize(q);
    return 1;
}

int q9wUrlCommand::Split(const std::string &text, std::vector<std::string> &words)
{
    words.clear();
    const char *p = text.c_str();
    int pathMark = 0;
    while (*p) {
        // The beginning of a word: encoded blanks are skipped, an encoded
        // double quote opens a quoted word.
        if (!strncmp(p, "%20", 3) || *p == ' ') {
            p += *p == ' ' ? 1 : 3;
            continue;
        }
        int quoted = 0;
        if (!strncmp(p, "%22", 3) || *p == '"') {
            quoted = 1;
            p += *p == '"' ? 1 : 3;
        }
        if ((int)words.size() == kMaxWords)
            return 0;
        std::string word;
        while (*p) {
            char c = *p;
            int encoded = 0;
            if (IsEscape(p)) {
                c = (char)(HexValue(p[1]) * 16 + HexValue(p[2]));
                p += 3;
                encoded = 1;
                // An encoded "%" begins a new escape, unless a path mark
                // stands.
                if (c == '%' && !pathMark && HexDigit(p[0]) && HexDigit(p[1])) {
                    c = (char)(HexValue(p[0]) * 16 + HexValue(p[1]));
                    p += 2;
                }
                if (c == 0)
                    return 0;
            } else {
                ++p;
            }
            if (encoded && pathMark && (c == '<' || c == '>') && EscapedMarkerAt(p)) {
                pathMark = 0;
                continue;
            }
            if ((c == ' ' && !quoted) || (c == '"' && quoted))
                break;
            word += c;
            size_t n = word.size();
            if (n >= 2 && ((word[n - 2] == '/' && word[n - 1] == '/') ||
                           (word[n - 2] == ':' && word[n - 1] == '\\')))
                pathMark = 1;
        }
        words.push_back(word);
    }
    return 1;
}

void q9wUrlCommand::WriteText(const std::string &typed, std::string &text)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < typed.size(); ++i) {
        unsigned char c = (unsigned char)typed[i];
        // A "%" followed by two hexadecimal digits would be decoded once
        // more: the byte after it is written escaped.
        bool afterPercent = i && typed[i - 1] == '%' && HexDigit((char)c);
        if (PlainInText(c) && !afterPercent) {
            text += (char)c;
            continue;
        }
        text += '%';
        text += kHex[c >> 4];
        text += kHex[c & 15];
    }
}

int q9wUrlCommand::InRequest(int action, const char *url)
{
    return (action == Ac::UrlCommandText || action == Ac::UrlCommandTagged ||
            action == Ac::UrlCommandXml) &&
           Find(url);
}

int q9wUrlCommand::InAddress(const char *address)
{
    StrBufDict state, query;
    q9wURL::Parse(StrRef(q9wURL::SkipSchemeHost(address)), &state, &query, 0);
    const StrPtr *ac = query.GetVar("ac");
    return ac && InRequest(ac->Atoi(), address);
}

int q9wUrlCommand::IsReadOnly(const std::vector<std::string> &words)
{
    if (words.empty() || !IsViewerCommand(words[0].c_str()) || PrintsToFile(words))
        return 0;
    if (!IsFormCommand(words[0].c_str()))
        return 1;
    // "-o" shows the form. Any flag but those that only shape the form
    // shown, in whatever case, alone or in a group with "-o", wherever it
    // stands ("-d", "-i", "-D", "-oD", "--d"), may change it: the whole
    // command counts as a change.
    int shows = 0;
    for (size_t i = 1; i < words.size(); ++i)
        if (IsFlagWord(words[i]) && !OnlyShowingFlags(words[i], &shows))
            return 0;
    return shows;
}

int q9wUrlCommand::ObjectOf(const std::vector<std::string> &words, std::string &object)
{
    object.clear();
    if (words.empty())
        return 0;
    for (const FormPage &form : kFormPages) {
        if (words[0] != form.command)
            continue;
        // The form's name is its last word that is not a flag.
        for (size_t i = words.size(); i-- > 1;) {
            if (!words[i].empty() && words[i][0] != '-') {
                object = words[i];
                return form.action;
            }
        }
        return 0;
    }
    for (size_t i = 1; i < words.size(); ++i) {
        if (!words[i].compare(0, 2, "//")) {
            object = words[i].substr(0, words[i].find_first_of("#@", 2));
            break;
        }
    }
    return 0;
}

q9wUrlCommand::Refusal q9wUrlCommand::Check(const std::vector<std::string> &words,
                                            const Facts &facts)
{
    if (facts.remote && SecurityOn(facts.secFlags, Sec::NoRawCommands))
        return Refuse(kRawRefused, "securityflags");
    if (words.empty())
        return Refuse(kNotAllowed, "commands");
    const std::string &name = words[0];
    if (name[0] == '-')
        return Refuse(kGlobalOptions, "commands");
    if (facts.viewerMode) {
        if (!IsViewerCommand(name.c_str()) || !IsRawCommandAllowed(name.c_str()))
            return Refuse(kBrowseOnly, "browseonly");
    } else if (!IsRawCommandAllowed(name.c_str()) ||
               (facts.remote && !IsViewerCommand(name.c_str()))) {
        return Refuse(kNotAllowed, "commands");
    }
    if (facts.remote && SecurityOn(facts.secFlags, Sec::NoInteg) && name == "integ")
        return Refuse(kNoInteg, "browseonly");
    if (IsFormCommand(name.c_str())) {
        const char *found = nullptr;
        for (size_t i = words.size(); i-- > 1 && !found;) {
            const std::string &w = words[i];
            if (w == "-o" || w == "-d" || (w == "-c" && name == "submit"))
                found = w.c_str();
        }
        if (!found)
            return Refuse(name == "submit" ? kNeedC : kNeedO, "commands");
        // Deleting a form is a change: never in viewer mode, never for a
        // browser that may only read.
        if (!strcmp(found, "-d") && (facts.viewerMode || facts.remote))
            return ChangeRefused(facts);
    }
    int o = 0, i = 0;
    for (size_t k = 1; k < words.size(); ++k) {
        const std::string &w = words[k];
        if (w.find_first_of("|<>") != std::string::npos)
            return Refuse(kBadChar, "commands");
        if (name == "print" && (w.find("...") != std::string::npos ||
                                w.find_first_of("*?") != std::string::npos)) {
            return Refuse(kPrintWildcards, "commands");
        }
        if (facts.remote) {
            if (name == "reopen" && w.find("symlink") != std::string::npos &&
                !SecurityOn(facts.secFlags, Sec::Symlinks))
                return Refuse(kSymlink, "commands");
            o |= w == "-o";
            i |= w == "-i";
        }
    }
    if (facts.remote && o && i)
        return Refuse(kOandI, "commands");
    // A form command that would change the form, whatever its last flag:
    // neither in viewer mode nor for a browser that may only read.
    if ((facts.viewerMode || facts.remote) && IsFormCommand(name.c_str()) && !IsReadOnly(words))
        return ChangeRefused(facts);
    if (PrintsToFile(words))
        return Refuse(kNotAllowed, "commands");
    return Refusal();
}
