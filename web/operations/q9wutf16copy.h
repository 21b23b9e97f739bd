// q9wUtf16Copy: the workspace copy of a file of the type utf16 as the
// in-browser editor finds it on disk. The server's copies are UTF-16
// with a little-endian byte-order mark, but a user may have put anything
// in their place: the editor offers the text of a copy only when a save
// can give it back whole, in its own byte order and with or without its
// mark, as it was.
//
//   - A copy that begins with a mark (FF FE or FE FF) is read in the byte
//     order the mark names, as the file class reads it.
//   - A copy without a mark is read little-endian, as the file class
//     reads it; unless it holds UTF-8 text (no NUL byte and valid UTF-8:
//     what an upload into such a file takes for UTF-8, too), or its zero
//     bytes stand at even offsets more often than at odd ones (the high
//     byte first, as big-endian text of Latin letters has it). Neither
//     is the text the file class would read.
//   - A copy of an odd length (its last byte is no character), or whose
//     units are not UTF-16 text in its order (a lone surrogate, a
//     noncharacter), cannot come back whole.
//
//     q9wUtf16Copy copy(bytesOnDisk);
//     if (copy.Refusal()) ... say why, offer nothing, write nothing ...
//     copy.Encode(editedUtf8, bytes);   // the copy's order and mark
#pragma once

#include "support/strbuf.h"

class q9wUtf16Copy {
  public:
    // bytes: the copy as it is on disk.
    explicit q9wUtf16Copy(const StrPtr &bytes);

    // Null when the copy's text may be edited; else why it may not, a
    // sentence.
    const char *Refusal() const { return refusal; }
    // An edited text (UTF-8) as the copy holds text: in its byte order,
    // after the mark it began with (an empty copy takes the file type's
    // own form, a little-endian mark). 0 when the text is not UTF-8 text.
    int Encode(const StrPtr &utf8, StrBuf &out) const;

    int bigEndian = 0;
    int marked = 0;

    static const char kOddLength[];
    static const char kUtf8Text[];
    static const char kBigEndianUnmarked[];
    static const char kNotUtf16[];

  private:
    const char *refusal = nullptr;
};
