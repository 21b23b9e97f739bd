/*
 * Starts the web server and runs it until it is told to stop. q9wMain parses the flags and has
 * CheckCommandLine and ChoosePort refuse bad combinations or pick the port. It then opens the
 * listener, gives up root, checks the request log and fills in the names, servers and login key
 * that every connection relies on. AcceptLoop hands each accepted connection to a child, while
 * q9wProcess records which address each child serves and queues connections from an address that
 * already has its share. Order matters: the port is bound with the starting user's rights, the log
 * is tested with the final user's, and shared values are set before the first child exists.
 */
#include "web/dispatch/q9wserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "client/clientapi.h"
#include "client/net/netportparser.h"
#include "support/debug.h"
#include "support/errorsink.h"
#include "support/ident.h"
#include "support/options.h"
#include "sys/enviro.h"
#include "sys/files/fileioappend.h"
#include "sys/hostinfo.h"
#include "sys/timer.h"
#include "sys/useros.h"
#include "web/dispatch/q9wthread.h"
#include "web/server/q9wcookies.h"
#include "web/server/q9whostcheck.h"
#include "web/server/q9wserverlist.h"

// Start time in seconds as text, with each digit made odd by SetInitTime. It is filled before the
// first connection is accepted, so children start with the same value.
StrBuf szInitTime;

namespace {

const ErrorId usage = {ErrorId::Code(E_FAILED, 0, 0, 0, 0), "q9web -h for usage."};

// Start-up failures of the web server (area 0, operating system).
const ErrorId MustSupplyUser = {
    ErrorId::Code(E_FATAL, 0, 33, 0, 30),
    "Must supply a username to switch to when started by root.\n\tPass the username with the -U "
    "flag"};
const ErrorId NotStartedByRoot = {
    ErrorId::Code(E_FAILED, 1, 33, 0, 31),
    "-U %user%: can't run as that user: not started by root.\n\tExpected no -U: only a q9web "
    "started by root switches to another user"};
const ErrorId UnknownUser = {
    ErrorId::Code(E_FAILED, 1, 33, 0, 32),
    "-U %user%: unknown user.\n\tExpected the name of a user of this host to run as"};

// The null entry does not end the table: UsageText walks the whole array and puts the security
// letters in its place. The "%s" is not for printf either; UsageText replaces it itself.
const char *const usageLines[] = {
    "Usage:",
    "",
    "    q9web [ options ]",
    "",
    "\tstarts a Q9Web assigned to the specified URL port ('-w' option).",
    "\tDefault is 8080 on Mac and Windows, user-specific number on UNIX.",
    "",
    "    Q9Web options:",
    "\t-h -?           print this message",
    "\t-w number       q9web port number",
    "\t-v level        debug modes",
    "\t-V              print Q9Web version",
    "\t-b              run as browse-only 'Viewer' without authentication",
    "\t-B              run as browse-only 'Viewer' using authentication",
    "\t-d path         specify default file filter",
    "\t-l              restrict to local host",
    "\t-T tab-letters  first letter of tabs to show (default fpsblcuj)",
    "\t-r path         only allow clients whose roots begin with path",
    "\t-m MIME-file    specify a custom MIME type map file",
    "\t-s sec-flags    security opts: %s (*=remote users only)",
    nullptr, // the security letters, one line each
    "\t-U username     When started by root, drop privileges and run as",
    "\t                username after opening q9web port",
    "",
    "    Quorvant configuration options:",
    "\t-p port         server port (default $Q9PORT)",
    "\t-c client       client name (default $Q9CLIENT)",
    "\t-u user         user name (default $Q9USER)",
    "\t-M              allow multiple users (-u and -c ignored)",
    "\t-g group        allow only users in specified group (-M only)",
    "\t-i              run for inetd (socket on stdin/stdout)",
    "\t-L logfilename  log http requests to file (default no log)",
    "\t-H host         host name for client use (default $Q9HOST)",
    "\t-C charset      character set (default $Q9CHARSET) ",
    "\t-P password     password in non-authenticated 'Viewer' mode only",
    "                              (default $Q9PASSWD)",
    "",
};

// Used when Q9WEBMAXCHILDREN is unset or unusable. The same number bounds the queue in
// q9wProcess::Hold, so by default up to 64 connections are served and up to 64 more wait.
const int kDefaultMaxChildren = 64;

// The mode conflicts, in the order they are checked.
const char bothViewers[] = "\nError: Cannot choose both -b and -B options.\n\nPlease select "
                           "'-b' for Viewer mode without\nauthentication, or '-B' for Viewer "
                           "mode using\nuser authentication.";
const char multiViewer[] = "\nError: -M is incompatible with -b and with -B options.\n\nPlease "
                           "select '-M' for Multiuser mode,\nor '-B' or '-b' for Viewer mode.";
const char passwordIgnored[] =
    "\nWarning: -P is invalid in this context and will be ignored.\n\nThe -P option is only "
    "valid when used\nwith the -b option for Viewer mode without\nauthentication.";
const char badSecurity[] = "\nError: '-s' must have valid argument(s).\n";
const char badSecurityPair[] =
    "\nError: '-saC' '-saD' and '-saE' are invalid security flag combinations.\n\nPlease "
    "select '-sa' to disallow switching clients,\nor '-sC' '-sD' '-sE' or a combination such as "
    "'-sCDE'.";
const char httpsLocal[] = "\nError: '-ss' is incompatible with -l.\n\nIn https mode, all "
                          "connections are considered to be remote,\nso setting both would "
                          "mean no connections would be allowed.";
const char multiNoSwitch[] = "\nError: -M is incompatible with the -sa option.\n\nPlease select "
                             "'-M' for Multiuser mode,\nor '-sa' to disallow switching clients.";
const char portAndInetd[] = "\nError: -w and -i are mutually exclusive.\n\nPlease select '-w' to "
                            "provide a port number,\nor '-i' to run via an inetd.";
const char noPort[] = "Error: Cannot choose a port number based on your uid or your "
                      "username.\nPlease specify one by adding -w <port_number> after 'q9web' "
                      "on the command line.";
const char portInUse[] = "Error: port %s is already in use.\nPlease restart q9web using a "
                         "different port via the -w option, as in:\n          q9web -w "
                         "<portnumber>\n";

// Returns 1 so that a caller can pass the result straight on as the exit status, even when the
// text was asked for with -h.
int PrintUsage()
{
    StrBuf text;
    UsageText(text);
    fputs(text.Text(), stdout);
    fflush(stdout);
    return 1;
}

// A settings value that must be a positive whole number; the default
// when it is unset, and (with a warning) when it is anything else.
int PositiveSetting(Enviro &settings, const char *name, int fallback)
{
    const char *v = settings.Get(name);
    if (!v)
        return fallback;
    int64_t n = 0;
    const char *p = v;
    // Stopping once n passes INT_MAX keeps the 64-bit sum from overflowing however long the text
    // is. The value is still refused: either n is too large or digits are left over at p.
    for (; *p >= '0' && *p <= '9' && n <= INT_MAX; ++p)
        n = n * 10 + (*p - '0');
    // p == v catches an empty value and one that starts with another character, including a sign;
    // *p catches trailing text such as the "k" of "10k". Zero is refused as well.
    if (p == v || *p || n <= 0 || n > INT_MAX) {
        printf("Warning: %s must be a positive whole number; using %d.\n", name, fallback);
        return fallback;
    }
    return (int)n;
}

// Copies of the program's arguments: the parsed values point into them,
// so the originals can be changed afterwards.
class ArgCopy {
  public:
    ArgCopy(int argc, char **argv) : count(argc > 1 ? argc - 1 : 0)
    {
        args = new char *[count + 1];
        for (int i = 0; i < count; ++i)
            args[i] = strdup(argv[i + 1]);
        // The array has one slot more than the arguments, so it ends with a null pointer as argv
        // does.
        args[count] = nullptr;
    }
    ArgCopy(const ArgCopy &) = delete;
    ArgCopy &operator=(const ArgCopy &) = delete;
    ~ArgCopy()
    {
        for (int i = 0; i < count; ++i)
            free(args[i]);
        delete[] args;
    }

    // Overwrites, in the original arguments, the bytes that the value
    // (a view into a copy) came from.
    void Hide(const StrPtr &value, char **argv)
    {
        for (int i = 0; i < count; ++i) {
            size_t len = strlen(args[i]);
            // Finds the copy whose bytes contain the value, then masks the same offset in argv.
            // For "-Pabc" the value starts at offset 2, so the original becomes "-P***"; when the
            // value is an argument of its own, the offset is 0. The copy keeps the real text for
            // later use.
            if (value.Text() >= args[i] && value.Text() < args[i] + len) {
                memset(argv[i + 1] + (value.Text() - args[i]), '*', value.Length());
                return;
            }
        }
    }

    // Number of arguments without the program name, so args[i] pairs with argv[i + 1].
    int count;
    char **args;
};

// Everything start-up decides, kept for the run.
struct StartUp {
    Options opts;
    StrBuf port;
    // The host and port given to each connection, built in q9wMain once the client facade can
    // supply a host name.
    StrBuf hostPort;
    StrBuf program;
    StrBuf logTarget;
    // Where the web port and the request log came from, for the messages
    // that refuse them: the flag, or the setting.
    const char *portSource = "the default port";
    const char *logSource = "-L";
    StrBuf servers; // Q9WEBSERVERS
    q9wHostCheck hosts;
    int secBits = 0;
    int https = 0;
    int inetd = 0;
    int maxChildren = kDefaultMaxChildren;
    Web822Limits limits;

    // The n-th use of a flag, or null when there are fewer; loops over repeated flags end on that
    // null.
    StrPtr *Opt(char flag, int n = 0) { return opts.GetValue(flag, 0, n); }
};

// A start-up value q9web cannot use: the flag or setting it came from,
// the value, why, and what was expected; the start ends with status 1
// before anything is bound or written.
int RefuseValue(const char *source, const StrPtr &value, const StrPtr &why,
                const StrPtr &expected)
{
    // The `why` text may run over several lines, as RefuseListen and RequestLogWritable add the
    // system's reason to it.
    printf("Error: %s %s: %s\nExpected %s.\n", source, value.Text(), why.Text(),
           expected.Text());
    fflush(stdout);
    return 1;
}

bool DebugTextOk(const StrPtr &v) { return Q9Debug::IsLevelText(v.Text()); }

// A server address: a command after "rsh:", else a port that is a
// service name or a number from 1 to 65535, after an optional transport
// and host.
bool ServerAddressOk(const StrPtr &v)
{
    NetPortParser parsed(v);
    // After "rsh:" the rest is a command, so it only has to be there; it is not looked at further.
    if (parsed.IsRsh())
        return parsed.Rest().Length() > 0;
    const StrBuf &port = parsed.Port();
    if (!port.Length())
        return false;
    // A port that is not a number is taken for a service name and accepted here without looking it
    // up.
    if (!StrPtr::IsNumber(port.Text()))
        return true;
    int64_t n = port.Atoi64();
    // The length test refuses digit strings too long for a port, whatever number they convert to.
    // "1666" passes, "65536" fails on range and "000080" fails on length.
    return port.Length() <= 5 && n >= 1 && n <= 65535;
}

// The flags whose values are checked before the port is bound. (A
// character set, -C, is judged at each request, which shows the name it
// could not use on the page.)
struct ValueRule {
    char flag;
    bool (*ok)(const StrPtr &value);
    const char *why;
    const char *expected;
};

// Each flag here is checked for every time it was given, not just the first. A new rule needs only
// an entry with a test function and the two texts.
const ValueRule valueRules[] = {
    {'v', DebugTextOk, "not debug settings",
     "a debug level (digits), or name=value settings parted by commas, each of a known name "
     "and a whole number (a k or m after it multiplies it)"},
    {'p', ServerAddressOk, "not a server address",
     "[transport:][host:]port with a port number from 1 to 65535 or a service name, or rsh: "
     "and a command"},
};

// Stops at the first bad value, going rule by rule and not in command line order. Returns -1 when
// all values pass, like the other start-up steps.
int CheckValues(StartUp &s)
{
    for (const ValueRule &rule : valueRules) {
        for (int i = 0; StrPtr *v = s.Opt(rule.flag, i); ++i) {
            if (rule.ok(*v))
                continue;
            char source[] = {'-', rule.flag, 0};
            return RefuseValue(source, *v, StrRef(rule.why), StrRef(rule.expected));
        }
    }
    return -1;
}

// Steps up to the web port: the refusals, in their order. -1 to go on,
// else the exit status.
int CheckCommandLine(StartUp &s)
{
    // The conflicts come before -V and -h, so a command line with both -b and -B gets the error
    // even if it also asks for the version or the usage.
    if (s.Opt('b') && s.Opt('B')) {
        puts(bothViewers);
        return 1;
    }
    if (s.Opt('M') && (s.Opt('b') || s.Opt('B'))) {
        puts(multiViewer);
        return 1;
    }
    // Only a warning: unlike the conflicts around it, this lets the start go on.
    if (s.Opt('P') && !s.Opt('b') && !s.Opt('a'))
        puts(passwordIgnored);
    if (s.Opt('V')) {
        StrBuf banner;
        ident.GetMessage(&banner);
        printf("%s", banner.Text());
        return 1;
    }
    if (s.Opt('h') || s.Opt('?'))
        return PrintUsage();
    if (StrPtr *sec = s.Opt('s')) {
        // The bits are kept in StartUp because the -M test further down and every connection need
        // them. Without -s they stay 0, so no security option counts as set.
        s.secBits = SecurityBits(*sec);
        s.https = SecurityOn(s.secBits, Sec::Https);
        // No bits means no usable letter was given. A '-' is refused too, as when the letters were
        // left out and the next flag stands in their place.
        if (!s.secBits || strchr(sec->Text(), '-')) {
            fputs(badSecurity, stdout);
            return PrintUsage();
        }
        // Forbidding client switches contradicts each of the three options tested with it, so one
        // of them together with it is enough to refuse the start.
        if (SecurityOn(s.secBits, Sec::NoClientSwitch) &&
            (SecurityOn(s.secBits, Sec::AllClients) || SecurityOn(s.secBits, Sec::CreateClients) ||
             SecurityOn(s.secBits, Sec::EditRootsAndOwner))) {
            puts(badSecurityPair);
            return 1;
        }
        if (SecurityOn(s.secBits, Sec::Https) && s.Opt('l')) {
            puts(httpsLocal);
            return 1;
        }
    }
    if (s.Opt('M') && SecurityOn(s.secBits, Sec::NoClientSwitch)) {
        puts(multiNoSwitch);
        return 1;
    }
    if (s.Opt('w') && s.Opt('i')) {
        puts(portAndInetd);
        return 1;
    }
    // Runs last, so a conflict between flags is reported before a bad value in one of them.
    return CheckValues(s);
}

// The web port text and the settings read beside it.
int ChoosePort(StartUp &s)
{
    s.inetd = s.Opt('i') != nullptr;
    Enviro settings;
    StrBuf cwd;
    HostInfo().GetCwd(cwd, &settings);
    // The settings are loaded for the current directory before the first Get, since the port, the
    // limits and the lists below are all read from them.
    settings.Config(cwd);
    // Order of choice: -i, then -w, then Q9WEBPORT, and below, if the text is still empty, a port
    // worked out from the user. portSource follows the choice, so that RefuseListen can name the
    // flag or setting at fault.
    if (s.inetd) {
        s.port.Set("rsh");
    } else if (StrPtr *w = s.Opt('w')) {
        s.port.Set(*w);
        s.portSource = "-w";
    } else if (const char *p = settings.Get("Q9WEBPORT")) {
        s.port.Set(p);
        s.portSource = "Q9WEBPORT";
    }
    s.maxChildren = PositiveSetting(settings, "Q9WEBMAXCHILDREN", kDefaultMaxChildren);
    s.limits.maxBody = PositiveSetting(settings, "Q9WEBMAXBODY", Web822Limits::kDefaultMaxBody);
    s.limits.timeout = PositiveSetting(settings, "Q9WEBTIMEOUT", Web822Limits::kDefaultTimeout);
    s.limits.headTimeout =
        PositiveSetting(settings, "Q9WEBHEADTIMEOUT", Web822Limits::kDefaultHeadTimeout);
    s.limits.idleTimeout =
        PositiveSetting(settings, "Q9WEBIDLETIMEOUT", Web822Limits::kDefaultIdleTimeout);
    s.limits.serverDeadline =
        PositiveSetting(settings, "Q9WEBDEADLINE", Web822Limits::kDefaultServerDeadline);
    s.limits.minRate = PositiveSetting(settings, "Q9WEBMINRATE", Web822Limits::kDefaultMinRate);
    s.limits.rateGrace =
        PositiveSetting(settings, "Q9WEBRATEGRACE", Web822Limits::kDefaultRateGrace);
    if (const char *servers = settings.Get("Q9WEBSERVERS"))
        s.servers.Set(servers);
    if (const char *hosts = settings.Get("Q9WEBHOSTS"))
        s.hosts.AddList(hosts);

    // Every -v is applied in turn. CheckValues has already refused texts that are not debug
    // settings, so this must not move ahead of CheckCommandLine.
    for (int i = 0; StrPtr *v = s.Opt('v', i); ++i)
        q9debug.SetLevel(v->Text());

    if (!s.port.Length()) {
        int port = DefaultWebPort();
        // DefaultWebPort gives 0 when neither a user id nor a user name is known. The text then
        // stays empty and the start is refused below.
        if (port)
            s.port << port;
    }
    if (!s.port.Length()) {
        puts(noPort);
        return 1;
    }
    return -1;
}

// A request log that is a file must be writable before anything is
// served: a server that cannot keep its log does not start.
bool RequestLogWritable(const StrBuf &target, const char *source)
{
    // These three names are not files, so there is nothing to open and test.
    if (target == "syslog" || target == "stdout" || target == "stderr")
        return true;
    // The sink file is made just for this test and deleted again; q9wMain opens the log for use
    // afterwards. It runs after DropPrivileges, so the answer holds for the user the server will
    // run as.
    ErrorSinkFile *file = FileIOAppend::MakeSinkFile(target.Text());
    Error e;
    file->Prepare(&e);
    delete file;
    if (!e.Test())
        return true;
    StrBuf why("cannot write the request log there:\n"), reason;
    e.Fmt(&reason, EF_INDENT);
    why << reason;
    // The refusal is printed here, so on false the caller only has to clean up and exit.
    RefuseValue(source, target, why,
                StrRef("a file that q9web's user may create or write, or syslog, stdout or "
                       "stderr"));
    return false;
}

// The web port that q9web could not listen on.
int RefuseListen(const StartUp &s, const Error &e)
{
    StrBuf why("q9web cannot listen there:\n"), reason;
    e.Fmt(&reason, EF_INDENT);
    why << reason;
    return RefuseValue(s.portSource, s.port, why,
                       StrRef("a port number from 1 to 65535 or a service name, after an "
                              "optional host and ':' (as in -w 8080 or -w 127.0.0.1:8080)"));
}

// Compares message texts: the error counts as "in use" when it contains the system's wording for
// EADDRINUSE. The length test matters because an empty wording would be found in every text.
bool AddressInUse(const Error &e)
{
    StrBuf text, inUse;
    e.Fmt(&text);
    Error::StrError(&inUse, EADDRINUSE);
    return inUse.Length() && strstr(text.Text(), inUse.Text());
}

// A listening endpoint for the port; null with e set when it cannot
// listen.
NetEndPoint *OpenListener(const StrPtr &port, Error *e)
{
    // The caller owns the endpoint that is returned. On failure the endpoint is deleted here, and
    // the reason is left in e.
    NetEndPoint *ep = NetEndPoint::Create(port.Text(), e);
    if (!e->Test())
        ep->Listen(e);
    if (!e->Test())
        return ep;
    delete ep;
    return nullptr;
}

// Client defaults on main's own facade (the connections repeat them).
void SetClientDefaults(StartUp &s, ClientApi &api)
{
    if (StrPtr *h = s.Opt('H'))
        api.SetHost(*h);
    if (StrPtr *p = s.Opt('p'))
        api.SetPort(*p);
    // With -M the single user and client are placeholders and -u and -c have no effect. The host
    // and the server port above apply in both modes.
    if (s.Opt('M')) {
        api.SetUser("@");
        api.SetClient("(not set)");
        if (s.Opt('u') || s.Opt('c'))
            puts("Starting in multiuser mode: ignoring -u and -c");
        return;
    }
    if (StrPtr *u = s.Opt('u'))
        api.SetUser(*u);
    // Tests the user now in force, not just -u. A user of "@" gets the placeholder client even
    // without -M, and -c is then passed over.
    if (api.GetUser() == "@")
        api.SetClient("(not set)");
    else if (StrPtr *c = s.Opt('c'))
        api.SetClient(*c);
}

// The web port text (-w) split for addresses: the host it names, when
// it names one a browser can reach (an IPv6 literal in brackets), and the
// port number's text. A wildcard host names none.
void WebPortParts(const StrPtr &webPort, StrBuf &host, StrBuf &port)
{
    // "myhost:8080" gives host "myhost" and port "8080"; "8080" alone gives an empty host, and
    // callers then supply a name of their own.
    NetPortParser parsed(webPort);
    host.Clear();
    if (parsed.IsRsh()) {
        port.Set(webPort); // inetd: no port of its own
        return;
    }
    port.Set(parsed.Port());
    const StrBuf &h = parsed.Host();
    const char *wildcards[] = {"", "*", "0.0.0.0", "::", "[::]"};
    for (const char *w : wildcards)
        if (h == StrRef(w))
            return;
    // A host with colons needs brackets, or the port added after it could not be told apart. One
    // that already has them is left as it is.
    if (strchr(h.Text(), ':') && h[0] != '[')
        host << "[" << h << "]";
    else
        host.Set(h);
}

void PrintBanner(StartUp &s, ClientApi &api)
{
    StrBuf b;
    const StrPtr &host = api.GetHost();
    // The address a browser on this host opens: the -w host when it
    // names one, else localhost.
    StrBuf listenHost, port, local;
    WebPortParts(s.port, listenHost, port);
    if (listenHost.Length())
        local << listenHost;
    else
        local << "localhost";
    local << ":" << port;
    b << "\nQ9Web started on host " << host << ".\n";
    b << "User: ";
    if (s.Opt('M'))
        b << "(Multiple)";
    else
        b << api.GetUser();
    b << ", Client: " << api.GetClient() << ", Port: " << api.GetPort() << "\n";
    if (StrPtr *g = s.Opt('g'))
        b << "Restricted to group: " << g << "\n";
    if (s.logTarget.Length())
        b << "Log: " << s.logTarget << "\n";
    b << "Version: " << (ident.rev + 4) << "\n";
    // With the https option browsers reach a wrapper that passes requests on to this port, so the
    // text gives the wrapper's target and no http address. With -l or a named -w host only one
    // address is offered, since the machine's name need not lead there.
    if (s.https)
        b << "\nPlease point your SSL Wrapper to port:\n  " << local << "\nor to\n  "
          << host << ":" << port << "\n";
    else if (s.Opt('l') || listenHost.Length())
        b << "\nPlease point your browser to:\n  http://" << local << "/\n";
    else
        b << "\nIf your web browser is running on " << host
          << ",\n for speed purposes, please point your browser to:\n  http://" << local
          << "/\n\nbut if your web browser is running on a machine other than " << host
          << ",\nplease point your browser to:\n  http://" << host << ":" << port << "/\n";
    fputs(b.Text(), stdout);
    fflush(stdout);
}

void SetInitTime()
{
    szInitTime.Clear();
    szInitTime << (int64_t)time(nullptr);
    // Setting the lowest bit turns an even digit into the next odd one and leaves odd digits
    // alone, so "2048" becomes "3159". '8' becomes '9', so the text stays all digits.
    for (char *p = szInitTime.Text(); p < szInitTime.End(); ++p)
        *p = (char)(*p | 1);
}

// The first bytes of an IPv4 address mapped into IPv6.
const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

const char kBusy[] = "Too many requests from your address are being served at once. "
                     "Please try again in a moment.";

// Answers 503 here and closes the connection, at once: the answer is
// short and a new connection's buffer takes it whole, and the wait is
// bounded all the same.
void RefuseBusy(NetTransport *t)
{
    // The connection is owned here and deleted at the end, before the deadline object it points to
    // goes out of scope. A failed send is ignored, as the connection is closed either way.
    StrBuf answer;
    q9wThread::StatusAnswer(503, kBusy, answer);
    Deadline bound;
    bound.Start(1);
    t->SetDeadline(&bound);
    Error e;
    t->Send(answer.Text(), answer.Length(), &e);
    delete t;
}

// Accepts until SIGTERM (or, with -i, once); SIGHUP makes a new listener.
void AcceptLoop(StartUp &s, NetEndPoint *&ep, q9wProcess &process, Threader *threader)
{
    // Launch must directly follow the Hold or NextWaiting that let the connection through: both
    // leave its address in `next`, which Started records for the new child. TakeFirstConnection
    // runs while the arguments are built, before the launch, so its cleared mark holds for later
    // connections.
    auto launch = [&](NetTransport *t) {
        threader->Launch(new q9wThreadStart(t, &s.opts, s.hostPort, s.program, s.https, s.secBits,
                                            reportLog, s.limits, &s.hosts,
                                            process.TakeFirstConnection()));
    };
    for (;;) {
        if (threader->cancelled)
            break;
        if (threader->restarted) {
            // The flag is cleared before the new listener is opened, so a restart asked for
            // meanwhile is not lost. The old endpoint must go first, or the port would still be
            // taken. The process object keeps its own pointer, used by Child and Cancel, and has
            // to be given the new one.
            threader->restarted = 0;
            delete ep;
            Error e;
            ep = OpenListener(s.port, &e);
            process.SetEndPoint(ep);
            AssertLog.Abort(&e);
            continue;
        }
        if (!s.inetd) {
            NetTransport *waited = nullptr;
            // Waiting connections get a free place before new ones are accepted, so a newcomer
            // does not overtake an older connection that may start.
            if (threader->children < s.maxChildren && (waited = process.NextWaiting())) {
                launch(waited);
                continue;
            }
            // At the limit no listener descriptor is passed, so nothing is accepted until the wait
            // ends and the count is tested again.
            if (threader->children >= s.maxChildren) {
                threader->Wait(-1);
                continue;
            }
            // A child's end may let a waiting connection go on.
            int ready = threader->Wait(ep->GetListenFd(), process.Waiting());
            if (ready < 0) {
                Error e;
                e.Sys("poll", "listener");
                AssertLog.Report(&e);
                break;
            }
            // Nothing to accept: go back to the top, where the stop and restart flags, the child
            // count and the queue are looked at again.
            if (!ready)
                continue;
        }
        Error e;
        NetTransport *t = ep->Accept(&e);
        if (!t) {
            // Without a transport, a stop or restart request explains the failed accept, and the
            // top of the loop deals with it. Anything else is reported and ends the loop.
            if (threader->cancelled || threader->restarted)
                continue;
            AssertLog.Report(&e);
            break;
        }
        // True means Hold has taken the connection over, either queued or refused, so t must not
        // be used after it.
        if (!s.inetd && process.Hold(t))
            continue;
        launch(t);
        if (s.inetd)
            break;
    }
    if (threader->cancelled)
        threader->StopChildren();
}

} // namespace

// Hands out the mark once: the first caller gets its value and later callers get 0.
int q9wProcess::TakeFirstConnection()
{
    int first = firstPending;
    firstPending = 0;
    return first;
}

// Frees the connections still queued at shutdown. The listener is not touched, as q9wMain owns it
// and has deleted it by then.
q9wProcess::~q9wProcess()
{
    for (Connection &c : waiting)
        delete c.transport;
}

// The child serves one connection: the listener and the waiting
// connections are the server's (their copies close without a word).
void q9wProcess::Child()
{
    if (endPoint)
        endPoint->CloseListen();
    for (Connection &c : waiting)
        delete c.transport;
    waiting.clear();
}

// Closes only the listening socket and leaves the endpoint object to its owner. AcceptLoop notices
// the stop through the threader's flag and ends the children itself.
void q9wProcess::Cancel()
{
    if (endPoint)
        endPoint->CloseListen();
}

// False means the caller must launch the connection now; true means it was queued or refused and
// belongs here. With a limit of 64 and a full queue of 40 from A and 24 from B, a newcomer from A
// is refused (40 <= 40), while one from B pushes out A's newest. The queue therefore never grows
// past maxChildren.
bool q9wProcess::Hold(NetTransport *t)
{
    StrBuf peer;
    ShareKey(*t->GetPeerAddress(0), peer);
    if (MayStart(peer)) {
        next.Set(peer);
        return false;
    }
    if ((int)waiting.size() >= maxChildren) {
        // The queue is full: the address with the most connections in it
        // gives up its newest, unless that is this one's own.
        auto most = MostWaiting();
        if (WaitingFrom(most->address) <= WaitingFrom(peer)) {
            RefuseBusy(t);
            return true;
        }
        RefuseBusy(most->transport);
        waiting.erase(most);
    }
    waiting.push_back(Connection{t, peer});
    return true;
}

int q9wProcess::WaitingFrom(const StrPtr &address) const
{
    int n = 0;
    for (const Connection &c : waiting)
        n += c.address == address;
    return n;
}

std::deque<q9wProcess::Connection>::iterator q9wProcess::MostWaiting()
{
    auto most = waiting.end();
    int mostCount = 0;
    for (auto w = waiting.begin(); w != waiting.end(); ++w) {
        int n = WaitingFrom(w->address);
        // With >= the last match wins. Connections from one address share the same count and are
        // queued in order of arrival, so the result is that address's newest. An empty queue gives
        // end(), which Hold avoids by asking only when the queue is full.
        if (n >= mostCount) {
            most = w;
            mostCount = n;
        }
    }
    return most;
}

NetTransport *q9wProcess::NextWaiting()
{
    for (auto w = waiting.begin(); w != waiting.end(); ++w) {
        // Skipping instead of stopping keeps an address at its limit from holding up the others;
        // among those that may start, the oldest goes first. The transport leaves the queue and
        // passes to the caller.
        if (!MayStart(w->address))
            continue;
        NetTransport *t = w->transport;
        next.Set(w->address);
        waiting.erase(w);
        return t;
    }
    return nullptr;
}

// The key under which connections are counted together. An IPv4 address counts alone, while an
// IPv6 address counts by its first 64 bits, because one host can use many addresses within such a
// network.
void q9wProcess::ShareKey(const StrPtr &address, StrBuf &key)
{
    char bare[64];
    unsigned char ip[16];
    int n = address.Length();
    // A text of 64 characters or more would not fit with its terminator, so it is used unchanged
    // as its own key.
    if (n >= (int)sizeof bare) {
        key.Set(address);
        return;
    }
    memcpy(bare, address.Text(), n);
    bare[n] = 0;
    // A plain IPv4 address, or a text that is no address at all, is its own key.
    if (inet_pton(AF_INET, bare, ip) == 1 || inet_pton(AF_INET6, bare, ip) != 1) {
        key.Set(address);
        return;
    }
    char text[INET6_ADDRSTRLEN];
    // An IPv4 address in its IPv6 form gets the same key as the plain one, so a client cannot be
    // counted twice. Without this all such clients would share one key, since their first 64 bits
    // are zero.
    if (!memcmp(ip, kMappedPrefix, sizeof kMappedPrefix)) {
        inet_ntop(AF_INET, ip + 12, text, sizeof text);
        key.Set(text);
        return;
    }
    // Clears the last 8 of the 16 bytes, so that addresses differing only there give the same
    // text.
    memset(ip + 8, 0, 8);
    inet_ntop(AF_INET6, ip, text, sizeof text);
    key.Set(text);
    key << "/64";
}

// An address with no child running passes without further test; AcceptLoop has already made sure
// that a place is free. Further connections need both room in the address's share and enough free
// places left over for others.
bool q9wProcess::MayStart(const StrPtr &address) const
{
    int held = Serving(address);
    if (!held)
        return true;
    int free = maxChildren - (int)serving.size();
    return held < PerAddress(maxChildren) && free > KeptFree(maxChildren);
}

// Relies on `next` still holding the address set by Hold or NextWaiting for this launch.
void q9wProcess::Started(pid_t pid)
{
    serving.emplace_back(pid, next);
    TellCrowded();
}

void q9wProcess::Ended(pid_t pid)
{
    for (size_t i = 0; i < serving.size(); ++i) {
        if (serving[i].first == pid) {
            // The order of the list does not matter, so the last entry fills the gap. An unknown
            // pid removes nothing.
            serving[i] = serving.back();
            serving.pop_back();
            break;
        }
    }
    TellCrowded();
}

int q9wProcess::Serving(const StrPtr &address) const
{
    int n = 0;
    for (const auto &child : serving)
        n += child.second == address;
    return n;
}

// Gives 5000 to 29999, so users of one host usually get different ports: uid 501 gives 5501, and
// uid 25000 wraps round to 5000.
int WebPortForUid(int uid) { return 5000 + (int)((unsigned)uid % 25000u); }

int WebPortForName(const StrPtr &name)
{
    uint32_t h = 0;
    // Characters count as signed, so bytes above 127 lower the sum. The arithmetic is unsigned and
    // wraps without undefined behaviour. "ab" gives 97 * 9 + 98 = 971, hence port 5971.
    for (int i = 0; i < name.Length(); ++i)
        h = h * 9u + (uint32_t)(int)(signed char)name[i];
    int r = (int32_t)h % 25000;
    // The remainder of a negative hash is negative; adding 25000 brings it back into range, so -1
    // becomes 24999 and port 29999.
    return 5000 + (r < 0 ? r + 25000 : r);
}

int DefaultWebPort()
{
    HostInfo host;
    int uid;
    // The user id is preferred; the name is hashed only where the host gives no id. 0 means that
    // neither was found.
    if (host.GetUid(uid))
        return WebPortForUid(uid);
    StrBuf user;
    if (host.GetUser(user))
        return WebPortForName(user);
    return 0;
}

int SwitchUser(const char *user, Error *e)
{
    struct passwd *pw = UserOs::calls.getpwnam(user);
    if (!pw) {
        e->Set(UnknownUser) << user;
        return 0;
    }
    // Everything needed is copied out first, because getpwnam returns static storage that later
    // lookups, such as those made by initgroups, may overwrite.
    uid_t uid = pw->pw_uid;
    gid_t gid = pw->pw_gid;
    StrBuf name(pw->pw_name), home(pw->pw_dir ? pw->pw_dir : ""),
        shell(pw->pw_shell ? pw->pw_shell : "");
    setenv("HOME", home.Text(), 1);
    setenv("LOGNAME", name.Text(), 1);
    // USER and SHELL are only changed where they already exist, while HOME and LOGNAME are set in
    // any case.
    if (getenv("USER"))
        setenv("USER", name.Text(), 1);
    if (getenv("SHELL"))
        setenv("SHELL", shell.Text(), 1);
    StrBuf number;
    // The groups must be changed before the user: after setuid the process no longer has the right
    // to call initgroups or setgid. Each failure sets e and returns 0, possibly with part of the
    // switch done, so the caller must not go on.
    if (UserOs::calls.initgroups(name.Text(), gid) < 0) {
        e->Sys("initgroups", "");
        return 0;
    }
    if (UserOs::calls.setgid(gid) < 0) {
        number << (int64_t)gid;
        e->Sys("setgid", number.Text());
        return 0;
    }
    if (UserOs::calls.setuid(uid) < 0) {
        number << (int64_t)uid;
        e->Sys("setuid", number.Text());
        return 0;
    }
    return 1;
}

// Root must name a user and anyone else must not; a normal user without -U passes with nothing to
// do. It is called after the listener is open, so root can still bind a low port, and q9wMain
// aborts on any error it sets.
void DropPrivileges(const StrPtr *user, Error *e)
{
    if (UserOs::calls.geteuid() == 0) {
        if (user)
            SwitchUser(user->Text(), e);
        else
            e->Set(MustSupplyUser);
    } else if (user) {
        e->Set(NotStartedByRoot) << *user;
    }
}

void UsageText(StrBuf &out)
{
    out.Clear();
    for (const char *line : usageLines) {
        if (!line) {
            SecurityUsageLines(out);
            // Skips the line break at the end of the loop, which is only for lines taken from the
            // table.
            continue;
        }
        const char *mark = strstr(line, "%s");
        if (mark) {
            out.Append(line, (int)(mark - line));
            SecurityLetterList(out);
            // Goes on after the two characters of "%s".
            out << (mark + 2);
        } else {
            out << line;
        }
        out << "\n";
    }
}

int q9wMain(int argc, char **argv)
{
    FileIOAppend::InstallSinkFactory();
    StartUp s;
    s.program.Set(argc > 0 ? argv[0] : "q9web");

    // Parsing works on copies, so the password can be masked in argv while the parsed options keep
    // the real one.
    ArgCopy copy(argc, argv);
    int left = copy.count;
    char **rest = copy.args;
    Error e;
    s.opts.Parse(left, rest, q9wOptionSpec, OPT_NONE, usage, &e);
    // Anything left after the flags is an argument q9web does not take, so it counts as a usage
    // error too.
    if (e.Test() || left > 0)
        return PrintUsage();
    for (int i = 0; StrPtr *pw = s.Opt('P', i); ++i)
        copy.Hide(*pw, argv);

    int status = CheckCommandLine(s);
    // Both steps return -1 to go on, so ChoosePort only runs when nothing was refused, and any
    // other value is the exit status.
    if (status < 0)
        status = ChoosePort(s);
    if (status >= 0)
        return status;

    NetEndPoint *ep = OpenListener(s.port, &e);
    // A port that is already taken gets its own advice; every other failure names where the port
    // came from and gives the system's reason.
    if (!ep && AddressInUse(e)) {
        printf(portInUse, s.port.Text());
        return 1;
    }
    if (!ep)
        return RefuseListen(s, e);

    DropPrivileges(s.opts.GetValue('U', 0, 0), &e);
    AssertLog.Abort(&e);

    // -L wins over Q9WEBLOG, and logSource records which one was used so that a refusal can name
    // it.
    if (StrPtr *l = s.Opt('L')) {
        s.logTarget.Set(*l);
    } else {
        Enviro environment;
        if (const char *target = environment.Get("Q9WEBLOG")) {
            s.logTarget.Set(target);
            s.logSource = "Q9WEBLOG";
        }
    }
    if (s.logTarget.Length() && !RequestLogWritable(s.logTarget, s.logSource)) {
        delete ep;
        return 1;
    }
    if (s.logTarget.Length()) {
        reportLog = new ErrorSink;
        reportLog->SetTag("Q9Web");
        reportLog->SetLog(s.logTarget.Text());
    }

    ClientApi api;
    SetClientDefaults(s, api);
    // These flags end the start only here, when the log and the listener already exist, so both
    // are released before the usage is printed.
    if (s.Opt('0') || s.opts.GetValue('I', 'n', 0) || s.opts.GetValue('I', 'd', 0)) {
        delete reportLog;
        reportLog = nullptr;
        delete ep;
        return PrintUsage();
    }
    // Before the banner: whoever reads it finds the server answering.
    s.hosts.AddMachine();
    // SIGTERM and SIGHUP are handled from here on: whoever reads the banner
    // may stop the server at once and still get a clean shutdown.
    q9wProcess process(ep, s.maxChildren);
    // Set before AcceptLoop starts passing the limits to connections. With -i there is a single
    // connection and Hold is not used, so the field keeps its default.
    if (!s.inetd)
        s.limits.crowded = process.Crowded();
    gThreading = new Threading(s.inetd ? 0 : 1, &process);
    // Under inetd stdout is the client's socket, so a banner would end up in front of the answer.
    if (!s.inetd)
        PrintBanner(s, api);
    StrBuf listenHost, webPort;
    WebPortParts(s.port, listenHost, webPort);
    // A host named with -w is used as it stands; otherwise the client facade's host name takes its
    // place, so "8080" becomes that name with ":8080".
    if (listenHost.Length())
        s.hostPort << listenHost;
    else
        s.hostPort << api.GetHost();
    s.hostPort << ":" << webPort;
    // The names this server answers to, besides those of the settings.
    StrBuf configuredHost;
    q9wHostCheck::HostPart(s.hostPort, configuredHost);
    s.hosts.Add(configuredHost);
    SetInitTime();
    q9wAllowedServers.Add(api.GetPort());
    q9wAllowedServers.AddList(s.servers.Text());
    // Made once in the server before the first child is launched, so a login cookie written by one
    // child can be read by another. A failure ends the start.
    q9wLoginCookie::MakeKey(&e);
    AssertLog.Abort(&e);

    q9wThreadStart::PrepareProcess();
    AcceptLoop(s, ep, process, gThreading->threader);

    delete reportLog;
    reportLog = nullptr;
    // Threading holds a pointer to `process`, a local of this function, so it is deleted before
    // the return destroys that object.
    delete gThreading;
    gThreading = nullptr;
    delete ep;
    return 0;
}
