// The floor of the pages benchmark: the least that serving the same page
// needs. It listens on a loopback port (printed as its first line), forks
// a child per connection, and the child reads the request head, opens one
// connection to the same version-control server as the same user and
// client as q9web (-u, -c), runs the same commands with tagged output and
// does the page's work on the replies, and then writes the bytes q9web
// answered with (read from a file) and closes.
//
// The page's work is its kind's (--kind): the rows it shows (--rows: at
// most that many, as the page-content limit cuts a long history), and of
// every row each value the page shows, escaped for each place it stands
// in, in the page's order, and what the page makes of the replies: dates
// (from times, or cut from a date field), cache tokens, numbers counted on
// (line numbers, a diff's hunks and their lines, a revision before
// another), a row's menu mask, descriptions cut short, line breaks, and
// the second escape of a feed's description. It is done in the leanest
// plain way: a record's fields are read in one pass (64 pairs a call),
// each value is escaped by one pass through the table of its place (the
// escapes of a place one after another, as one table) into one buffer
// that doubles when full. The fixed markup of the page and the values of
// the page's frame (its head, the information pane, the menu bar and the
// footer, but for their cache tokens) are taken as copied: the recorded
// bytes are written. What else a kind leaves out is said at its class.
//
// With --check FILE the floor writes what it made to FILE: each value in
// its place as one piece ended by a NUL byte (a cache token's piece starts
// with the byte 1, since a token is random), in the order of the page; and
// to FILE.rows the line "SHOWN MORE TOKENS": the rows it handled, 1 when
// the replies held rows past --rows (else 0), and the cache tokens it
// made. The bench finds every piece on the page.
//
// With --once it serves one request from standard input to standard
// output instead (for callgrind: FloorRequest is the request's whole work).
//
//   page_floor [--once] [--check FILE] --kind KIND [--rows N] [-u USER] [-c CLIENT]
//       SERVER_ADDRESS PAGE_FILE COMMAND [ARGUMENT...] [";" COMMAND [ARGUMENT...]]...
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "bench/loopback_listener.h"
#include "client/clientapi.h"
#include "client/clientuser.h"
#include "sys/timer.h"

namespace {

// ------------------------------------------------------------------ output

// The floor's bytes: one buffer that doubles when it is full. With pieces
// on, every value written ends with a NUL.
class Out {
  public:
    Out() = default;
    Out(const Out &) = delete;
    Out &operator=(const Out &) = delete;
    ~Out() { free(data); }
    // Room for n more bytes; the caller writes them and calls Commit.
    char *Room(size_t n)
    {
        if (size - used < n)
            Grow(n);
        return data + used;
    }
    void Commit(char *end) { used = (size_t)(end - data); }
    void Put(const char *p, size_t n)
    {
        memcpy(Room(n), p, n);
        used += n;
    }
    void End()
    {
        if (pieces) {
            *Room(1) = 0;
            ++used;
        }
    }
    void Append(const Out &other) { Put(other.data, other.used); }
    void Clear() { used = 0; }
    const char *Data() const { return data; }
    size_t Length() const { return used; }
    bool pieces = false;

  private:
    void Grow(size_t n)
    {
        size_t s = size ? size : 4096;
        while (s - used < n)
            s *= 2;
        data = (char *)realloc(data, s);
        size = s;
    }
    char *data = nullptr;
    size_t used = 0, size = 0;
};

// ---------------------------------------------------------------- escapes

// The escapes the page's writers make, each of one byte on its own: the
// byte's form (the byte itself when it stays).
enum Escape {
    kHtmlText,   // < > & " ' / as references, control bytes but tab and line ends left out
    kHtmlBreaks, // the same with a line feed as <br>
    kHtmlRefs,   // < > & " as references only
    kAttribute,  // " as &quot;, control bytes left out
    kLinkAttr,   // & and " as references, control bytes left out
    kPath,       // a URL path: ; < > " % { } | ^ ~ [ ] ` and control bytes as %XX
    kQuery,      // a query value: those and / ? : @ = & ' # \ as %XX
    kObjectPath, // an object path in a link: % ? # and control bytes as %XX
    kBlanks,     // a blank as %20
    kScript,     // a script string: quotes, \ < > & and control bytes as \xHH
};

std::string Form(Escape e, unsigned char c)
{
    auto hex = [](const char *lead, unsigned char b) {
        char s[8];
        snprintf(s, sizeof s, "%s%02X", lead, b);
        return std::string(s);
    };
    bool control = c < 0x20 || c == 0x7f;
    bool hidden = control && c != '\t' && c != '\n' && c != '\r';
    switch (e) {
    case kHtmlBreaks:
        if (c == '\n')
            return "<br>";
        // fall through
    case kHtmlText:
        if (c == '\'')
            return "&#x27;";
        if (c == '/')
            return "&#x2F;";
        // fall through
    case kHtmlRefs:
        switch (c) {
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '&':
            return "&amp;";
        case '"':
            return "&quot;";
        }
        return hidden ? "" : std::string(1, (char)c);
    case kLinkAttr:
        if (c == '&')
            return "&amp;";
        // fall through
    case kAttribute:
        if (c == '"')
            return "&quot;";
        return hidden ? "" : std::string(1, (char)c);
    case kPath:
        return control || strchr(";<>\"%{}|^~[]`", c) ? hex("%", c) : std::string(1, (char)c);
    case kQuery:
        return control || strchr(";/?:@=&<>\"'#%{}|\\^~[]`", c) ? hex("%", c)
                                                                 : std::string(1, (char)c);
    case kObjectPath:
        return control || strchr("%?#", c) ? hex("%", c) : std::string(1, (char)c);
    case kBlanks:
        return c == ' ' ? "%20" : std::string(1, (char)c);
    case kScript:
        return control || strchr("'\"\\<>&", c) ? hex("\\x", c) : std::string(1, (char)c);
    }
    return std::string(1, (char)c);
}

// A place on the page: the escapes a value goes through there, one after
// another, as one table of each byte's final form. Bytes of 0x80 and above
// stand as they are (the pages of the bench are ASCII).
struct Place {
    static const int kWidest = 24;
    bool same[256];
    unsigned char length[256];
    char form[256][kWidest];
    int widest = 1;

    explicit Place(std::initializer_list<Escape> escapes)
    {
        for (int c = 0; c < 256; ++c) {
            std::string s(1, (char)c);
            if (c && c < 0x80)
                for (Escape e : escapes) {
                    std::string next;
                    for (unsigned char b : s)
                        next += Form(e, b);
                    s = next;
                }
            if (s.size() > (size_t)kWidest)
                abort();
            same[c] = s.size() == 1 && s[0] == (char)c;
            length[c] = (unsigned char)s.size();
            memcpy(form[c], s.data(), s.size());
            if ((int)s.size() > widest)
                widest = (int)s.size();
        }
    }
};

// The places of the pages' values.
struct Places {
    // HTML text, and with line breaks (a history's descriptions).
    Place html{kHtmlText};
    Place breaks{kHtmlBreaks};
    // A path or a value in a link's address (href="...").
    Place link{kPath, kLinkAttr};
    // The inside of a script string.
    Place script{kScript};
    // A double-quoted attribute's value.
    Place attribute{kAttribute};
    // A folder row's name in its menu script, written by document.write.
    Place menu{kObjectPath, kQuery, kBlanks, kScript, kScript};
    // A feed's texts: an HTML text escaped again for the feed.
    Place feedText{kHtmlRefs, kHtmlText};
    Place feedHtml{kHtmlText, kHtmlText};
    Place feedLink{kPath, kLinkAttr, kHtmlText};
};

const Places *places;

// Appends the n bytes at p in the place, as one piece: the runs of bytes
// that stay are copied whole.
void Put(Out &out, const Place &place, const char *p, size_t n)
{
    char *w = out.Room(n * (size_t)place.widest + Place::kWidest);
    const unsigned char *q = (const unsigned char *)p, *end = q + n;
    const bool *same = place.same;
    while (q < end) {
        const unsigned char *run = q;
        while (end - q >= 4 && same[q[0]] & same[q[1]] & same[q[2]] & same[q[3]])
            q += 4;
        while (q < end && same[*q])
            ++q;
        memcpy(w, run, (size_t)(q - run));
        w += q - run;
        if (q < end) {
            memcpy(w, place.form[*q], Place::kWidest);
            w += place.length[*q];
            ++q;
        }
    }
    out.Commit(w);
    out.End();
}

void Put(Out &out, const Place &place, const StrPtr &v)
{
    Put(out, place, v.Text(), (size_t)v.Length());
}

// A number's digits, as one piece.
void Number(Out &out, int64_t v)
{
    char digits[24];
    char *p = StrPtr::FormatInt64(v, digits + sizeof digits);
    out.Put(p, (size_t)(digits + sizeof digits - 1 - p));
    out.End();
}

// ------------------------------------------------------------------ dates

// Dates of times: the local date kept for the rest of its hour, the
// date of a feed's time in GMT kept for the rest of its hour too.
class Dates {
  public:
    enum Form { kDay, kMinutes, kSeconds };
    void Local(Out &out, int64_t t, Form form) { Write(out, local, t, form, false); }
    // The date escaped in the place.
    void Local(Out &out, int64_t t, Form form, const Place &place)
    {
        scratch.Clear();
        Write(scratch, local, t, form, false);
        Put(out, place, scratch.Data(), scratch.Length());
    }
    // "Mon, 08 Jan 2024 10:10:00".
    void Feed(Out &out, int64_t t) { Write(out, gmt, t, kSeconds, true); }

  private:
    struct Hour {
        int64_t start = 1, end = 0;
        struct tm parts;
    };
    void Write(Out &out, Hour &h, int64_t t, Form form, bool feed)
    {
        if (t < h.start || t >= h.end) {
            time_t when = (time_t)t;
            if (!(feed ? gmtime_r(&when, &h.parts) : localtime_r(&when, &h.parts)))
                return;
            h.start = t - (h.parts.tm_min * 60 + h.parts.tm_sec);
            h.end = h.start + 3600;
        }
        int into = (int)(t - h.start);
        const struct tm &p = h.parts;
        char *w = out.Room(40);
        auto two = [&w](int v) {
            *w++ = (char)('0' + v / 10);
            *w++ = (char)('0' + v % 10);
        };
        if (feed) {
            memcpy(w, &"SunMonTueWedThuFriSat"[3 * p.tm_wday], 3);
            w += 3;
            *w++ = ',';
            *w++ = ' ';
            two(p.tm_mday);
            *w++ = ' ';
            memcpy(w, &"JanFebMarAprMayJunJulAugSepOctNovDec"[3 * p.tm_mon], 3);
            w += 3;
            *w++ = ' ';
        }
        int year = p.tm_year + 1900;
        two(year / 100);
        two(year % 100);
        if (!feed) {
            *w++ = '/';
            two(p.tm_mon + 1);
            *w++ = '/';
            two(p.tm_mday);
        }
        if (form != kDay) {
            *w++ = ' ';
            two(p.tm_hour);
            *w++ = ':';
            two(into / 60);
            if (form == kSeconds) {
                *w++ = ':';
                two(into % 60);
            }
        }
        out.Commit(w);
        out.End();
    }
    Hour local, gmt;
    Out scratch;
};

// A date field's time ("2024/01/25 10:00:00", local time).
int64_t TimeOfDate(const StrPtr &date)
{
    struct tm parts = {};
    if (sscanf(date.Text(), "%d/%d/%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
               &parts.tm_hour, &parts.tm_min, &parts.tm_sec) < 3)
        return 0;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    parts.tm_isdst = -1;
    return (int64_t)mktime(&parts);
}

// --------------------------------------------------------------- records

// The field names a kind reads, found by their first byte and length.
class Names {
  public:
    Names(std::initializer_list<const char *> list)
    {
        memset(first, -1, sizeof first);
        for (const char *name : list) {
            int k = count++;
            names[k] = name;
            lengths[k] = (int)strlen(name);
            next[k] = first[(unsigned char)name[0]];
            first[(unsigned char)name[0]] = (signed char)k;
        }
    }
    int Find(const char *p, int n) const
    {
        for (int k = first[(unsigned char)p[0]]; k >= 0; k = next[k])
            if (lengths[k] == n && !memcmp(names[k], p, (size_t)n))
                return k;
        return -1;
    }

  private:
    static const int kMax = 24;
    const char *names[kMax];
    int lengths[kMax];
    signed char next[kMax];
    signed char first[256];
    int count = 0;
};

// The fields of one row (a record, or a numbered row of a record).
struct Row {
    static const int kFields = 16;
    StrRef field[kFields];
    unsigned have = 0;
    const StrPtr &operator[](int k) const { return field[k]; }
    bool Has(int k) const { return have >> k & 1; }
    void Set(int k, const StrRef &v)
    {
        field[k] = v;
        have |= 1u << k;
    }
};

// Every pair of a record, 64 a call: each(name, value) returns false to stop.
template <class Each> void ForPairs(StrDict *record, Each each)
{
    StrRef names[64], values[64];
    for (int from = 0;; from += 64) {
        int n = record->VarsAt(from, names, values, 64);
        for (int k = 0; k < n; ++k)
            if (!each(names[k], values[k]))
                return;
        if (n < 64)
            return;
    }
}

// The fields of a record of one row.
void ReadRow(StrDict *record, const Names &names, Row &row)
{
    row.have = 0;
    ForPairs(record, [&](const StrRef &name, const StrRef &value) {
        int k = names.Find(name.Text(), name.Length());
        if (k >= 0)
            row.Set(k, value);
        return true;
    });
}

// The numbered fields of a record (rev0, change0, ..., rev1, ...) into
// rows, and its other fields of `names` into `plain`, up to the row
// `limit` (0: all); the pairs of a numbered field with two numbers
// (integration records) are passed over. Returns the number of rows and
// sets `more` when the record holds a row past the limit.
int ReadRows(StrDict *record, const Names &names, std::vector<Row> &rows, Row &plain, int limit,
             int &more)
{
    int count = 0;
    plain.have = 0;
    ForPairs(record, [&](const StrRef &name, const StrRef &value) {
        const char *p = name.Text();
        int n = name.Length(), stem = n;
        while (stem > 0 && p[stem - 1] >= '0' && p[stem - 1] <= '9')
            --stem;
        if (stem == n || stem == 0) {
            int k = names.Find(p, n);
            if (k >= 0)
                plain.Set(k, value);
            return true;
        }
        if (memchr(p, ',', (size_t)stem))
            return true;
        int k = names.Find(p, stem);
        if (k < 0)
            return true;
        int i = 0;
        for (int d = stem; d < n; ++d)
            i = i * 10 + (p[d] - '0');
        if (limit && i >= limit) {
            more = 1;
            return false;
        }
        if (i >= (int)rows.size())
            rows.resize(rows.size() ? rows.size() * 2 > (size_t)i ? rows.size() * 2 : (size_t)i + 1
                                    : 16);
        while (count <= i)
            rows[(size_t)count++].have = 0;
        rows[(size_t)i].Set(k, value);
        return true;
    });
    return count;
}

bool Is(const StrPtr &v, const char *text) { return !strcmp(v.Text(), text); }

// The bytes of a depot path after its leading "//".
StrRef Rooted(const StrPtr &path)
{
    const char *p = path.Text();
    int n = path.Length();
    return n >= 2 && p[0] == '/' && p[1] == '/' ? StrRef(p + 2, n - 2) : StrRef(p, n);
}

StrRef Leaf(const StrPtr &path)
{
    const char *slash = strrchr(path.Text(), '/');
    return slash ? StrRef(slash + 1, (int)(path.End() - slash - 1)) : StrRef(path);
}

// ------------------------------------------------------------------ floor

// What a page does with the replies. Each kind writes its rows into `out`
// (and `tail`, written after everything).
class Floor : public ClientUser {
  public:
    void OutputFstatInfo(StrDict *record) override { Record(record); }
    void OutputText(const char *data, int length) override { Text(data, length); }
    void OutputInfo(char, const char *) override {}
    void OutputBinary(const char *, int) override {}
    void HandleError(Error *) override {}

    // The command whose replies come next.
    virtual void Command(const char *name) { command = name; }
    virtual void Record(StrDict *) {}
    virtual void Text(const char *, int) {}
    // After the last command.
    virtual void Done() {}

    void Pieces()
    {
        out.pieces = true;
        tail.pieces = true;
    }
    // Whether the page shows one more row; counts it.
    bool NextRow()
    {
        if (rowLimit && shown >= rowLimit) {
            more = 1;
            return false;
        }
        ++shown;
        return true;
    }
    // A cache token: three base-62 digits of a random number.
    void Token(Out &o)
    {
        static const char kDigits[] =
            "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        unsigned v = (unsigned)Random::Integer(0, 62 * 62 * 62 - 1);
        char *w = o.Room(4);
        if (o.pieces)
            *w++ = 1;
        w[0] = kDigits[v / 3844];
        w[1] = kDigits[v / 62 % 62];
        w[2] = kDigits[v % 62];
        o.Commit(w + 3);
        o.End();
        ++tokens;
    }
    void Tokens(int n)
    {
        for (int i = 0; i < n; ++i)
            Token(out);
    }

    Out out, tail;
    Dates dates;
    const Places &at = *places;
    const char *command = "";
    // The user the commands run as.
    std::string user;
    int rowLimit = 0, shown = 0, more = 0, tokens = 0;
};

// The folder listing: a row a subfolder and a row a file, as many as the
// page shows; the records past them are dropped unread. Left out: the
// choice of a row's status icons (the mask is computed, the icons copied).
class FolderFloor : public Floor {
    enum { kDir, kDepotFile, kHeadRev, kHaveRev, kHeadType, kType, kAction, kHeadAction };
    const Names names{"dir", "depotFile", "headRev", "haveRev", "headType", "type", "action",
                      "headAction"};
    Row row;
    int dirs = 0, files = 0;

  public:
    int RecordWanted() override
    {
        if (rowLimit && shown >= rowLimit) {
            more = 1;
            return 0;
        }
        return 1;
    }
    // The subfolders ("dirs"), the files opened in them ("fstat -W") and
    // the folder's files ("fstat").
    void Record(StrDict *record) override
    {
        ReadRow(record, names, row);
        if ((!row.Has(kDir) && !row.Has(kDepotFile)) || !NextRow())
            return;
        if (row.Has(kDir))
            Dir(Leaf(row[kDir]));
        else
            File();
    }

  private:
    void Dir(const StrRef &leaf)
    {
        Put(out, at.link, leaf);
        Put(out, at.html, leaf);
        Put(out, at.menu, leaf);
        Number(out, ++dirs);
    }
    void File()
    {
        StrRef leaf = Leaf(row[kDepotFile]);
        Put(out, at.link, leaf);
        Put(out, at.html, leaf);
        out.Put("#", 1);
        if (row.Has(kHaveRev))
            Put(out, at.html, row[kHaveRev]);
        Put(out, at.html, row[kHeadRev]);
        Put(out, at.html, row[kHeadType]);
        Put(out, at.menu, leaf);
        Number(out, ++files);
        int mask = Mask();
        Number(out, mask);
        Put(out, at.link, row[kHeadRev]);
        Number(out, mask);
    }
    // The row menu's mask, of the file's state.
    int Mask() const
    {
        bool head = row.Has(kHeadRev), have = row.Has(kHaveRev), action = row.Has(kAction);
        const StrPtr &type = row.Has(kType) ? row[kType] : row[kHeadType];
        bool textLike = strstr(type.Text(), "text") || strstr(type.Text(), "unicode") ||
                        strstr(type.Text(), "symlink") || strstr(type.Text(), "utf16");
        bool editOrAdd = action && (Is(row[kAction], "edit") || Is(row[kAction], "add"));
        bool differ = head && (!have || row[kHaveRev] != row[kHeadRev]);
        int mask = 0x1 | 0x2;
        mask |= head ? 0x4 | 0x10 | 0x8000 : 0;
        mask |= differ ? 0x8 : 0;
        mask |= have ? 0x20 : 0;
        mask |= !action ? (row.Has(kHeadType) ? 0x40 : 0x80) : 0x100;
        mask |= textLike && head ? 0x200 : 0;
        mask |= textLike ? 0x400 : 0;
        // The bench's browser is a local one.
        mask |= editOrAdd && textLike ? 0x800 | 0x1000 : 0;
        mask |= editOrAdd ? 0x2000 | 0x20000 : 0;
        mask |= have && head && differ ? 0x4000 : 0;
        mask |= head && strcmp(row[kHeadRev].Text(), "1") > 0 ? 0x10000 : 0;
        mask |= row.Has(kHeadType) && !(action && Is(row[kAction], "add")) ? 0x40000 : 0;
        mask |= action ? 0x80000 : 0;
        return mask;
    }
};

// A file's text: a line anchor a line, its number twice, then the line.
class PrintFloor : public Floor {
    Out partial;
    int line = 0;

  public:
    void Text(const char *p, int n) override
    {
        const char *end = p + n;
        if (partial.Length()) {
            const char *nl = (const char *)memchr(p, '\n', (size_t)n);
            if (!nl) {
                partial.Put(p, (size_t)n);
                return;
            }
            partial.Put(p, (size_t)(nl - p));
            Line(partial.Data(), partial.Length());
            partial.Clear();
            p = nl + 1;
        }
        while (p < end) {
            const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
            if (!nl) {
                partial.Put(p, (size_t)(end - p));
                return;
            }
            Line(p, (size_t)(nl - p));
            p = nl + 1;
        }
    }
    void Done() override
    {
        if (partial.Length())
            Line(partial.Data(), partial.Length());
        Number(out, line + 1);
        Number(out, line + 1);
    }

  private:
    void Line(const char *p, size_t n)
    {
        if (!NextRow())
            return;
        ++line;
        Number(out, line);
        Number(out, line);
        Put(out, at.html, p, n);
    }
};

// A file's history: a row a revision, as many as the page shows. Left
// out: the file's status block (from "fstat") and the integration
// records (the bench's files have none).
class HistoryFloor : public Floor {
    enum { kRev, kChange, kAction, kType, kTime, kUser, kDesc };
    const Names names{"rev", "change", "action", "type", "time", "user", "desc"};
    std::vector<Row> rows;
    Row plain;

  public:
    void Record(StrDict *record) override
    {
        if (strcmp(command, "filelog"))
            return;
        int n = ReadRows(record, names, rows, plain, rowLimit, more);
        for (int i = 0; i < n && NextRow(); ++i)
            Revision(rows[(size_t)i]);
    }

  private:
    void Revision(const Row &r)
    {
        const StrPtr &rev = r[kRev], &change = r[kChange], &action = r[kAction];
        int revision = rev.Atoi();
        bool textLike = (strstr(r[kType].Text(), "text") || strstr(r[kType].Text(), "unicode") ||
                         strstr(r[kType].Text(), "symlink") || strstr(r[kType].Text(), "utf16")) &&
                        !Is(action, "delete");
        bool diffable = revision > 1 && (Is(action, "edit") || Is(action, "integrate"));
        int mask = textLike ? (diffable ? -1 : 247) : (diffable ? 253 : 245);
        // The radio button: value, id and title.
        for (int k = 0; k < 3; ++k)
            Put(out, at.script, rev);
        // "Open revision in browser", its number, then its menu.
        Put(out, at.link, change);
        Token(out);
        Put(out, at.html, rev);
        Put(out, at.script, rev);
        Number(out, mask);
        for (int k = 0; k < 3; ++k)
            Put(out, at.script, rev);
        // The changelist, date, user, type and description.
        Token(out);
        Put(out, at.link, change);
        Put(out, at.html, change);
        dates.Local(out, r[kTime].Atoi64(), Dates::kDay);
        Put(out, at.html, r[kUser]);
        Put(out, at.html, r[kType]);
        Put(out, at.breaks, r[kDesc]);
        // The text and diff icons, then the action.
        Put(out, at.link, rev);
        if (diffable) {
            Number(out, revision - 1);
            Put(out, at.link, rev);
            for (int k = 0; k < 2; ++k) {
                Number(out, revision - 1);
                Put(out, at.html, rev);
            }
        }
        Put(out, at.html, action);
    }
};


// Splits a text that comes in pieces into lines (a last line without a
// line feed ends at Done).
class Lines {
  public:
    template <class Each> void Text(const char *p, int n, Each each)
    {
        const char *end = p + n;
        if (partial.Length()) {
            const char *nl = (const char *)memchr(p, '\n', (size_t)n);
            if (!nl) {
                partial.Put(p, (size_t)n);
                return;
            }
            partial.Put(p, (size_t)(nl - p));
            each(partial.Data(), partial.Length());
            partial.Clear();
            p = nl + 1;
        }
        while (p < end) {
            const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
            if (!nl) {
                partial.Put(p, (size_t)(end - p));
                return;
            }
            each(p, (size_t)(nl - p));
            p = nl + 1;
        }
    }
    template <class Each> void Done(Each each)
    {
        if (partial.Length())
            each(partial.Data(), partial.Length());
        partial.Clear();
    }

  private:
    Out partial;
};

// The annotated file: a row a line with its changelist's link, then a
// popup a revision (from "filelog -L") with its changelist, date, user,
// type, action and description.
class AnnotateFloor : public Floor {
    enum { kRev, kChange, kAction, kType, kTime, kUser, kDesc };
    const Names logNames{"rev", "change", "action", "type", "time", "user", "desc"};
    enum { kLower, kData };
    const Names lineNames{"lower", "data"};
    std::vector<Row> rows;
    Row plain, line;
    int lines = 0, width = 0;

  public:
    void Record(StrDict *record) override
    {
        if (!strcmp(command, "filelog")) {
            int n = ReadRows(record, logNames, rows, plain, 0, more);
            // The changelists' numbers stand right-aligned to the width
            // of the latest.
            if (n && !width)
                width = rows[0][kChange].Length();
            Token(tail);
            for (int i = 0; i < n; ++i)
                Popup(rows[(size_t)i]);
        } else if (!strcmp(command, "annotate")) {
            ReadRow(record, lineNames, line);
            if (NextRow())
                Line();
        }
    }

  private:
    void Line()
    {
        const StrPtr &change = line[kLower];
        Token(out);
        Put(out, at.link, change);
        Number(out, lines);
        Put(out, at.script, change);
        Number(out, lines++);
        int pad = width - change.Length();
        char *w = out.Room((size_t)(pad > 0 ? pad : 0) + 1);
        for (int k = 0; k < pad; ++k)
            *w++ = ' ';
        out.Commit(w);
        Put(out, at.html, change);
        Put(out, at.html, line[kData]);
    }
    void Popup(const Row &r)
    {
        Put(tail, at.html, r[kChange]);
        Put(tail, at.link, r[kChange]);
        Put(tail, at.html, r[kRev]);
        Put(tail, at.link, r[kChange]);
        Put(tail, at.html, r[kChange]);
        dates.Local(tail, r[kTime].Atoi64(), Dates::kMinutes);
        Put(tail, at.link, r[kUser]);
        Put(tail, at.html, r[kUser]);
        Put(tail, at.html, r[kType]);
        Put(tail, at.html, r[kAction]);
        Put(tail, at.breaks, r[kDesc]);
    }
};

// The diff of two revisions side by side: "diff2" gives the hunks and the
// new lines, "print" the old text; a row a line of either, its number on
// each side, a common line's text escaped once for both sides, and the
// hunks counted and linked one to the next.
class DiffFloor : public Floor {
    Out diff;
    Lines text;
    struct Hunk {
        int l1, l2, r1, r2;
        char kind;
        const char *right; // the first new line ("> ...")
    };
    std::vector<Hunk> hunks;
    size_t next = 0;
    bool parsed = false;
    int left = 0, right = 0;

  public:
    void Text(const char *p, int n) override
    {
        if (!strcmp(command, "diff2")) {
            diff.Put(p, (size_t)n);
            return;
        }
        if (!parsed)
            Parse();
        text.Text(p, n, [this](const char *l, size_t k) { Left(l, k); });
    }
    void Done() override
    {
        text.Done([this](const char *l, size_t k) { Left(l, k); });
        // Lines added after the last one.
        for (; next < hunks.size(); ++next)
            Chunk(hunks[next], nullptr, 0);
    }

  private:
    // The hunks of the diff: "L1[,L2]{a,c,d}R1[,R2]" lines, each followed
    // by its old lines ("< "), "---" and its new lines ("> ").
    void Parse()
    {
        parsed = true;
        const char *p = diff.Data(), *end = p + diff.Length();
        int added = 0, deleted = 0, changed = 0;
        while (p < end) {
            const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
            if (!nl)
                nl = end;
            if (*p >= '0' && *p <= '9') {
                Hunk h;
                char *q;
                h.l1 = (int)strtol(p, &q, 10);
                h.l2 = *q == ',' ? (int)strtol(q + 1, &q, 10) : h.l1;
                h.kind = *q;
                h.r1 = (int)strtol(q + 1, &q, 10);
                h.r2 = *q == ',' ? (int)strtol(q + 1, &q, 10) : h.r1;
                h.right = nl + 1;
                if (h.kind == 'c') {
                    // Past the old lines and the "---".
                    for (int k = h.l1; k <= h.l2 + 1 && h.right < end; ++k) {
                        const char *e = (const char *)memchr(h.right, '\n', (size_t)(end - h.right));
                        h.right = e ? e + 1 : end;
                    }
                }
                (h.kind == 'a' ? added : h.kind == 'd' ? deleted : changed)++;
                hunks.push_back(h);
            }
            p = nl + 1;
        }
        int count = (int)hunks.size();
        // The links to the first and the last diff, their count.
        Number(out, 1);
        Number(out, 1);
        Number(out, count);
        Number(out, count);
        Number(out, count);
        Number(out, count);
        Number(out, added);
        Number(out, deleted);
        Number(out, changed);
    }
    // The next old line.
    void Left(const char *p, size_t n)
    {
        int number = left + 1;
        // The lines added after the line before.
        while (next < hunks.size() && hunks[next].kind == 'a' && hunks[next].l1 == left) {
            Chunk(hunks[next], nullptr, 0);
            ++next;
        }
        if (next < hunks.size()) {
            const Hunk &h = hunks[next];
            if (number == h.l1) {
                Chunk(h, p, n);
                return;
            }
            if (number > h.l1 && number <= h.l2) {
                Changed(h, p, n);
                return;
            }
        }
        if (!NextRow())
            return;
        left = number;
        ++right;
        Number(out, left);
        size_t from = out.Length();
        Put(out, at.html, p, n);
        size_t length = out.Length() - from;
        Number(out, right);
        // The same text once more.
        out.Room(length);
        out.Put(out.Data() + from, length);
    }
    // The start of hunk h: its anchor and its links to the next and the
    // previous hunk, then its rows.
    void Chunk(const Hunk &h, const char *p, size_t n)
    {
        int k = (int)next + 1, count = (int)hunks.size();
        Number(out, k);
        Number(out, k);
        if (k < count) {
            Number(out, k + 1);
            Number(out, k + 1);
        }
        if (k > 1) {
            Number(out, k - 1);
            Number(out, k - 1);
        }
        newLine = h.right;
        if (h.kind == 'a') {
            for (int r = h.r1; r <= h.r2; ++r)
                RightOnly();
            return;
        }
        Changed(h, p, n);
    }
    void Changed(const Hunk &h, const char *p, size_t n)
    {
        if (!NextRow())
            return;
        ++left;
        Number(out, left);
        Put(out, at.html, p, n);
        if (h.kind == 'c' && right < h.r2)
            NewLine();
        if (left == h.l2) {
            // The new lines past the old ones.
            while (h.kind == 'c' && right < h.r2)
                if (NextRow())
                    NewLine();
            ++next;
        }
    }
    void RightOnly()
    {
        if (NextRow())
            NewLine();
    }
    // The next new line of the hunk, "> " and all.
    void NewLine()
    {
        const char *end = diff.Data() + diff.Length();
        const char *nl = (const char *)memchr(newLine, '\n', (size_t)(end - newLine));
        if (!nl)
            nl = end;
        ++right;
        Number(out, right);
        const char *text = newLine + 2 <= nl ? newLine + 2 : nl;
        Put(out, at.html, text, (size_t)(nl - text));
        newLine = nl < end ? nl + 1 : end;
    }
    const char *newLine = nullptr;
};

// The lists of specs: a row a record, its name linked and in its menu
// script, with the row's number and its other fields.
class ClientsFloor : public Floor {
    enum { kClient, kOwner, kHost, kUpdate, kAccess, kRoot, kDescription };
    const Names names{"client", "Owner", "Host", "Update", "Access", "Root", "Description"};
    Row row;
    int count = 0;

  public:
    void Record(StrDict *record) override
    {
        if (strcmp(command, "clients"))
            return;
        ReadRow(record, names, row);
        if (!NextRow())
            return;
        Put(out, at.link, row[kClient]);
        Put(out, at.html, row[kClient]);
        Put(out, at.script, row[kClient]);
        Number(out, count++);
        Put(out, at.link, row[kOwner]);
        Put(out, at.html, row[kOwner]);
        Put(out, at.html, row[kHost]);
        dates.Local(out, row[kUpdate].Atoi64(), Dates::kDay);
        dates.Local(out, row[kAccess].Atoi64(), Dates::kDay);
        Put(out, at.html, row[kRoot]);
        Put(out, at.html, row[kDescription]);
    }
};

// The submitted changelists: the menu of a changelist of another user
// leaves out what only its own user may do.
class ChangesFloor : public Floor {
    enum { kChange, kTime, kUser, kClient, kDesc };
    const Names names{"change", "time", "user", "client", "desc"};
    Row row;
    int count = 0;

  public:
    void Record(StrDict *record) override
    {
        if (strcmp(command, "changes"))
            return;
        ReadRow(record, names, row);
        if (!NextRow())
            return;
        Put(out, at.link, row[kChange]);
        Put(out, at.html, row[kChange]);
        Put(out, at.script, row[kChange]);
        Number(out, count++);
        Number(out, user == row[kUser].Text() ? -1 : 58);
        dates.Local(out, row[kTime].Atoi64(), Dates::kDay);
        Put(out, at.link, row[kUser]);
        Put(out, at.html, row[kUser]);
        Put(out, at.link, row[kClient]);
        Put(out, at.html, row[kClient]);
        Put(out, at.breaks, row[kDesc]);
    }
};

// The jobs: a date field shows its day, a long text its first 50 bytes.
class JobsFloor : public Floor {
    enum { kJob, kStatus, kUser, kDate, kDescription };
    const Names names{"Job", "Status", "User", "Date", "Description"};
    Row row;
    Out cut;
    int count = 0;

  public:
    void Record(StrDict *record) override
    {
        if (strcmp(command, "jobs"))
            return;
        ReadRow(record, names, row);
        if (!NextRow())
            return;
        Put(out, at.link, row[kJob]);
        Put(out, at.html, row[kJob]);
        Put(out, at.script, row[kJob]);
        Number(out, count++);
        Put(out, at.html, row[kStatus]);
        Put(out, at.html, row[kUser]);
        const StrPtr &date = row[kDate];
        const char *blank = strchr(date.Text(), ' ');
        Put(out, at.html, date.Text(), blank ? (size_t)(blank - date.Text()) : (size_t)date.Length());
        const StrPtr &text = row[kDescription];
        if (text.Length() > 50) {
            cut.Clear();
            cut.Put(text.Text(), 50);
            cut.Put("...", 3);
            Put(out, at.html, cut.Data(), cut.Length());
        } else {
            Put(out, at.html, text);
        }
    }
};

// A file line of a label's files or a changelist's: the links to its
// text and, past its first revision, to its diff with the one before.
void FileLine(Out &out, const Places &at, const StrPtr &depotFile, const StrPtr &rev,
              const StrPtr &action)
{
    StrRef rooted = Rooted(depotFile);
    Put(out, at.link, rooted);
    Put(out, at.link, rev);
    int revision = rev.Atoi();
    if (revision > 1 && (Is(action, "edit") || Is(action, "integrate"))) {
        Put(out, at.link, rooted);
        Number(out, revision - 1);
        Put(out, at.link, rev);
        for (int k = 0; k < 2; ++k) {
            Number(out, revision - 1);
            Put(out, at.html, rev);
        }
    }
    Put(out, at.link, rooted);
    Put(out, at.html, depotFile);
    Put(out, at.html, rev);
}

// A label's files.
class FilesFloor : public Floor {
    enum { kDepotFile, kRev, kAction };
    const Names names{"depotFile", "rev", "action"};
    Row row;

  public:
    void Record(StrDict *record) override
    {
        if (strcmp(command, "files"))
            return;
        ReadRow(record, names, row);
        if (NextRow())
            FileLine(out, at, row[kDepotFile], row[kRev], row[kAction]);
    }
};

// A submitted changelist: its fields, then a line a file.
class ChangelistFloor : public Floor {
    enum { kChange, kTime, kUser, kClient, kDesc, kDepotFile, kRev, kAction };
    const Names names{"change", "time", "user", "client", "desc", "depotFile", "rev", "action"};
    std::vector<Row> rows;
    Row plain;

  public:
    void Record(StrDict *record) override
    {
        if (strcmp(command, "describe"))
            return;
        int n = ReadRows(record, names, rows, plain, 0, more);
        Put(out, at.html, plain[kChange]);
        dates.Local(out, plain[kTime].Atoi64(), Dates::kMinutes);
        Put(out, at.html, plain[kClient]);
        Put(out, at.html, plain[kUser]);
        Put(out, at.html, plain[kDesc]);
        for (int i = 0; i < n && NextRow(); ++i) {
            const Row &r = rows[(size_t)i];
            FileLine(out, at, r[kDepotFile], r[kRev], r[kAction]);
            Put(out, at.html, r[kAction]);
        }
    }
};

// A pending changelist's form: its fields as text and as the form's
// values, then a line an opened file. Left out: matching each file of
// the form with its "opened" record (the lines follow the records).
class PendingFloor : public Floor {
    enum { kChange, kDate, kClient, kUser, kStatus, kDescription, kDepotFile, kRev, kType,
           kAction };
    const Names names{"Change", "Date",      "Client", "User", "Status",
                      "Description", "depotFile", "rev",  "type", "action"};
    Row row;

  public:
    void Record(StrDict *record) override
    {
        if (!strcmp(command, "change")) {
            ReadRow(record, names, row);
            // A date field stands as it is, in the text and as the value.
            for (int k : {kChange, kDate, kClient, kUser, kStatus}) {
                Put(out, k == kDate ? at.attribute : at.html, row[k]);
                Put(out, k == kDate ? at.attribute : at.html, row[k]);
            }
            Put(out, at.html, row[kDescription]);
        } else if (!strcmp(command, "opened")) {
            ReadRow(record, names, row);
            if (!NextRow())
                return;
            const StrPtr &file = row[kDepotFile];
            for (int k = 0; k < 3; ++k)
                Put(out, at.html, file);
            StrRef rooted = Rooted(file);
            for (int k = 0; k < 3; ++k)
                Put(out, at.link, rooted);
            Put(out, at.html, file);
            Put(out, at.html, row[kRev]);
            Put(out, at.html, row[kType]);
            Put(out, at.html, row[kAction]);
        }
    }
};

// The feed of submitted changelists: an item a changelist of "changes"
// (whose fields are kept until its turn), its description from its
// "describe": the changelist's text escaped for HTML and again for the
// feed.
class ChangesFeedFloor : public Floor {
    enum { kChange, kTime, kUser, kClient, kDesc, kDepotFile, kRev, kAction };
    const Names names{"change", "time", "user", "client", "desc", "depotFile", "rev", "action"};
    std::vector<Row> rows;
    Row row, plain;
    // The changelists' fields one after another, NUL after each.
    Out kept;
    std::vector<size_t> items;
    size_t item = 0;

  public:
    void Record(StrDict *record) override
    {
        if (!strcmp(command, "changes")) {
            ReadRow(record, names, row);
            items.push_back(kept.Length());
            for (int k : {kChange, kTime, kUser, kClient, kDesc}) {
                kept.Put(row[k].Text(), (size_t)row[k].Length());
                kept.Put("", 1);
            }
        } else if (!strcmp(command, "describe") && item < items.size() && NextRow()) {
            Head(item++);
            int n = ReadRows(record, names, rows, plain, 0, more);
            dates.Local(out, plain[kTime].Atoi64(), Dates::kMinutes, at.html);
            Put(out, at.html, plain[kClient]);
            Put(out, at.html, plain[kUser]);
            Put(out, at.feedText, plain[kDesc]);
            for (int i = 0; i < n; ++i) {
                const Row &r = rows[(size_t)i];
                Put(out, at.feedLink, r[kDepotFile]);
                Put(out, at.feedHtml, r[kDepotFile]);
                Put(out, at.html, r[kRev]);
                Put(out, at.html, r[kAction]);
            }
        }
    }

  private:
    // The item's head, up to its description.
    void Head(size_t i)
    {
        StrRef field[5];
        const char *p = kept.Data() + items[i];
        for (StrRef &f : field) {
            f.Set(p);
            p += f.Length() + 1;
        }
        const StrRef &change = field[0], &desc = field[4];
        int64_t t = field[1].Atoi64();
        if (i == 0)
            dates.Feed(out, t);
        Put(out, at.html, change);
        int n = desc.Length();
        while (n > 1 && (unsigned char)desc.Text()[n - 1] <= ' ')
            --n;
        Put(out, at.html, desc.Text(), (size_t)n);
        dates.Feed(out, t);
        Put(out, at.html, change);
        Put(out, at.html, field[2]);
        Put(out, at.html, field[3]);
    }
};

// The feed of jobs: an item a job, its date from its date field.
class JobsFeedFloor : public Floor {
    enum { kJob, kStatus, kUser, kDate, kDescription };
    const Names names{"Job", "Status", "User", "Date", "Description"};
    Row row;
    bool first = true;

  public:
    void Record(StrDict *record) override
    {
        if (strcmp(command, "jobs"))
            return;
        ReadRow(record, names, row);
        if (!NextRow())
            return;
        int64_t t = TimeOfDate(row[kDate]);
        if (first)
            dates.Feed(out, t);
        first = false;
        Put(out, at.html, row[kJob]);
        const StrPtr &text = row[kDescription];
        Put(out, at.html, text.Text(), text.Length() > 40 ? 40 : (size_t)text.Length());
        dates.Feed(out, t);
        Put(out, at.html, row[kJob]);
        Put(out, at.html, row[kUser]);
        Put(out, at.html, row[kUser]);
        Put(out, at.html, row[kStatus]);
        Put(out, at.html, row[kUser]);
        Put(out, at.feedHtml, row[kDate]);
        Put(out, at.feedText, text);
    }
};

std::unique_ptr<Floor> MakeFloor(const std::string &kind)
{
    if (kind == "folder")
        return std::unique_ptr<Floor>(new FolderFloor);
    if (kind == "print")
        return std::unique_ptr<Floor>(new PrintFloor);
    if (kind == "history")
        return std::unique_ptr<Floor>(new HistoryFloor);
    if (kind == "annotate")
        return std::unique_ptr<Floor>(new AnnotateFloor);
    if (kind == "diff")
        return std::unique_ptr<Floor>(new DiffFloor);
    if (kind == "clients")
        return std::unique_ptr<Floor>(new ClientsFloor);
    if (kind == "changes")
        return std::unique_ptr<Floor>(new ChangesFloor);
    if (kind == "jobs")
        return std::unique_ptr<Floor>(new JobsFloor);
    if (kind == "files")
        return std::unique_ptr<Floor>(new FilesFloor);
    if (kind == "changelist")
        return std::unique_ptr<Floor>(new ChangelistFloor);
    if (kind == "pending")
        return std::unique_ptr<Floor>(new PendingFloor);
    if (kind == "changesfeed")
        return std::unique_ptr<Floor>(new ChangesFeedFloor);
    if (kind == "jobsfeed")
        return std::unique_ptr<Floor>(new JobsFeedFloor);
    return nullptr;
}

struct Settings {
    std::string kind, user, client, check;
    int rows = 0;
};

// The cache tokens a kind of page makes besides its rows' own: its
// frame's (the links of the information pane and the menu bar, made on
// every request) and a list's one token of its rows' links. The bench
// compares the floor's tokens with those on the page.
int FrameTokens(const std::string &kind)
{
    static const struct {
        const char *kind;
        int tokens;
    } kTable[] = {
        {"folder", 40}, {"print", 39}, {"history", 68}, {"annotate", 68}, {"diff", 68},
        {"clients", 14}, {"changes", 14}, {"jobs", 15}, {"files", 17}, {"changesfeed", 1},
        {"jobsfeed", 0}, {"pending", 11}, {"changelist", 18},
    };
    for (const auto &k : kTable)
        if (kind == k.kind)
            return k.tokens;
    return 0;
}

bool WriteAll(int fd, const char *data, size_t size)
{
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// The answer in place of the page when the server could not be reached or
// dropped the connection: a page made of no replies is no page.
const char kNoServer[] = "HTTP/1.0 502 Bad Gateway\r\nContent-Type: text/plain\r\n\r\n"
                         "The floor got no answers from the version-control server.\n";

} // namespace

// Reads a request head from `in`, runs the commands, does the page's work
// on their replies and writes the page to `out`; false when the request
// ended before its head or the server gave no answers.
__attribute__((noinline)) bool FloorRequest(int in, int out, const char *server, int argc,
                                            char **argv, const std::string &page,
                                            const Settings &settings)
{
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n <= 0)
            return false;
        head.append(buf, (size_t)n);
    }
    std::unique_ptr<Floor> floor = MakeFloor(settings.kind);
    floor->rowLimit = settings.rows;
    floor->user = settings.user;
    if (!settings.check.empty())
        floor->Pieces();
    floor->Tokens(FrameTokens(settings.kind));
    ClientApi api;
    api.SetPort(server);
    if (!settings.user.empty())
        api.SetUser(settings.user.c_str());
    if (!settings.client.empty())
        api.SetClient(settings.client.c_str());
    api.SetProtocol("tag", "");
    Error e;
    api.Init(&e);
    bool answered = !e.Test();
    if (answered) {
        // The commands, one after another, separated by ";" words.
        for (int i = 0; i < argc;) {
            int n = 1;
            while (i + n < argc && strcmp(argv[i + n], ";"))
                ++n;
            api.SetArgv(n - 1, argv + i + 1);
            floor->Command(argv[i]);
            api.Run(argv[i], floor.get());
            i += n + 1;
        }
        answered = !api.Dropped();
        api.Release(&e);
    }
    if (!answered || e.Test()) {
        WriteAll(out, kNoServer, sizeof kNoServer - 1);
        return false;
    }
    floor->Done();
    floor->out.Append(floor->tail);
    if (!settings.check.empty()) {
        FILE *f = fopen(settings.check.c_str(), "wb");
        if (f) {
            fwrite(floor->out.Data(), 1, floor->out.Length(), f);
            fclose(f);
        }
        f = fopen((settings.check + ".rows").c_str(), "w");
        if (f) {
            fprintf(f, "%d %d %d\n", floor->shown, floor->more, floor->tokens);
            fclose(f);
        }
    }
    return WriteAll(out, page.data(), page.size());
}

int main(int argc, char **argv)
{
    const char *usage =
        "usage: page_floor [--once] [--check FILE] --kind KIND [--rows N] [-u USER] "
        "[-c CLIENT] SERVER_ADDRESS PAGE_FILE COMMAND [ARGUMENT...] [\";\" COMMAND "
        "[ARGUMENT...]]...\n";
    bool once = false;
    Settings settings;
    while (argc > 1 && argv[1][0] == '-') {
        std::string option = argv[1];
        if (option == "--once") {
            once = true;
            --argc;
            ++argv;
            continue;
        }
        if (argc < 3) {
            fputs(usage, stderr);
            return 2;
        }
        if (option == "--check")
            settings.check = argv[2];
        else if (option == "--kind")
            settings.kind = argv[2];
        else if (option == "--rows")
            settings.rows = atoi(argv[2]);
        else if (option == "-u")
            settings.user = argv[2];
        else if (option == "-c")
            settings.client = argv[2];
        else {
            fputs(usage, stderr);
            return 2;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc < 4 || !MakeFloor(settings.kind)) {
        fputs(usage, stderr);
        return 2;
    }
    static const Places kPlaces;
    places = &kPlaces;
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();
    signal(SIGPIPE, SIG_IGN);
    if (once) {
        return FloorRequest(0, 1, argv[1], argc - 3, argv + 3, page, settings) ? 0 : 1;
    }

    sockaddr_in sa;
    int listener = ListenOnLoopback(&sa, 128);
    if (listener < 0) {
        perror("page_floor");
        return 1;
    }
    printf("%d\n", ntohs(sa.sin_port));
    fflush(stdout);
    signal(SIGCHLD, SIG_IGN); // children are reaped by the system
    for (;;) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        pid_t child = fork();
        if (child == 0) {
            close(listener);
            FloorRequest(fd, fd, argv[1], argc - 3, argv + 3, page, settings);
            close(fd);
            _exit(0);
        }
        close(fd);
    }
}
