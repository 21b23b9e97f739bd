#include "sys/leakcheck.h"

#if Q9_LEAK_CHECKED
#include <cstdlib>
#include <cstring>
#include <link.h>
#include <sanitizer/lsan_interface.h>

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

int AddModuleData(dl_phdr_info *module, size_t, void *)
{
    if (IsSanitizerRuntime(module->dlpi_name))
        return 0;
    for (int i = 0; i < module->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = module->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_W) && segment.p_memsz)
            __lsan_register_root_region(
                reinterpret_cast<const void *>(module->dlpi_addr + segment.p_vaddr),
                segment.p_memsz);
    }
    return 0;
}

void AddRoots()
{
    if (programDataAsRoots)
        dl_iterate_phdr(AddModuleData, nullptr);
}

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
    AddRoots();
    __lsan_do_leak_check();
}

bool LeakCheck::Enabled() { return true; }

#else

void LeakCheck::ProgramDataAsRoots() {}
void LeakCheck::Run() {}
bool LeakCheck::Enabled() { return false; }

#endif
