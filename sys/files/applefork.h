// Apple files: the AppleSingle and AppleDouble formats (version 2). A
// stream is a 26-byte header (magic number, version, 16 filler bytes, the
// number of entries), one 12-byte descriptor per entry (entry id, offset,
// length, big-endian) and the entries' data. Entry id 1 is the data fork.
//
// AppleForkSplit parses a stream and hands each entry to the first
// AppleFork that will take it; AppleForkCombine collects entries and
// hands out the stream they make.
#pragma once

#include <cstdint>

#include "support/error.h"
#include "support/strbuf.h"

class FileSys;

class AppleFork {
  public:
    // The stream formats.
    static const uint32_t kMagicSingle = 0x00051600;
    static const uint32_t kMagicDouble = 0x00051607;
    static const uint32_t kVersion = 0x00020000;
    static const int kHeaderSize = 26;
    static const int kDescriptorSize = 12;
    static const int kMaxEntries = 1000;
    static const int kDataForkId = 1;

    AppleFork() = default;
    AppleFork(const AppleFork &) = delete;
    AppleFork &operator=(const AppleFork &) = delete;
    virtual ~AppleFork() = default;

    virtual int WillHandle(int entryId) = 0;
    virtual void WriteOpen(int entryId, Error *e) = 0;
    virtual void Write(const char *data, int len, Error *e) = 0;
    virtual void WriteClose(Error *e) = 0;
};

// The data fork, into a file (not owned).
class DataFork : public AppleFork {
  public:
    explicit DataFork(FileSys *dataFile) : file(dataFile) {}

    int WillHandle(int entryId) override { return entryId == kDataForkId; }
    void WriteOpen(int entryId, Error *e) override;
    void Write(const char *data, int len, Error *e) override;
    void WriteClose(Error *e) override;

    // Whether a data fork came.
    int Opened() const { return opened; }

  private:
    FileSys *file;
    int opened = 0;
};

// Takes every entry and builds a stream of them: AppleSingle when a data
// fork came, else AppleDouble. Entry data stays in memory up to about
// 100 KiB and goes to a temporary file beyond that.
class AppleForkCombine : public AppleFork {
  public:
    // Bytes held in memory before the data moves to a temporary file.
    static const int kSpillAt = 102400;

    AppleForkCombine();
    ~AppleForkCombine() override;

    int WillHandle(int) override { return 1; }
    void WriteOpen(int entryId, Error *e) override;
    void Write(const char *data, int len, Error *e) override;
    void WriteClose(Error *e) override;

    // The finished stream, a piece at a time: the count delivered, 0 when
    // everything was delivered, -1 on failure.
    int Read(char *buf, int len, Error *e);

    int HasDataFork() const { return hasDataFork; }

  private:
    void Spill(Error *e);
    void Finalize(Error *e);

    StrBuf header;
    StrBuf data;
    int entryCount = 0;
    int64_t counter = 0; // the entry's length; when reading, the position
    int hasDataFork = 0;
    FileSys *spill = nullptr;
    int readState = 0; // 0 not finished, 1 header, 2 data, 3 done
};

// Parses a stream given in pieces cut anywhere. The entries' data must
// follow the descriptor table in descriptor order, each at the offset its
// descriptor names.
class AppleForkSplit {
  public:
    static const int kMaxHandlers = 5;

    AppleForkSplit();

    // Handlers are asked in the order added; not owned.
    void AddHandler(AppleFork *handler);
    void Parse(const char *data, int len, Error *e);
    // The end of the stream: a stream that stopped short is an error;
    // otherwise the parser starts over without handlers.
    void Finish(Error *e);

  private:
    enum State { Header = 0, Descriptors = 1, Between = 2, Data = 3 };

    void Collect(const char *&data, int &len);
    void CheckHeader(Error *e);
    void OpenEntry(Error *e);
    void Reset();

    AppleFork *handlers[kMaxHandlers] = {};
    int handlerCount = 0;
    StrBuf headerBuf;
    int64_t need = AppleFork::kHeaderSize;
    int entryCount = 0;
    int entryIndex = 0;
    AppleFork *current = nullptr;
    int state = Header;
    int64_t position = 0; // offset in the stream of the next byte
};
