// Validation of character data: CharSetUTF8Valid checks that bytes are
// well-formed UTF-8 (RFC 3629), incrementally, so a text that arrives in
// pieces can be checked piece by piece.
#pragma once

class CharSetValid {
  public:
    // Results of Valid.
    enum { INVALID = 0, VALID = 1, PARTIAL = 3 };

    CharSetValid() = default;
    CharSetValid(const CharSetValid &) = delete;
    CharSetValid &operator=(const CharSetValid &) = delete;
    virtual ~CharSetValid() = default;

    // Forgets a character left incomplete by an earlier call.
    virtual void Reset() = 0;
    // 1 when every byte fits (lastGood, when given, is set to buf + len);
    // 0 at the first byte that does not fit (lastGood at the start of the
    // character holding it, when that character began in this call); 3
    // when the bytes fit so far but the last character is incomplete (the
    // next call continues it; lastGood at its start).
    virtual int Valid(const char *buf, int len, const char **lastGood) = 0;
};

class CharSetUTF8Valid : public CharSetValid {
  public:
    // The class of every byte value: 0x80 a continuation byte (0x20 and
    // 0x10 mark its sub-range), 0x40 a byte that may start a character,
    // bits 0-2 the continuation bytes after a lead byte, bits 3-5 the
    // restriction on the first of them.
    static const unsigned char validmap[256];

    void Reset() override
    {
        pending = 0;
        rangeCheck = 0;
    }
    int Valid(const char *buf, int len, const char **lastGood) override;

  private:
    int pending = 0;
    int rangeCheck = 0;
};
