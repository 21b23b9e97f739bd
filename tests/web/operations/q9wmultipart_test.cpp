// The end of an uploaded file's data: only a line of the delimiter alone
// (followed by blanks and a line end, or by "--" with blanks and a line
// end or the body's end for the last) ends a part; a line of the file that
// merely begins with the delimiter, or with the closing delimiter, is the
// file's. Read by the body reader, and through the real q9web into the
// workspace file on disk.
#include <gtest/gtest.h>

#include <string>

#include "tests/web/operations/workspacetree.h"
#include "web/operations/q9wmultipart.h"

namespace {

// The boundary as the Content-Type header gives it. In the body each delimiter has two more dashes
// in front, --XyZb, which the tests build as d.
const char kBoundary[] = "XyZb";

// A browser's body: a text field, the file part, the button.
std::string Body(const std::string &data, const std::string &eol = "\r\n")
{
    std::string d = std::string("--") + kBoundary;
    // The value of the note field is itself a lookalike, --XyZb-not-the-end, so the reader has to
    // step over one before it even reaches the file part. The line end written after data belongs
    // to the delimiter that follows and must not come back as part of the file.
    return d + eol + "Content-Disposition: form-data; name=\"note\"" + eol + eol + "--" +
           kBoundary + "-not-the-end" + eol + d + eol +
           "Content-Disposition: form-data; name=\"upfile\"; filename=\"a.txt\"" + eol +
           "Content-Type: text/plain" + eol + eol + data + eol + d + eol +
           "Content-Disposition: form-data; name=\"submitfile\"" + eol + eol + "Upload" + eol + d +
           "--" + eol;
}

TEST(MultipartEnd, LinesThatBeginWithTheDelimiterAreData)
{
    const std::string d = std::string("--") + kBoundary;
    // Here data is both what goes in and what must come out, byte for byte:
    // "one\r\n--XyZb-x\r\nthree" has to come back with its 20 bytes. The eol is the line end of
    // the body around it, which matters because a bare line feed after the delimiter doesn't count
    // as a line end in a CR LF body.
    struct Case {
        const char *name;
        std::string data;
        std::string eol;
    } cases[] = {
        {"more bytes after it", "one\r\n" + d + "-x\r\nthree", "\r\n"},
        {"a letter after it", "one\r\n" + d + "X\r\nthree", "\r\n"},
        {"a blank and more after it", "one\r\n" + d + " x\r\nthree", "\r\n"},
        {"the closing delimiter and more", "one\r\n" + d + "--x\r\nthree", "\r\n"},
        {"the closing delimiter, a blank and more", "one\r\n" + d + "-- x\r\nthree", "\r\n"},
        {"the closing delimiter and a bare line feed in a CR LF body", "one\r\n" + d + "--\nthree",
         "\r\n"},
        {"the closing delimiter and more in a body of bare line feeds", "one\n" + d + "--x\nthree",
         "\n"},
        {"a bare line feed after it in a CR LF body", "one\r\n" + d + "\nthree", "\r\n"},
        {"one dash after it", "one\r\n" + d + "-", "\r\n"},
        {"the file's last line", "one\r\n" + d + "-x", "\r\n"},
        {"a body of bare line feeds", "one\n" + d + "-x\nthree", "\n"},
        {"without a line end before it", "one" + d + "\r\nthree", "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = Body(c.data, c.eol);
        const char *data = nullptr;
        int length = -1;
        // Asserted because length starts at -1 and is turned into a size_t below, which would be a
        // huge number if no file had been found.
        ASSERT_EQ(q9wMultipart::FindFile(body.data(), (int)body.size(), "upfile", data, length),
                  q9wMultipart::Found);
        EXPECT_EQ(std::string(data, (size_t)length), c.data);
    }
}

TEST(MultipartEnd, ADelimiterLineEndsThePart)
{
    const std::string d = std::string("--") + kBoundary;
    // Bodies are mostly written out here because these cases vary what stands at the delimiters
    // themselves. In "a lookalike before the closing delimiter" the data is "x\r\n--XyZb-y": the
    // lookalike stays, and the line end after it goes with the real delimiter. The last body stops
    // right after --XyZb, with neither a line end nor the two dashes, so it has no end.
    struct Case {
        const char *name;
        std::string body;
        q9wMultipart::Outcome outcome;
        std::string data;
    } cases[] = {
        {"the next part follows", Body("text"), q9wMultipart::Found, "text"},
        {"the closing delimiter",
         d + "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"a\"\r\n\r\nlast\r\n" +
             d + "--",
         q9wMultipart::Found, "last"},
        {"a lookalike before the closing delimiter",
         d + "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"a\"\r\n\r\nx\r\n" +
             d + "-y\r\n" + d + "--\r\n",
         q9wMultipart::Found, "x\r\n" + d + "-y"},
        {"blanks after a delimiter",
         d + "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"a\"\r\n\r\nx\r\n" +
             d + " \t \r\nContent-Disposition: form-data; name=\"b\"\r\n\r\nB\r\n" + d + "--",
         q9wMultipart::Found, "x"},
        {"blanks after a delimiter before the file part",
         d + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nA\r\n" + d +
             "  \r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"a\"\r\n\r\nx\r\n" +
             d + "--\r\n",
         q9wMultipart::Found, "x"},
        {"blanks after the closing delimiter, then the body's end",
         d + "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"a\"\r\n\r\nx\r\n" +
             d + "-- ",
         q9wMultipart::Found, "x"},
        {"blanks after the closing delimiter, then the line end",
         d + "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"a\"\r\n\r\nx\r\n" +
             d + "--\t\r\nepilogue",
         q9wMultipart::Found, "x"},
        {"a closing lookalike before the closing delimiter",
         d + "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"a\"\r\n\r\nx\r\n" +
             d + "--x\r\ny\r\n" + d + "--\r\n",
         q9wMultipart::Found, "x\r\n" + d + "--x\r\ny"},
        {"a closing lookalike ends no part before the file part",
         d + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nA\r\n" + d + "--x\r\n" + d +
             "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"a\"\r\n\r\nx\r\n" +
             d + "--",
         q9wMultipart::Found, "x"},
        {"only closing lookalikes: no end",
         d + "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"a\"\r\n\r\nx\r\n" +
             d + "--x",
         q9wMultipart::NoEnd, ""},
        {"only lookalikes: no end",
         d + "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"a\"\r\n\r\nx\r\n" +
             d + "-y\r\n" + d,
         q9wMultipart::NoEnd, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *data = nullptr;
        int length = -1;
        EXPECT_EQ(q9wMultipart::FindFile(c.body.data(), (int)c.body.size(), "upfile", data, length),
                  c.outcome);
        // The NoEnd cases have no data to compare; for them the outcome is the whole result.
        if (c.outcome == q9wMultipart::Found && data) {
            EXPECT_EQ(std::string(data, (size_t)length), c.data);
        }
    }
}

// --- through the real q9web ----------------------------------------------------

const char kAuth[] = "Authorization: Basic YWxpY2U6YWxpY2U="; // alice:alice

// The client's files and the depot's changes.
const char kFixture[] =
    "    have //depot/up.txt 1\n"
    "    open //depot/up.txt edit\n"
    "    have //depot/up.bin 1\n"
    "    open //depot/up.bin edit\n"
    "change 1 submitted user=alice client=alice-ws time=1704106800 desc=\"Start.\\n\"\n"
    "    add //depot/up.txt content=\"old\\n\"\n"
    "    add //depot/up.bin type=binary content=\"old\"\n";

// Runs the upload against a workspace on disk with two files opened for edit, one text and one
// binary, since the two types are written differently.
class UploadEnd : public WorkspaceTree {
  protected:
    void SetUp() override
    {
        // The upload needs the browser's login.
        ASSERT_TRUE(StartOn(kFixture, {"-u", "alice", "-c", "alice-ws"}));
        // Uses up the answer that a first connection gets, so that the uploads in the tests are
        // handled as uploads. A failed ASSERT in SetUp keeps gtest from running the test body.
        ASSERT_EQ(Get("/?ac=83").status, 200); // the first connection's login page
    }
    HttpAnswer Upload(const std::string &file, const std::string &body)
    {
        // The request is written by hand so that the body goes out exactly as built.
        // Content-Length is taken from the string's size, which also counts NUL bytes, and the
        // Origin is this server's own, as for a form sent from one of its pages.
        return Send("POST /@md=d@//depot/" + file + "?ac=178 HTTP/1.0\r\nHost: " + HostPort() +
                    "\r\n" + kAuth + "\r\nOrigin: " + Url("") +
                    "\r\nContent-Type: multipart/form-data; boundary=" + kBoundary +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
};

TEST_F(UploadEnd, AFileWithLinesThatBeginWithTheDelimiterLandsWhole)
{
    const std::string d = std::string("--") + kBoundary;
    // A text file is stored with bare line feeds, so "first\r\n" becomes "first\n", while a binary
    // file keeps its CR LF. The cases run in order on the same two files, each upload replacing
    // the one before. The length 3 is given for "\0\r\n" because a string made from the literal
    // alone would stop at the NUL and be empty.
    struct Case {
        const char *file;
        std::string data;  // uploaded
        std::string bytes; // on disk afterwards
    } cases[] = {
        {"up.txt", "first\r\n" + d + "-x\r\n" + d + "X\r\nlast\r\n",
         "first\n" + d + "-x\n" + d + "X\nlast\n"},
        {"up.bin", std::string("\0\r\n", 3) + d + "x\r\n" + d + "-\r\nend",
         std::string("\0\r\n", 3) + d + "x\r\n" + d + "-\r\nend"},
        {"up.txt", "first\r\n" + d + "--x\r\nrest\r\n", "first\n" + d + "--x\nrest\n"},
        {"up.bin", "first\r\n" + d + "-- x\r\nrest", "first\r\n" + d + "-- x\r\nrest"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        HttpAnswer a = Upload(c.file, Body(c.data));
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_TRUE(Has(a.body, "File saved at ")) << a.body;
        EXPECT_EQ(Read(Local(c.file)), c.bytes);
    }
}

// A delimiter line with blanks before its line end, and the closing
// delimiter with blanks before the body's end, end the file part.
TEST_F(UploadEnd, DelimitersWithBlanksEndTheFile)
{
    const std::string d = std::string("--") + kBoundary;
    // In these bodies the file part comes first, with no text field before it as in Body, so the
    // only delimiter under test is the one that ends the file.
    const std::string head =
        d + "\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"a\"\r\n\r\n";
    // The expected bytes have no line end at the end: in "one\r\ntwo\r\n" the second CR LF belongs
    // to the delimiter, and the first is stored as a line feed. The second upload, "three", is
    // shorter than the first, so anything left over from "one\ntwo" would show in the comparison.
    struct Case {
        const char *name;
        std::string body;
        std::string bytes; // up.txt afterwards
    } cases[] = {
        {"blanks after the next delimiter",
         head + "one\r\ntwo\r\n" + d + " \t\r\nContent-Disposition: form-data; " +
             "name=\"submitfile\"\r\n\r\nUpload\r\n" + d + "--\r\n",
         "one\ntwo"},
        {"blanks after the closing delimiter at the body's end", head + "three\r\n" + d + "--  ",
         "three"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpAnswer a = Upload("up.txt", c.body);
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_TRUE(Has(a.body, "File saved at ")) << a.body;
        EXPECT_EQ(Read(Local("up.txt")), c.bytes);
    }
}

} // namespace
