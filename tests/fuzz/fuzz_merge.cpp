// The chunks of a three-way merge as a server sends them, whatever they
// are: any sequence of chunk kinds and texts (with or without line ends,
// empty, with NUL bytes) must be written, counted, marked and judged
// without a crash or a read outside the texts, and the markers written
// must be found again in the result.
//
// The input is a sequence of chunks: one byte of chunk bits (0 to 31; the
// value 255 sends no "bits"), one byte of length, then that many bytes of
// data. A first byte with its top bit set turns show-all mode on, and its
// next bit asks for a merge without a base.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "client/clientmerge.h"
#include "client/clientuser.h"
#include "sys/files/filesys.h"

namespace {

// Says nothing and decides nothing.
class QuietUser : public ClientUser {
  public:
    void Message(Error *) override {}
    void Prompt(const StrPtr &, StrBuf &rsp, int, Error *) override { rsp.Set("zz"); }
    int HelpStatus(const char *const *) override { return 0; }
};

std::string &WorkDir()
{
    static std::string dir;
    if (dir.empty()) {
        char name[] = "/tmp/fuzz_merge.XXXXXX";
        if (mkdtemp(name)) {
            dir = name;
            // The merges remove their own files; the folder goes at the end.
            atexit([] { rmdir(WorkDir().c_str()); });
        }
    }
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!size)
        return 0;
    QuietUser user;
    int flags = data[0];
    std::unique_ptr<ClientMerge> m(
        ClientMerge::Create(&user, TypeText, TypeText, (flags & 0x40) ? 2 : 1));
    StrRef b("b"), t("t"), y("y");
    m->SetNames(&b, &t, &y);
    if (flags & 0x80)
        m->SetShowAll();
    if (WorkDir().empty())
        return 0;
    StrBuf path((WorkDir() + "/file").c_str());
    Error e;
    m->Open(&path, &e, nullptr, 0);
    if (e.Test())
        return 0;
    for (size_t at = 1; at + 2 <= size;) {
        int bits = data[at];
        size_t n = data[at + 1];
        at += 2;
        if (n > size - at)
            n = size - at;
        StrRef chunk((const char *)data + at, (int)n);
        at += n;
        StrBuf bitsText;
        bitsText << (bits & 0x1f);
        m->Write(&chunk, bits == 255 ? nullptr : &bitsText, &e);
    }
    m->Close(&e);
    for (int mode : {MA_AUTO, MA_SAFE, MA_FORCE})
        m->AutoResolve(mode);
    m->ResolveFromResult();
    ClientMerge3 *m3 = static_cast<ClientMerge3 *>(m.get());
    if (m3->MarkersWritten() && m->HasNoMarkers())
        abort();
    Error resolving;
    m->Resolve(&resolving);
    return 0;
}
