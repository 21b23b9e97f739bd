/*
 * Puts one atomic int in an anonymous shared mapping, or on the heap when mmap fails.
 */
#include "sys/sharedword.h"

#include <new>
#include <sys/mman.h>

SharedWord::SharedWord()
{
    void *page = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        word = new std::atomic<int>(0);
        return;
    }
    shared = true;
    word = new (page) std::atomic<int>(0);
}

SharedWord::~SharedWord()
{
    if (!shared) {
        delete word;
        return;
    }
    // Placement new built the word, so it is destroyed by hand and unmapped, not deleted.
    word->~atomic();
    munmap(word, sizeof(std::atomic<int>));
}
