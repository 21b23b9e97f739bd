// The floor of the page benchmark: the least that serving the same page
// needs. It listens on a loopback port (printed as its first line), forks
// a child per connection, and the child reads the request head, opens one
// connection to the same version-control server, runs the same commands
// with tagged output, and writes the same bytes q9web answered with (read
// from a file) and closes.
//
// A page shows fields of the server's replies, each escaped for the place
// it stands in, so the floor does that much of the work too: --show names
// the fields the page shows and their places, and every value of those
// fields in the replies is read once and escaped once for each of its
// places into one buffer, with a plain one-pass escaper (a table of the
// bytes that need a reference or an escape, the runs between them copied
// whole). Everything else of the page (its fixed markup, the dates, the
// links' fixed parts) is taken as copied: the recorded bytes are written.
// No request is parsed and no HTML is built. SHOWN is a comma-separated
// list of NAME:PLACES, where NAME is a field's name (a numbered field by
// its stem: "rev" stands for rev0, rev1, ..., "how" for how0,0, ...) or
// "text" for the text the commands answer (a file's lines, a diff's
// lines, messages), and PLACES is one or both of "h" (HTML text: < > & "
// ' / as references) and "l" (a link's address in a double-quoted
// attribute: bytes outside the safe set percent-escaped, "&" as "&amp;").
// With --once it serves one request from standard input to standard
// output instead (for callgrind: FloorRequest is the request's whole work).
//
//   page_floor [--once] [--show SHOWN] SERVER_ADDRESS PAGE_FILE COMMAND [ARGUMENT...]
//       [";" COMMAND [ARGUMENT...]]...
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "bench/loopback_listener.h"
#include "client/clientapi.h"
#include "client/clientuser.h"

namespace {

// An escaper's place: for each byte whether it needs a replacement, and
// the replacement (empty: the byte is left out).
struct EscapeTable {
    unsigned char special[256] = {};
    std::string replacement[256];
    void Set(int c, const std::string &r)
    {
        special[c] = 1;
        replacement[c] = r;
    }
};

struct Tables {
    EscapeTable html, link;
    Tables()
    {
        html.Set('<', "&lt;");
        html.Set('>', "&gt;");
        html.Set('&', "&amp;");
        html.Set('"', "&quot;");
        html.Set('\'', "&#39;");
        html.Set('/', "&#x2F;");
        for (int c = 1; c < 32; ++c)
            if (c != '\t' && c != '\n' && c != '\r')
                html.Set(c, "");
        html.Set(0x7f, "");
        for (int c = 0; c < 256; ++c) {
            bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || (c && strchr("/?:@=#'\\-_.!~*()$+,;", c));
            char percent[4];
            snprintf(percent, sizeof percent, "%%%02X", c);
            if (!safe)
                link.Set(c, percent);
        }
        link.Set('&', "&amp;");
    }
};

const Tables tables;

// One pass over the text: the runs of bytes that stand as they are are
// copied whole, every other byte is replaced.
void Escape(std::string &out, const EscapeTable &table, const char *p, const char *end)
{
    const unsigned char *special = table.special;
    auto at = [&](int k) { return special[(unsigned char)p[k]]; };
    while (p < end) {
        const char *run = p;
        while (end - p >= 4 && !(at(0) | at(1) | at(2) | at(3)))
            p += 4;
        while (p < end && !at(0))
            ++p;
        out.append(run, (size_t)(p - run));
        if (p < end)
            out.append(table.replacement[(unsigned char)*p++]);
    }
}

struct Shown {
    std::string name;
    bool html = false;
    bool link = false;
};

// Parses "NAME:PLACES,...".
std::vector<Shown> ParseShown(const char *spec)
{
    std::vector<Shown> shown;
    std::stringstream in(spec);
    std::string item;
    while (std::getline(in, item, ',')) {
        size_t colon = item.find(':');
        Shown s;
        s.name = item.substr(0, colon);
        std::string places = colon == std::string::npos ? "h" : item.substr(colon + 1);
        s.html = places.find('h') != std::string::npos;
        s.link = places.find('l') != std::string::npos;
        shown.push_back(s);
    }
    return shown;
}

// Escapes what the page shows of the records and the text into `out`
// and says nothing.
class ShownFields : public ClientUser {
  public:
    ShownFields(const std::vector<Shown> &shown, std::string &out) : shown(shown), out(out)
    {
        for (const Shown &s : shown)
            if (s.name == "text")
                text = &s;
    }
    void OutputFstatInfo(StrDict *record) override
    {
        StrRef name, value;
        for (int i = 0; record->VarAt(i, name, value); ++i) {
            const Shown *s = Find(name);
            if (s)
                Put(*s, value.Text(), value.Text() + value.Length());
        }
    }
    void OutputText(const char *data, int length) override
    {
        if (text)
            Put(*text, data, data + length);
    }
    void OutputInfo(char, const char *line) override
    {
        if (text)
            Put(*text, line, line + strlen(line));
    }
    void OutputBinary(const char *, int) override {}
    void HandleError(Error *) override {}

  private:
    // The shown field of a name, a numbered name by its stem.
    const Shown *Find(const StrRef &name) const
    {
        const char *p = name.Text();
        size_t n = (size_t)name.Length();
        while (n && ((p[n - 1] >= '0' && p[n - 1] <= '9') || p[n - 1] == ','))
            --n;
        for (const Shown &s : shown)
            if (s.name.size() == n && !memcmp(s.name.data(), p, n))
                return &s;
        return nullptr;
    }
    void Put(const Shown &s, const char *p, const char *end)
    {
        if (s.html)
            Escape(out, tables.html, p, end);
        if (s.link)
            Escape(out, tables.link, p, end);
    }

    const std::vector<Shown> &shown;
    const Shown *text = nullptr;
    std::string &out;
};

} // namespace

// Reads a request head from `in`, runs the commands and writes the page
// to `out`.
__attribute__((noinline)) void FloorRequest(int in, int out, const char *server, int argc,
                                            char **argv, const std::string &page,
                                            const std::vector<Shown> &shown)
{
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n <= 0)
            return;
        head.append(buf, (size_t)n);
    }
    ClientApi api;
    api.SetPort(server);
    api.SetProtocol("tag", "");
    Error e;
    api.Init(&e);
    if (!e.Test()) {
        std::string escaped;
        ShownFields fields(shown, escaped);
        // The commands, one after another, separated by ";" words.
        for (int i = 0; i < argc;) {
            int n = 1;
            while (i + n < argc && strcmp(argv[i + n], ";"))
                ++n;
            api.SetArgv(n - 1, argv + i + 1);
            api.Run(argv[i], &fields);
            i += n + 1;
        }
        api.Release(&e);
    }
    for (size_t done = 0; done < page.size();) {
        ssize_t n = write(out, page.data() + done, page.size() - done);
        if (n <= 0)
            return;
        done += (size_t)n;
    }
}

int main(int argc, char **argv)
{
    bool once = argc > 1 && !strcmp(argv[1], "--once");
    if (once) {
        --argc;
        ++argv;
    }
    std::vector<Shown> shown;
    if (argc > 2 && !strcmp(argv[1], "--show")) {
        shown = ParseShown(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc < 4) {
        fprintf(stderr, "usage: page_floor [--once] [--show SHOWN] SERVER_ADDRESS PAGE_FILE "
                        "COMMAND [ARGUMENT...] [\";\" COMMAND [ARGUMENT...]]...\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();
    signal(SIGPIPE, SIG_IGN);
    if (once) {
        FloorRequest(0, 1, argv[1], argc - 3, argv + 3, page, shown);
        return 0;
    }

    sockaddr_in sa;
    int listener = ListenOnLoopback(&sa, 128);
    if (listener < 0) {
        perror("page_floor");
        return 1;
    }
    printf("%d\n", ntohs(sa.sin_port));
    fflush(stdout);
    signal(SIGCHLD, SIG_IGN); // children are reaped by the system
    for (;;) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        pid_t child = fork();
        if (child == 0) {
            close(listener);
            FloorRequest(fd, fd, argv[1], argc - 3, argv + 3, page, shown);
            close(fd);
            _exit(0);
        }
        close(fd);
    }
}
