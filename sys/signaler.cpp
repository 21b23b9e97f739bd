/*
 * Makes SIGINT end the process after putting the terminal back and unlinking the registered
 * temporary files. The handler onintr reaches this state through the global signaler, so code that
 * changes it holds SIGINT off meanwhile. The callback list is separate: the handler leaves it
 * alone, and RunCleanups walks it in ordinary code. NoEcho uses both paths, saving the terminal
 * settings for the handler and adding a callback that deletes it.
 */
#include "sys/signaler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

Signaler signaler;

namespace {

// Keeps SIGINT away while a list is being changed, so that the handler
// never sees a half-linked list.
class HoldInterrupt {
  public:
    HoldInterrupt()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    // Puts back the earlier mask instead of unblocking, so a SIGINT that was already blocked stays
    // blocked.
    ~HoldInterrupt() { sigprocmask(SIG_SETMASK, &old, nullptr); }

  private:
    sigset_t old;
};

void SetAction(void (*handler)(int), struct sigaction *old)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, old);
}

void EchoCallback(void *data) { EchoCleanup((NoEcho *)data); }

} // namespace

Signaler::Signaler()
{
    memset(&saved, 0, sizeof saved);
    saved.sa_handler = SIG_DFL;
    memset(&terminal, 0, sizeof terminal);
    Catch();
}

void Signaler::Catch()
{
    struct sigaction current;
    sigaction(SIGINT, nullptr, &current);
    // Saving our own handler would make RunCleanups reinstall it instead of the action found
    // first.
    if (current.sa_handler == onintr && !(current.sa_flags & SA_SIGINFO))
        return;
    bool own = (current.sa_flags & SA_SIGINFO) ||
               (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
    if (own) {
        // Somebody else's handler: it stays in force.
        saved = current;
        return;
    }
    // With SIG_DFL at the start, Block then Catch finds SIG_IGN; saving that would lose the
    // SIG_DFL that RunCleanups must restore.
    if (blocked && current.sa_handler == SIG_IGN)
        SetAction(onintr, nullptr); // ignored by Block: keep what was found first
    else
        SetAction(onintr, &saved);
    blocked = 0;
}

void Signaler::Block()
{
    SetAction(SIG_IGN, nullptr);
    blocked = 1;
}

void Signaler::Disable() { disabled = 1; }

void Signaler::AddCleanup(void (*fn)(void *), void *data)
{
    if (disabled)
        return;
    CleanupItem *item = new CleanupItem{head, fn, data};
    HoldInterrupt hold;
    head = item;
}

void Signaler::RemoveCleanup(void *data)
{
    if (disabled)
        return;
    CleanupItem *gone = nullptr;
    {
        HoldInterrupt hold;
        // p points at the link itself, so the head needs no special case. Of several entries with
        // the same data, the newest goes.
        for (CleanupItem **p = &head; *p; p = &(*p)->next) {
            if ((*p)->data == data) {
                gone = *p;
                *p = gone->next;
                break;
            }
        }
    }
    delete gone;
}

void Signaler::RunCleanups()
{
    if (disabled)
        return;
    sigaction(SIGINT, &saved, nullptr);
    for (CleanupItem *item = head, *next; item; item = next) {
        // Read before the call, because the callback may free its item: EchoCallback deletes the
        // NoEcho, whose destructor calls RemoveCleanup.
        next = item->next;
        item->fn(item->data);
    }
}

void Signaler::AddTempFile(const void *key, const char *path)
{
    char *copy = disabled || !path ? nullptr : strdup(path);
    if (!copy)
        return;
    TempItem *item = new TempItem{temps, key, copy};
    HoldInterrupt hold;
    temps = item;
}

void Signaler::RemoveTempFile(const void *key)
{
    TempItem *gone = nullptr;
    {
        HoldInterrupt hold;
        for (TempItem **p = &temps; *p; p = &(*p)->next) {
            if ((*p)->key == key) {
                gone = *p;
                *p = gone->next;
                break;
            }
        }
    }
    // The file itself stays on disk; only its entry and the strdup copy go.
    if (gone)
        free(gone->path);
    delete gone;
}

void Signaler::SetTerminal(const struct termios *t)
{
    HoldInterrupt hold;
    if (t)
        terminal = *t;
    haveTerminal = t != nullptr;
}

// Only async-signal-safe calls from here on.
void Signaler::SafeCleanup()
{
    if (disabled)
        return;
    if (haveTerminal) {
        tcsetattr(0, TCSANOW, &terminal);
        ssize_t n = write(1, "\n", 1);
        (void)n;
    }
    for (TempItem *item = temps; item; item = item->next)
        unlink(item->path);
}

void onintr(int)
{
    signaler.SafeCleanup();
    // Unlike exit, _exit runs no atexit handlers and flushes no stdio buffers, which is not
    // allowed in a signal handler.
    _exit(255);
}

NoEcho::NoEcho()
{
    memset(&old, 0, sizeof old);
    if (tcgetattr(0, &old) < 0)
        return; // not a terminal: nothing to switch off
    struct termios quiet = old;
    quiet.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL);
    // Registered before echo goes off, so an interrupt between the two calls still restores the
    // terminal.
    signaler.SetTerminal(&old);
    tcsetattr(0, TCSANOW, &quiet);
    active = 1;
    signaler.AddCleanup(EchoCallback, this);
}

NoEcho::~NoEcho()
{
    if (!active)
        return;
    tcsetattr(0, TCSANOW, &old);
    signaler.SetTerminal(nullptr);
    // The user's Enter was not echoed, so the cursor is still on the prompt's line.
    fputs("\n", stdout);
    fflush(stdout);
    signaler.RemoveCleanup(this);
}

void EchoCleanup(NoEcho *echo) { delete echo; }
