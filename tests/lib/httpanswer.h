// An HTTP answer as the browser received it, taken apart: the status
// line, the head lines in order and the body. Raw bytes stay available,
// so that a test can also check what the parse leaves out.
//
//     HttpAnswer a = HttpAnswer::Parse(web.Request(raw));
//     EXPECT_EQ(a.status, 200);
//     EXPECT_EQ(a.HeaderCount("set-cookie"), 1);
#pragma once

#include <string>
#include <utility>
#include <vector>

struct HttpAnswer {
    std::string raw;
    // The peer closed the connection after the answer.
    bool complete = false;
    // A head that ended with an empty line.
    bool headEnded = false;
    std::string statusLine; // without CR LF
    int status = 0;         // 0 when the status line is not "HTTP/1.x NNN ..."
    // Name (as sent) and value (leading blanks removed, trailing kept).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    static HttpAnswer Parse(const std::string &raw, bool complete = true);
    // The first value of a head line, by name in any letter case; null
    // when absent.
    const std::string *Header(const std::string &name) const;
    int HeaderCount(const std::string &name) const;
    // "Q9W<port>=<value>" of the login cookie the answer sets (not one
    // it expires), or the empty text.
    std::string LoginCookie() const;
    // A Set-Cookie value that removes its cookie (q9web's removals carry
    // an expiry in 1999). Only the expiry is looked at: a cookie's name
    // (its port) or value may hold "1999" too.
    static bool RemovesCookie(const std::string &setCookie);
    // Every head line ends with CR LF, and no CR or LF stands alone.
    bool HeadLinesWellFormed() const;
};
