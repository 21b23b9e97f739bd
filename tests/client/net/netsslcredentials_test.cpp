// TLS credentials: the directory and file checks, generation and its
// configuration, the validity dates, the key fingerprint and copies.
#include "client/net/netsslcredentials.h"

#include <gtest/gtest.h>
#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <string>
#include <unistd.h>

#include "support/msgs.h"
#include "tests/client/net/ssltest.h"

using namespace clienttest;
using namespace ssltest;

namespace {

const char kKey[] = "privatekey.txt";
const char kCert[] = "certificate.txt";

struct X509Free {
    void operator()(X509 *x) const { X509_free(x); }
};
using CertPtr = std::unique_ptr<X509, X509Free>;

CertPtr ParseCert(const std::string &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.data(), (int)pem.size());
    X509 *x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return CertPtr(x);
}

// Seconds between the certificate's notBefore and notAfter.
int64_t Validity(X509 *x)
{
    int days = 0, secs = 0;
    EXPECT_EQ(ASN1_TIME_diff(&days, &secs, X509_get0_notBefore(x), X509_get0_notAfter(x)), 1);
    return (int64_t)days * 86400 + secs;
}

std::string NameText(X509_NAME *name)
{
    char buf[512];
    X509_NAME_oneline(name, buf, sizeof buf);
    return buf;
}

// 20 upper-case hex pairs joined by ':'.
bool IsFingerprint(const std::string &fp)
{
    if (fp.size() != 59)
        return false;
    for (size_t i = 0; i < fp.size(); ++i) {
        bool colon = i % 3 == 2;
        char c = fp[i];
        if (colon ? c != ':' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

class SslCredentials : public ::testing::Test {
  protected:
    ScopedEnv env;
    CredDir dir;

    void SetUp() override { env.Unset("Q9SSLDIR"); }

    NetSslCredentials In(const std::string &path)
    {
        NetSslCredentials c;
        c.SetSslDir(StrRef(path.c_str()));
        return c;
    }

    // The message of reading the directory's credentials.
    std::string ReadFails(const std::string &path, const ErrorId &expect)
    {
        NetSslCredentials c = In(path);
        Error e;
        c.ReadCredentials(&e);
        EXPECT_TRUE(e.CheckId(expect)) << Fmt(e);
        EXPECT_EQ(c.GetPrivateKey(), nullptr);
        EXPECT_EQ(c.GetCertificate(), nullptr);
        EXPECT_EQ(c.GetFingerprint().Length(), 0);
        return Fmt(e);
    }
};

} // namespace

TEST_F(SslCredentials, DefaultsComeFromTheSettingAndTheHost)
{
    env.Set("Q9SSLDIR", dir.path);
    NetSslCredentials c;
    EXPECT_EQ(S(c.GetSslDir()), dir.path);
    EXPECT_EQ(c.GetExpireCount(), 730);
    EXPECT_EQ(c.GetExpireUnitSeconds(), 86400);
    env.Set("Q9SSLDIR", "");
    NetSslCredentials empty;
    EXPECT_EQ(empty.GetSslDir().Length(), 0);
    Error e;
    empty.HasCredentials(&e);
    EXPECT_TRUE(e.CheckId(MsgRpc::SslNoCredentials));
}

TEST_F(SslCredentials, TheDirectoryMustBeAPrivateDirectoryOfOurs)
{
    SharedPair::Get().Install(dir);
    std::string file = dir.Put("plain", "x");
    CredDir open;
    chmod(open.path.c_str(), 0750);
    SharedPair::Get().Install(open);
    struct Case {
        std::string path;
        const ErrorId *id;
        std::string text;
    } cases[] = {
        {"", &MsgRpc::SslBadDir,
         "Q9SSLDIR not defined or does not reference a valid directory."},
        {dir.Path("missing"), &MsgRpc::SslBadDir, ""},
        {file, &MsgRpc::SslBadDir, ""},
        {open.path, &MsgRpc::SslBadFsSecurity,
         "Q9SSLDIR directory or key and certificate files not secure."},
    };
    for (const Case &c : cases) {
        std::string text = ReadFails(c.path, *c.id);
        if (!c.text.empty()) {
            EXPECT_EQ(text, c.text) << c.path;
        }
        Error g;
        NetSslCredentials gen = In(c.path);
        gen.GenerateCredentials(&g);
        EXPECT_TRUE(g.CheckId(*c.id)) << c.path << ": " << Fmt(g);
    }
    EXPECT_FALSE(dir.Has("missing")) << "a missing directory is never created";
}

TEST_F(SslCredentials, EveryPieceMustBelongToTheEffectiveUser)
{
    SharedPair::Get().Install(dir);
    auto saved = NetSslCredentials::effectiveUid;
    NetSslCredentials::effectiveUid = [] { return (int)geteuid() + 1; };
    std::string text = ReadFails(dir.path, MsgRpc::SslCredsBadOwner);
    NetSslCredentials::effectiveUid = saved;
    EXPECT_EQ(text,
              "Q9SSLDIR or credentials files not owned by Quorvant process effective user.");
}

TEST_F(SslCredentials, KeyAndCertificateMustExistAndBePrivate)
{
    const SharedPair &pair = SharedPair::Get();
    struct Case {
        const char *name;
        const char *key;  // null: no file
        mode_t keyMode;
        const char *cert; // null: no file
        mode_t certMode;
        const ErrorId *id;
    } cases[] = {
        {"no key", nullptr, 0, "c", 0600, &MsgRpc::SslBadKeyFile},
        {"no certificate", "k", 0600, nullptr, 0, &MsgRpc::SslBadKeyFile},
        {"key readable by others", "k", 0644, "c", 0600, &MsgRpc::SslBadFsSecurity},
        {"certificate readable by the group", "k", 0600, "c", 0640, &MsgRpc::SslBadFsSecurity},
        {"key read-only", "k", 0400, "c", 0600, &MsgRpc::SslBadFsSecurity},
        {"key not PEM", "junk", 0600, "c", 0600, &MsgRpc::SslBadKeyFile},
        {"certificate not PEM", "k", 0600, "junk", 0600, &MsgRpc::SslBadKeyFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CredDir d;
        if (c.key)
            d.Put(kKey, std::string(c.key) == "k" ? pair.key : c.key, c.keyMode);
        if (c.cert)
            d.Put(kCert, std::string(c.cert) == "c" ? pair.cert : c.cert, c.certMode);
        ReadFails(d.path, *c.id);
    }
}

TEST_F(SslCredentials, AKeyThatIsNotRsaIsRefused)
{
    EVP_PKEY *ec = EVP_EC_gen("P-256");
    ASSERT_NE(ec, nullptr);
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, ec, nullptr, nullptr, 0, nullptr, nullptr);
    char *data;
    long n = BIO_get_mem_data(bio, &data);
    dir.Put(kKey, std::string(data, n));
    BIO_free(bio);
    EVP_PKEY_free(ec);
    dir.Put(kCert, SharedPair::Get().cert);
    EXPECT_EQ(ReadFails(dir.path, MsgRpc::SslKeyNotRSA), "Fail load key, not of type RSA.");
}

TEST_F(SslCredentials, GeneratedCredentialsReadBackWithTheirFingerprint)
{
    SharedPair::Get().Install(dir);
    EXPECT_EQ(dir.Mode(kKey), 0600);
    NetSslCredentials c = In(dir.path);
    Error e;
    c.ReadCredentials(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    std::string fp = S(c.GetFingerprint());
    EXPECT_EQ(fp.size(), 59u);
    EXPECT_TRUE(IsFingerprint(fp)) << fp;
    c.HasCredentials(&e);
    EXPECT_FALSE(e.Test());

    // The fingerprint is the SHA-1 digest of the public key's DER form,
    // here computed from the key rather than from the certificate.
    unsigned char *der = nullptr;
    int len = i2d_PUBKEY(c.GetPrivateKey(), &der);
    unsigned char md[20];
    unsigned int mdLen = 0;
    EVP_Digest(der, len, md, &mdLen, EVP_sha1(), nullptr);
    OPENSSL_free(der);
    char hex[64];
    std::string expect;
    for (unsigned i = 0; i < mdLen; ++i) {
        snprintf(hex, sizeof hex, i ? ":%02X" : "%02X", md[i]);
        expect += hex;
    }
    EXPECT_EQ(fp, expect);

    StrBuf expiry;
    c.GetExpiration(expiry);
    EXPECT_NE(S(expiry).find("GMT"), std::string::npos) << S(expiry);
}

TEST_F(SslCredentials, AGeneratedCertificateHasTheExpectedFields)
{
    const SharedPair &pair = SharedPair::Get();
    CertPtr x = ParseCert(pair.cert);
    ASSERT_TRUE(x);
    EXPECT_EQ(X509_get_version(x.get()), 2) << "version 3";
    EXPECT_EQ(ASN1_INTEGER_get(X509_get0_serialNumber(x.get())), 1);
    std::string subject = NameText(X509_get_subject_name(x.get()));
    // The fields in order: C, ST, L, O, CN.
    size_t c = subject.find("/C=US/ST=CA/L="), o = subject.find("/O="), cn = subject.find("/CN=");
    EXPECT_EQ(c, 0u) << subject;
    EXPECT_TRUE(o != std::string::npos && cn != std::string::npos && o < cn) << subject;
    EXPECT_EQ(subject, NameText(X509_get_issuer_name(x.get()))) << "self-signed";
    EXPECT_EQ(Validity(x.get()), 730 * 86400);
    EXPECT_EQ(X509_get_signature_nid(x.get()), NID_sha256WithRSAEncryption);
    EVP_PKEY *pub = X509_get0_pubkey(x.get());
    EXPECT_EQ(EVP_PKEY_get_base_id(pub), EVP_PKEY_RSA);
    EXPECT_EQ(EVP_PKEY_get_bits(pub), 2048);
    BIGNUM *exponent = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(pub, "e", &exponent), 1);
    EXPECT_EQ(BN_get_word(exponent), 65537u);
    BN_free(exponent);
    EXPECT_NE(pair.key.find("-----BEGIN PRIVATE KEY-----"), std::string::npos)
        << "written without a cipher";
}

TEST_F(SslCredentials, GeneratingTwiceIsRefusedAndChangesNothing)
{
    SharedPair::Get().Install(dir);
    std::string key = dir.Read(kKey);
    Error e;
    Generate(dir.path, &e);
    EXPECT_TRUE(e.CheckId(MsgRpc::SslDirHasCreds)) << Fmt(e);
    EXPECT_EQ(dir.Read(kKey), key);

    // One file alone is enough to refuse.
    CredDir half;
    half.Put(kCert, SharedPair::Get().cert);
    Error h;
    Generate(half.path, &h);
    EXPECT_TRUE(h.CheckId(MsgRpc::SslDirHasCreds)) << Fmt(h);
    EXPECT_FALSE(half.Has(kKey));
}

TEST_F(SslCredentials, GenerationWritesPrivateFilesThatReadBack)
{
    Error e;
    Generate(dir.path, &e, "UNITS=hours\nEX=48\nC=DE\r\nCN = build.example \nO=Tests\n");
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(dir.Mode(kKey), 0600);
    EXPECT_EQ(dir.Mode(kCert), 0600);
    CertPtr x = ParseCert(dir.Read(kCert));
    ASSERT_TRUE(x);
    EXPECT_EQ(Validity(x.get()), 48 * 3600);
    std::string subject = NameText(X509_get_subject_name(x.get()));
    EXPECT_NE(subject.find("/C=DE/"), std::string::npos) << subject;
    EXPECT_NE(subject.find("/O=Tests/CN=build.example"), std::string::npos) << subject;

    NetSslCredentials c = In(dir.path);
    c.ReadCredentials(&e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_TRUE(IsFingerprint(S(c.GetFingerprint())));
}

TEST_F(SslCredentials, ConfigurationLines)
{
    struct Case {
        const char *line;
        const ErrorId *id; // null: accepted
        int count;
        int unit;
        const char *text; // the message, when refused
    } cases[] = {
        {"EX=48", nullptr, 48, 86400, ""},
        {"  EX =  7  ", nullptr, 7, 86400, ""},
        {"EX=12days", nullptr, 12, 86400, ""},
        {"EX=99999999999", nullptr, 2147483647, 86400, ""},
        {"UNITS=secs", nullptr, 730, 1, ""},
        {"UNITS=mins", nullptr, 730, 60, ""},
        {"UNITS=hours", nullptr, 730, 3600, ""},
        {"UNITS=days", nullptr, 730, 86400, ""},
        {"#EX=5", nullptr, 730, 86400, ""},
        {"ex=5", nullptr, 730, 86400, ""},
        {"no equals sign", nullptr, 730, 86400, ""},
        {"EX=0", &MsgRpc::SslCfgExpire, 0, 0,
         "Certificate config.txt: invalid EX value \"0\", must be number > 0."},
        {"EX=-5", &MsgRpc::SslCfgExpire, 0, 0,
         "Certificate config.txt: invalid EX value \"-5\", must be number > 0."},
        {"EX=abc", &MsgRpc::SslCfgExpire, 0, 0,
         "Certificate config.txt: invalid EX value \"abc\", must be number > 0."},
        {"UNITS=weeks", &MsgRpc::SslCfgUnits, 0, 0,
         "Certificate config.txt: invalid UNITS value, must be either secs, mins, hours, or "
         "days."},
        {"UNITS=Days", &MsgRpc::SslCfgUnits, 0, 0, ""},
    };
    for (const Case &c : cases) {
        NetSslCredentials cred;
        Error e;
        bool goOn = cred.ParseConfigLine(StrRef(c.line), &e);
        if (!c.id) {
            EXPECT_TRUE(goOn) << c.line;
            EXPECT_FALSE(e.Test()) << c.line;
            EXPECT_EQ(cred.GetExpireCount(), c.count) << c.line;
            EXPECT_EQ(cred.GetExpireUnitSeconds(), c.unit) << c.line;
            continue;
        }
        EXPECT_FALSE(goOn) << c.line;
        EXPECT_TRUE(e.CheckId(*c.id)) << c.line;
        if (*c.text) {
            EXPECT_EQ(Fmt(e), c.text);
        }
    }
}

TEST_F(SslCredentials, ABadConfigurationStopsGenerationAndLaterLinesDoNotCount)
{
    Error e;
    Generate(dir.path, &e, "EX=-5\nUNITS=hours\n");
    EXPECT_TRUE(e.CheckId(MsgRpc::SslCfgExpire)) << Fmt(e);
    EXPECT_FALSE(dir.Has(kKey));
    EXPECT_FALSE(dir.Has(kCert));

    // Later lines override earlier ones; a missing file is no error.
    NetSslCredentials c = In(dir.path);
    dir.Put("config.txt", "EX=3\nUNITS=mins\nEX=4\n#UNITS=secs\n");
    Error p;
    c.ParseConfig(&p);
    EXPECT_FALSE(p.Test()) << Fmt(p);
    EXPECT_EQ(c.GetExpireCount(), 4);
    EXPECT_EQ(c.GetExpireUnitSeconds(), 60);
    CredDir bare;
    NetSslCredentials d = In(bare.path);
    Error m;
    d.ParseConfig(&m);
    EXPECT_FALSE(m.Test()) << Fmt(m);
    EXPECT_EQ(d.GetExpireCount(), 730);
}

TEST_F(SslCredentials, ExpiryArithmeticIsSixtyFourBitAndCapped)
{
    // 2^31-1 days overflows 32-bit seconds many times over; the validity
    // ends at the latest moment a certificate can name.
    Error e;
    Generate(dir.path, &e, "EX=2147483647\n");
    ASSERT_FALSE(e.Test()) << Fmt(e);
    CertPtr x = ParseCert(dir.Read(kCert));
    ASSERT_TRUE(x);
    EXPECT_EQ(ASN1_TIME_cmp_time_t(X509_get0_notAfter(x.get()),
                                   (time_t)NetSslCredentials::kLatestExpiry),
              0);
    NetSslCredentials c = In(dir.path);
    c.ReadCredentials(&e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    StrBuf expiry;
    c.GetExpiration(expiry);
    EXPECT_NE(S(expiry).find("9999"), std::string::npos) << S(expiry);

    // 300 million seconds with the unit of a day do not wrap either.
    CredDir other;
    Generate(other.path, &e, "EX=3000000\nUNITS=hours\n");
    ASSERT_FALSE(e.Test()) << Fmt(e);
    CertPtr y = ParseCert(other.Read(kCert));
    EXPECT_EQ(Validity(y.get()), (int64_t)3000000 * 3600);
}

TEST_F(SslCredentials, OnlyACertificateWithinItsDatesIsValid)
{
    SharedPair::Get().Install(dir);
    struct Case {
        int64_t shift;
        bool valid;
    } cases[] = {
        {0, true},
        {729 * 86400, true},
        {731 * 86400, false}, // expired
        {-86400, false},      // not valid yet
    };
    for (const Case &c : cases) {
        ClockShift clock(c.shift);
        NetSslCredentials cred = In(dir.path);
        Error e;
        cred.ReadCredentials(&e);
        EXPECT_EQ(!e.Test(), c.valid) << c.shift << ": " << Fmt(e);
        if (!c.valid) {
            EXPECT_TRUE(e.CheckId(MsgRpc::SslCertBadDates));
            EXPECT_EQ(cred.GetPrivateKey(), nullptr);
        }
    }
}

TEST_F(SslCredentials, APeerCertificateLeavesOnlyItsFingerprint)
{
    SharedPair::Get().Install(dir);
    NetSslCredentials server = In(dir.path);
    Error e;
    server.ReadCredentials(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);

    NetSslCredentials client;
    client.SetPeerCertificate(server.GetCertificate(), &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(S(client.GetFingerprint()), S(server.GetFingerprint()));
    EXPECT_EQ(client.GetCertificate(), nullptr);

    Error none;
    client.SetPeerCertificate(nullptr, &none);
    EXPECT_EQ(Fmt(none), "SSL credentials do not exist.");
    EXPECT_EQ(client.GetFingerprint().Length(), 0);

    ClockShift late(800 * 86400);
    Error expired;
    client.SetPeerCertificate(server.GetCertificate(), &expired);
    EXPECT_EQ(Fmt(expired), "Certificate date range invalid.");
    EXPECT_EQ(client.GetFingerprint().Length(), 0);
}

TEST_F(SslCredentials, TheFingerprintDependsOnlyOnTheKey)
{
    SharedPair::Get().Install(dir);
    NetSslCredentials c = In(dir.path);
    Error e;
    c.ReadCredentials(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);

    // A second certificate over the same key, with other fields.
    X509 *other = X509_new();
    X509_set_version(other, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(other), 77);
    X509_gmtime_adj(X509_getm_notBefore(other), -3600);
    X509_gmtime_adj(X509_getm_notAfter(other), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(other), "CN", MBSTRING_ASC,
                               (const unsigned char *)"other", -1, -1, 0);
    X509_set_issuer_name(other, X509_get_subject_name(other));
    X509_set_pubkey(other, c.GetPrivateKey());
    ASSERT_GT(X509_sign(other, c.GetPrivateKey(), EVP_sha256()), 0);
    StrBuf fp;
    ASSERT_TRUE(NetSslCredentials::KeyFingerprint(other, fp));
    X509_free(other);
    EXPECT_EQ(S(fp), S(c.GetFingerprint()));

    // Another key gives another fingerprint.
    CredDir second;
    Generate(second.path, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    NetSslCredentials d = In(second.path);
    d.ReadCredentials(&e);
    EXPECT_NE(S(d.GetFingerprint()), S(c.GetFingerprint()));
}

TEST_F(SslCredentials, CopiesShareWithoutOwning)
{
    SharedPair::Get().Install(dir);
    auto original = std::make_unique<NetSslCredentials>(In(dir.path));
    Error e;
    original->ReadCredentials(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    NetSslCredentials copy(*original);
    NetSslCredentials assigned;
    assigned = copy;
    EXPECT_EQ(copy.GetPrivateKey(), original->GetPrivateKey());
    EXPECT_EQ(assigned.GetCertificate(), original->GetCertificate());
    EXPECT_EQ(S(assigned.GetFingerprint()), S(original->GetFingerprint()));
    EXPECT_EQ(S(assigned.GetSslDir()), dir.path);
    // The copies go first and free nothing; the original frees once.
    assigned = NetSslCredentials();
    original.reset();
}
