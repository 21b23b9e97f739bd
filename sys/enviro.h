// Settings: named variables whose values come from the process environment
// or from the configuration file named by Q9CONFIG, looked up lazily and
// kept for the life of the Enviro that asked for them.
#pragma once

#include "support/error.h"
#include "support/strbuf.h"
#include "support/vararray.h"

// Where a setting's value came from.
enum EnviroSource {
    EnvNotLooked = 0, // not looked up yet
    EnvUnset = 1,
    EnvMemory = 2,  // Enviro::Update
    EnvEnviron = 3, // the process environment
    EnvConfig = 4,  // the configuration file
    EnvMachine = 5, // the per-machine settings store ("set -S")
    EnvUser = 6,    // the per-user settings store ("set")
    EnvService = 7, // the per-service settings store ("set -s")
};

struct EnviroItem {
    StrBuf name;
    StrBuf value;
    int source = EnvNotLooked;
};

class Enviro {
  public:
    // The names the product family knows, in listing order, then null.
    static const int knownCount = 47;
    static const char *const knownNames[knownCount + 1];
    // The name of the service whose settings apply; nothing sets it here.
    static const StrPtr *sServiceNameStrP;

    Enviro() = default;
    Enviro(const Enviro &) = delete;
    Enviro &operator=(const Enviro &) = delete;
    ~Enviro();

    // The value, or null when the variable is unset or empty. Valid until
    // the value changes or the object is destroyed.
    const char *Get(const char *name);
    // Sets the value in this object only.
    void Update(const char *name, const char *value);
    // A persistent setting: this host has no settings store, so it always
    // fails with MsgSupp::NoUnixReg and changes nothing.
    void Set(const char *name, const char *value, Error *e);
    // Set of each name of a null-ended list with its current value, until
    // the first failure.
    void SaveList(const char **names, Error *e);

    // Reads the configuration file that applies to the directory cwd: the
    // file named by Q9CONFIG in cwd or in the nearest directory above it.
    // Its settings override the environment and values set in memory.
    // Settings that name a program to run are taken from the file only when
    // it belongs to the process user and nobody else may write it.
    void Config(const StrPtr &cwd);
    // The configuration file read, or "noconfig".
    const StrPtr &GetConfig();

    EnviroSource GetSource(const char *name);
    // 1 when the value came from a settings store (never on this host).
    int FromRegistry(const char *name);

    // The listing line of a variable: name=value, and the source unless
    // the environment; empty when the variable is unset or set in memory.
    void Format(const char *name, StrBuf &out);
    // The listing line to standard output, when there is one.
    void Print(const char *name);
    // Print of every known name.
    void List();

    static int IsKnownName(const char *name);
    // For an index of the known names: out is set and the result is 1; for
    // any other index the result is 0 and out is untouched.
    int GetKnownName(int index, StrBuf &out);
    int GetKnownValue(int index, StrBuf &out);
    int FormatKnown(int index, StrBuf &out);

    static const StrPtr *GetServiceName() { return sServiceNameStrP; }
    // Accepted for the callers' sake; they change nothing on this host.
    static void UseServiceName(const StrPtr *name) { (void)name; }
    void SetCharSet(int charset) { (void)charset; }

  private:
    EnviroItem *Lookup(const char *name);
    void ReadConfigLine(StrBuf &line, int trusted);

    VarArray *items = nullptr;
    StrBuf configFile;
};

// The process-wide settings object.
extern Enviro enviro;
