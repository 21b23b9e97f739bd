// The minimum rate through the real q9web: a workspace download read at
// paces from just above the minimum to as fast as it goes is taken whole,
// an upload below the minimum is taken whole while its grace lasts, and a
// reader far below the minimum is cut. The minimum is set high and the
// grace short, so that every pace shows within seconds: each pace is a
// multiple of the minimum, as readers of 1, 10, 50 and 200 KB a second
// are of the default 500 bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/lib/pacedpeers.h"
#include "tests/lib/webharness.h"
#include "tests/web/browse/scratchtree.h"

namespace {

const int64_t kMinRate = 200000;
const int kGraceSeconds = 2;
// Far more than the socket buffers between q9web and a reader hold.
const int64_t kFileSize = 4 << 20;

std::string Fixture(const std::string &root)
{
    return "level 33\n"
           "security none\n"
           "depot depot type=local desc=\"d\\n\" time=1704103200\n"
           "user alice email=a@example.com name=Alice update=1704103200 access=1704103200\n"
           "client alice-ws owner=alice host=\"\" root=\"" +
           root +
           "\" desc=\"w\\n\" update=1704103200 access=1704103200\n"
           "    view //depot/main/... //alice-ws/main/...\n";
}

class Web822RateThroughQ9Web : public WebHarness {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tree.Make({"ws", "ws/main"}, {}));
        root = tree.top + "/ws";
        // Sparse, with a mark every 64 KiB.
        int fd = open((root + "/main/big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, kFileSize), 0);
        for (int64_t at = 0; at < kFileSize; at += 1 << 16) {
            std::string mark = "<" + std::to_string(at) + ">";
            ASSERT_EQ(pwrite(fd, mark.data(), mark.size(), at), (ssize_t)mark.size());
        }
        close(fd);
        std::string why;
        ASSERT_TRUE(server.StartModel(Fixture(root), &why)) << why;
        web.SetEnv("Q9WEBMINRATE", std::to_string(kMinRate));
        web.SetEnv("Q9WEBRATEGRACE", std::to_string(kGraceSeconds));
        ASSERT_TRUE(StartWeb({"-a", "-u", "alice", "-c", "alice-ws"}));
    }
    std::string Download() const
    {
        return "GET /@md=w@/" + root + "/main/big.bin?ac=197 HTTP/1.0\r\nHost: " + HostPort() +
               "\r\nReferer: " + Url("/") + "\r\n\r\n";
    }

    ScratchTree tree;
    std::string root;
};

} // namespace

// Readers at twice, 20, 100 and 400 times the minimum and one without a
// pace each take every byte of the download's Content-Length; an upload
// at four fifths of the minimum, done in two and a half graces (within
// five), is taken whole (the grace's bytes count, its time does not); a
// reader at a twentieth of the minimum is cut: once the others are done
// it reads as fast as it can, and the answer ends short of its length.
TEST_F(Web822RateThroughQ9Web, HonestClientsAreServedWholeAndASlowReaderIsCut)
{
    struct Reader {
        const char *name;
        int64_t perSecond;
    } readers[] = {
        {"twice the minimum", 2 * kMinRate},
        {"20 times the minimum", 20 * kMinRate},
        {"100 times the minimum", 100 * kMinRate},
        {"400 times the minimum", 400 * kMinRate},
        {"without a pace", 0},
    };
    const int64_t kUploadRate = kMinRate * 4 / 5;
    const int64_t kUpload = kUploadRate * kGraceSeconds * 5 / 2;
    const std::string post = "POST /@md=d@//depot/?ac=83 HTTP/1.0\r\nHost: " + HostPort() +
                             "\r\nContent-Length: " + std::to_string(kUpload) + "\r\n\r\n";
    // The same post at once: what the paced one must be answered.
    PacedPeers reference;
    reference.Open("127.0.0.1", web.Port(), post, kUpload, 0, 0);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!reference[0].ended && std::chrono::steady_clock::now() < until)
        reference.Turn(100);
    const std::string expected = reference[0].StatusLine();
    ASSERT_NE(expected.find("HTTP/1.0 "), std::string::npos);
    ASSERT_NE(expected, "HTTP/1.0 408 Request Timeout");

    // The paced upload's body starts once its child does (what it would
    // send before counts too, and would stand for the grace).
    while (!web.Children().empty() && std::chrono::steady_clock::now() < until)
        reference.Turn(100);
    PacedPeers peers;
    size_t paced = peers.Open("127.0.0.1", web.Port(), post, 0, 0, 0);
    while (web.Children().empty() && std::chrono::steady_clock::now() < until)
        peers.Turn();
    peers[paced].bodyLength = kUpload;
    peers[paced].perSecond = kUploadRate;
    peers[paced].start = std::chrono::steady_clock::now();
    for (const Reader &r : readers)
        peers.Open("127.0.0.1", web.Port(), Download(), 0, r.perSecond, 0);
    size_t slow = peers.Open("127.0.0.1", web.Port(), Download(), 0, kMinRate / 20);
    auto othersDone = [&] {
        for (size_t i = 0; i < peers.Size(); ++i)
            if (i != slow && !peers[i].ended)
                return false;
        return true;
    };
    while (!othersDone() && std::chrono::steady_clock::now() < until)
        peers.Turn();
    peers[slow].perSecond = 0;
    while (!peers[slow].ended && std::chrono::steady_clock::now() < until)
        peers.Turn();

    for (size_t i = 0; i < sizeof readers / sizeof readers[0]; ++i) {
        SCOPED_TRACE(readers[i].name);
        const PacedPeer &p = peers[paced + 1 + i];
        EXPECT_TRUE(p.ended);
        EXPECT_EQ(p.StatusLine(), "HTTP/1.0 200 OK");
        EXPECT_EQ(p.ContentLength(), kFileSize);
        EXPECT_EQ(p.BodyBytes(), kFileSize) << "after " << p.Seconds() << " s";
        RecordProperty(std::string("ms_") + std::to_string(i), (int)(p.Seconds() * 1000));
    }
    EXPECT_TRUE(peers[paced].ended);
    EXPECT_EQ(peers[paced].bodySent, kUpload);
    EXPECT_EQ(peers[paced].StatusLine(), expected) << "after " << peers[paced].Seconds() << " s";
    EXPECT_TRUE(peers[slow].ended);
    EXPECT_EQ(peers[slow].ContentLength(), kFileSize);
    EXPECT_LT(peers[slow].BodyBytes(), kFileSize) << "the slow reader was not cut";
    RecordProperty("slow_reader_bytes", (int)peers[slow].BodyBytes());
}
