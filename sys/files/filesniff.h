// Content sniffing: the file-type word of a local file from its status
// and its first bytes (FileSys::SniffType).
#pragma once

class FileSys;

class FileSniff {
  public:
    // The most bytes a sniff reads, whatever size it is asked for.
    static const int kMaxScan = 1 << 20;

    // The type word of f's file: symlink, missing, directory, special or
    // empty from its status; unreadable when it cannot be opened; else
    // text, binary, Unicode or UTF-16 from its first bytes, with the
    // executable and already-compressed modifiers.
    static int Type(FileSys *f, int scanSize);

    // The bytes to examine: scanSize, or the tunable when scanSize is
    // negative or the tunable was set; never more than kMaxScan.
    static int ScanSize(int scanSize);

    // What the bytes say, for a file with the content character set given
    // (n bytes at p, with four zero bytes after them).
    static int Decide(const unsigned char *p, int n, int scanSize, int charSet, int exec);

  private:
    static int ByCharSet(const unsigned char *p, int n, int scanSize, int charSet, int exec);
    static int Binary(const unsigned char *p, int n, int exec);
    static int TrialConversion(const unsigned char *p, int n, int scanSize, int charSet, int exec);
};
