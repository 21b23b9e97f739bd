// Forms: a Spec is the ordered list of fields of one kind of form (a
// workspace, a label, a job, ...). Its shape travels as a definition
// string, a run of field definitions such as
//     Owner;code:302;rq;len:32;;Status;type:select;val:open/closed;;
// and its content as form text, lines of "Tag:<tab>value" with list and
// text fields continued on indented lines. Values are read and stored
// through a SpecData (support/specdata.h); form text is cut into tokens
// by SpecLexer (support/speclexer.h).
#pragma once

#include <cstdint>

#include "support/error.h"
#include "support/strbuf.h"
#include "support/vararray.h"

class SpecData;
class SpecLexer;
class StrDict;

// Field types; the names are the words of the definition string.
enum SpecType {
    SDT_WORD = 0,   // "word": one value of words .. maxWords words
    SDT_WLIST = 1,  // "wlist": a list of word values
    SDT_SELECT = 2, // "select": one word out of `values`
    SDT_LINE = 3,   // "line": one line
    SDT_LLIST = 4,  // "llist": a list of lines
    SDT_DATE = 5,   // "date": one line
    SDT_TEXT = 6,   // "text": one multi-line value
    SDT_BULK = 7,   // "bulk": as text
};

// Field options.
enum SpecOpt {
    SDO_OPTIONAL = 0, // may be absent
    SDO_DEFAULT = 1,  // written even without a value
    SDO_REQUIRED = 2, // must be present when validating
    SDO_ONCE = 3,     // read-only once set
    SDO_ALWAYS = 4,   // always read-only
    SDO_KEY = 5,      // required and read-only
};

// Layout hints; only stored here, the pages place fields by them.
enum SpecFmt {
    SDF_NORMAL = 0,
    SDF_LEFT = 1,   // "L"
    SDF_RIGHT = 2,  // "R"
    SDF_INDENT = 3, // "I"
};

class SpecField {
  public:
    // The most words a word-type value holds (the size of the word table
    // of SpecData); word counts from a definition are clamped to it.
    static const int kMaxWords = 10;

    SpecField() = default;
    SpecField(const SpecField &) = delete;
    SpecField &operator=(const SpecField &) = delete;

    // Appends the field's definition; `position` is the field's place in
    // its spec (the code is written only when it differs).
    void Encode(StrBuf *out, int position) const;
    // Reads one field definition at the cursor and moves past it.
    void Decode(StrRef *cursor, Error *e);

    // Set from the vocabulary's names; unknown type and option names are
    // reported, an unknown layout hint is ignored.
    void SetType(const char *name, Error *e);
    void SetOpt(const char *name, Error *e);
    void SetFmt(const char *name);
    const char *TypeName() const;
    const char *OptName() const;
    const char *FmtName() const;

    // 0 when this is a select field with alternatives and value is none
    // of them; a match takes the alternative's letter case.
    int CheckValue(StrBuf &value) const;
    // The preset text for value (null: the field's default preset).
    StrPtr GetPreset(const char *value);
    // 1 when tag, code, type, option, word count or values differ.
    int Differs(const SpecField &other) const;

    int IsWordType() const { return type == SDT_WORD || type == SDT_WLIST || type == SDT_SELECT; }
    int IsListType() const { return type == SDT_WLIST || type == SDT_LLIST; }
    int IsTextType() const { return type == SDT_TEXT || type == SDT_BULK; }

    int type = SDT_WORD;
    StrBuf tag;
    StrBuf presets;
    StrBuf values;
    int code = 0;
    int8_t words = 1;
    int16_t maxLength = 0;
    int opt = SDO_OPTIONAL;
    int8_t maxWords = 0;
    int fmt = SDF_NORMAL;
    int seq = 0;
    int index = 0;
    StrBuf presetBuf;

  private:
    void SetFrom(const char *const *names, int count, const char *name, int *member,
                 const ErrorId &bad, Error *e);
};

class Spec {
  public:
    Spec() = default;
    // `comment` is kept as a view: the caller's text must outlive the spec.
    Spec(const char *encoded, const char *comment, Error *e);
    Spec(const Spec &) = delete;
    Spec &operator=(const Spec &) = delete;
    ~Spec();

    // A new field with the defaults, its index and code its position.
    SpecField *Add(const StrPtr &tag);
    int Count() const { return fields.Count(); }
    SpecField *Get(int i) const { return (SpecField *)fields.Get(i); }
    // The first field whose tag equals tag ignoring ASCII letter case.
    SpecField *Find(const StrPtr &tag, Error *e = nullptr) const;
    SpecField *Find(int code, Error *e = nullptr) const;

    // Appends the fields of a definition string. A definition whose field
    // names could not stand in form text (empty, or holding a blank, a
    // line end, ':' or '#') fails with a syntax error at that field.
    void Decode(const StrPtr &encoded, Error *e);
    void Encode(StrBuf *out) const;

    // Writes the form text of data.
    void Format(SpecData *data, StrBuf *out);
    // Reads form text into data; with validate, select values are checked
    // and required fields must be present.
    void Parse(const char *text, SpecData *data, Error *e, int validate);
    // Every value into dict: list values under the tag and their index,
    // the others under the tag.
    void CopyToDict(SpecData *data, StrDict *dict);

    void SetComment(const char *text) { comment.Set(text); }
    const StrPtr &GetComment() const { return comment; }

  private:
    int Position(const SpecField *f) const;
    int ParseValues(SpecLexer &lexer, SpecField *f, int *count, SpecData *data, Error *e,
                    int validate);

    StrRef comment;
    VarArray fields;
    StrBuf decodeBuf;
};
