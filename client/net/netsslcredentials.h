// The key material of a TLS server: an RSA private key and a self-signed
// certificate, kept as two PEM files in the directory named by Q9SSLDIR.
// NetSslCredentials reads them after checking that the directory and the
// files belong to the running user and are private to it, can generate
// them once into an empty directory, checks the certificate's dates and
// computes the key fingerprint by which clients recognise a server (the
// SHA-1 digest of the public key, 20 upper-case hex pairs joined by ':').
// On the client side it receives the server's certificate during the
// handshake and keeps only that fingerprint.
#pragma once

#include <cstdint>

#include "support/error.h"
#include "support/strbuf.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;
class PathSys;

class NetSslCredentials {
  public:
    // The files in the credentials directory.
    static const char kKeyFile[];
    static const char kCertFile[];
    static const char kConfigFile[];
    // The latest moment a certificate can name (9999-12-31 23:59:59 UTC):
    // a longer validity is cut there.
    static const int64_t kLatestExpiry = 253402300799LL;

    // The effective user id; replaced by tests.
    static int (*effectiveUid)();
    // The clock of the date checks and of generation; replaced by tests.
    static int64_t (*now)();

    NetSslCredentials();
    // A copy shares the key and certificate without owning them.
    NetSslCredentials(const NetSslCredentials &other);
    NetSslCredentials &operator=(const NetSslCredentials &other);
    ~NetSslCredentials();

    // Loads key and certificate from the directory after all checks, then
    // computes the fingerprint. Never generates anything.
    void ReadCredentials(Error *e);
    // Makes a new key and certificate and writes them into the directory,
    // which must exist, be private and hold neither file.
    void GenerateCredentials(Error *e);
    // Client side: takes the server's certificate (not owned), checks its
    // dates and computes its fingerprint; the certificate is dropped
    // again, only the fingerprint is kept.
    void SetPeerCertificate(X509 *cert, Error *e);
    void GetFingerprintFromCert(Error *e);
    // The certificate's expiry time as the library prints it, or empty.
    void GetExpiration(StrBuf &out);
    void HasCredentials(Error *e);

    EVP_PKEY *GetPrivateKey() const { return privateKey; }
    X509 *GetCertificate() const { return certificate; }
    const StrBuf &GetFingerprint() const { return fingerprint; }
    void SetOwnsKey(bool owns) { ownsKey = owns; }
    void SetOwnsCertificate(bool owns) { ownsCertificate = owns; }
    void SetSslDir(const StrPtr &v) { Assign(sslDir, v); }
    void SetCountry(const StrPtr &v) { Assign(country, v); }
    void SetCommonName(const StrPtr &v) { Assign(commonName, v); }
    void SetState(const StrPtr &v) { Assign(state, v); }
    void SetLocality(const StrPtr &v) { Assign(locality, v); }
    void SetOrganization(const StrPtr &v) { Assign(organization, v); }
    const StrBuf &GetSslDir() const { return sslDir; }
    int GetExpireCount() const { return expireCount; }
    int GetExpireUnitSeconds() const { return expireUnitSeconds; }

    // The steps of reading and generating.
    void GetCredentialsFiles(PathSys *key, PathSys *cert, Error *e);
    void ValidateSslDir(Error *e);
    void ValidateCredentialFiles(Error *e);
    void CompareDirUid(Error *e);
    void CompareFileUids(Error *e);
    void ValidateCertDateRange(Error *e);
    void ParseConfig(Error *e);
    // One line of config.txt; false when reading must stop (e is set).
    bool ParseConfigLine(const StrPtr &line, Error *e);
    void MakeSslCredentials(Error *e);
    void WriteCredentials(PathSys *key, PathSys *cert, Error *e);

    // The fingerprint text of a certificate's public key into out; false
    // when the key cannot be encoded.
    static bool KeyFingerprint(X509 *cert, StrBuf &out);
    // Records a failed library step: the step's name and the text of the
    // library's oldest queued error (or what, when none is queued).
    static void LibraryFailure(Error *e, const char *step, const char *what = "failed");
    // The debug lines of a step's outcome at the ssl level.
    static void LogStep(const char *step, const Error *e);

  private:
    static void Assign(StrBuf &to, const StrPtr &from)
    {
        if (&to != &from)
            to.Set(from);
    }
    void Release();
    void CopyFrom(const NetSslCredentials &other);
    bool ReadPem(PathSys *path, bool key, Error *e);
    bool WritePem(PathSys *path, bool key, Error *e);
    bool FileOwnedByUs(const StrPtr &path);

    EVP_PKEY *privateKey = nullptr;
    X509 *certificate = nullptr;
    StrBuf fingerprint;
    StrBuf country;
    StrBuf commonName;
    StrBuf state;
    StrBuf locality;
    StrBuf organization;
    int expireCount = 730;
    int expireUnitSeconds = 86400;
    bool ownsKey = false;
    bool ownsCertificate = false;
    StrBuf sslDir;
};
