/*
 * Loads, creates and checks the key and certificate behind a TLS server's identity, and derives
 * the fingerprint of a peer. Each step reports through an Error that callers test before going on,
 * since later steps rely on the earlier checks. Reading runs from the directory and file checks to
 * the two PEM parses, the dates and the fingerprint. Generating shares the directory check, lets
 * config.txt override subject and lifetime, builds the pair in memory and writes it out. Both
 * paths meet in the two library pointers and their ownership flags, which decide what Release
 * frees.
 */
#include "client/net/netsslcredentials.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <unistd.h>

#include "support/debug.h"
#include "support/msgs.h"
#include "sys/enviro.h"
#include "sys/files/filesys.h"
#include "sys/files/pathsys.h"
#include "sys/hostinfo.h"

namespace {

int SystemEffectiveUid() { return (int)geteuid(); }
int64_t SystemNow() { return (int64_t)time(nullptr); }

// Files made by FileSys::Create go with their object.
struct FileDeleter {
    void operator()(FileSys *f) const { delete f; }
};
using FilePtr = std::unique_ptr<FileSys, FileDeleter>;

// The path is set but nothing is opened or checked, so the result also serves for questions about
// a file, such as Stat, HasPerm and GetOwner.
FilePtr MakeFile(int type, const StrPtr &path)
{
    FilePtr f(FileSys::Create(type));
    f->SetPath(path);
    return f;
}

struct BioDeleter {
    void operator()(BIO *b) const { BIO_free_all(b); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// The bytes a memory BIO holds, into out; false when they cannot be read.
bool BioText(BIO *bio, StrBuf &out)
{
    char *data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text must be copied before the BIO is
    // freed. An empty BIO is no failure and gives an empty string.
    long n = BIO_get_mem_data(bio, &data);
    if (n < 0 || (n > 0 && !data))
        return false;
    out.Set(data ? data : "", (int)n);
    return true;
}

// The units of UNITS= in config.txt.
struct ExpireUnit {
    const char *name;
    int seconds;
};
const ExpireUnit expireUnits[] = {
    {"secs", 1}, {"mins", 60}, {"hours", 3600}, {"days", 86400}, {nullptr, 0},
};

// The subject fields of a generated certificate, in order.
struct SubjectField {
    const char *name;
    // A pointer to member lets one static table serve every object: ParseConfigLine writes through
    // it and MakeSslCredentials reads through it.
    StrBuf NetSslCredentials::*value;
};

// The progress marks of key generation, printed at ssl debug level 2.
int KeygenProgress(EVP_PKEY_CTX *ctx)
{
    static const char marks[] = ".+*\n";
    int code = EVP_PKEY_CTX_get_keygen_info(ctx, 0);
    Q9DEBUG(DT_SSL, 2)
    {
        // The library's stage code is the index, so code 0 prints a dot and code 3 ends the line;
        // a code outside 0 to 3 has no mark and prints nothing.
        if (code >= 0 && code <= 3)
            q9debug.Printf("%c", marks[code]);
    }
    // A zero here would make the library abandon the key generation.
    return 1;
}

} // namespace

const char NetSslCredentials::kKeyFile[] = "privatekey.txt";
const char NetSslCredentials::kCertFile[] = "certificate.txt";
const char NetSslCredentials::kConfigFile[] = "config.txt";
int (*NetSslCredentials::effectiveUid)() = SystemEffectiveUid;
int64_t (*NetSslCredentials::now)() = SystemNow;

// --- life --------------------------------------------------------------------

NetSslCredentials::NetSslCredentials() : country("US"), state("CA")
{
    // These defaults give a complete subject without a config.txt; ParseConfig overwrites the
    // fields that the file names.
    locality.Set("Unknown");
    organization.Set("Unknown");
    HostInfo().GetHost(commonName);
    Enviro env;
    const char *dir = env.Get("Q9SSLDIR");
    // An empty variable counts as unset. sslDir then stays empty, which ValidateSslDir refuses
    // with SslBadDir unless SetSslDir supplies a directory first.
    if (dir && *dir)
        sslDir.Set(dir);
}

NetSslCredentials::NetSslCredentials(const NetSslCredentials &other) { CopyFrom(other); }

// The self test matters because Release would free the very key and certificate that CopyFrom is
// about to take over.
NetSslCredentials &NetSslCredentials::operator=(const NetSslCredentials &other)
{
    if (this != &other) {
        Release();
        CopyFrom(other);
    }
    return *this;
}

NetSslCredentials::~NetSslCredentials() { Release(); }

// Frees what the flags mark as ours and forgets the rest, so a second call finds nothing to do.
// The fingerprint is not touched; a caller that wants it gone has to clear it.
void NetSslCredentials::Release()
{
    if (ownsKey && privateKey)
        EVP_PKEY_free(privateKey);
    if (ownsCertificate && certificate)
        X509_free(certificate);
    privateKey = nullptr;
    certificate = nullptr;
    ownsKey = ownsCertificate = false;
}

// The pointers are borrowed, so the copy is valid only while their owner keeps them. A target that
// owns credentials has to call Release first, as the assignment does, or they would leak.
void NetSslCredentials::CopyFrom(const NetSslCredentials &other)
{
    privateKey = other.privateKey;
    certificate = other.certificate;
    ownsKey = ownsCertificate = false;
    fingerprint.Set(other.fingerprint);
    country.Set(other.country);
    commonName.Set(other.commonName);
    state.Set(other.state);
    locality.Set(other.locality);
    organization.Set(other.organization);
    expireCount = other.expireCount;
    expireUnitSeconds = other.expireUnitSeconds;
    sslDir.Set(other.sslDir);
}

// --- logging and library failures ----------------------------------------------

void NetSslCredentials::LogStep(const char *step, const Error *e)
{
    // The Error is read but not changed, so the caller still has to test it after logging.
    if (e->Test()) {
        Q9DEBUG(DT_SSL, 1)
        {
            StrBuf text;
            e->Fmt(&text);
            q9debug.Printf("%s Failed: %s\n", step, text.Text());
        }
        return;
    }
    Q9DEBUG(DT_SSL, 2)
    q9debug.Printf("%s Successfully called.\n", step);
}

void NetSslCredentials::LibraryFailure(Error *e, const char *step, const char *what)
{
    // Taking the oldest error and clearing the rest of the queue keeps a later failure from
    // reporting a stale one.
    unsigned long code = ERR_get_error();
    char text[256];
    if (code)
        ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    e->Set(MsgOs::Sys) << step << "ssl" << (code ? text : what);
}

// --- paths and checks ------------------------------------------------------------

void NetSslCredentials::GetCredentialsFiles(PathSys *key, PathSys *cert, Error *)
{
    // Only the names are built here; neither file has to exist, which generation relies on.
    key->SetFromLocal(sslDir, StrRef(kKeyFile));
    cert->SetFromLocal(sslDir, StrRef(kCertFile));
}

void NetSslCredentials::ValidateSslDir(Error *e)
{
    if (!sslDir.Length()) {
        e->Set(MsgRpc::SslBadDir);
        return;
    }
    FilePtr dir = MakeFile(TypeBinary, sslDir);
    if (!(dir->Stat() & StatDir)) {
        e->Set(MsgRpc::SslBadDir);
        return;
    }
    // Someone else with write access to the directory could replace the key file, so permissions
    // are checked here and not on the files alone.
    if (!dir->HasPerm(PermOwnerAll)) {
        e->Set(MsgRpc::SslBadFsSecurity);
        return;
    }
    CompareDirUid(e);
    LogStep("NetSslCredentials::ValidateSslDir CompareDirUid", e);
}

bool NetSslCredentials::FileOwnedByUs(const StrPtr &path)
{
    FilePtr f = MakeFile(TypeBinary, path);
    // The effective user id is compared, not the real one, because file access is decided by it.
    return f->GetOwner() == effectiveUid();
}

void NetSslCredentials::CompareDirUid(Error *e)
{
    if (!FileOwnedByUs(sslDir))
        e->Set(MsgRpc::SslCredsBadOwner);
}

void NetSslCredentials::CompareFileUids(Error *e)
{
    std::unique_ptr<PathSys> key(PathSys::Create()), cert(PathSys::Create());
    GetCredentialsFiles(key.get(), cert.get(), e);
    // The directory counts too, since its owner could swap the files inside even if they belong to
    // us.
    if (!FileOwnedByUs(*key) || !FileOwnedByUs(*cert) || !FileOwnedByUs(sslDir))
        e->Set(MsgRpc::SslCredsBadOwner);
}

void NetSslCredentials::ValidateCredentialFiles(Error *e)
{
    std::unique_ptr<PathSys> key(PathSys::Create()), cert(PathSys::Create());
    GetCredentialsFiles(key.get(), cert.get(), e);
    // Existence is settled before ownership and permissions, so a missing file is reported as
    // SslBadKeyFile and not as a wrong owner.
    if (!FileSys::FileExists(key->Text()) || !FileSys::FileExists(cert->Text())) {
        e->Set(MsgRpc::SslBadKeyFile);
        return;
    }
    CompareFileUids(e);
    LogStep("NetSslCredentials::ValidateCredentialFiles CompareFileUids", e);
    if (e->Test())
        return;
    if (!MakeFile(TypeBinary, *key)->HasPerm(PermOwnerReadWrite) ||
        !MakeFile(TypeBinary, *cert)->HasPerm(PermOwnerReadWrite))
        e->Set(MsgRpc::SslBadFsSecurity);
}

void NetSslCredentials::ValidateCertDateRange(Error *e)
{
    time_t t = (time_t)now();
    // X509_cmp_time gives -1 for a time at or before t, 1 for a later one and 0 for one it cannot
    // read. A certificate whose validity starts this very second therefore passes, one that ends
    // this second does not, and an unreadable date fails either comparison. Having no certificate
    // also ends in SslCertBadDates.
    bool valid = certificate && X509_cmp_time(X509_get0_notBefore(certificate), &t) < 0 &&
                 X509_cmp_time(X509_get0_notAfter(certificate), &t) > 0;
    if (!valid)
        e->Set(MsgRpc::SslCertBadDates);
}

// --- reading -----------------------------------------------------------------------

// Reads one PEM file through the file layer and parses it.
bool NetSslCredentials::ReadPem(PathSys *path, bool key, Error *e)
{
    StrBuf text;
    FilePtr f = MakeFile(TypeBinary, *path);
    f->ReadFile(&text, e);
    if (e->Test()) {
        e->Set(MsgRpc::SslBadKeyFile);
        return false;
    }
    // The BIO reads straight from text without copying it, so text is declared first and destroyed
    // last.
    BioPtr bio(BIO_new_mem_buf(text.Text(), text.Length()));
    // The result goes directly into the member, so an owned older value must have been released
    // before, as ReadCredentials does at its start.
    if (key)
        privateKey = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    else
        certificate = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (key ? !privateKey : !certificate) {
        LibraryFailure(e, key ? "NetSslCredentials::ReadCredentials PEM_read_PrivateKey"
                              : "NetSslCredentials::ReadCredentials PEM_read_X509");
        e->Set(MsgRpc::SslBadKeyFile);
        return false;
    }
    return true;
}

void NetSslCredentials::ReadCredentials(Error *e)
{
    // The old credentials and their fingerprint go before the first check, so a failed check
    // cannot leave the previous identity in use.
    Release();
    fingerprint.Clear();
    std::unique_ptr<PathSys> key(PathSys::Create()), cert(PathSys::Create());
    GetCredentialsFiles(key.get(), cert.get(), e);
    ValidateSslDir(e);
    LogStep("NetSslCredentials::ReadCredentials ValidateSslDir", e);
    if (e->Test())
        return;
    ValidateCredentialFiles(e);
    LogStep("NetSslCredentials::ReadCredentials ValidateCredentialFiles", e);
    if (e->Test())
        return;
    // The flags are set before anything is loaded, so that Release on the error paths below frees
    // a key already read when the certificate then fails. It skips pointers that are still null.
    ownsKey = ownsCertificate = true;
    if (!ReadPem(key.get(), true, e))
        return Release();
    if (EVP_PKEY_get_base_id(privateKey) != EVP_PKEY_RSA) {
        e->Set(MsgRpc::SslKeyNotRSA);
        return Release();
    }
    if (!ReadPem(cert.get(), false, e))
        return Release();
    ValidateCertDateRange(e);
    LogStep("NetSslCredentials::ReadCredentials ValidateCertDateRange", e);
    if (e->Test())
        return Release();
    GetFingerprintFromCert(e);
}

// --- generating -----------------------------------------------------------------------

void NetSslCredentials::GenerateCredentials(Error *e)
{
    std::unique_ptr<PathSys> key(PathSys::Create()), cert(PathSys::Create());
    GetCredentialsFiles(key.get(), cert.get(), e);
    LogStep("NetSslCredentials::GenerateCredentials GetCredentialsFiles", e);
    ValidateSslDir(e);
    LogStep("NetSslCredentials::GenerateCredentials ValidateSslDir", e);
    if (e->Test())
        return;
    // One file of the two is enough to refuse, so an existing key is not overwritten by a new
    // pair.
    if (FileSys::FileExists(key->Text()) || FileSys::FileExists(cert->Text())) {
        e->Set(MsgRpc::SslDirHasCreds);
        return;
    }
    ParseConfig(e);
    LogStep("NetSslCredentials::GenerateCredentials ParseConfig", e);
    if (e->Test())
        return;
    // MakeSslCredentials returns at once when a pair is already loaded, and the old pair would
    // then be written out as the new one.
    Release();
    MakeSslCredentials(e);
    LogStep("NetSslCredentials::GenerateCredentials MakeSslCredentials", e);
    if (e->Test())
        return;
    // MakeSslCredentials fills the pointers but leaves the flags alone, so ownership is taken
    // here; without it Release would not free the new pair.
    ownsKey = ownsCertificate = true;
    WriteCredentials(key.get(), cert.get(), e);
    LogStep("NetSslCredentials::GenerateCredentials WriteCredentials", e);
}

void NetSslCredentials::ParseConfig(Error *e)
{
    std::unique_ptr<PathSys> path(PathSys::Create());
    path->SetFromLocal(sslDir, StrRef(kConfigFile));
    FilePtr f = MakeFile(TypeText | LineEndWin, *path);
    f->Open(OpenRead, e);
    if (e->Test()) {
        Q9DEBUG(DT_SSL, 2)
        q9debug.Printf("NetSslCredentials::ParseConfig - config.txt file not found in Q9SSLDIR.\n");
        // A failure to open counts as having no configuration: the error is dropped, and subject
        // and lifetime keep their present values.
        e->Clear();
        return;
    }
    StrBuf line;
    while (f->ReadLine(&line, e) != 0 && !e->Test())
        if (!ParseConfigLine(line, e))
            break;
    // Closing gets its own Error, so it neither disturbs a parse error in e nor makes the
    // generation fail.
    Error closing;
    f->Close(&closing);
}

bool NetSslCredentials::ParseConfigLine(const StrPtr &text, Error *e)
{
    StrBuf line(text);
    line.TrimTrailingBlanks();
    // The split is at the first equals sign, so a value may hold more of them: "O = A=B" gives the
    // name O and the value A=B. A line without one is skipped, blank lines included.
    const char *eq = strchr(line.Text(), '=');
    if (!eq)
        return true;
    StrBuf name, value;
    name.Set(line.Text(), (int)(eq - line.Text()));
    name.TrimBlanks();
    value.Set(eq + 1);
    value.TrimBlanks();
    // The first character of the trimmed name decides, so "# CN=x" is skipped, while a # after the
    // equals sign belongs to the value.
    if (name.Text()[0] == '#')
        return true;
    Q9DEBUG(DT_SSL, 2)
    q9debug.Printf("NetSslCredentials::ParseConfig name=%s, value=%s\n", name.Text(), value.Text());

    static const SubjectField texts[] = {
        {"C", &NetSslCredentials::country},      {"CN", &NetSslCredentials::commonName},
        {"ST", &NetSslCredentials::state},       {"L", &NetSslCredentials::locality},
        {"O", &NetSslCredentials::organization},
    };
    for (const SubjectField &t : texts)
        if (name == t.name) {
            (this->*t.value).Set(value);
            return true;
        }
    if (name == "EX") {
        int64_t n = StrPtr::ParseInt64(value.Text());
        if (n <= 0) {
            e->Set(MsgRpc::SslCfgExpire) << value;
            return false;
        }
        // Larger counts are cut to the int range. The product with the unit is formed later, so EX
        // and UNITS may come in either order.
        expireCount = n > INT32_MAX ? INT32_MAX : (int)n;
        return true;
    }
    if (name == "UNITS") {
        for (const ExpireUnit *u = expireUnits; u->name; ++u)
            if (value == u->name) {
                expireUnitSeconds = u->seconds;
                return true;
            }
        e->Set(MsgRpc::SslCfgUnits) << value;
        return false;
    }
    // An unknown name is logged and passed over; it does not stop the reading as a bad EX or UNITS
    // does.
    Q9DEBUG(DT_SSL, 1)
    q9debug.Printf("Certificate configuration file option \"%s\" unknown.\n", name.Text());
    return true;
}

void NetSslCredentials::MakeSslCredentials(Error *e)
{
    if (privateKey && certificate)
        return;
    // step names the operation in progress, so the single failure exit below can report where the
    // chain stopped.
    const char *step = "EVP_PKEY_new";
    EVP_PKEY *key = nullptr;
    X509 *cert = X509_new();
    EVP_PKEY_CTX *kctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    BIGNUM *exponent = BN_new();
    bool ok = cert && kctx && exponent;
    if (ok) {
        step = "RSA_generate_key";
        EVP_PKEY_CTX_set_cb(kctx, KeygenProgress);
        // Each call runs only if those before it succeeded. The context takes a copy of the
        // exponent, so ours is freed below on success as well as on failure.
        ok = EVP_PKEY_keygen_init(kctx) > 0 && EVP_PKEY_CTX_set_rsa_keygen_bits(kctx, 2048) > 0 &&
             BN_set_word(exponent, RSA_F4) && EVP_PKEY_CTX_set1_rsa_keygen_pubexp(kctx, exponent) > 0 &&
             EVP_PKEY_generate(kctx, &key) > 0;
    }
    EVP_PKEY_CTX_free(kctx);
    BN_free(exponent);

    if (ok) {
        // The validity is computed in 64 bits and ends at the latest
        // moment a certificate can name.
        step = "X509_set_version";
        int64_t start = now();
        int64_t length = (int64_t)expireCount * expireUnitSeconds;
        // The default of 730 days gives 730 * 86400 = 63072000 seconds and ends that long after
        // start. The largest count in days gives 185542587100800 seconds, more than the room left,
        // and ends at kLatestExpiry. Comparing with the room left keeps the sum from passing the
        // limit.
        int64_t end = length > kLatestExpiry - start ? kLatestExpiry : start + length;
        // X.509 versions count from zero, so 2 means version 3.
        ok = X509_set_version(cert, 2) && ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) &&
             ASN1_TIME_set(X509_getm_notBefore(cert), (time_t)start) &&
             ASN1_TIME_set(X509_getm_notAfter(cert), (time_t)end) && X509_set_pubkey(cert, key);
    }

    static const SubjectField subject[] = {
        {"C", &NetSslCredentials::country},       {"ST", &NetSslCredentials::state},
        {"L", &NetSslCredentials::locality},      {"O", &NetSslCredentials::organization},
        {"CN", &NetSslCredentials::commonName},
    };
    // Declared outside the loop because step points into its text, which the failure exit still
    // reads after the loop has ended.
    StrBuf stepName;
    // The name belongs to the certificate: entries added to it land there directly, and it must
    // not be freed here.
    X509_NAME *name = ok ? X509_get_subject_name(cert) : nullptr;
    for (const SubjectField &f : subject) {
        if (!ok)
            break;
        const StrBuf &v = this->*f.value;
        stepName.Clear();
        stepName << "X509_NAME_add_entry_by_txt for \"" << f.name << "\"";
        if (!strcmp(f.name, "CN")) {
            stepName << ": ";
            Q9DEBUG(DT_SSL, 2)
            q9debug.Printf("Setting CN to Hostname: %s\n", v.Text());
        }
        step = stepName.Text();
        ok = X509_NAME_add_entry_by_txt(name, f.name, MBSTRING_ASC, v.UText(), -1, -1, 0) != 0;
    }
    if (ok) {
        step = "X509_set_issuer_name";
        // An issuer equal to the subject makes the certificate self-issued. It has to be set
        // before X509_sign, because the signature covers the names, the dates and the key.
        ok = X509_set_issuer_name(cert, name) != 0;
    }
    if (ok) {
        // Signed with SHA-256: SHA-1 signatures are refused by current
        // libraries. The fingerprint is of the key and does not depend on it.
        step = "X509_sign";
        ok = X509_sign(cert, key, EVP_sha256()) != 0;
    }
    if (!ok) {
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("%s Failed.\n", step);
        LibraryFailure(e, step);
        e->Set(MsgRpc::SslCertGen);
        // The pair is still held in local variables, so a failure frees it here and leaves the
        // members as they were.
        X509_free(cert);
        EVP_PKEY_free(key);
        return;
    }
    privateKey = key;
    certificate = cert;
}

// Writes one PEM file: the text goes to a new temporary file beside the
// target, readable by the owner only from its creation, which then takes
// the target's name.
bool NetSslCredentials::WritePem(PathSys *path, bool key, Error *e)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    const char *step = key ? "NetSslCredentials::WriteCredentials PEM_write_PrivateKey"
                           : "NetSslCredentials::WriteCredentials PEM_write_X509";
    // No cipher is passed, so the key is stored unencrypted and the file's permissions are what
    // keep it private.
    bool ok = bio && (key ? PEM_write_bio_PrivateKey(bio.get(), privateKey, nullptr, nullptr, 0,
                                                     nullptr, nullptr)
                          : PEM_write_bio_X509(bio.get(), certificate));
    StrBuf text;
    if (!ok || !BioText(bio.get(), text)) {
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("%s Failed.\n", step);
        LibraryFailure(e, step);
        e->Set(MsgRpc::SslCertGen);
        return false;
    }
    FilePtr temp(FileSys::Create(TypeBinary));
    temp->MakeTempBeside(path->Text());
    temp->isTemp = 1;
    temp->perms = PermOwnerReadWrite;
    temp->WriteFile(&text, e);
    FilePtr target = MakeFile(TypeBinary, *path);
    // The target's name is taken only after the write succeeded, so a failed write leaves no
    // partial text under that name.
    if (!e->Test())
        temp->Rename(target.get(), e);
    if (!e->Test())
        target->Chmod(PermOwnerReadWrite, e);
    if (e->Test() && !key)
        e->Set(MsgRpc::SslCertGen);
    return !e->Test();
}

void NetSslCredentials::WriteCredentials(PathSys *key, PathSys *cert, Error *e)
{
    // The key goes first and a failure there ends the writing, so no certificate is written
    // without its key.
    if (WritePem(key, true, e))
        WritePem(cert, false, e);
}

// --- fingerprints and dates -----------------------------------------------------------

bool NetSslCredentials::KeyFingerprint(X509 *cert, StrBuf &out)
{
    unsigned char *der = nullptr;
    // With a null der the library allocates the encoding, which is why it is freed below. It
    // covers just the public key and its algorithm, so a renewed certificate for the same key
    // keeps its fingerprint.
    int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    bool ok = length > 0 && EVP_Digest(der, (size_t)length, digest, &digestLength, EVP_sha1(),
                                       nullptr);
    OPENSSL_free(der);
    Q9DEBUG(DT_SSL, 2)
    q9debug.Printf("pubkey len is: %d\ndigest len is: %u\n", length, digestLength);
    if (!ok)
        return false;
    static const char hex[] = "0123456789ABCDEF";
    out.Clear();
    for (unsigned int i = 0; i < digestLength; ++i) {
        // A colon precedes each byte but the first, and a byte gives its high half and then its
        // low half, as 0xA7 gives A7. The 20 bytes of SHA-1 thus make 40 digits and 19 colons, 59
        // characters.
        if (i)
            out.Extend(':');
        out.Extend(hex[digest[i] >> 4]);
        out.Extend(hex[digest[i] & 15]);
    }
    out.Terminate();
    return true;
}

void NetSslCredentials::GetFingerprintFromCert(Error *e)
{
    if (!certificate) {
        e->Set(MsgRpc::SslNoCredentials);
        return;
    }
    if (!KeyFingerprint(certificate, fingerprint)) {
        fingerprint.Clear();
        LibraryFailure(e, "GetFingerprintFromCert BIO_get_mem_ptr");
        e->Set(MsgRpc::SslGetPubKey);
        return;
    }
    Q9DEBUG(DT_SSL, 2)
    q9debug.Printf("GetFingerprintFromCert Fingerprint is: %s\n", fingerprint.Text());
}

void NetSslCredentials::SetPeerCertificate(X509 *cert, Error *e)
{
    // Only the certificate is replaced; a private key already held stays with its flag.
    if (ownsCertificate && certificate)
        X509_free(certificate);
    fingerprint.Clear();
    certificate = cert;
    ownsCertificate = false;
    if (!cert) {
        e->Set(MsgRpc::SslNoCredentials);
        return;
    }
    // The dates are checked first, so an expired certificate yields no fingerprint to compare.
    ValidateCertDateRange(e);
    if (!e->Test())
        GetFingerprintFromCert(e);
    // The caller releases the certificate: only the fingerprint stays.
    certificate = nullptr;
    if (e->Test())
        fingerprint.Clear();
}

void NetSslCredentials::GetExpiration(StrBuf &out)
{
    out.Clear();
    if (!certificate)
        return;
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || !ASN1_TIME_print(bio.get(), X509_get0_notAfter(certificate)) ||
        !BioText(bio.get(), out)) {
        out.Clear();
        // The caller passes no Error, so a failure goes to a local one that is only logged, and
        // the caller sees an empty text.
        Error e;
        LibraryFailure(&e, "NetSslCredentials::GetExpiration ASN1_TIME_print");
        e.Set(MsgRpc::SslFailGetExpire);
        LogStep("NetSslCredentials::GetExpiration", &e);
    }
}

void NetSslCredentials::HasCredentials(Error *e)
{
    // The fingerprint is required too: ReadCredentials computes it, while GenerateCredentials does
    // not. After SetPeerCertificate the certificate is dropped again, so this reports
    // SslNoCredentials there.
    if (!privateKey || !certificate || !fingerprint.Length())
        e->Set(MsgRpc::SslNoCredentials);
}
