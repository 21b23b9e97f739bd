// The text of a workspace file in a browser's text area (the in-browser
// edit form and the three-way resolve page), and the file's bytes again
// from the text the browser posts back.
//
// The pages that hold such a text area, and their forms, declare UTF-8:
// a browser posts the text as UTF-8, every line end as CR LF. The file's
// bytes are shown as UTF-8:
//   - converted from the file's character set when a converter is given
//     and it reads them (a merge result on a unicode server);
//   - as they are when they are UTF-8;
//   - otherwise one character a byte, as browsers decode windows-1252
//     (every one of the 256 bytes has a character of its own there).
// Back from the browser (its CR LF pairs already made LF):
//   - a text equal to the one shown, line ends aside, gives the file's
//     own bytes, unchanged;
//   - any other text gets the file's line ends (CR LF when every line end
//     of the file is CR LF, else LF, a lone CR kept) and goes back into
//     the file's set; a character the set cannot hold refuses the text.
// A text area cannot carry a NUL byte (a browser replaces it), so a file
// holding one refuses every text, and so does a posted text holding one.
#pragma once

#include "support/strbuf.h"

class CharSetCvt;

class q9wEditText {
  public:
    enum Kind { Utf8, SingleByte, Converted };

    // bytes: the file's content as its file class reads it, kept by the
    // caller while this object lives. toUtf8 (not owned, may be null):
    // the converter from the file's character set.
    explicit q9wEditText(const StrPtr &bytes, CharSetCvt *toUtf8 = nullptr);

    Kind kind = Utf8;
    // The text as the text area shows it, UTF-8.
    const StrBuf &Shown() const { return shown; }
    // The shown text escaped for the inside of a text area: the HTML
    // references of "<", ">", "&", quotes and "/", control characters
    // other than tab, line feed and carriage return as numeric
    // references (so that they come back), a NUL as U+FFFD.
    void Escaped(StrBuf &out) const;
    // The file's bytes for the posted text; 0 with the refusal in why.
    int Bytes(const StrPtr &posted, StrBuf &out, StrBuf &why) const;

    // The text of a text area from its posted form value (URL-encoded,
    // "+" a blank): decoded, the CR of every CR LF pair taken away (a
    // lone CR stays). A NUL byte, encoded or not, refuses the text (null
    // when it is taken); a file is never written with anything in its
    // place.
    static const char *FromForm(const StrPtr &value, StrBuf &text);
    static const char kNulInText[];

    // How browsers decode a byte of windows-1252, and the byte of a code
    // point there (-1 for none).
    static unsigned Windows1252(unsigned char byte);
    static int Windows1252Byte(unsigned code);
    // The UTF-8 text in the set that toUtf8 reads, into out; 0 with the
    // refusal in why when the set has no place for one of its characters.
    static int Holds(CharSetCvt *toUtf8, const StrPtr &text, StrBuf &out, StrBuf &why);
    // The converter (the caller's) from the character set of workspace
    // files on a unicode server to UTF-8; null when there is nothing to
    // convert (not unicode, or a UTF-8 set).
    static CharSetCvt *ContentToUtf8(int unicode, const StrPtr &charset);

  private:
    // The posted text (UTF-8) in the file's set; 0 with the refusal.
    int Encode(const StrPtr &text, StrBuf &out, StrBuf &why) const;

    StrRef bytes;
    CharSetCvt *toUtf8;
    StrBuf shown;
    int crlf = 0;
    int hasNul = 0;
};
