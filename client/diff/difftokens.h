// DiffTokens: one file read into a sequence of tokens for the diff
// engine, and the tokenisers (Sequencer classes) that decide what a token
// is and when two tokens are equal:
//
//   kind  class          a token is                      equal when
//   0     LineReader     a line up to and with its LF    the bytes match
//   1     WordReader     a word and one white-space byte the bytes match
//   5     WClassReader   a run of one character class    the bytes match
//   2     DifflReader    a line ending in CR, LF, CR LF  the line ends aside
//   3     DiffbReader    the same                        white-space runs count as one
//   4     DiffwReader    the same                        white space aside
//
// Only a hash and a start offset per token stay in memory; token text is
// read again from the file when tokens with equal hashes are compared and
// when output is written.
#pragma once

#include <cstdint>
#include <cstdio>

#include "client/diff/diffoptions.h"
#include "support/error.h"
#include "sys/files/filereader.h"

class DiffTokens;
class FileSys;

class Sequencer {
  public:
    Sequencer(DiffTokens *tokens, FileReader *reader) : tokens(tokens), reader(reader) {}
    virtual ~Sequencer() = default;
    Sequencer(const Sequencer &) = delete;
    Sequencer &operator=(const Sequencer &) = delete;

    // 1 when token i of this sequence equals token j of other.
    virtual int Equal(int i, DiffTokens *other, int j) = 0;
    // Reads the whole file and adds every token with its hash.
    virtual void Load(Error *e) = 0;

  protected:
    DiffTokens *tokens;
    FileReader *reader;
};

class LineReader : public Sequencer {
  public:
    using Sequencer::Sequencer;
    int Equal(int i, DiffTokens *other, int j) override;
    void Load(Error *e) override;

  protected:
    template <class EndsToken> void LoadUntil(EndsToken ends, Error *e);
};

class WordReader : public LineReader {
  public:
    using LineReader::LineReader;
    void Load(Error *e) override;
};

class WClassReader : public LineReader {
  public:
    using LineReader::LineReader;
    void Load(Error *e) override;
};

class DifflReader : public Sequencer {
  public:
    using Sequencer::Sequencer;
    int Equal(int i, DiffTokens *other, int j) override;
    void Load(Error *e) override;

  protected:
    // What becomes of blanks and tabs and of the line end in the hash.
    enum BlankRule { HashBlanks, OneBlank, NoBlanks };
    void LoadLines(BlankRule rule, Error *e);
};

class DiffbReader : public DifflReader {
  public:
    using DifflReader::DifflReader;
    int Equal(int i, DiffTokens *other, int j) override;
    void Load(Error *e) override;

  protected:
    int EqualApartFromBlanks(int i, DiffTokens *other, int j, int anywhere);
};

class DiffwReader : public DiffbReader {
  public:
    using DiffbReader::DiffbReader;
    int Equal(int i, DiffTokens *other, int j) override;
    void Load(Error *e) override;
};

class DiffTokens {
  public:
    // Reads file into tokens of the options' kind. A file that cannot be
    // opened or read leaves e set and the tokens read so far. The file
    // object must outlive the sequence and must not be shared with
    // another sequence.
    DiffTokens(FileSys *file, const DiffOptions &options, Error *e);
    ~DiffTokens();
    DiffTokens(const DiffTokens &) = delete;
    DiffTokens &operator=(const DiffTokens &) = delete;

    // Called by the tokenisers at the end of each token, with the reader
    // just after it. Nothing is added once e holds a failure.
    void Add(unsigned hash, Error *e);
    // Copies bytes from the reader's position towards the start of token
    // `to` (at most size); sets *position to `to` when it gets there.
    int ReadText(int *position, int to, char *buf, int size);
    // Writes the bytes of tokens [from, to) unchanged. 1 when nothing was
    // written or the last byte written was LF.
    int Write(FILE *out, int from, int to);
    // The same with &, <, >, " and ' written as HTML entities.
    int WriteHtml(FILE *out, int from, int to);

    int Equal(int i, DiffTokens *other, int j) { return sequencer->Equal(i, other, j); }
    int Count() const { return count; }
    unsigned Hash(int i) const { return table[i].hash; }
    // Where token i starts; Offset(Count()) is where the last one ends.
    int64_t Offset(int i) const { return table[i].offset; }
    int64_t Length(int i) const { return table[i + 1].offset - table[i].offset; }
    FileReader *Reader() { return reader; }
    // Whether reading the file failed since it was opened.
    int ReadFailed() const { return reader->Failed(); }
    const Error &ReadError() const { return reader->GetError(); }

  private:
    struct Token {
        uint32_t hash;
        int64_t offset;
    };
    typedef void (*PieceWriter)(FILE *out, const char *bytes, int len);

    void Grow(Error *e);
    int WritePieces(FILE *out, int from, int to, PieceWriter put);

    Token *table = nullptr;
    int count = 0;
    int capacity = 0;
    int grown = 0;
    Sequencer *sequencer = nullptr;
    FileReader *reader = nullptr;
};
