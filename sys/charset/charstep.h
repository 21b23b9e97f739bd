// Character steppers: move a cursor one character at a time through a
// NUL-ended text in a given character set, never past the NUL.
#pragma once

class CharStep {
  public:
    explicit CharStep(const char *p) : cur(p) {}
    CharStep(const CharStep &) = delete;
    CharStep &operator=(const CharStep &) = delete;
    virtual ~CharStep() = default;

    // Moves the cursor over one character and returns it. The byte
    // stepper moves one byte.
    virtual const char *Next();

    // The cursor after at most n characters; stops on a NUL.
    const char *Advance(int n);
    // Steps needed to bring the cursor to end or beyond. A NUL before end
    // counts as a character of one byte.
    int CountChars(const char *end);

    const char *Ptr() const { return cur; }

    // A new stepper for the set: UTF-8, Shift-JIS, EUC-JP and cp949 have
    // their own; every other id steps bytes. The caller deletes it.
    static CharStep *Create(const char *p, int charset);

    // The start of the character after the one at p in the given set,
    // never beyond end; for a set without multi-byte characters p + 1.
    static const char *NextIn(int charset, const char *p, const char *end);

  protected:
    // Moves over a character of `width` bytes, stopping on a NUL that
    // appears inside it; never moves off a NUL.
    const char *StepOver(int width);

    const char *cur;
};

class CharStepUTF8 : public CharStep {
  public:
    using CharStep::CharStep;
    const char *Next() override;
    static int Width(unsigned char lead);
};

class CharStepShiftJis : public CharStep {
  public:
    using CharStep::CharStep;
    const char *Next() override;
    static int Width(unsigned char lead);
};

class CharStepEUCJP : public CharStep {
  public:
    using CharStep::CharStep;
    const char *Next() override;
    static int Width(unsigned char lead);
};

class CharStepCP949 : public CharStep {
  public:
    using CharStep::CharStep;
    const char *Next() override;
    static int Width(unsigned char lead);
};

// cp936 and cp950.
class CharStepCN : public CharStep {
  public:
    using CharStep::CharStep;
    const char *Next() override;
    static int Width(unsigned char lead);
};
