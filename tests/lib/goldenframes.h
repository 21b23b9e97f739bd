// The golden RPC frames of tests/data/rpc/frames.txt: hand-made frame
// bytes with what a reader must make of them, shared by the client
// library's frame tests and the test server's codec tests. The file
// format is described at the top of the data file.
//
//     GoldenFrames golden;
//     ASSERT_TRUE(golden.Load(Q9_TEST_DATA_DIR "/rpc/frames.txt", &error)) << error;
//     for (const GoldenFrame &f : golden.Frames()) ...
#pragma once

#include <string>
#include <utility>
#include <vector>

struct GoldenFrame {
    std::string name;
    int line = 0; // where the case starts in the file
    // "valid", "no-func", "bad-header", "truncated", "eof" or "bad-payload".
    std::string result;
    // The variables in wire order (valid and no-func cases); positional
    // arguments have an empty name. Values may hold any bytes.
    std::vector<std::pair<std::string, std::string>> vars;
    std::string bytes; // the whole stream a reader sees
};

class GoldenFrames {
  public:
    // Reads the file; false with the reason in error when it cannot be
    // read or is malformed.
    bool Load(const std::string &path, std::string *error);
    const std::vector<GoldenFrame> &Frames() const { return frames; }
    // The case of that name, or null.
    const GoldenFrame *Find(const std::string &name) const;

  private:
    bool Item(const std::string &word, const std::string &rest, int line, std::string *error);

    std::vector<GoldenFrame> frames;
};
