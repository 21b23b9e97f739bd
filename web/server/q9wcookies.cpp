/*
 * Finds cookies in a request header and carries a login inside an encrypted cookie value. Seal
 * lays the fields out as plain bytes, encrypts them with Crypt under a fresh nonce and encodes the
 * result; Open undoes those steps in reverse and checks port and expiry before it hands back user
 * and secret. Both depend on the one file-wide key, so MakeKey must have succeeded first, and a
 * process forked later works with its own copy. The plain form lives in buffers that wipe
 * themselves.
 */
#include "web/server/q9wcookies.h"

#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "sys/timer.h"
#include "web/server/codecs.h"

namespace {

const int kKeyBytes = 32;
const int kNonceBytes = 12;
const int kTagBytes = 16;
const unsigned char kVersion = 1;
// Bound to every sealed value, so that nothing else sealed under the key
// could pass for a login cookie.
const char kPurpose[] = "Q9W login cookie";

unsigned char sealKey[kKeyBytes];
int haveKey = 0;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A buffer of secret bytes, wiped when it goes.
class SecretBytes {
  public:
    explicit SecretBytes(int n) : size(n > 0 ? n : 1), bytes(new unsigned char[size]) {}
    ~SecretBytes()
    {
        OPENSSL_cleanse(bytes, size);
        delete[] bytes;
    }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    // Declared before bytes, because members are initialised in this order and the allocation uses
    // size.
    int size;
    unsigned char *bytes;
};

// The plain form: the version, the expiry (8 bytes, most significant
// first), then the port, the user and the secret, each as a 2-byte length
// and its bytes.
int PlainLength(const StrPtr &port, const StrPtr &user, const StrPtr &secret)
{
    // The 6 is three 2-byte lengths. Port 8080, user ann and secret pw12 give 1 + 8 + 6 + 4 + 3 +
    // 4 = 26. The sum must match what Seal writes, since it sizes the buffer.
    return 1 + 8 + 6 + port.Length() + user.Length() + secret.Length();
}

// Returns the place after the field. Two length bytes hold up to 65535, and Seal's kMaxField check
// keeps lengths within that: 1024 is stored as 04 00.
unsigned char *PutField(unsigned char *p, const StrPtr &field)
{
    *p++ = (unsigned char)(field.Length() >> 8);
    *p++ = (unsigned char)field.Length();
    memcpy(p, field.Text(), field.Length());
    return p + field.Length();
}

// Reads one field; null when it runs past end.
const unsigned char *GetField(const unsigned char *p, const unsigned char *end, StrBuf &field)
{
    if (end - p < 2)
        return nullptr;
    int n = p[0] << 8 | p[1];
    p += 2;
    // Checked against the bytes left before anything is copied, so a length larger than the rest
    // ends the read.
    if (end - p < n)
        return nullptr;
    field.Set((const char *)p, n);
    return p + n;
}

// AES-256-GCM over in; encrypt writes n bytes of out and the tag, decrypt
// checks the tag. False on any failure.
bool Crypt(bool encrypt, const unsigned char *nonce, const unsigned char *in, int n,
           unsigned char *out, unsigned char *tag)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    int len = 0, ok = 1;
    int (*init)(EVP_CIPHER_CTX *, const EVP_CIPHER *, ENGINE *, const unsigned char *,
                const unsigned char *) = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    // The nonce length has to be set after the cipher is chosen and before the nonce is passed,
    // hence two init calls.
    ok = init(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
         init(ctx, nullptr, nullptr, sealKey, nonce) == 1;
    if (ok && encrypt) {
        // A null output makes the update take its input as authenticated data only: kPurpose is
        // not in the output, but decryption fails without the same bytes.
        ok = EVP_EncryptUpdate(ctx, nullptr, &len, (const unsigned char *)kPurpose,
                               (int)sizeof kPurpose - 1) == 1 &&
             EVP_EncryptUpdate(ctx, out, &len, in, n) == 1 &&
             EVP_EncryptFinal_ex(ctx, out + len, &len) == 1 &&
             EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
    } else if (ok) {
        // Plain bytes reach out before the final call checks the tag, so a caller may use them
        // only when the result is true.
        ok = EVP_DecryptUpdate(ctx, nullptr, &len, (const unsigned char *)kPurpose,
                               (int)sizeof kPurpose - 1) == 1 &&
             EVP_DecryptUpdate(ctx, out, &len, in, n) == 1 &&
             EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1 &&
             EVP_DecryptFinal_ex(ctx, out + len, &len) == 1;
    }
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

} // namespace

// q9wCookies

bool q9wCookies::Find(const StrPtr &header, const char *name, StrBuf &value)
{
    int nameLength = (int)strlen(name);
    const char *p = header.Text(), *end = header.End();
    while (p < end) {
        const char *semi = (const char *)memchr(p, ';', end - p);
        const char *stop = semi ? semi : end;
        while (p < stop && IsBlank(*p))
            ++p;
        // The search stops at this pair's semicolon, so a pair without "=" cannot borrow the next
        // one's; such a pair is passed over.
        const char *eq = p < stop ? (const char *)memchr(p, '=', (size_t)(stop - p)) : nullptr;
        const char *nameEnd = eq ? eq : stop;
        while (nameEnd > p && IsBlank(nameEnd[-1]))
            --nameEnd;
        if (eq && nameEnd - p == nameLength && !memcmp(p, name, nameLength)) {
            const char *v = eq + 1, *vEnd = stop;
            while (v < vEnd && IsBlank(*v))
                ++v;
            while (vEnd > v && IsBlank(vEnd[-1]))
                --vEnd;
            value.Set(v, (int)(vEnd - v));
            return true;
        }
        p = semi ? semi + 1 : end;
    }
    value.Reset();
    return false;
}

void q9wCookies::LoginCookieName(const StrPtr &port, StrBuf &out)
{
    out.Set("Q9W");
    out << port;
}

// q9wLoginCookie

int q9wLoginCookie::MakeKey(Error *e)
{
    // Dropping first means a failed draw leaves no key in use, not the previous one.
    DropKey();
    if (!Random::Secure(sealKey, kKeyBytes, e))
        return 0;
    haveKey = 1;
    return 1;
}

void q9wLoginCookie::DropKey()
{
    OPENSSL_cleanse(sealKey, kKeyBytes);
    haveKey = 0;
}

bool q9wLoginCookie::Seal(const StrPtr &port, const StrPtr &user, const StrPtr &secret,
                          int64_t expiry, StrBuf &value)
{
    value.Reset();
    if (!haveKey || port.Length() > kMaxField || user.Length() > kMaxField ||
        secret.Length() > kMaxField)
        return false;
    int n = PlainLength(port, user, secret);
    SecretBytes plain(n);
    unsigned char *p = plain.bytes;
    *p++ = kVersion;
    for (int shift = 56; shift >= 0; shift -= 8)
        *p++ = (unsigned char)((uint64_t)expiry >> shift);
    p = PutField(p, port);
    p = PutField(p, user);
    PutField(p, secret);

    // Nonce, ciphertext, tag: a 26-byte plain form gives 12 + 26 + 16 = 54 bytes, which become 72
    // characters of base64.
    int sealedLength = kNonceBytes + n + kTagBytes;
    unsigned char *sealed = new unsigned char[sealedLength];
    Error e;
    bool ok = Random::Secure(sealed, kNonceBytes, &e) &&
              Crypt(true, sealed, plain.bytes, n, sealed + kNonceBytes,
                    sealed + kNonceBytes + n);
    if (ok) {
        int size = Base64Encode((const char *)sealed, sealedLength, nullptr, 0);
        int written = Base64Encode((const char *)sealed, sealedLength, value.Alloc(size), size);
        value.TruncateTo(written);
        value.Terminate();
        ok = written > 0;
    }
    delete[] sealed;
    if (!ok)
        value.Reset();
    return ok;
}

bool q9wLoginCookie::Open(const StrPtr &port, const StrPtr &value, int64_t now, StrBuf &user,
                          StrBuf &secret)
{
    user.Reset();
    secret.Reset();
    if (!haveKey || value.Length() > kMaxValue)
        return false;
    StrBuf text(value); // the decoder reads up to a NUL
    int size = Base64DecodeStrict(text.Text(), nullptr, 0);
    // Rejects the decoder's -1 too, and ensures that the nonce, the tag, and the version and
    // expiry bytes read below are present.
    if (size < kNonceBytes + kTagBytes + 1 + 8 + 6)
        return false;
    // The decoder starts each next byte in the buffer ahead of time.
    SecretBytes sealed(size + 2);
    if (Base64DecodeStrict(text.Text(), (char *)sealed.bytes, size + 2) != size)
        return false;
    int n = size - kNonceBytes - kTagBytes;
    SecretBytes plain(n);
    if (!Crypt(false, sealed.bytes, sealed.bytes + kNonceBytes, n, plain.bytes,
               sealed.bytes + kNonceBytes + n))
        return false;

    const unsigned char *p = plain.bytes, *end = plain.bytes + n;
    if (*p++ != kVersion)
        return false;
    uint64_t expiry = 0;
    for (int i = 0; i < 8; ++i)
        expiry = expiry << 8 | *p++;
    StrBuf sealedPort;
    p = GetField(p, end, sealedPort);
    // An expiry equal to now already counts as expired.
    if (!p || sealedPort != port || (int64_t)expiry <= now)
        return false;
    p = GetField(p, end, user);
    p = p ? GetField(p, end, secret) : nullptr;
    // The fields must fill the plain form exactly. GetField may have set user before the secret
    // failed, so both are emptied.
    if (!p || p != end) {
        user.Reset();
        secret.Reset();
        return false;
    }
    return true;
}
