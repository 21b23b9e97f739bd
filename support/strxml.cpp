/*
 * Appends a command's output as XML to the object's own buffer. Begin records the encoding and the
 * command name that later calls read, so it has to come first, and End comes last. Tagged walks a
 * dictionary by index, writes plain variables as elements and hands a numbered one to ListGroup,
 * which writes the whole list, calls itself for nested ones and returns the last index it used.
 * Values pass through AppendChars in a mode that follows the recorded encoding. For the annotate
 * command the first result leaves a list open, and listName remembers it until End.
 */
#include "support/strxml.h"


#include "support/datetime.h"
#include "support/strdict.h"
#include "support/strtools.h"

namespace {

// What becomes of bytes of 128 and above.
enum HighBytes {
    HIGH_UTF8, // kept when they form valid UTF-8, else replaced
    HIGH_REF,  // each a numeric character reference of its byte value
    HIGH_RAW,  // kept as they are (characters of ISO-8859-1)
};

// Nested lists deeper than this are written as plain members.
const int kMaxNesting = 4;

void Replacement(StrBuf *out, int high)
{
    // U+FFFD goes out as its three UTF-8 bytes or as a reference; ISO-8859-1 has no byte for it,
    // so raw text gets '?'.
    if (high == HIGH_UTF8)
        out->Append("\xEF\xBF\xBD");
    else if (high == HIGH_REF)
        out->Append("&#65533;");
    else
        out->Extend('?');
}

// XML 1.0 allows only tab, line feed and carriage return below 0x20, even as references, so the
// others are replaced rather than escaped.
int IsXmlControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// Appends len bytes at p as XML character data: with escape, markup
// characters as entities; with cdata, "]]>" split across two sections.
void AppendChars(StrBuf *out, const char *p, int len, int escape, int cdata, int high)
{
    const char *end = p + len;
    while (p < end) {
        unsigned char c = (unsigned char)*p;
        if (IsXmlControl(c)) {
            Replacement(out, high);
            ++p;
        } else if (c < 0x80) {
            if (escape && c == '<')
                out->Append("&lt;");
            else if (escape && c == '>')
                out->Append("&gt;");
            else if (escape && c == '&')
                out->Append("&amp;");
            else if (escape && c == '"')
                out->Append("&quot;");
            else if (cdata && c == ']' && end - p >= 3 && p[1] == ']' && p[2] == '>') {
                // The first section ends after "]]" and the next starts with ">", so a parser
                // joins them back to "]]>". The step of 2 and the common one below pass all three
                // input bytes.
                out->Append("]]]]><![CDATA[>");
                p += 2;
            } else
                out->Extend((char)c);
            ++p;
        } else if (high == HIGH_RAW) {
            out->Extend((char)c);
            ++p;
        } else if (high == HIGH_REF) {
            *out << "&#" << (int)c << ";";
            ++p;
        } else {
            unsigned code;
            int n = StrTools::DecodeUTF8(p, end, &code);
            // These two code points can be decoded, but XML excludes them. After a failure only
            // one byte is passed, so decoding resumes at the very next byte.
            if (!n || code == 0xFFFE || code == 0xFFFF) {
                Replacement(out, high);
                ++p;
            } else {
                out->Append(p, n);
                p += n;
            }
        }
    }
}

// The name a variable's element takes: lower case, "_" before a leading
// digit, and the first occurrence of prefix (when given) removed.
void LogicalName(const StrPtr &var, const StrPtr *prefix, StrBuf *out)
{
    out->Clear();
    if (var.Length() && var[0] >= '0' && var[0] <= '9')
        out->Extend('_');
    out->Append(&var);
    out->Terminate();
    StrTools::Lower(*out);
    if (!prefix || prefix->IsEmpty())
        return;
    const char *at =
        (const char *)memmem(out->Text(), out->Length(), prefix->Text(), prefix->Length());
    if (!at) {
        return;
    }
    // For "how0,1" and the prefix "0,", pos is 3 and rest is "1", which gives "how1".
    int pos = (int)(at - out->Text());
    StrBuf rest;
    rest.Append(at + prefix->Length(), out->Length() - pos - prefix->Length());
    out->TruncateTo(pos);
    out->Append(&rest);
}

int IsNameStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

int IsNameChar(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Appends name as an XML element name: bytes that cannot stand in a name
// become '_', and a name that cannot start as it is gets a leading '_'.
void AppendName(StrBuf *out, const StrPtr &name)
{
    // The bad first byte is still written by the loop: "1a" becomes "_1a", "$a" becomes "__a" and
    // an empty name "_".
    if (name.IsEmpty() || !IsNameStart(name.UText()[0]))
        out->Extend('_');
    for (int i = 0; i < name.Length(); ++i) {
        unsigned char c = name.UText()[i];
        out->Extend(IsNameChar(c) ? (char)c : '_');
    }
}

int NeedsCdata(const StrPtr &value)
{
    for (int i = 0; i < value.Length(); ++i) {
        char c = value[i];
        if (c == '\n' || c == '\t' || (c == ' ' && i + 1 < value.Length() && value[i + 1] == ' '))
            return 1;
    }
    return 0;
}

int EndsWith(const StrPtr &s, const StrPtr &tail)
{
    return s.Length() >= tail.Length() &&
           !memcmp(s.Text() + s.Length() - tail.Length(), tail.Text(), tail.Length());
}

} // namespace

StrXml::~StrXml() = default;

void StrXml::StartTag(const StrPtr &name, const char *suffix)
{
    Extend('<');
    AppendName(this, name);
    Append(suffix);
    Append(">\n");
}

void StrXml::EndTag(const StrPtr &name, const char *suffix)
{
    Append("</");
    AppendName(this, name);
    Append(suffix);
    Append(">\n");
}

void StrXml::Attribute(const char *name, const StrPtr &value)
{
    Extend(' ');
    Append(name);
    Append("=\"");
    AppendEscaped(value);
    Extend('"');
}

void StrXml::AppendEscaped(const StrPtr &text)
{
    AppendChars(this, text.Text(), text.Length(), 1, 0, utf8 ? HIGH_UTF8 : HIGH_REF);
}

void StrXml::AppendCdata(const StrPtr &text)
{
    // A CDATA section cannot hold character references, so an ISO-8859-1 document takes high bytes
    // as they are here, where AppendEscaped writes references.
    AppendChars(this, text.Text(), text.Length(), 0, 1, utf8 ? HIGH_UTF8 : HIGH_RAW);
}

StrPtr *StrXml::Escape(const char *text, int keepHigh)
{
    escBuf.Clear();
    if (text)
        AppendChars(&escBuf, text, (int)strlen(text), 1, 0, keepHigh ? HIGH_UTF8 : HIGH_REF);
    escBuf.Terminate();
    return &escBuf;
}

void StrXml::Begin(const StrPtr &cmd, const StrPtr &args, const StrPtr &server, const StrPtr &user,
                   const char *client, int isUtf8)
{
    utf8 = isUtf8 ? 1 : 0;
    command.Set(cmd);
    // A list name left from a document that never reached End would make the next End close tags
    // that were not opened.
    listName.Clear();
    listName.Terminate();

    Append("<?xml version='1.0' encoding='");
    Append(utf8 ? "UTF-8" : "ISO-8859-1");
    Append("'?>\n<quorvant");
    Attribute("command", command);
    if (!args.IsEmpty())
        Attribute("args", args);
    Attribute("server", server);
    Attribute("user", user);
    Attribute("client", StrRef(client ? client : ""));

    char stamp[DateTime::BufSize];
    DateTime(DateTime::Now()).FormatDayDate(stamp);
    Attribute("time", StrRef(stamp));
    Append(">\n");
}

void StrXml::Message(const char *element, const char *text)
{
    Extend('<');
    Append(element);
    Append(">\n<![CDATA[\n");
    AppendCdata(StrRef(text ? text : ""));
    Append("]]>\n</");
    Append(element);
    Append(">\n");
}

void StrXml::Info(const char *text) { Message("info", text); }
void StrXml::Text(const char *text) { Message("text", text); }
void StrXml::ErrorText(const char *text) { Message("error", text); }

void StrXml::Element(const StrPtr &name, const StrPtr &value, int cdataWhenNeeded)
{
    Extend('<');
    AppendName(this, name);
    if (value.IsEmpty()) {
        Append("/>\n");
        return;
    }
    Extend('>');
    if (cdataWhenNeeded && NeedsCdata(value)) {
        Append("\n<![CDATA[");
        AppendCdata(value);
        Append("]]>\n");
    } else {
        AppendEscaped(value);
    }
    EndTag(name);
}

void StrXml::Tagged(StrDict *dict)
{
    StrRef var, value;
    StrBuf name;
    int wrote = 0;
    for (int i = 0; dict->VarAt(i, var, value); ++i) {
        if (var == "func")
            continue;
        if (var == "specdef") {
            // Written without opening the command's element, so a result with nothing else leaves
            // wrote at 0 and returns early.
            Append("<specdef>");
            AppendEscaped(value);
            Append("</specdef>\n");
            continue;
        }
        if (!wrote) {
            StartTag(command);
            wrote = 1;
        }
        LogicalName(var, nullptr, &name);
        // A final '0' marks the first variable of a list. ListGroup returns the last index it
        // consumed, and the loop's ++i steps to the one after it.
        if (name.Length() && name.End()[-1] == '0')
            i = ListGroup(dict, i, nullptr, nullptr, 0);
        else
            Element(name, value, 1);
    }
    if (!wrote)
        return;
    // The first annotate result keeps its element open and starts the list; later results find
    // listName set and become complete elements inside it.
    if (command == "annotate" && listName.IsEmpty()) {
        listName.Set("fileLines");
        StartTag(listName);
    } else {
        EndTag(command);
    }
}

// Writes the list that starts at variable i, whose logical name must not be empty. For rev0,
// change0, rev1, change1 the base is "rev": item 0 takes "change" as a member, rev1 matches the
// key and opens item 1, and the result is 3 if i was 0. prefix is the outer item's number with a
// comma, and stop is the name that starts the outer list's next item; both are null at the top
// level.
int StrXml::ListGroup(StrDict *dict, int i, const StrPtr *prefix, const StrPtr *stop, int depth)
{
    StrRef var, value;
    StrBuf name, base, suffix, key, member;
    dict->VarAt(i, var, value);
    LogicalName(var, prefix, &name);
    base.Set(name.Text(), name.Length() - 1);
    StartTag(base, "s");

    int last = i;
    for (int k = 1;; ++k) {
        // The item starting at variable `last`.
        dict->VarAt(last, var, value);
        LogicalName(var, prefix, &name);
        suffix.Set(name.Text() + base.Length(), name.Length() - base.Length());
        key.Set(base);
        key << k;

        Extend('<');
        AppendName(this, base);
        if (!value.IsEmpty())
            Attribute("value", value);
        if (prefix) {
            // In a nested list id1 is the outer item's number and id2 the item's own: the prefix
            // "0," and the suffix "1" give "0" and "1".
            const char *comma = (const char *)memchr(prefix->Text(), ',', prefix->Length());
            int len = comma ? (int)(comma - prefix->Text()) : prefix->Length();
            Attribute("id1", StrRef(prefix->Text(), len));
            Attribute("id2", suffix);
        } else {
            Attribute("id1", suffix);
        }
        Append(">\n");

        int listEnds = 0;
        for (int j = last + 1; dict->VarAt(j, var, value); ++j) {
            LogicalName(var, prefix, &name);
            if (name == key || (stop && name == *stop))
                break;
            // A comma left in the name means a list inside this item, and both indexes then jump
            // to its last variable. At the nesting limit the variable goes on to the member test
            // instead.
            if (memchr(name.Text(), ',', name.Length()) && depth < kMaxNesting) {
                StrBuf inner(suffix);
                inner.Extend(',');
                last = j = ListGroup(dict, j, &inner, &key, depth + 1);
                continue;
            }
            // A variable without this item's number, such as "user" after "change0", ends the
            // whole list and is left to the caller.
            if (!EndsWith(name, suffix)) {
                listEnds = 1;
                break;
            }
            member.Set(name.Text(), name.Length() - suffix.Length());
            Element(member, value, 0);
            last = j;
        }
        EndTag(base);

        // The item may have ended at the next key, at stop or at the dictionary's end; only the
        // key continues this list.
        if (!listEnds && dict->VarAt(last + 1, var, value)) {
            LogicalName(var, prefix, &name);
            if (name == key) {
                ++last;
                continue;
            }
        }
        EndTag(base, "s");
        return last;
    }
}

void StrXml::End()
{
    if (!listName.IsEmpty()) {
        EndTag(listName);
        EndTag(command);
        listName.Clear();
        listName.Terminate();
    }
    Append("</quorvant>\n");
}
