// Helpers of the TLS tests: credential directories with a key and
// certificate made at run time (never checked in), a shared generated
// pair so that each test does not wait for a new RSA key, and a clock
// and user id that a test may move.
#pragma once

#include <cstdint>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "client/net/netsslcredentials.h"
#include "tests/client/clienttest.h"

namespace ssltest {

// A credentials directory of mode 0700 (mkdtemp makes it so).
class CredDir : public clienttest::TempDir {
  public:
    // Writes a file with the given mode.
    std::string Put(const std::string &name, const std::string &text, mode_t mode = 0600) const
    {
        std::string p = Write(name, text);
        chmod(p.c_str(), mode);
        return p;
    }
    std::string Read(const std::string &name) const { return clienttest::ReadFile(Path(name)); }
    bool Has(const std::string &name) const
    {
        struct stat st;
        return stat(Path(name).c_str(), &st) == 0;
    }
    mode_t Mode(const std::string &name) const
    {
        struct stat st = {};
        stat(Path(name).c_str(), &st);
        return st.st_mode & 07777;
    }
};

// Generates credentials into dir; the config text (when given) is written
// as config.txt first.
inline void Generate(const std::string &dir, Error *e, const std::string &config = "")
{
    if (!config.empty()) {
        std::string path = dir + "/" + NetSslCredentials::kConfigFile;
        FILE *f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(config.c_str(), f);
        fclose(f);
    }
    NetSslCredentials c;
    c.SetSslDir(StrRef(dir.c_str()));
    c.GenerateCredentials(e);
}

// One key and certificate made at the first use and kept for the run.
struct SharedPair {
    std::string key;
    std::string cert;

    static const SharedPair &Get()
    {
        static SharedPair pair = Make();
        return pair;
    }
    // Puts the pair into dir with the modes the checks want.
    void Install(const CredDir &dir) const
    {
        dir.Put(NetSslCredentials::kKeyFile, key);
        dir.Put(NetSslCredentials::kCertFile, cert);
    }

  private:
    static SharedPair Make()
    {
        CredDir dir;
        Error e;
        Generate(dir.path, &e);
        EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
        return {dir.Read(NetSslCredentials::kKeyFile), dir.Read(NetSslCredentials::kCertFile)};
    }
};

// Moves the clock of the credential checks while it lives.
class ClockShift {
  public:
    explicit ClockShift(int64_t seconds)
    {
        shift = seconds;
        saved = NetSslCredentials::now;
        NetSslCredentials::now = [] { return (int64_t)time(nullptr) + shift; };
    }
    ~ClockShift() { NetSslCredentials::now = saved; }
    ClockShift(const ClockShift &) = delete;
    ClockShift &operator=(const ClockShift &) = delete;

  private:
    static inline int64_t shift = 0;
    int64_t (*saved)();
};

} // namespace ssltest
