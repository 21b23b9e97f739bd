// A request built inside a test from the bytes a browser sends when it
// posts a form (the body URL-encoded) to url.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/lib/browserrequest.h"

inline std::unique_ptr<BrowserRequest> PostedForm(const std::string &url, const std::string &body)
{
    std::unique_ptr<BrowserRequest> b(new BrowserRequest(
        "POST " + url + " HTTP/1.0\r\nHost: web:8080\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body));
    EXPECT_TRUE(b->Build());
    return b;
}
