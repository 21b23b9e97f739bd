// Posts that q9web handles at the same time: each request goes out on its
// own connection but for its last byte, so that no child can act on it
// yet; then the last bytes go out one after the other, and the answers
// are read. No waiting on the clock: a child cannot start its work before
// its body is whole.
//
//     std::vector<HttpAnswer> a = PostsAtOnce(web, {RawPost(...), RawPost(...)});
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/lib/httpanswer.h"
#include "tests/lib/webprocess.h"

// A post of a form (URL-encoded body) with the head lines given (no line
// ends; one of them the Host line).
inline std::string RawPost(const std::string &target, const std::vector<std::string> &head,
                           const std::string &body,
                           const std::string &type = "application/x-www-form-urlencoded")
{
    std::string raw = "POST " + target + " HTTP/1.0\r\n";
    for (const std::string &line : head)
        raw += line + "\r\n";
    return raw + "Content-Type: " + type + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::vector<HttpAnswer> PostsAtOnce(WebProcess &web, const std::vector<std::string> &raws)
{
    std::vector<int> fds;
    for (const std::string &raw : raws) {
        int fd = web.Connect();
        EXPECT_GE(fd, 0) << "cannot connect to q9web";
        EXPECT_FALSE(raw.empty());
        if (fd >= 0 && !raw.empty())
            EXPECT_TRUE(WebProcess::SendAll(fd, raw.substr(0, raw.size() - 1)));
        fds.push_back(fd);
    }
    for (size_t i = 0; i < raws.size(); ++i)
        if (fds[i] >= 0 && !raws[i].empty())
            EXPECT_TRUE(WebProcess::SendAll(fds[i], raws[i].substr(raws[i].size() - 1)));
    std::vector<HttpAnswer> answers;
    for (int fd : fds) {
        bool complete = false;
        std::string answer;
        if (fd >= 0) {
            answer = web.ReadAnswer(fd, WebProcess::kLimitMs, &complete);
            close(fd);
        }
        EXPECT_TRUE(complete) << "q9web did not finish its answer:\n" << answer.substr(0, 2000);
        answers.push_back(HttpAnswer::Parse(answer, complete));
    }
    return answers;
}
