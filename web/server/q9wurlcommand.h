// q9wUrlCommand: a server command given in the URL, as the object path
// "q9%20" followed by the command and its arguments separated by
// encoded blanks (actions 160, 161 and 201; the command bar's post to 163
// is relocated to such a URL).
//
// The command stands at the start of the object path, right after the
// state block (and the slashes that follow it), and nowhere else: Find
// reads it there for every reader of the command (the page that runs it,
// the same-origin rule, the login's return, the relocations), so that a
// state value or a folder whose name holds "q9 " never becomes a command
// or part of one.
//
// Split turns the text into words: encoded blanks separate words, an
// encoded double quote opens and closes a quoted word in which blanks are
// text, other escapes of two upper-case hexadecimal digits are decoded
// (an encoded "%" followed by two such digits once more, unless a depot
// or local path mark, "//" or ":\", stands). An encoded "<" or ">" that
// stands between a path and a revision marker escaped twice ("%2523" for
// "#", "%2540" for "@") is dropped, which ends the path mark: the form
// in which a revision is written by hand. A text with more than kMaxWords
// words, or that decodes to a NUL byte, is refused.
//
// WriteText is Split's reverse for a command typed as a command line (the
// command bar's): words separated by blanks, a word with blanks between
// double quotes. Each byte is written in one escape or none, so that
// Split gives back exactly the typed words, whatever bytes they hold.
//
// Refusal applies the checks in their order and names the first that
// fails: global options, the commands of the mode (the viewer list in
// viewer mode, else the list of commands a browser may never run; for a
// browser on another host only the read-only commands), the integration
// flag, the form commands (only "-o" to show or "-d" to delete), the
// characters "<", "|" and ">", wildcards of "print", symbolic links of
// "reopen", "-o" with "-i", and "print -o" (which would write on this
// host); last, a form command that is not read-only in viewer mode or
// from a browser on another host. A command that is not read-only must
// come from a page of this server (the same-origin rule).
//
// IsReadOnly is the one rule of which commands only show something: the
// same-origin rule, the login's return address and the refusal page ask
// it too.
#pragma once

#include <string>
#include <vector>

class q9wRequest;

class q9wUrlCommand {
  public:
    static constexpr int kMaxWords = 128;

    // The command text of url (a path and query, or an absolute address
    // of this server): where the object path begins with "q9%20", the
    // first byte after it; null when the object path does not begin so.
    static const char *Find(const char *url);
    // The text Find finds, cut at its last "?" unless that is its first
    // character. 0 without a command.
    static int CommandText(const char *url, std::string &text);
    // 1 with the words; 0 for a text refused (too many words, or a NUL).
    static int Split(const std::string &text, std::vector<std::string> &words);
    // text += the command text of the typed command line, as it follows
    // "/q9%20" in a URL.
    static void WriteText(const std::string &typed, std::string &text);

    // The browser's facts that the checks read.
    struct Facts {
        int viewerMode = 0;
        int remote = 0;
        int secFlags = 0;
    };
    // A refusal: its message and help topic; message null when the
    // command may run.
    struct Refusal {
        const char *message = nullptr;
        const char *topic = nullptr;
    };
    static Refusal Check(const std::vector<std::string> &words, const Facts &facts);

    // The request runs a URL command: action 160, 161 or 201 and a URL
    // in which Find finds a command.
    static int InRequest(int action, const char *url);
    // The same for an address (absolute, or a path and query) with the
    // action code of its query.
    static int InAddress(const char *address);

    // The command only shows something: a command of the viewer list that
    // is not a form command, or a form command with "-o" whose other flags
    // only shape the form shown ("-f", "-t" and its template). Any other
    // flag, in either case, alone or within a group ("-D", "-fd", "-oD",
    // "--d"), wherever it stands, makes the command a change.
    static int IsReadOnly(const std::vector<std::string> &words);

    // What the command names: a form command's form, with the action
    // code of its page (111 job, 16 label, 14 branch, 15 client or
    // workspace, 17 user, 10 change or changelist) and object its name;
    // else 0, with object the first depot path among the arguments
    // ("//...", without a revision), or the empty text.
    static int ObjectOf(const std::vector<std::string> &words, std::string &object);

    // What opens the command text in the object path: "q9" and an
    // encoded blank.
    static constexpr char kMarker[] = "q9%20";
    static const char kTooManyWords[];
    static const char kNulByte[];
};
