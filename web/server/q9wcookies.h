// Cookies on the way in: finding one cookie in a Cookie header, and the
// login cookie.
//
// The login cookie ("Q9W" followed by the web port) tells a later request
// who the browser's user is and with which password or ticket. Its value
// is sealed with AES-256-GCM under a key drawn once when the program
// starts, in the listening process, so that every child shares it and a
// restart logs every browser out. Inside the seal: the web port, an
// expiry, the user and the secret. Nobody without the key can read the
// secret, and a value that was altered, cut short, has expired, names
// another port or was sealed by another start of the program does not
// open.
#pragma once

#include <cstdint>

#include "support/error.h"
#include "support/strbuf.h"

class q9wCookies {
  public:
    // The value of the cookie of exactly that name in a Cookie header
    // ("a=1; b=2"); false when the header holds none.
    static bool Find(const StrPtr &header, const char *name, StrBuf &value);
    // The name of the login cookie for a web port text: "Q9W" + port.
    static void LoginCookieName(const StrPtr &port, StrBuf &out);
};

class q9wLoginCookie {
  public:
    // The longest user name and the longest secret that are sealed.
    static const int kMaxField = 1024;
    // The longest cookie value that is opened.
    static const int kMaxValue = 4096;

    // Draws a new sealing key (RAND_bytes). The listening process calls it
    // once at start-up, before any child is forked. 0 with e set when the
    // random generator fails; no cookie is sealed or opened without a key.
    static int MakeKey(Error *e);
    // Forgets the key (every cookie stops opening).
    static void DropKey();

    // value = the sealed cookie value: base64 of a fresh nonce, the
    // ciphertext and the tag. False (value empty) without a key, with a
    // field longer than kMaxField, or when sealing fails.
    static bool Seal(const StrPtr &port, const StrPtr &user, const StrPtr &secret,
                     int64_t expiry, StrBuf &value);
    // True with user and secret when the value opens under the key, holds
    // this port, and its expiry is later than now (seconds since 1970).
    // Otherwise false, with user and secret empty.
    static bool Open(const StrPtr &port, const StrPtr &value, int64_t now, StrBuf &user,
                     StrBuf &secret);
};
