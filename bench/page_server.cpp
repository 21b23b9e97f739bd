// A fast stand-in version-control server for the page benchmarks: it
// answers the commands a folder page runs from records built in memory,
// so that what a benchmark measures is the web side and not the server.
// It speaks the client's wire protocol through the client library's own
// transport and message buffers, forks a child per connection, and never
// runs anything a command names.
//
//   page_server [--log FILE]
//
// Listens on a loopback port and prints the port number as its first
// line. The folder //depot/fN/ holds one subfolder "sub" and N files
// (file0000.c, file0001.c, ...; some opened, some behind their head
// revision, as bench/folder_scenario.py makes them); a file
// //depot/.../linesN.txt is a text file of N lines; under //depot/cN/ lie N
// submitted changelists (the newest first, at most -m of them). Commands it
// knows: counter, info, dirs and fstat of such a folder, fstat and print of
// such a file, clients (1,000 of them), changes of such a path; any other
// command is answered with an error. With --log every command received is written to FILE as one line:
// the command name and its arguments, separated by blanks.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "client/net/netendpoint.h"
#include "client/rpcbuffer.h"
#include "support/error.h"
#include "support/strbuf.h"

namespace {

// What one connection sends back, built into one send buffer and framed
// by the client library's transport.
class Answer {
  public:
    explicit Answer(RpcTransport &t) : transport(t) {}

    Answer &Var(const char *name, const StrPtr &value)
    {
        message.SetVar(StrRef(name), value);
        return *this;
    }
    Answer &Var(const char *name, const char *value) { return Var(name, StrRef(value)); }
    Answer &Var(const char *name, int64_t value)
    {
        number.Clear();
        number << value;
        return Var(name, number);
    }
    // Ends the message with its function and sends it (buffered).
    void Call(const char *func)
    {
        Var("func", func);
        transport.Send(&message, &recvError, &sendError);
        message.Clear();
    }
    void Flush() { transport.Flush(&recvError, &sendError); }
    bool Failed() const { return recvError.Test() || sendError.Test(); }

  private:
    RpcTransport &transport;
    RpcSendBuffer message;
    StrBuf number;
    Error recvError, sendError;
};

// The file count of a folder argument "//depot/fN/..." (-1 for others).
int FolderCount(const StrPtr *arg, std::string &folder)
{
    static const char prefix[] = "//depot/f";
    if (!arg || strncmp(arg->Text(), prefix, sizeof prefix - 1))
        return -1;
    const char *digits = arg->Text() + sizeof prefix - 1;
    char *end = nullptr;
    long n = strtol(digits, &end, 10);
    if (end == digits || *end != '/' || n < 0 || n > 1000000)
        return -1;
    folder.assign(arg->Text(), (size_t)(end + 1 - arg->Text()));
    return (int)n;
}

void FstatRecords(Answer &out, const std::string &folder, int count)
{
    StrBuf path;
    for (int i = 0; i < count; ++i) {
        int head = i % 7 + 1;
        char name[32];
        snprintf(name, sizeof name, "file%04d.c", i);
        path.Clear();
        path << folder.c_str() << name;
        out.Var("depotFile", path)
            .Var("headRev", head)
            .Var("headType", "text")
            .Var("headAction", "edit")
            .Var("headChange", i + 10)
            .Var("headTime", 1300000000)
            .Var("fileSize", 1000 + i)
            .Var("haveRev", i % 5 == 0 ? head - 1 : head);
        if (i % 9 == 0)
            out.Var("action", "edit")
                .Var("type", "text")
                .Var("actionOwner", "nobody")
                .Var("change", "default");
        out.Call("client-FstatInfo");
    }
}

// The line count of a text file argument "//depot/.../linesN.txt" (with or
// without a revision); -1 for others.
int TextFileLines(const StrPtr *arg, std::string &file)
{
    if (!arg || strncmp(arg->Text(), "//depot/", 8))
        return -1;
    std::string path(arg->Text(), (size_t)arg->Length());
    size_t mark = path.find_first_of("#@");
    if (mark != std::string::npos)
        path.resize(mark);
    size_t slash = path.rfind('/');
    if (path.compare(slash + 1, 5, "lines") || path.size() < 4 ||
        path.compare(path.size() - 4, 4, ".txt"))
        return -1;
    const char *digits = path.c_str() + slash + 6;
    char *end = nullptr;
    long n = strtol(digits, &end, 10);
    if (end == digits || strcmp(end, ".txt") || n < 0 || n > 10000000)
        return -1;
    file = path;
    return (int)n;
}

// Line i of such a file.
void TextLine(StrBuf &out, int i)
{
    char line[96];
    int n = snprintf(line, sizeof line, "%6d: v%d = compute(%d) & 0x%x;\n", i + 1, i, i * 7,
                     i % 97);
    out.Append(line, n);
}

void TextFileRecord(Answer &out, const std::string &file, int lines)
{
    StrBuf text;
    for (int i = 0; i < lines; ++i)
        TextLine(text, i);
    out.Var("depotFile", file.c_str())
        .Var("headRev", 1)
        .Var("headType", "text")
        .Var("headAction", "add")
        .Var("headChange", 10)
        .Var("headTime", 1300000000)
        .Var("fileSize", text.Length())
        .Call("client-FstatInfo");
}

// The content as the server sends a text file: pieces of 64 KiB.
void TextFileContent(Answer &out, int lines)
{
    StrBuf text;
    for (int i = 0; i < lines; ++i)
        TextLine(text, i);
    const int piece = 64 * 1024;
    for (int at = 0; at < text.Length(); at += piece) {
        int n = text.Length() - at < piece ? text.Length() - at : piece;
        out.Var("data", StrRef(text.Text() + at, n)).Call("client-OutputText");
    }
}

// "changes ... //depot/cN/...": N submitted changelists, newest first, at
// most -m of them; with -l the whole description.
bool ChangesRecords(Answer &out, int argc, StrPtr *argv)
{
    static const char prefix[] = "//depot/c";
    if (argc < 1 || strncmp(argv[argc - 1].Text(), prefix, sizeof prefix - 1))
        return false;
    int count = atoi(argv[argc - 1].Text() + sizeof prefix - 1);
    bool whole = false;
    for (int i = 0; i + 1 < argc; ++i) {
        whole = whole || argv[i] == "-l";
        if (argv[i] == "-m" && atoi(argv[i + 1].Text()) < count)
            count = atoi(argv[i + 1].Text());
    }
    StrBuf desc;
    for (int i = 0; i < count && i < 1000000; ++i) {
        int change = 100000 - i;
        desc.Clear();
        desc << "Change " << change << ": fix the <widget> & its \"frame\".";
        if (whole)
            desc << "\n\nThe widget drew over its frame when resized.\n";
        out.Var("change", change)
            .Var("time", 1300000000 - i * 600)
            .Var("user", i % 3 ? "ann" : "bob")
            .Var("client", i % 3 ? "ann-ws" : "bob-ws")
            .Var("status", "submitted")
            .Var("changeType", "public")
            .Var("desc", desc)
            .Call("client-FstatInfo");
    }
    return true;
}

// "clients": kClients client records, as the client list reads them.
const int kClients = 1000;

void ClientRecords(Answer &out)
{
    char name[32], root[48], owner[16], desc[64];
    for (int i = 0; i < kClients; ++i) {
        snprintf(name, sizeof name, "ws%04d", i);
        snprintf(root, sizeof root, "/home/user%d/ws%04d", i % 10, i);
        snprintf(owner, sizeof owner, "user%d", i % 10);
        snprintf(desc, sizeof desc, "Workspace %d of user%d <main & release>.\n", i, i % 10);
        out.Var("client", name)
            .Var("Update", 1300000000 + i * 60)
            .Var("Access", 1300003600 + i * 60)
            .Var("Owner", owner)
            .Var("Host", i % 3 ? "" : "build")
            .Var("Root", root)
            .Var("Options", i % 2 ? "allwrite noclobber" : "noallwrite clobber")
            .Var("SubmitOptions", "submitunchanged")
            .Var("LineEnd", "local")
            .Var("Description", desc)
            .Call("client-FstatInfo");
    }
}

void UnknownCommand(Answer &out, const char *name)
{
    // Severity failed, one argument, generic 1, area 6, code 1.
    const int64_t code = (3LL << 28) | (1 << 24) | (1 << 16) | (6 << 10) | 1;
    out.Var("code0", (int64_t)(int32_t)(uint32_t)code)
        .Var("fmt0", "unknown command %command%")
        .Var("command", name)
        .Call("client-Message");
}

StrRef VarOr(RpcRecvBuffer &in, const char *name, const char *otherwise)
{
    StrPtr *v = in.GetVar(StrRef(name));
    return v ? StrRef(v->Text(), v->Length()) : StrRef(otherwise);
}

void RunCommand(Answer &out, RpcRecvBuffer &in, const char *name)
{
    int argc = in.GetArgc();
    StrPtr *argv = in.GetArgv();
    const StrPtr *first = argc > 0 ? &argv[0] : nullptr;
    std::string folder, file;
    if (!strcmp(name, "counter") && first && *first == "change") {
        out.Var("counter", "change").Var("value", 1009).Call("client-FstatInfo");
    } else if (!strcmp(name, "info")) {
        out.Var("userName", VarOr(in, "user", "bench"))
            .Var("clientName", "*unknown*")
            .Var("clientHost", VarOr(in, "host", "localhost"))
            .Var("clientCwd", VarOr(in, "cwd", "/"))
            .Var("clientAddress", "127.0.0.1")
            .Var("serverAddress", "127.0.0.1")
            .Var("serverRoot", "/bench")
            .Var("serverDate", "2011/03/13 00:00:00 +0000 UTC")
            .Var("serverUptime", "00:00:01")
            .Var("serverVersion", "Q9BENCH/LINUX/2024.1/1")
            .Var("serverLicense", "none")
            .Var("caseHandling", "sensitive")
            .Call("client-FstatInfo");
    } else if (!strcmp(name, "clients")) {
        ClientRecords(out);
    } else if (!strcmp(name, "dirs") && argc == 1 && FolderCount(first, folder) >= 0) {
        std::string sub = folder + "sub";
        out.Var("dir", sub.c_str()).Call("client-FstatInfo");
    } else if (!strcmp(name, "fstat") && argc > 0 && TextFileLines(&argv[argc - 1], file) >= 0) {
        TextFileRecord(out, file, TextFileLines(&argv[argc - 1], file));
    } else if (!strcmp(name, "print") && argc > 0 && TextFileLines(&argv[argc - 1], file) >= 0) {
        int lines = TextFileLines(&argv[argc - 1], file);
        bool quiet = false;
        for (int i = 0; i + 1 < argc; ++i)
            quiet = quiet || argv[i] == "-q";
        if (!quiet)
            out.Var("depotFile", file.c_str())
                .Var("rev", 1)
                .Var("change", 10)
                .Var("action", "add")
                .Var("type", "text")
                .Var("time", 1300000000)
                .Call("client-FstatInfo");
        TextFileContent(out, lines);
    } else if (!strcmp(name, "fstat") && argc > 0) {
        // The folder's own files ("//depot/fN/*"); no file below it is
        // opened ("-W //depot/fN/*/...").
        const StrPtr &path = argv[argc - 1];
        int count = FolderCount(&path, folder);
        if (count >= 0 && path.Length() == (int)folder.size() + 1 && path.Text()[folder.size()] == '*')
            FstatRecords(out, folder, count);
    } else if (!strcmp(name, "changes") && ChangesRecords(out, argc, argv)) {
        // answered
    } else {
        UnknownCommand(out, name);
    }
}

void LogCommand(int logFd, const char *name, RpcRecvBuffer &in)
{
    if (logFd < 0)
        return;
    StrBuf line;
    line << name;
    for (int i = 0; i < in.GetArgc(); ++i)
        line << " " << in.GetArgv()[i];
    line << "\n";
    // One write per line: children append side by side.
    if (write(logFd, line.Text(), (size_t)line.Length()) < 0) {
        // The log is a help for the benchmark script; serving goes on.
    }
}

void Serve(NetTransport *accepted, int logFd)
{
    RpcTransport transport(accepted);
    // Whole answers go out in few large writes.
    transport.ResizeBuffers(64 * 1024, 256 * 1024);
    Answer out(transport);
    RpcRecvBuffer in;
    Error recvError, sendError;
    bool protocolAnswered = false;
    for (;;) {
        in.Clear();
        if (transport.Receive(&in, &recvError, &sendError) <= 0)
            return;
        Error e;
        in.Parse(&e);
        StrPtr *func = in.GetVar(StrRef("func"));
        if (e.Test() || !func)
            return;
        if (*func == "release2")
            return;
        if (*func == "flush1") {
            StrRef n, v;
            for (int i = 0; in.Vars().VarAt(i, n, v); ++i)
                if (n != "func" && n != "data")
                    out.Var(n.Text(), v);
            out.Call("flush2");
            out.Flush();
            continue;
        }
        if (strncmp(func->Text(), "user-", 5))
            continue; // protocol, flush2 and the like need no answer
        if (!protocolAnswered) {
            out.Var("server2", "33").Var("xfiles", "3").Call("protocol");
            protocolAnswered = true;
        }
        const char *name = func->Text() + 5;
        LogCommand(logFd, name, in);
        RunCommand(out, in, name);
        out.Call("release");
        out.Flush();
        if (out.Failed())
            return;
    }
}

} // namespace

int main(int argc, char **argv)
{
    int logFd = -1;
    if (argc == 3 && !strcmp(argv[1], "--log")) {
        logFd = open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (logFd < 0) {
            perror(argv[2]);
            return 2;
        }
    } else if (argc != 1) {
        fprintf(stderr, "usage: page_server [--log FILE]\n");
        return 2;
    }
    Error e;
    NetEndPoint *listener = NetEndPoint::Create("127.0.0.1:0", &e);
    if (!e.Test())
        listener->Listen(&e);
    if (e.Test()) {
        StrBuf text;
        e.Fmt(&text);
        fprintf(stderr, "page_server: %s", text.Text());
        return 1;
    }
    StrBuf *address = listener->GetListenAddress(NAF_PORT);
    const char *colon = strrchr(address->Text(), ':');
    printf("%s\n", colon ? colon + 1 : address->Text());
    fflush(stdout);
    signal(SIGCHLD, SIG_IGN); // children are reaped by the system
    signal(SIGPIPE, SIG_IGN);
    for (;;) {
        Error acceptError;
        NetTransport *t = listener->Accept(&acceptError);
        if (!t)
            continue;
        pid_t child = fork();
        if (child == 0) {
            listener->CloseListen();
            Serve(t, logFd);
            _exit(0);
        }
        delete t;
    }
}
