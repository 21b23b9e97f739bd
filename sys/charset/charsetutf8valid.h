// Incremental checks that bytes are well-formed in a character set. The
// UTF-8 check accepts exactly the well-formed UTF-8 of RFC 3629 (no
// overlong forms, no surrogates, nothing above U+10FFFF) and may be fed a
// text in pieces: a character split across two calls is carried over.
#pragma once

class CharSetValid {
  public:
    // Results of Valid.
    enum { INVALID = 0, VALID = 1, PARTIAL = 3 };

    CharSetValid() = default;
    CharSetValid(const CharSetValid &) = delete;
    CharSetValid &operator=(const CharSetValid &) = delete;
    virtual ~CharSetValid() = default;

    // Forgets a character in progress.
    virtual void Reset() = 0;
    // VALID when every byte fits (*lastGood, when given, is buf + len);
    // INVALID at the first byte that does not (*lastGood is the start of
    // its character, or unchanged when that began in an earlier call);
    // PARTIAL when the bytes fit so far but the last character is not
    // complete (*lastGood is its start; the next call continues it).
    virtual int Valid(const char *buf, int len, const char **lastGood) = 0;
};

class CharSetUTF8Valid : public CharSetValid {
  public:
    // The class of each byte: 0x80 a continuation byte, with 0x20 and
    // 0x10 marking its sub-range; 0x40 a byte that starts a character,
    // with the continuation bytes that follow it in bits 0-2 and the
    // restriction on the first of them in bits 3-5.
    static const unsigned char validmap[256];

    void Reset() override
    {
        pending = 0;
        rangeCheck = 0;
    }
    int Valid(const char *buf, int len, const char **lastGood) override;

  private:
    // Whether a continuation byte of class c passes the restriction.
    static int InRange(int restriction, int c);

    int pending = 0;    // continuation bytes still expected
    int rangeCheck = 0; // restriction on the next continuation byte
};
