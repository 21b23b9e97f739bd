// Debug categories and numeric tunables: one static table of named
// rows, set from "-v" style lists ("name=value,name=value", a bare
// number for every debug level) and read by row number or by name.
#pragma once

#include "support/strbuf.h"

// Rows 0-20: the debug categories.
enum Q9DebugCategory {
    DT_DB = 0,
    DT_DIFF = 1,
    DT_DM = 2,
    DT_DMC = 3,
    DT_FTP = 4,
    DT_HANDLE = 5,
    DT_LBR = 6,
    DT_MAP = 7,
    DT_NET = 8,
    DT_OPTIONS = 9,
    DT_RCS = 10,
    DT_RECORDS = 11,
    DT_RPC = 12,
    DT_SERVER = 13,
    DT_SPEC = 14,
    DT_TRACK = 15,
    DT_ZEROCONF = 16,
    DT_OB = 17,
    DT_VIEWGEN = 18,
    DT_RPL = 19,
    DT_SSL = 20,
    DT_LAST = 21,
};

// Rows 21-109: the tunables.
enum Q9TunableRow {
    T_DB_ISALIVE = 21,
    T_DB_TRYLOCK = 22,
    T_DBARRAY_PUTCHECK = 23,
    T_DBARRAY_RESERVE = 24,
    T_DBJOURNAL_BUFSIZE = 25,
    T_DBJOURNAL_WORDSIZE = 26,
    T_DBOPEN_CACHE = 27,
    T_DBOPEN_CACHE_WIDE = 28,
    T_DBOPEN_FREEPCT = 29,
    T_DBOPEN_NOFSYNC = 30,
    T_DBOPEN_PAGESIZE = 31,
    T_DIFF_BINARY_RCS = 32,
    T_DIFF_SLIMIT1 = 33,
    T_DIFF_SLIMIT2 = 34,
    T_DIFF_STHRESH = 35,
    T_DM_ANNOTATE_MAXSIZE = 36,
    T_DM_BATCH_DOMAINS = 37,
    T_DM_CHANGES_THRESH1 = 38,
    T_DM_CHANGES_THRESH2 = 39,
    T_DM_DOMAIN_ACCESSUPDATE = 40,
    T_DM_DOMAIN_ACCESSFORCE = 41,
    T_DM_FLUSHFORCE = 42,
    T_DM_FLUSHTRY = 43,
    T_DM_FSTAT_MAXCONTENT = 44,
    T_DM_GREP_MAXLINELENGTH = 45,
    T_DM_GREP_MAXREVS = 46,
    T_DM_GREP_MAXCONTEXT = 47,
    T_DM_INTEG_ENGINE = 48,
    T_DM_INTEG_MAXACT = 49,
    T_DM_INTEG_TWEAKS = 50,
    T_DM_ISALIVE = 51,
    T_DM_MAXKEY = 52,
    T_DM_PROTECTS_ALLOW_ADMIN = 53,
    T_DM_PROTECTS_HIDE = 54,
    T_DM_PROXY_PROTECTS = 55,
    T_DM_QUICK_CLIENTS = 56,
    T_DM_QUICK_DOMAINS = 57,
    T_DM_QUICK_HAVE = 58,
    T_DM_QUICK_INTEG = 59,
    T_DM_QUICK_RESOLVE = 60,
    T_DM_QUICK_REV = 61,
    T_DM_QUICK_WORKING = 62,
    T_DM_RESOLVE_ATTRIB = 63,
    T_DM_REVCX_THRESH1 = 64,
    T_DM_REVCX_THRESH2 = 65,
    T_DM_SHELVE_MAXFILES = 66,
    T_DM_SHELVE_MAXSIZE = 67,
    T_DM_USER_ACCESSUPDATE = 68,
    T_DM_USER_ACCESSFORCE = 69,
    T_DM_USER_NOAUTOCREATE = 70,
    T_FILESYS_BINARYSCAN = 71,
    T_FILESYS_BUFSIZE = 72,
    T_FILESYS_MAKETMP = 73,
    T_FILESYS_MAXMAP = 74,
    T_FILESYS_MAXSYMLINK = 75,
    T_FILESYS_MAXTMP = 76,
    T_FILESYS_EXTENDLOWMARK = 77,
    T_LBR_BUFSIZE = 78,
    T_LBR_RETRY_MAX = 79,
    T_LBR_VERIFY_IN = 80,
    T_LBR_VERIFY_OUT = 81,
    T_MAP_JOINMAX1 = 82,
    T_MAP_JOINMAX2 = 83,
    T_MAP_MAXWILD = 84,
    T_NET_BUFSIZE = 85,
    T_NET_MAXFAULTPUB = 86,
    T_NET_MAXWAIT = 87,
    T_NET_REUSEPORT = 88,
    T_NET_TCPSIZE = 89,
    T_NET_BACKLOG = 90,
    T_RCS_MAXINSERT = 91,
    T_RCS_NOFSYNC = 92,
    T_RPC_HIMARK = 93,
    T_RPC_LOWMARK = 94,
    T_RPL_COMPRESS = 95,
    T_RUN_MOVE_ALLOW = 96,
    T_RUN_OBLITERATE_ALLOW = 97,
    T_FILETYPE_MAXTEXTSIZE = 98,
    T_SPEC_HASHBUCKETS = 99,
    T_SPEC_CUSTOM = 100,
    T_SYS_MEMORY_POOLFREE = 101,
    T_SYS_MEMORY_PROCFREE = 102,
    T_SYS_MEMORY_STACKSIZE = 103,
    T_SYS_MEMORY_LIMIT = 104,
    T_RPL_FORWARD_ALL = 105,
    T_RPL_PULL_POSITION = 106,
    T_RPL_PULL_RELOAD = 107,
    T_SSL_SECONDARY_SUITE = 108,
    T_SSL_CLIENT_TIMEOUT = 109,
    T_LAST = 110,
};

class Q9Tunable {
  public:
    struct Row {
        const char *name;
        int isSet;
        int value;
        int min, max;
        int mod;      // values are rounded up to a multiple of this
        int unit;     // the factor of the "k" suffix
        int previous; // the value before the first set, for Unset
    };

    // 110 rows and a terminator whose name is null.
    static Row list[T_LAST + 1];

    void Set(const char *settings);
    int Get(const char *name) const;
    int GetValue(int row) const { return list[row].value; }
    int IsSet(const char *name) const;
    int IsSet(int row) const { return list[row].isSet; }
    int IsKnown(const char *name) const;
    void Unset(const char *name);
    static int IsNumeric(const char *text);
    // Whether Set takes all of text: name=value items parted by commas,
    // each of a known name and a value IsNumeric accepts.
    static int IsSettingsText(const char *text);
    void List(int all, StrBuf *out) const;

  private:
    static int Find(const char *name, int len);
};

class Q9Debug {
  public:
    void SetLevel(int level);
    void SetLevel(const char *text);
    // Whether SetLevel takes all of text: a level (digits only), or
    // settings as Q9Tunable::IsSettingsText takes them.
    static int IsLevelText(const char *text);
    int GetLevel(int category) const { return Q9Tunable::list[category].value; }
    // Debug text to standard output, or to the installed capture.
    void Printf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    // Starts a debug line with the time and the process id.
    void Event();
};

class ErrorSink;

// A capture of debug text: Q9Debug::Printf collects text in the installed
// config and hands it on a whole line at a time, to the callback when one
// is set, else to the sink when one is set, else to standard output.
class Q9DebugConfig {
  public:
    typedef void (*OutputFn)(void *context, StrBuf *text);

    Q9DebugConfig() = default;
    Q9DebugConfig(const Q9DebugConfig &) = delete;
    Q9DebugConfig &operator=(const Q9DebugConfig &) = delete;
    // Uninstalls this config when it is the installed one.
    virtual ~Q9DebugConfig();

    // Hands the pending text on (nothing when there is none).
    virtual void Output();
    // The pending text, made on first use.
    virtual StrBuf *Buffer();
    // Room for at least `size` more bytes: remembers the largest length
    // plus request seen and returns that minus the current length.
    virtual int Alloc(int size);

    void SetLog(ErrorSink *sink) { log = sink; }
    void SetOutput(OutputFn fn, void *ctx)
    {
        output = fn;
        context = ctx;
    }

    // Makes config the process-wide capture (null for none).
    static void Install(Q9DebugConfig *config) { installed = config; }
    static Q9DebugConfig *Installed() { return installed; }

  protected:
    StrBuf *buf = nullptr;
    int max = 0;
    ErrorSink *log = nullptr;
    OutputFn output = nullptr;
    void *context = nullptr;

  private:
    static Q9DebugConfig *installed;
};

extern Q9Tunable q9tunable;
extern Q9Debug q9debug;

// Debug printing guarded by a category's level.
#define Q9DEBUG(category, level) if (q9debug.GetLevel(category) >= (level))
