// One word of memory that a process shares with the children it forks
// after making it: the process writes it, and each child reads what it
// holds at that moment, not what it held when the child was forked.
#pragma once

#include <atomic>

class SharedWord {
  public:
    // When the system gives no shared memory, the word is the process's
    // own: its children read what it held at their fork.
    SharedWord();
    ~SharedWord();
    SharedWord(const SharedWord &) = delete;
    SharedWord &operator=(const SharedWord &) = delete;

    void Set(int value) { word->store(value, std::memory_order_relaxed); }
    int Get() const { return word->load(std::memory_order_relaxed); }
    // Whether the children see later changes.
    bool Shared() const { return shared; }

  private:
    std::atomic<int> *word;
    bool shared = false;
};
