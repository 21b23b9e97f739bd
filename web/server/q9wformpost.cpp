/*
 * Turns a posted body into variables in one pass over its bytes. Run gathers a name up to "=",
 * where NameDone looks it up in the spec and so settles whether the value is a list. Value bytes
 * then go through ValueByte, and the result is written to the target at a list's line break or at
 * the pair's end. Text gathered for Options is held back until the whole body is read.
 */
#include "web/server/q9wformpost.h"

#include <cstdio>
#include <cstring>

#include "support/debug.h"
#include "support/spec.h"
#include "support/strdict.h"
#include "web/server/q9wstrbuf.h"

namespace {

// The walk over one body.
class FormWalk {
  public:
    FormWalk(const Spec *spec, StrDict *target) : spec(spec), target(target) {}

    void Run(const char *body);

  private:
    bool InList() const { return field && field->IsListType(); }
    void NameDone();
    void Store();
    void StoreValue(const StrPtr &storedName);
    const char *ValueByte(const char *p, const char *end);

    const Spec *spec;
    StrDict *target;
    StrBuf name;
    StrBuf value;
    StrBuf options;
    bool inName = true;
    SpecField *field = nullptr;
    SpecField *lastList = nullptr;
    int index = 0;
};

void FormWalk::Run(const char *body)
{
    const char *p = body, *end = body + strlen(body);
    for (;;) {
        if (p == end || *p == '&') {
            Store();
            if (p == end)
                break;
            name.Reset();
            value.Reset();
            inName = true;
            field = nullptr;
            ++p;
        } else if (*p == '=') {
            NameDone();
            ++p;
        } else if (inName) {
            name.Extend(*p++);
        } else if (InList() && end - p >= 3 && !memcmp(p, "%0A", 3)) {
            // Each %0A closes one line and the pair's end closes the last: View=a%0Ab gives
            // View0=a and View1=b, and a trailing %0A adds an empty line.
            StoreValue(VarNameBuf(name, index++));
            value.Reset();
            p += 3;
        } else {
            p = ValueByte(p, end);
        }
    }
    if (options.Length())
        target->SetVar("Options", options);
}

void FormWalk::NameDone()
{
    field = spec ? spec->Find(name) : nullptr;
    // lastList outlives the pair, so View=a&View=b goes on counting and gives View0 and View1.
    if (InList() && field != lastList) {
        lastList = field;
        index = 0;
    }
    inName = false;
}

// The value is complete.
void FormWalk::Store()
{
    if (!name.Length())
        return;
    if (name == "Options") {
        options << " " << value;
        return;
    }
    if (InList())
        StoreValue(VarNameBuf(name, index++));
    else
        StoreValue(name);
}

void FormWalk::StoreValue(const StrPtr &storedName)
{
    Q9DEBUG(DT_NET, 3)
    {
        printf("form field %s\n", storedName.Text());
        fflush(stdout);
    }
    target->SetVar(storedName, value);
}

// Appends the value byte (or escape) at p; returns what follows it.
const char *FormWalk::ValueByte(const char *p, const char *end)
{
    // On a negative result the "%" is kept as it stands and only that byte is consumed, so what
    // follows it is read afresh.
    int decoded = *p == '%' ? q9wStrBuf::PercentEscape(p, end) : -1;
    if (decoded >= 0) {
        if (decoded != '\r')
            value.Extend((char)decoded);
        return p + 3;
    }
    value.Extend(*p == '+' ? ' ' : *p);
    return p + 1;
}

} // namespace

void ParseFormBody(const char *body, const Spec *spec, StrDict *target)
{
    FormWalk walk(spec, target);
    walk.Run(body);
}
