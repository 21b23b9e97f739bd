// q9wMultipart: the reader of a multipart/form-data body, as a browser
// posts a form with a file input.
//
// The body's first line is the delimiter ("--" and the boundary; the
// line end it carries, CR LF or a bare LF, is the one every delimiter
// after it carries). Parts are found by their heads: each part's head
// lines are read up to the empty line, its Content-Disposition names the
// field and the file, and its data runs to the next delimiter line: a line
// end, the delimiter, then blanks and a line end (another part follows),
// or "--", blanks and a line end or the body's end (the last), searched
// for byte by byte over the data. So the data may hold
// anything, NUL bytes, line ends, texts that look like part heads and
// lines that begin with the delimiter among them: only a delimiter line
// ends it.
//
//     const char *data; int length;
//     if (q9wMultipart::FindFile(body, bodyLength, "upfile", data, length) ==
//         q9wMultipart::Found) ... data[0..length) ...
#pragma once

#include "support/strbuf.h"

class q9wMultipart {
  public:
    enum Outcome {
        Found,
        NoHeader,    // no first line, or it is not a delimiter
        NoFileName,  // the field's part names no file (an empty file name)
        NoFilePart,  // no part of that field
        NoDataStart, // the field's part head does not end
        NoEnd,       // the field's data is not followed by a delimiter
    };

    // Finds the first part of the field in body[0..length). With Found,
    // data and dataLength give its bytes (within the body).
    static Outcome FindFile(const char *body, int length, const char *field, const char *&data,
                            int &dataLength);

    // The value of the parameter name (compared without regard to case)
    // in a header value such as `form-data; name="f"; filename="a.txt"`,
    // its double quotes taken away. 0 when the parameter is not there.
    static int Parameter(const StrPtr &header, const char *name, StrBuf &value);

    // The longest delimiter line taken: "--" and a boundary of at most 70
    // characters, with some room for senders that go past the limit.
    static const int kMaxDelimiter = 200;
};
