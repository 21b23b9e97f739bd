/*
 * Presents a UTF-8 dictionary in another character set by converting on access, and keeps
 * converted entries in its own StrBufDict storage. A TransDict lookup takes the name through
 * reverse to UTF-8, asks other, and brings the value back through cvt; a store runs the value
 * through reverse, and enumeration runs names and values through cvt. The outcome stays in
 * lastError and failed, from which VarMissing chooses its message, so it has to be called before
 * another operation overwrites them. TransDictQues converts lossily instead.
 */
#include "sys/charset/transdict.h"

#include "support/error.h"
#include "support/msgs.h"
#include "support/strtools.h"
#include "sys/charset/charsetcvt.h"

namespace {

// The text converted by cvt into out; 0 when the conversion failed.
int Converted(CharSetCvt *cvt, const StrPtr &in, StrBuf &out)
{
    int len = 0;
    const char *p = cvt->ConvertOwned(in.Text(), in.Length(), &len);
    if (!p)
        return 0;
    out.Set(p, len);
    return 1;
}

} // namespace

TransDict::TransDict(StrDict *o, CharSetCvt *c) : other(o), cvt(c), reverse(c->Reverse()) {}

TransDict::~TransDict()
{
    delete cvt;
    delete reverse;
}

StrPtr *TransDict::FindVar(const StrPtr &name)
{
    cvt->ResetError();
    // An entry converted or stored earlier is returned without asking other again, even if other
    // has changed since.
    if (StrPtr *known = StrBufDict::FindVar(name))
        return known;
    StrBuf utf8Name;
    if (!Converted(reverse, name, utf8Name)) {
        lastError = reverse->LastError();
        failed.Set(name);
        return nullptr;
    }
    StrPtr *value = other->FindVar(utf8Name);
    StrPtr *answer = nullptr;
    StrBuf local;
    if (value && Converted(cvt, *value, local)) {
        StrBufDict::PutVar(name, local);
        answer = StrBufDict::FindVar(name);
    } else if (value) {
        failed.Set(*value);
    }
    lastError = cvt->LastError();
    return answer;
}

void TransDict::PutVar(const StrPtr &name, const StrPtr &value)
{
    reverse->ResetError();
    StrBuf utf8;
    if (Converted(reverse, value, utf8)) {
        other->PutVar(name, utf8);
        StrBufDict::PutVar(name, value);
    } else {
        failed.Set(value);
    }
    lastError = reverse->LastError();
}

int TransDict::VarAt(int i, StrRef &name, StrRef &value)
{
    StrRef n, v;
    if (!other->VarAt(i, n, v))
        return 0;
    lastError = 0;
    StrBuf localName, localValue;
    if (!Converted(cvt, n, localName)) {
        // The index tells placeholder names apart: a bad name at 3 is listed as "variable3".
        localName.Set("variable");
        localName << i;
        failed.Set(n);
        lastError = cvt->LastError();
    }
    if (!Converted(cvt, v, localValue)) {
        localValue.Set("untranslatable");
        failed.Set(v);
        lastError = cvt->LastError();
    }
    StrBufDict::PutVar(localName, localValue);
    return StrBufDict::VarAt(Count() - 1, name, value);
}

void TransDict::VarMissing(const StrPtr &name, Error *e)
{
    // Without a conversion error the variable is plainly absent; otherwise the message carries the
    // failed bytes as hex, which any character set can show.
    if (!lastError) {
        StrDict::VarMissing(name, e);
        return;
    }
    StrBuf hex;
    StrTools::HexOf(failed, &hex);
    e->Set(MsgSupp::NoTransVar) << name << hex;
}

StrPtr *TransDictQues::FindVar(const StrPtr &name)
{
    StrPtr *value = other->FindVar(name);
    if (!value)
        return nullptr;
    cvt->ResetError();
    int len = 0;
    const char *p = cvt->ConvertLossy(value->Text(), value->Length(), &len);
    if (!p)
        return nullptr;
    // The latest conversion is the answer; an earlier one of the name
    // makes room for it.
    StrBuf local;
    local.Set(p, len);
    StrBufDict::DropVar(name);
    StrBufDict::PutVar(name, local);
    return StrBufDict::FindVar(name);
}
