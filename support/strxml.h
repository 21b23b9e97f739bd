// The XML form of one server command's output: a declaration, a root
// element naming the command and the connection, one element per message
// or tagged result, and the root's end. The object itself holds the text
// written so far; a caller may send it and Clear() the object between
// calls, since the writer keeps its own state apart.
//
// The document is always well-formed: attribute values and element text
// are escaped, CDATA sections are split around "]]>", bytes that XML does
// not allow and, in UTF-8 documents, invalid UTF-8 are replaced, and
// element names made from variable names are reduced to name characters.
#pragma once

#include "support/strbuf.h"

class StrDict;

class StrXml : public StrBuf {
  public:
    StrXml() = default;
    StrXml(const StrXml &) = delete;
    StrXml &operator=(const StrXml &) = delete;
    virtual ~StrXml();

    // StrPtr::Text stays visible next to the text-message writer.
    using StrPtr::Text;

    // The declaration (UTF-8 or ISO-8859-1 after utf8) and the root's
    // start tag with the command, args (when given), server, user, client
    // and local time attributes.
    void Begin(const StrPtr &command, const StrPtr &args, const StrPtr &server, const StrPtr &user,
               const char *client, int utf8);
    // A message in a CDATA section inside <info>, <text> or <error>.
    void Info(const char *text);
    void Text(const char *text);
    void ErrorText(const char *text);
    // One tagged result: an element per variable, numbered variables
    // (name0, name1, ...) grouped into lists.
    void Tagged(StrDict *dict);
    // Closes what is open and the root.
    void End();

    // text with '<', '>', '&' and '"' as entities; bytes of 128 and above
    // kept as UTF-8 when keepHigh is set, else written as numeric
    // references of their byte value. Held until the next call.
    StrPtr *Escape(const char *text, int keepHigh);

  private:
    void Message(const char *element, const char *text);
    void Element(const StrPtr &name, const StrPtr &value, int cdataWhenNeeded);
    int ListGroup(StrDict *dict, int i, const StrPtr *prefix, const StrPtr *stop, int depth);
    void StartTag(const StrPtr &name, const char *suffix = "");
    void EndTag(const StrPtr &name, const char *suffix = "");
    void Attribute(const char *name, const StrPtr &value);
    void AppendEscaped(const StrPtr &text);
    void AppendCdata(const StrPtr &text);

    int utf8 = 1;
    StrBuf command;
    StrBuf listName;
    StrBuf escBuf;
};
