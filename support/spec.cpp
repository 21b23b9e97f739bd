/*
 * Converts form definitions between their encoded string and a list of SpecField objects, and uses
 * that list to write and read form text. Spec::Decode adds one field at a time and lets
 * SpecField::Decode move a shared cursor past its definition; Encode writes the same form back.
 * Parse takes tokens from a SpecLexer, finds the field of each tag and stores its values through
 * SpecData, while Format and CopyToDict fetch them from there. A Spec holds no form values itself,
 * just the definitions, and owns its fields.
 */
#include "support/spec.h"

#include <climits>

#include "support/msgs.h"
#include "support/specdata.h"
#include "support/speclexer.h"
#include "support/strdict.h"

namespace {

// A name's position is what gets stored in type, so the order must agree with the SDT_ constants.
// The same holds for the next two tables with opt and fmt.
const char *const kTypeNames[] = {"word",  "wlist", "select", "line",
                                  "llist", "date",  "text",   "bulk"};
const char *const kOptNames[] = {"optional", "default", "required", "once", "always", "key"};
const char *const kFmtNames[] = {"normal", "L", "R", "I"};

const int kTypeCount = sizeof(kTypeNames) / sizeof(kTypeNames[0]);
const int kOptCount = sizeof(kOptNames) / sizeof(kOptNames[0]);
const int kFmtCount = sizeof(kFmtNames) / sizeof(kFmtNames[0]);

// The position of name in a vocabulary, or -1.
int Lookup(const char *const *names, int count, const char *name)
{
    // The match is exact, letter case included, unlike that of field tags.
    for (int i = 0; i < count; ++i)
        if (!strcmp(names[i], name))
            return i;
    return -1;
}

const char *NameOf(const char *const *names, int count, int value)
{
    // A value out of range reads as the first name, so the result is never null.
    return value >= 0 && value < count ? names[value] : names[0];
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Field names stand at the start of a line of form text, so they can hold
// none of the bytes that end or split a tag there.
int GoodTag(const StrPtr &tag)
{
    if (tag.IsEmpty())
        return 0;
    for (int i = 0; i < tag.Length(); ++i)
        if (!tag[i] || strchr(" \t\r\n:#", tag[i]))
            return 0;
    return 1;
}

// Equal ignoring ASCII letter case, over the whole length of both.
int FoldEqual(const char *a, int alen, const char *b, int blen)
{
    if (alen != blen)
        return 0;
    for (int i = 0; i < alen; ++i)
        if (StrPtr::Fold(a[i]) != StrPtr::Fold(b[i]))
            return 0;
    return 1;
}

// Appends text to out, every line end followed by a tab, so that a value
// that holds line ends continues on indented lines and can never start a
// line of form text of its own.
void AppendIndented(StrBuf *out, const StrPtr &text)
{
    // The caller writes the first tab: "a\nb" comes out as "a\n\tb". Text that ends in a line end
    // leaves a lone tab behind it.
    const char *p = text.Text();
    const char *end = text.End();
    while (p < end) {
        const char *nl = (const char *)memchr(p, '\n', end - p);
        if (!nl) {
            out->Append(p, (int)(end - p));
            return;
        }
        out->Append(p, (int)(nl - p) + 1);
        out->Extend('\t');
        p = nl + 1;
    }
}

// Appends "\t" value, "\t# " comment (each when given) and a newline.
void AppendValueLine(StrBuf *out, const StrPtr *value, const char *cmt)
{
    // With neither value nor comment this writes a bare newline, which is how Format ends the line
    // of a default field that has no value.
    if (value) {
        out->Extend('\t');
        AppendIndented(out, *value);
    }
    if (cmt) {
        out->Append("\t# ");
        AppendIndented(out, StrRef(cmt));
    }
    out->Extend('\n');
}

// Appends a text value as indented lines; the last line always ends in a
// newline.
void AppendText(StrBuf *out, const StrPtr &text)
{
    // The text must not be empty, since its last byte is read; Format checks that. A final newline
    // is cut off before indenting and written again after it, so "a\nb" and "a\nb\n" both give
    // "\ta\n\tb\n".
    int len = text.Length();
    int ends = text[len - 1] == '\n';
    out->Extend('\t');
    AppendIndented(out, StrRef(text.Text(), ends ? len - 1 : len));
    out->Extend('\n');
}

} // namespace

// Items at their usual setting are left out, so whoever reads the string must assume the same
// settings. A required word field "Rev" at its own position, with one word and nothing else set,
// gives "Rev;opt:required;rq;;".
void SpecField::Encode(StrBuf *out, int position) const
{
    out->Append(&tag);
    if (code != position)
        *out << ";code:" << code;
    if (type != SDT_WORD)
        *out << ";type:" << TypeName();
    // A key field has no opt item: it is written as ";rq;ro", which Decode turns back into
    // SDO_KEY.
    if (opt != SDO_OPTIONAL && opt != SDO_KEY)
        *out << ";opt:" << OptName();
    if (fmt != SDF_NORMAL)
        *out << ";fmt:" << FmtName();
    if (IsWordType()) {
        if (words != 1)
            *out << ";words:" << (int)words;
        if (maxWords != 0)
            *out << ";maxwords:" << (int)maxWords;
    }
    if (opt == SDO_REQUIRED || opt == SDO_KEY)
        out->Append(";rq");
    if (opt == SDO_ONCE || opt == SDO_ALWAYS || opt == SDO_KEY)
        out->Append(";ro");
    if (seq)
        *out << ";seq:" << seq;
    if (maxLength)
        *out << ";len:" << (int)maxLength;
    // Presets and values are written as they are, and Decode splits items at ';', so neither may
    // contain one. A ':' does no harm, as just the first one in an item splits it.
    if (!presets.IsEmpty())
        *out << ";pre:" << presets;
    if (!values.IsEmpty())
        *out << ";val:" << values;
    out->Append(";;");
}

void SpecField::Decode(StrRef *cursor, Error *e)
{
    // With "Rev;code:5;;Next;;" the tag is "Rev", the one item sets code to 5, and the empty item
    // leaves the cursor at "Next;;". A definition that simply runs to the end of the string is
    // accepted too.
    const char *p = cursor->Text();
    const char *end = cursor->End();
    const char *semi = (const char *)memchr(p, ';', end - p);
    const char *tagEnd = semi ? semi : end;
    tag.Set(p, (int)(tagEnd - p));
    p = semi ? semi + 1 : end;

    int rq = 0, ro = 0;
    StrBuf key, value;
    while (p < end) {
        semi = (const char *)memchr(p, ';', end - p);
        const char *itemEnd = semi ? semi : end;
        const char *next = semi ? semi + 1 : end;
        if (itemEnd == p) { // the empty item ends the definition
            p = next;
            break;
        }
        // Searched within the item alone. An item without a colon, such as "rq", is all key and
        // gets an empty value.
        const char *colon = (const char *)memchr(p, ':', itemEnd - p);
        key.Set(p, (int)((colon ? colon : itemEnd) - p));
        if (colon)
            value.Set(colon + 1, (int)(itemEnd - colon - 1));
        else
            value.Clear();
        value.Terminate();
        p = next;

        // Numbers are clamped before they are narrowed: a len of 40000 becomes 32767, where a
        // plain cast would usually make it negative. Keys not listed here are skipped without an
        // error.
        if (key == "words")
            words = (int8_t)Clamp(value.Atoi(), 0, kMaxWords);
        else if (key == "maxwords")
            maxWords = (int8_t)Clamp(value.Atoi(), 0, kMaxWords);
        else if (key == "code")
            code = value.Atoi();
        else if (key == "len")
            maxLength = (int16_t)Clamp(value.Atoi(), 0, INT16_MAX);
        else if (key == "seq")
            seq = value.Atoi();
        else if (key == "type")
            SetType(value.Text(), e);
        else if (key == "opt")
            SetOpt(value.Text(), e);
        else if (key == "fmt")
            SetFmt(value.Text());
        else if (key == "pre")
            presets.Set(value);
        else if (key == "val")
            values.Set(value);
        else if (key == "rq")
            rq = 1;
        else if (key == "ro")
            ro = 1;
        if (e->Test())
            break;
    }

    // Done after the loop, so the order of the items does not matter. The flags decide when opt is
    // still optional: both make a key, rq alone required, ro alone always. Any other opt stands,
    // except that required with ro becomes a key.
    if (opt == SDO_OPTIONAL) {
        if (rq && ro)
            opt = SDO_KEY;
        else if (rq)
            opt = SDO_REQUIRED;
        else if (ro)
            opt = SDO_ALWAYS;
    } else if (opt == SDO_REQUIRED && ro) {
        opt = SDO_KEY;
    }
    // The cursor moves on even after an error, which lets Spec::Decode quote the text that was
    // consumed.
    cursor->Set(p, (int)(end - p));
}

void SpecField::SetType(const char *name, Error *e)
{
    SetFrom(kTypeNames, kTypeCount, name, &type, MsgDb::FieldTypeBad, e);
}

void SpecField::SetOpt(const char *name, Error *e)
{
    SetFrom(kOptNames, kOptCount, name, &opt, MsgDb::FieldOptBad, e);
}

void SpecField::SetFrom(const char *const *names, int count, const char *name, int *member,
                        const ErrorId &bad, Error *e)
{
    // On an unknown name the member keeps its value. The error names the field, so Decode has to
    // set the tag before it reads the items.
    int i = Lookup(names, count, name);
    if (i < 0)
        e->Set(bad) << name << tag;
    else
        *member = i;
}

void SpecField::SetFmt(const char *name)
{
    // An unknown format is ignored and leaves fmt as it was; unlike a bad type or opt it sets no
    // error.
    int i = Lookup(kFmtNames, kFmtCount, name);
    if (i >= 0)
        fmt = i;
}

const char *SpecField::TypeName() const { return NameOf(kTypeNames, kTypeCount, type); }
const char *SpecField::OptName() const { return NameOf(kOptNames, kOptCount, opt); }
const char *SpecField::FmtName() const { return NameOf(kFmtNames, kFmtCount, fmt); }

int SpecField::CheckValue(StrBuf &value) const
{
    // Just select fields with a list of values are checked. On a match the caller's value is
    // rewritten in the listed spelling: with "open/closed", "OPEN" becomes "open".
    if (type != SDT_SELECT || values.IsEmpty())
        return 1;
    const char *p = values.Text();
    const char *end = values.End();
    // The end itself is included so that an empty last alternative is tried: "a/" accepts an empty
    // value.
    while (p <= end) {
        const char *slash = (const char *)memchr(p, '/', end - p);
        const char *altEnd = slash ? slash : end;
        if (FoldEqual(p, (int)(altEnd - p), value.Text(), value.Length())) {
            StrBuf alt;
            alt.Set(p, (int)(altEnd - p));
            value.Set(alt);
            return 1;
        }
        if (!slash)
            break;
        p = slash + 1;
    }
    return 0;
}

StrPtr SpecField::GetPreset(const char *value)
{
    // The result is held in presetBuf, so the next call on this field replaces it.
    presetBuf.Clear();
    // For other types the presets are one default, given when no value is named; with a value the
    // result is empty.
    if (type != SDT_SELECT) {
        if (!value)
            presetBuf.Set(presets);
        presetBuf.Terminate();
        return presetBuf;
    }
    // With the presets "open,closed/done", no value (null or empty) gives "open", the first entry
    // without a slash, and "closed" gives "done". The comparison heeds letter case, and without a
    // match the result is empty.
    int vlen = value ? (int)strlen(value) : 0;
    const char *p = presets.Text();
    const char *end = presets.End();
    while (p < end) {
        const char *comma = (const char *)memchr(p, ',', end - p);
        const char *entryEnd = comma ? comma : end;
        const char *slash = (const char *)memchr(p, '/', entryEnd - p);
        if (!vlen && !slash) {
            presetBuf.Set(p, (int)(entryEnd - p));
            break;
        }
        if (vlen && slash && slash - p == vlen && !memcmp(p, value, vlen)) {
            presetBuf.Set(slash + 1, (int)(entryEnd - slash - 1));
            break;
        }
        p = comma ? comma + 1 : end;
    }
    presetBuf.Terminate();
    return presetBuf;
}

int SpecField::Differs(const SpecField &other) const
{
    // A change in fmt, maxWords, seq, maxLength or presets alone does not count as a difference.
    return tag != other.tag || code != other.code || type != other.type || opt != other.opt ||
           words != other.words || values != other.values;
}

Spec::Spec(const char *encoded, const char *text, Error *e)
{
    comment.Set(text ? text : "");
    Decode(StrRef(encoded ? encoded : ""), e);
}

Spec::~Spec()
{
    // The list holds untyped pointers, so the cast is needed for the field's destructor to run.
    for (int i = 0; i < fields.Count(); ++i)
        delete (SpecField *)fields.Get(i);
}

SpecField *Spec::Add(const StrPtr &tag)
{
    SpecField *f = new SpecField;
    f->tag.Set(tag);
    // Taken before Put, so the count is the position the new field will have. Encode leaves the
    // code out as long as the two agree.
    f->index = f->code = fields.Count();
    fields.Put(f);
    return f;
}

SpecField *Spec::Find(const StrPtr &tag, Error *e) const
{
    // Letter case is ignored, and the first field wins if a tag occurs twice. With a null e a miss
    // is silent.
    for (int i = 0; i < fields.Count(); ++i) {
        SpecField *f = Get(i);
        if (FoldEqual(f->tag.Text(), f->tag.Length(), tag.Text(), tag.Length()))
            return f;
    }
    if (e)
        e->Set(MsgDb::FieldUnknown) << tag;
    return nullptr;
}

SpecField *Spec::Find(int code, Error *e) const
{
    for (int i = 0; i < fields.Count(); ++i)
        if (Get(i)->code == code)
            return Get(i);
    if (e)
        e->Set(MsgDb::FieldBadIndex);
    return nullptr;
}

int Spec::Position(const SpecField *f) const
{
    // Compares addresses, so a field of another Spec gives -1.
    for (int i = 0; i < fields.Count(); ++i)
        if (fields.Get(i) == f)
            return i;
    return -1;
}

void Spec::Decode(const StrPtr &encoded, Error *e)
{
    // The cursor points into this copy, which must stay unchanged during the loop. Fields already
    // in the list are kept, and new ones go after them.
    decodeBuf.Set(encoded);
    if (e->Test() || decodeBuf.IsEmpty())
        return;
    StrRef cursor(decodeBuf.Text(), decodeBuf.Length());
    // Each pass consumes at least one byte, so the loop ends.
    while (cursor.Length() > 0) {
        const char *start = cursor.Text();
        // The name is a placeholder that the field's own Decode replaces at once.
        SpecField *f = Add(StrRef("tag"));
        f->Decode(&cursor, e);
        if (!GoodTag(f->tag)) {
            // The definition text of the field, without its ";;".
            int len = (int)(cursor.Text() - start);
            while (len > 0 && start[len - 1] == ';')
                --len;
            // Taken off the list before it is deleted, or the destructor would delete it again.
            fields.Remove(fields.Count() - 1);
            delete f;
            e->Set(MsgDb::Syntax) << StrRef(start, len);
            return;
        }
        // A field with a bad type or opt stays in the list, unlike one with a bad tag.
        if (e->Test())
            return;
    }
}

void Spec::Encode(StrBuf *out) const
{
    out->Clear();
    for (int i = 0; i < fields.Count(); ++i)
        Get(i)->Encode(out, i);
    out->Terminate();
}

void Spec::Format(SpecData *data, StrBuf *out)
{
    out->Set(comment);
    for (int i = 0; i < fields.Count(); ++i) {
        SpecField *f = Get(i);
        const char *cmt = nullptr;
        StrPtr *value = data->GetLine(f, 0, &cmt);
        // A default field is written even without a value, so that its tag shows in the form.
        if (!value && f->opt != SDO_DEFAULT)
            continue;
        // Puts an empty line between fields, but none at the top when there is no comment.
        if (!out->IsEmpty())
            out->Extend('\n');
        out->Append(&f->tag);
        if (f->IsListType()) {
            out->Append(":\n");
            for (int x = 0; value; value = data->GetLine(f, ++x, &cmt))
                AppendValueLine(out, value, cmt);
        } else if (f->IsTextType()) {
            out->Append(":\n");
            if (value && !value->IsEmpty())
                AppendText(out, *value);
        } else {
            out->Extend(':');
            AppendValueLine(out, value, cmt);
        }
    }
    out->Terminate();
}

void Spec::Parse(const char *text, SpecData *data, Error *e, int validate)
{
    int n = fields.Count();
    // The parentheses zero the counts, one for each field by position. They outlast a single tag,
    // so a tag that comes up again carries on from its earlier values.
    int *counts = new int[n > 0 ? n : 1]();
    SpecLexer lexer(text ? text : "");
    StrBuf token;

    while (!e->Test() && lexer.GetToken(0, &token, e) == 1) {
        SpecField *f = Find(token, e);
        // The field comes from Find on this same list, so Position cannot give -1 here.
        if (!f || !ParseValues(lexer, f, &counts[Position(f)], data, e, validate))
            break;
    }

    if (e->Test()) {
        lexer.SetLineError(e);
    } else if (validate) {
        // Reached just when the text was read without error. A required tag that stands there
        // without a value counts as missing, and the first such field is the one reported.
        for (int i = 0; i < n; ++i) {
            SpecField *f = Get(i);
            if ((f->opt == SDO_REQUIRED || f->opt == SDO_KEY) && !counts[i]) {
                e->Set(MsgDb::FieldMissing) << f->tag;
                break;
            }
        }
    }
    delete[] counts;
}

// Reads the values of field f that follow its tag; *count is the number
// of values the field holds so far. Returns 0 when the text or the parse
// ended (an error is in e), 1 when the next tag may follow.
int Spec::ParseValues(SpecLexer &lexer, SpecField *f, int *count, SpecData *data, Error *e,
                      int validate)
{
    StrBuf value;
    for (;;) {
        int result = lexer.GetToken(f->IsTextType(), &value, e);
        // Result 3 ends this field's values, 2 delivers one, and anything else ends the parse.
        if (result == 3)
            return 1;
        if (result != 2)
            return 0;
        // Also catches a single-value field whose tag appears twice, because the count is kept
        // between calls.
        if (*count && !f->IsListType()) {
            e->Set(MsgDb::Field2Many) << f->tag;
            return 0;
        }
        // Must come before SetLine, as CheckValue may change the value to its listed spelling.
        // Without validate the value is stored as it was read.
        if (validate && !f->CheckValue(value)) {
            e->Set(MsgDb::FieldBadVal) << f->tag << f->values;
            return 0;
        }
        data->SetLine(f, (*count)++, &value, e);
        if (e->Test())
            return 0;
        // A text field is one value, so the next token is already a tag.
        if (f->IsTextType())
            return 1;
    }
}

void Spec::CopyToDict(SpecData *data, StrDict *dict)
{
    // The dictionary is not cleared first, and a field without a value adds nothing.
    for (int i = 0; i < fields.Count(); ++i) {
        SpecField *f = Get(i);
        const char *cmt;
        if (f->IsListType()) {
            StrPtr *value;
            // List values are stored under the tag and their number from 0, up to the first line
            // that is null.
            for (int x = 0; (value = data->GetLine(f, x, &cmt)); ++x)
                dict->SetVar(f->tag, x, *value);
        } else if (StrPtr *value = data->GetLine(f, 0, &cmt)) {
            dict->PutVar(f->tag, *value);
        }
    }
}
