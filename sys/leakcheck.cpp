#include "sys/leakcheck.h"

#if Q9_LEAK_CHECKED
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The file names the sanitizer runtimes are loaded under (clang's and
// g++'s).
const char *const kRuntimePrefixes[] = {"libclang_rt.", "libasan.so", "libubsan.so"};

bool programDataAsRoots = false;

bool IsSanitizerRuntime(const char *path)
{
    const char *slash = path ? strrchr(path, '/') : nullptr;
    const char *name = slash ? slash + 1 : path;
    if (!name)
        return false;
    for (const char *prefix : kRuntimePrefixes)
        if (strncmp(name, prefix, strlen(prefix)) == 0)
            return true;
    return false;
}

// Calls fn(begin, end) for the writable segments of every module but the
// sanitizer runtimes, less their part that is read-only once relocated
// (PT_GNU_RELRO): the loader fills it before the program runs and then
// write-protects it, so it can hold no address of a heap block, and it is
// most of what the libraries wrote (vtables, pointer tables).
template <typename Fn> void ForEachModuleData(Fn fn)
{
    auto each = [](dl_phdr_info *module, size_t, void *data) {
        if (IsSanitizerRuntime(module->dlpi_name))
            return 0;
        uintptr_t relroBegin = 0, relroEnd = 0;
        for (int i = 0; i < module->dlpi_phnum; ++i) {
            const ElfW(Phdr) &segment = module->dlpi_phdr[i];
            if (segment.p_type == PT_GNU_RELRO) {
                relroBegin = module->dlpi_addr + segment.p_vaddr;
                relroEnd = relroBegin + segment.p_memsz;
            }
        }
        Fn &call = *static_cast<Fn *>(data);
        for (int i = 0; i < module->dlpi_phnum; ++i) {
            const ElfW(Phdr) &segment = module->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W) || !segment.p_memsz)
                continue;
            uintptr_t begin = module->dlpi_addr + segment.p_vaddr;
            uintptr_t end = begin + segment.p_memsz;
            if (relroEnd <= begin || relroBegin >= end) {
                call(begin, end);
                continue;
            }
            if (begin < relroBegin)
                call(begin, relroBegin);
            if (relroEnd < end)
                call(relroEnd, end);
        }
        return 0;
    };
    dl_iterate_phdr(each, &fn);
}

void AddRoots()
{
    if (programDataAsRoots)
        ForEachModuleData([](uintptr_t begin, uintptr_t end) {
            __lsan_register_root_region(reinterpret_cast<const void *>(begin), end - begin);
        });
}

// The checker reads the process's memory map once for each root region,
// and the modules' data are a dozen of them; most of their pages the
// process never wrote to, and those hold the file's bytes or zeros, no
// heap address. So a check on the way gets a single root region instead:
// a copy, made just before it, of the pages the process wrote to (as the
// kernel's page map tells them). The copy holds the words those pages hold
// at the check, so it keeps the same blocks.
class WrittenData {
  public:
    // Registers the copy; false when it cannot be made (and then nothing
    // was registered).
    bool AddCopy()
    {
        pageMap = OpenPageMap();
        if (pageMap < 0)
            return false;
        ForEachModuleData([this](uintptr_t begin, uintptr_t end) { FindRuns(begin, end); });
        close(pageMap);
        if (overflow)
            return false;
        size_t size = 0;
        for (size_t i = 0; i < count; ++i)
            size += ((runs[i].end + kWordMask) & ~kWordMask) - (runs[i].begin & ~kWordMask);
        if (size == 0)
            return false;
        void *copy = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (copy == MAP_FAILED)
            return false;
        uintptr_t *to = static_cast<uintptr_t *>(copy);
        for (size_t i = 0; i < count; ++i)
            to = CopyWords(runs[i].begin & ~kWordMask, runs[i].end, to);
        __lsan_register_root_region(copy, size);
        return true;
    }

  private:
    // A page's bits in the page map: in memory, swapped out, and a page of
    // the mapped file (or the shared page of zeros) rather than one the
    // process wrote to.
    static const uint64_t kPresent = 1ULL << 63, kSwapped = 1ULL << 62, kFilePage = 1ULL << 61;
    static const uintptr_t kWordMask = sizeof(uintptr_t) - 1;
    static const size_t kMaxRuns = 256, kEntriesRead = 512;
    struct Run {
        uintptr_t begin, end;
    };

    // Only root may open the page map of a process that is not dumpable,
    // as one that gave root's privileges up is not; it is dumpable for
    // that while (the checker itself makes it dumpable for the check).
    static int OpenPageMap()
    {
        int dumpable = prctl(PR_GET_DUMPABLE);
        if (dumpable == 0)
            prctl(PR_SET_DUMPABLE, 1);
        int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
        if (dumpable == 0)
            prctl(PR_SET_DUMPABLE, 0);
        return fd;
    }

    // The runs of written pages in [begin, end); the rest of the range
    // where the page map cannot be read.
    void FindRuns(uintptr_t begin, uintptr_t end)
    {
        const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
        uint64_t entries[kEntriesRead];
        uintptr_t runBegin = 0;
        bool inRun = false;
        for (uintptr_t at = begin & ~(page - 1); at < end;) {
            size_t want = (size_t)((end - at + page - 1) / page);
            if (want > kEntriesRead)
                want = kEntriesRead;
            ssize_t got = pread(pageMap, entries, want * sizeof entries[0],
                                (off_t)(at / page * sizeof entries[0]));
            if (got < (ssize_t)sizeof entries[0]) {
                AddRun(inRun ? runBegin : (at > begin ? at : begin), end);
                return;
            }
            for (size_t i = 0; i < (size_t)got / sizeof entries[0]; ++i, at += page) {
                bool written = (entries[i] & (kPresent | kSwapped)) && !(entries[i] & kFilePage);
                if (written && !inRun)
                    runBegin = at > begin ? at : begin;
                else if (!written && inRun)
                    AddRun(runBegin, at);
                inRun = written;
            }
        }
        if (inRun)
            AddRun(runBegin, end);
    }

    void AddRun(uintptr_t begin, uintptr_t end)
    {
        if (count == kMaxRuns)
            overflow = true;
        else
            runs[count++] = {begin, end};
    }

    // Copies the words that hold [begin, end) (begin aligned) past the
    // address checker, which would take the guard zones between the
    // globals for overflows.
    __attribute__((no_sanitize("address"))) static uintptr_t *
    CopyWords(uintptr_t begin, uintptr_t end, uintptr_t *to)
    {
        for (const volatile uintptr_t *from = reinterpret_cast<const volatile uintptr_t *>(begin);
             reinterpret_cast<uintptr_t>(from) < end; ++from)
            *to++ = *from;
        return to;
    }

    int pageMap = -1;
    Run runs[kMaxRuns];
    size_t count = 0;
    bool overflow = false;
};

} // namespace

void LeakCheck::ProgramDataAsRoots()
{
    if (programDataAsRoots)
        return;
    programDataAsRoots = true;
    // Runs before the runtime's own check at exit, which it registered
    // when the program started.
    atexit(AddRoots);
}

void LeakCheck::Run()
{
    // The check follows the copy at once: nothing can change the data in
    // between. (The check at exit sees the data themselves, which the
    // handlers that run before it may still change.)
    WrittenData written;
    if (!programDataAsRoots || !written.AddCopy())
        AddRoots();
    __lsan_do_leak_check();
}

bool LeakCheck::Enabled() { return true; }

#else

void LeakCheck::ProgramDataAsRoots() {}
void LeakCheck::Run() {}
bool LeakCheck::Enabled() { return false; }

#endif
