#include "client/diff/clientdiff.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "client/clientuser.h"
#include "client/diff/diff.h"
#include "support/msgs.h"
#include "sys/charset/charsetcvt.h"
#include "sys/files/filesys.h"

namespace {

// The piece of input converted at a time.
const int kPiece = 2048;
// The most bytes of one unfinished character carried to the next piece.
const int kCarry = 16;

int IsUnicodeType(FileSys *f)
{
    int t = f->type & TypeMask;
    return t == TypeUnicode || t == TypeUtf16;
}

void CloseKeeping(FileSys *f, Error *e)
{
    Error closing;
    f->Close(&closing);
    if (!e->Test() && closing.Test())
        *e = closing;
}

void Put(const char *bytes, int len, FileSys *to, Error *e)
{
    if (to)
        to->Write(bytes, len, e);
    else
        fwrite(bytes, 1, (size_t)len, stdout);
}

void Untranslatable(CharSetCvt *cvt, FileSys *from, Error *e)
{
    e->Set(MsgSupp::NoTrans) << (cvt ? cvt->Line() : 0) << from->Path();
}

// Converts one piece (with what was carried over before it) and writes
// the result; returns the bytes of an unfinished last character, or -1
// when a character cannot be converted.
int ConvertPiece(char *in, int len, CharSetCvt *cvt, FileSys *to, Error *e)
{
    char out[4 * kPiece + 64];
    const char *s = in, *end = in + len;
    while (s < end && !e->Test()) {
        char *d = out;
        const char *before = s;
        cvt->ResetError();
        cvt->Convert(&s, end, &d, out + sizeof out);
        Put(out, (int)(d - out), to, e);
        if (cvt->LastError() == CharSetCvt::NOMAPPING)
            return -1;
        if (s == before && d == out)
            break; // the input ends inside a character
    }
    int left = (int)(end - s);
    memmove(in, s, (size_t)left);
    return left;
}

} // namespace

void ClientDiff::Convert(FileSys *from, CharSetCvt *cvt, FileSys *to, Error *e)
{
    if (!cvt) {
        Untranslatable(cvt, from, e);
        return;
    }
    from->Open(OpenRead, e);
    if (e->Test())
        return;
    if (to) {
        to->Open(OpenWrite, e);
        if (e->Test()) {
            CloseKeeping(from, e);
            return;
        }
    }
    char in[kPiece + kCarry];
    int carried = 0;
    for (;;) {
        int n = from->Read(in + carried, kPiece, e);
        if (n < 0 || e->Test())
            break;
        carried = ConvertPiece(in, carried + n, cvt, to, e);
        if (e->Test())
            break;
        if (carried < 0 || carried > kCarry || (!n && carried)) {
            Untranslatable(cvt, from, e);
            break;
        }
        if (!n)
            break;
    }
    CloseKeeping(from, e);
    if (to)
        CloseKeeping(to, e);
    if (!to)
        fflush(stdout);
}

// A temporary file of the type, made on disk now (new, and readable by its
// owner only) so that the engine's output only ever goes into it.
FileSys *ClientDiff::NewTemp(int type, Error *e)
{
    FileSys *f = user->NewFile(type);
    if (!f)
        f = FileSys::Create(TypeBinary);
    f->MakeSystemTemp();
    f->isTemp = 1;
    f->perms = PermOwnerReadWrite;
    f->Open(OpenWrite, e);
    if (!e->Test())
        CloseKeeping(f, e);
    return f;
}

void ClientDiff::ConvertIn(FileSys *from, FileSys *to, int charSet, Error *e)
{
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(charSet, CharSetApi::UTF_8));
    Convert(from, cvt.get(), to, e);
}

void ClientDiff::Run(FileSys *f1, FileSys *f2, FileSys *out, const char *pager, const char *flags,
                     Error *e)
{
    int charSet = IsUnicodeType(f1) ? f1->contentCharSet : 0;
    int outSet = user->GetOutputCharsetId();
    // Text in another set is compared as UTF-8; UTF-8 output goes back
    // into the output set when there is one.
    int convertIn = charSet > CharSetApi::UTF_8 && charSet != outSet;
    int convertBack = outSet > CharSetApi::UTF_8 && (convertIn || charSet == CharSetApi::UTF_8);

    std::unique_ptr<FileSys> t1, t2;
    if (convertIn) {
        t1.reset(NewTemp(TypeBinary, e));
        if (!e->Test())
            t2.reset(NewTemp(TypeBinary, e));
        if (!e->Test())
            ConvertIn(f1, t1.get(), charSet, e);
        if (!e->Test())
            ConvertIn(f2, t2.get(), charSet, e);
        if (e->Test())
            return;
    } else {
        t1.reset(FileSys::Create(TypeBinary));
        t2.reset(FileSys::Create(TypeBinary));
        t1->SetPath(*f1->Path());
        t2->SetPath(*f2->Path());
    }

    std::unique_ptr<FileSys> written;
    if (convertBack || (pager && !out)) {
        written.reset(NewTemp(TypeUnicode | (f1->type & LineEndMask), e));
        if (e->Test())
            return;
    }
    DiffOptions options;
    options.Init(flags);
    Diff diff;
    FileSys *target = written ? written.get() : out;
    if (target)
        diff.SetOutput(target->Path()->Text(), e);
    else
        diff.SetOutputFile(stdout);
    if (!e->Test())
        diff.Compare(t1.get(), t2.get(), options, e);
    if (!e->Test())
        diff.Write(options);
    diff.CloseOutput(e);
    if (e->Test())
        return;

    if (convertBack) {
        std::unique_ptr<CharSetCvt> cvt(CharSetCvt::Create(CharSetApi::UTF_8, outSet));
        std::unique_ptr<FileSys> paged;
        if (!out && pager)
            paged.reset(NewTemp(f1->type, e));
        if (!e->Test())
            Convert(written.get(), cvt.get(), out ? out : paged.get(), e);
        if (paged)
            written = std::move(paged);
    }
    fflush(stdout);
    if (pager && !e->Test()) {
        FileSys *shown = out ? out : written.get();
        ClientUser::RunExternal(pager, shown->Path()->Text(), nullptr, nullptr, nullptr, nullptr,
                                nullptr, e);
    }
}
