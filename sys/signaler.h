// Clean-up on interrupt (SIGINT) and terminal echo control.
//
// The interrupt handler does only what is safe inside a signal handler:
// it restores the terminal when echo was switched off, removes the
// registered temporary files (newest first), and ends the process with
// exit status 255. The general clean-up callbacks are not safe to call
// from a signal handler; they run when RunCleanups is called from normal
// code.
#pragma once

#include <csignal>
#include <termios.h>

class Signaler {
  public:
    // Catch, with an empty list.
    Signaler();
    Signaler(const Signaler &) = delete;
    Signaler &operator=(const Signaler &) = delete;

    // Installs the interrupt handler, unless another handler of the
    // program's own was installed before (that one stays in force).
    void Catch();
    // Ignores SIGINT until the next Catch (while an interactive program
    // runs).
    void Block();
    // For good: registrations are ignored and an interrupt cleans up
    // nothing (it still ends the process).
    void Disable();
    int IsDisabled() const { return disabled; }

    // General callbacks, newest first; `data` is also the key for removal.
    void AddCleanup(void (*fn)(void *), void *data);
    // Removes the newest item with this data.
    void RemoveCleanup(void *data);
    // Puts the SIGINT handler found at start-up back, then calls every
    // callback, newest first. A callback may remove its own item.
    void RunCleanups();

    // A temporary file that an interrupt removes; `key` is its owner.
    // The path is copied.
    void AddTempFile(const void *key, const char *path);
    // Forgets the newest temporary file of this owner.
    void RemoveTempFile(const void *key);

    // The terminal settings an interrupt restores (on standard input),
    // or none.
    void SetTerminal(const struct termios *saved);

  private:
    friend void onintr(int);

    struct CleanupItem {
        CleanupItem *next;
        void (*fn)(void *);
        void *data;
    };
    struct TempItem {
        TempItem *next;
        const void *key;
        char *path;
    };

    void SafeCleanup();

    CleanupItem *head = nullptr;
    TempItem *temps = nullptr;
    volatile sig_atomic_t disabled = 0;
    volatile sig_atomic_t haveTerminal = 0;
    struct termios terminal;
    int blocked = 0;
    struct sigaction saved;
};

// The process-wide clean-up list, constructed before main.
extern Signaler signaler;

// The SIGINT handler.
void onintr(int sig);

// Switches terminal echo off on standard input for its lifetime; an
// interrupt meanwhile switches it on again. Built with new.
class NoEcho {
  public:
    NoEcho();
    NoEcho(const NoEcho &) = delete;
    NoEcho &operator=(const NoEcho &) = delete;
    // Restores the settings, writes the newline the user's Enter did not
    // echo, and unregisters.
    ~NoEcho();

  private:
    int active = 0;
    struct termios old;
};

// Destroys and frees a NoEcho (null is ignored).
void EchoCleanup(NoEcho *echo);
