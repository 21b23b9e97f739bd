/*
 * Wraps the sockets of the TCP endpoint and transport in OpenSSL sessions. An endpoint opens or
 * accepts a socket and hands back a transport whose handshake has not run; the handshake runs on a
 * direct DoHandshake call or at the first transfer. Each side has one process-wide context, made
 * by the first transport that needs it and shared by those that follow. Transfers go through a
 * poll loop that tries a read, then a write, and returns after the first one that moves bytes.
 * Flags for a failed session, an ended stream and crossed read/write needs carry state between
 * rounds and decide whether closing sends a notification.
 */
#include "client/net/netssl.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/datetime.h"
#include "support/debug.h"
#include "support/msgs.h"
#include "sys/timer.h"

namespace {

// The debug line of a library step whose outcome is only logged.
void LogOutcome(const char *step, int ok)
{
    if (ok) {
        Q9DEBUG(DT_SSL, 2)
        q9debug.Printf("%s: Successfully called\n", step);
        return;
    }
    // Peeking leaves the entry in OpenSSL's error queue, so a caller can still report the same
    // failure after it was logged.
    unsigned long code = ERR_peek_error();
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    Q9DEBUG(DT_SSL, 1)
    q9debug.Printf("%s Failed: %s\n", step, text);
}

// " (" + the system's text + ")" when errno holds a failure, else empty.
void ErrnoDetail(int err, StrBuf &out)
{
    // Clearing comes first so that an err of 0 gives an empty text and not what the buffer held
    // before.
    out.Clear();
    if (!err)
        return;
    StrBuf text;
    Error::StrError(&text, err);
    out << " (" << text << ")";
}

// The cast comes before the multiplication, so the product is formed in 64 bits: a setting of
// 3000000 seconds gives 3000000000 ms, which a 32-bit int could not hold.
int64_t HandshakeLimitMs() { return (int64_t)q9tunable.GetValue(T_SSL_CLIENT_TIMEOUT) * 1000; }

} // namespace

// Null until a context is fully configured. Each is assigned as the last step of its set-up, so a
// failed attempt leaves null behind and the next caller starts over.
SSL_CTX *NetSslTransport::sClientCtx = nullptr;
SSL_CTX *NetSslTransport::sServerCtx = nullptr;
const char NetSslTransport::kPrimarySuite[] = "AES256-SHA";
const char NetSslTransport::kSecondarySuite[] = "CAMELLIA256-SHA";

// --- NetSslEndPoint -----------------------------------------------------------

NetSslEndPoint::NetSslEndPoint(Error *e) : NetTcpEndPoint(e) {}

// The endpoint owns this object; it stays null on an endpoint that never listened, and deleting
// null does nothing.
NetSslEndPoint::~NetSslEndPoint() { delete credentials; }

void NetSslEndPoint::GetExpiration(StrBuf &out)
{
    // Credentials exist once Listen has run, so an endpoint that only connects answers with an
    // empty text.
    if (credentials)
        credentials->GetExpiration(out);
    else
        out.Clear();
}

void NetSslEndPoint::GetOwnFingerprint(StrBuf &out)
{
    // Credentials whose fingerprint is empty, as well as missing ones, give an empty text.
    if (credentials && credentials->GetFingerprint().Length())
        out.Set(credentials->GetFingerprint());
    else
        out.Clear();
}

// The credentials are read once; a failed first reading is not repeated,
// and the connections accepted later fail in their context set-up.
void NetSslEndPoint::Listen(Error *e)
{
    if (!credentials) {
        credentials = new NetSslCredentials;
        credentials->ReadCredentials(e);
        if (e->Test())
            return;
    }
    NetTcpEndPoint::Listen(e);
}

void NetSslEndPoint::TestListen(Error *e) { e->Set(MsgRpc::SslInvalid) << ppaddr.Text(); }

NetTransport *NetSslEndPoint::Connect(Error *e)
{
    int fd = OpenSocket(MODE_CONNECT, e);
    if (fd < 0) {
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("NetSslEndpoint::Connect In fail error code.\n");
        // The deadline message is added to whatever OpenSocket recorded, so the caller learns that
        // time ran out and not just that the connection failed.
        if (deadline && deadline->Passed())
            e->Set(MsgRpc::Deadline) << deadline->Seconds();
        return nullptr;
    }
    Q9DEBUG(DT_NET, 4)
    q9debug.Printf("NetSslEndpoint setup connect socket on %d\n", fd);
    NetSslTransport *t = new NetSslTransport(fd, false);
    // The address must be set before the context set-up, whose error messages quote
    // GetPortParser().Text(). A failed set-up still returns the transport, and DoHandshake makes
    // another attempt at the context.
    t->SetPortParser(ppaddr);
    t->SslClientInit(e);
    return t;
}

NetTransport *NetSslEndPoint::Accept(Error *e)
{
    Q9DEBUG(DT_NET, 4)
    q9debug.Printf("NetSslEndpoint accept on %d\n", listenFd);
    int fd;
    // A signal arriving during accept gives EINTR, which is no failure of the connection, so the
    // call is repeated.
    do {
        sockaddr_storage addr;
        socklen_t len = sizeof addr;
        fd = accept(listenFd, (sockaddr *)&addr, &len);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Sys comes straight after the failed accept, before debug output or another call can
        // change errno.
        e->Sys("accept", "socket");
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("NetSslEndpoint::Accept In fail error code.\n");
        e->Set(MsgRpc::SslAccept) << ppaddr.Text();
        return nullptr;
    }
    // Close-on-exec keeps programs started later from inheriting the connection, which would hold
    // it open after this process closes it. The other descriptor flags are read first and kept.
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    // The transport copies the endpoint's credentials; a null pointer, on an endpoint that never
    // listened, leaves it with default ones.
    NetSslTransport *t = new NetSslTransport(fd, true, credentials);
    t->SetPortParser(ppaddr);
    t->SslServerInit(GetListenAddress(NAF_RESOLVE), e);
    return t;
}

// --- library contexts ------------------------------------------------------------

void NetSslTransport::VersionText(unsigned long v, StrBuf &out)
{
    // The top four bits give the first number and the next two groups of eight bits the others:
    // 0x1010100f becomes 1.1.1. The casts make them print as plain integers.
    out.Clear();
    out << (int)(v >> 28) << "." << (int)((v >> 20) & 0xff) << "." << (int)((v >> 12) & 0xff);
}

void NetSslTransport::CheckSslVersionOf(unsigned long runtime, Error *e)
{
    StrBuf runText, buildText;
    VersionText(runtime, runText);
    VersionText(OPENSSL_VERSION_NUMBER, buildText);
    Q9DEBUG(DT_SSL, 2)
    q9debug.Printf("OpenSSL runtime version %s\nOpenSSL compile version %s\n", runText.Text(),
                   buildText.Text());
    // Only the major number counts: anything below 0x10000000 has major 0, such as 0x0090819f
    // (0.9.8), and is refused. The message names the version this program was built with.
    if (runtime < 0x10000000UL)
        e->Set(MsgRpc::SslLibMismatch) << buildText;
}

void NetSslTransport::CheckSslVersion(Error *e) { CheckSslVersionOf(OpenSSL_version_num(), e); }

bool NetSslTransport::LibraryInit(const char *side, Error *e)
{
    StrBuf step;
    step << side << " OPENSSL_init_ssl";
    // Old entries are removed so that LibraryFailure below reports this step and not an earlier
    // one. OPENSSL_init_ssl may be called repeatedly, so both sides and later retries can come
    // through here.
    ERR_clear_error();
    if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                         nullptr) == 1) {
        LogOutcome(step.Text(), 1);
        return true;
    }
    NetSslCredentials::LibraryFailure(e, step.Text());
    NetSslCredentials::LogStep(step.Text(), e);
    e->Set(MsgRpc::SslInit);
    e->Set(MsgRpc::SslCtx) << GetPortParser().Text();
    return false;
}

// Both contexts: TLS 1.2 or later with the library's default suites,
// partial writes from a moving buffer, and a peer's close without a close
// notification taken as the end of its stream.
void NetSslTransport::Configure(SSL_CTX *ctx, const char *side)
{
    StrBuf step;
    step << side << " SSL_CTX_set_min_proto_version";
    LogOutcome(step.Text(), SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION));
    step.Clear();
    step << side << " SSL_CTX_set_mode";
    // Partial writes let SSL_write return after part of the data, which TryWrite handles by
    // advancing sendPtr. The moving buffer lets a write that had to wait be repeated from another
    // address; without it OpenSSL rejects the retry as a bad one. The bytes offered again must
    // still be the same.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    LogOutcome(step.Text(), 1);
    // Without this option OpenSSL 3 reports a bare end of the connection as SSL_ERROR_SSL, which
    // TryRead would record as a failure; with it the read gives SSL_ERROR_ZERO_RETURN.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
}

void NetSslTransport::SslClientInit(Error *e)
{
    // With a context in place the version check and the library set-up are skipped and e is left
    // as it was.
    if (sClientCtx)
        return;
    Q9DEBUG(DT_SSL, 2)
    q9debug.Printf("NetSslTransport::SslClientInit - Initializing client CTX structure.\n");
    CheckSslVersion(e);
    if (e->Test()) {
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("Version mismatch between compile OpenSSL version and runtime OpenSSL "
                       "version.\n");
        return;
    }
    if (!LibraryInit("NetSslTransport::SslClientInit", e))
        return;
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        NetSslCredentials::LibraryFailure(e, "NetSslTransport::SslClientInit SSL_CTX_new");
        e->Set(MsgRpc::SslCtx) << GetPortParser().Text();
        return;
    }
    Configure(ctx, "NetSslTransport::SslClientInit");
    // Published last, so no session is made from a half-configured context.
    sClientCtx = ctx;
}

void NetSslTransport::SslServerInit(const StrPtr *, Error *e)
{
    // The first accepted connection to finish this set-up decides the key and certificate for the
    // whole process. Later transports return here, whatever credentials they carry.
    if (sServerCtx)
        return;
    Q9DEBUG(DT_SSL, 2)
    q9debug.Printf("NetSslTransport::SslServerInit - Initializing server CTX structure.\n");
    if (!LibraryInit("NetSslTransport::SslServerInit", e))
        return;
    credentials.ReadCredentials(e);
    if (e->Test()) {
        NetSslCredentials::LogStep("NetSslTransport::SslServerInit ReadCredentials", e);
        e->Set(MsgRpc::SslCtx) << GetPortParser().Text();
        return;
    }
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        NetSslCredentials::LibraryFailure(e, "NetSslTransport::SslServerInit SSL_CTX_new");
        e->Set(MsgRpc::SslCtx) << GetPortParser().Text();
        return;
    }
    Configure(ctx, "NetSslTransport::SslServerInit");
    // The context takes references of its own to the key and certificate.
    LogOutcome("NetSslTransport::SslServerInit SSL_CTX_use_PrivateKey",
               SSL_CTX_use_PrivateKey(ctx, credentials.GetPrivateKey()));
    LogOutcome("NetSslTransport::SslServerInit SSL_CTX_use_certificate",
               SSL_CTX_use_certificate(ctx, credentials.GetCertificate()));
    // On a server SSL_VERIFY_NONE means that no certificate is requested from the client, which is
    // why GetPeerFingerprint has nothing to give on this side.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    LogOutcome("NetSslTransport::SslServerInit SSL_CTX_set_verify server ctx", 1);
    // Sessions are never resumed: no tickets follow the handshake, which
    // a client that never reads would otherwise hold unread at its close.
    SSL_CTX_set_num_tickets(ctx, 0);
    sServerCtx = ctx;
}

// --- NetSslTransport ------------------------------------------------------------------

// The library writes to the socket without MSG_NOSIGNAL: a peer gone
// before our last bytes must not end the process.
NetSslTransport::NetSslTransport(int f, bool accepted)
    : NetTcpTransport(f), isAccepted(accepted), encryptionLabel("encrypted")
{
    // The setting holds for the whole process, not just this socket, and an ignored signal stays
    // ignored across exec. A write to a closed connection then fails with EPIPE and comes back as
    // an ordinary error.
    signal(SIGPIPE, SIG_IGN);
}

NetSslTransport::NetSslTransport(int f, bool accepted, NetSslCredentials *endpointCredentials)
    : NetSslTransport(f, accepted)
{
    if (endpointCredentials)
        credentials = *endpointCredentials;
}

// The call is made here because a base class destructor could no longer reach this class's Close,
// and the session would not be freed.
NetSslTransport::~NetSslTransport() { Close(); }

void NetSslTransport::GetPeerFingerprint(StrBuf &out)
{
    // On an accepted connection the credentials hold the server's own identity, so handing out
    // their fingerprint as the peer's would be false.
    if (isAccepted)
        out.Clear();
    else
        out.Set(credentials.GetFingerprint());
}

const char *NetSslTransport::GetProtocolName() const { return ssl ? SSL_get_version(ssl) : ""; }

const char *NetSslTransport::GetCipherName() const
{
    // Empty means that there is no session; a session that has not agreed on a cipher yet gives
    // OpenSSL's "(NONE)".
    const char *name = ssl ? SSL_get_cipher_name(ssl) : nullptr;
    return name ? name : "";
}

void NetSslTransport::CheckPeerProtocol(Error *e)
{
    // Only the answer 2 marks the peer as not speaking TLS. Any other answer lets the handshake go
    // ahead and report its own failure.
    if (fd < 0 || PeekTlsRecord(fd) != 2)
        return;
    Q9DEBUG(DT_SSL, 1)
    q9debug.Printf("Handshake peek appears not to be for SSL.\n");
    e->Set(MsgRpc::SslCleartext);
    cleartextPeer = true;
}

void NetSslTransport::FreeSession()
{
    // The bio pointer is just reset, since SSL_free has released the object and a second release
    // would corrupt memory. The socket stays open because the BIO was made with BIO_NOCLOSE.
    // Repeated calls do nothing, as ssl is null by then.
    if (ssl)
        SSL_free(ssl); // releases the BIO too
    ssl = nullptr;
    bio = nullptr;
}

void NetSslTransport::LogPeerNames(X509 *cert, Error *e)
{
    Q9DEBUG(DT_SSL, 4)
    {
        // Given a null buffer, X509_NAME_oneline allocates the text, which must go back through
        // OPENSSL_free; that accepts null, so both results can be freed on every path. The issuer
        // is skipped when the subject failed, so the error names the right step.
        char *subject = X509_NAME_oneline(X509_get_subject_name(cert), nullptr, 0);
        char *issuer = subject ? X509_NAME_oneline(X509_get_issuer_name(cert), nullptr, 0) : nullptr;
        if (!subject || !issuer)
            NetSslCredentials::LibraryFailure(e, subject ? "connect X509_get_issuer_name"
                                                         : "connect X509_get_subject_name");
        else
            q9debug.Printf("Server certificate:\n\t subject: %s\n\t issuer: %s\n", subject, issuer);
        OPENSSL_free(subject);
        OPENSSL_free(issuer);
    }
}

void NetSslTransport::DoHandshake(Error *e)
{
    // Outside this method a non-null ssl means a finished handshake, because every failure below
    // frees the session.
    if (ssl)
        return;
    SSL_CTX *ctx = isAccepted ? sServerCtx : sClientCtx;
    if (!ctx && fd >= 0) {
        // The context could not be made when the connection was: try again.
        if (isAccepted)
            SslServerInit(nullptr, e);
        else
            SslClientInit(e);
        ctx = isAccepted ? sServerCtx : sClientCtx;
    }
    // When the set-up above failed, e already says why and HandshakeFailed keeps that; with a
    // closed socket it supplies the general message.
    if (!ctx || fd < 0)
        return HandshakeFailed(e, true);

    ERR_clear_error();
    ssl = SSL_new(ctx);
    if (!ssl) {
        NetSslCredentials::LibraryFailure(e, "NetSslTransport::DoHandshake SSL_new");
        return HandshakeFailed(e, true);
    }
    // A failed attempt can be followed by another on the same transport. Flags left from the old
    // session would otherwise stop reads or suppress the close notification of the new one.
    sessionFailed = readEnded = readWantsWrite = writeWantsRead = false;
    if (isAccepted) {
        // The tunable is read per connection and the list set on the session, not the context, so
        // a changed value applies from the next accepted connection. Clients keep the context's
        // list.
        bool secondary = q9tunable.GetValue(T_SSL_SECONDARY_SUITE) != 0;
        LogOutcome(secondary ? "NetSslTransport::DoHandshake SSL_set_cipher_list secondary"
                             : "NetSslTransport::DoHandshake SSL_set_cipher_list primary",
                   SSL_set_cipher_list(ssl, secondary ? kSecondarySuite : kPrimarySuite));
    }
    Q9DEBUG(DT_SSL, 4)
    {
        q9debug.Printf("List of Cipher Suites supported:\n");
        const char *name;
        for (int i = 0; (name = SSL_get_cipher_list(ssl, i)) != nullptr; ++i)
            q9debug.Printf("  Priority %d: %s\n", i + 1, name);
    }
    // BIO_NOCLOSE leaves the descriptor with the transport, so freeing the session after a failure
    // does not close the socket.
    bio = BIO_new_socket(fd, BIO_NOCLOSE);
    if (!bio) {
        NetSslCredentials::LibraryFailure(e, "NetSslTransport::DoHandshake BIO_new_socket");
        return HandshakeFailed(e, true);
    }
    // One BIO serves both directions, and from here the session owns it.
    SSL_set_bio(ssl, bio, bio);
    LogOutcome("NetSslTransport::DoHandshake SSL_set_bio", 1);

    if (!SslHandshake(e))
        return HandshakeFailed(e, true);
    if (isAccepted)
        return;

    // The server is recognised by its certificate's dates and its key.
    X509 *cert = SSL_get1_peer_certificate(ssl);
    // SSL_get1_peer_certificate returned a reference of our own, hence the X509_free below, on
    // success and failure alike. An error recorded here fails the connection although the TLS
    // handshake itself succeeded.
    credentials.SetPeerCertificate(cert, e);
    if (!e->Test())
        LogPeerNames(cert, e);
    X509_free(cert);
    // The session is freed here too, so HasSession turns false and an unrecognised server cannot
    // be talked to over it. With drain false, lastRead keeps its value.
    if (e->Test())
        HandshakeFailed(e, false);
}

void NetSslTransport::HandshakeFailed(Error *e, bool drain)
{
    // Marks the last transfer as a receive, which gives the peer its bounded time to end when
    // Close runs later. After a timeout SslHandshake has already called Close with lastRead 0, so
    // that close does not wait.
    if (drain)
        lastRead = 1;
    Q9DEBUG(DT_SSL, 1)
    q9debug.Printf("NetSslTransport::DoHandshake In fail error code.\n");
    FreeSession();
    Q9DEBUG(DT_SSL, 1)
    q9debug.Printf("NetSslTransport::DoHandshake failed on %s side.\n",
                   isAccepted ? "server" : "client");
    // A specific error already in e is kept; the general message with an empty detail is for
    // failures that recorded nothing.
    if (e->Test())
        return;
    if (isAccepted)
        e->Set(MsgRpc::SslAccept) << "";
    else
        e->Set(MsgRpc::SslConnect) << GetPortParser().Text() << "";
}

// Waits for the socket; false after a failed wait (recorded in e).
bool NetSslTransport::Wait(short events, int timeoutMs, bool &readable, bool &writable, Error *e)
{
    pollfd p = {fd, events, 0};
    int n;
    // An interrupted poll starts again with the full timeout; the callers keep their own clock and
    // check it between waits.
    while ((n = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    // For a bad descriptor poll succeeds and reports POLLNVAL without setting errno, so EBADF is
    // put there for Sys to describe.
    if (n < 0 || (p.revents & POLLNVAL)) {
        if (n >= 0)
            Error::SetErrno(EBADF);
        e->Sys("poll", "socket");
        return false;
    }
    // A hang-up or socket error counts as ready in both directions, so the caller goes on to the
    // library call that finds the actual cause. A timeout returns true with both answers false.
    readable = (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    writable = (p.revents & (POLLOUT | POLLHUP | POLLERR)) != 0;
    return true;
}

// The handshake of either side, bounded by ssl.client.timeout seconds of
// the clock however the peer behaves.
bool NetSslTransport::SslHandshake(Error *e)
{
    int64_t limitMs = HandshakeLimitMs();
    Timer timer;
    timer.Start();
    spoken = 1;
    for (;;) {
        // SSL_get_error looks at the thread's error queue as well as the result, so an old entry
        // could turn a plain "try again" into a failure. Zeroing errno lets a 0 afterwards mean
        // that the system reported nothing.
        ERR_clear_error();
        errno = 0;
        int r = isAccepted ? SSL_accept(ssl) : SSL_connect(ssl);
        int code = SSL_get_error(ssl, r);
        // Saved at once, since the logging and error calls below may change errno before
        // ErrnoDetail uses it.
        int err = errno;
        if (code == SSL_ERROR_NONE)
            return true;
        if (code == SSL_ERROR_SSL) {
            sessionFailed = true;
            unsigned long lib = ERR_peek_error();
            char text[256];
            ERR_error_string_n(lib, text, sizeof text);
            Q9DEBUG(DT_SSL, 1)
            q9debug.Printf("Handshake Failed: %s\n", text);
            NetSslCredentials::LibraryFailure(e, "ssl handshake");
            return false;
        }
        // Besides the two "try again" codes, this takes in a connection closed or broken during
        // the handshake. If the system gave no error, the detail is empty.
        if (code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE) {
            sessionFailed = true;
            StrBuf detail;
            ErrnoDetail(err, detail);
            Q9DEBUG(DT_SSL, 1)
            q9debug.Printf("NetSslTransport::SslHandshake failed on %s side: %d\n",
                           isAccepted ? "server" : "client", code);
            if (isAccepted)
                e->Set(MsgRpc::SslAccept) << detail;
            else
                e->Set(MsgRpc::SslConnect) << GetPortParser().Text() << detail;
            return false;
        }
        if (DeadlinePassed(e)) {
            // The time is used up, so lastRead 0 keeps Close from giving the peer a further wait.
            lastRead = 0;
            Close();
            return false;
        }
        // The limit is tested after an attempt, so a handshake that can finish at once succeeds
        // even with a limit of 0.
        int64_t left = limitMs - timer.ElapsedMs();
        if (left <= 0) {
            Q9DEBUG(DT_SSL, 1)
            q9debug.Printf("NetSslTransport::SslHandshake failed on %s side: %d\n",
                           isAccepted ? "server" : "client", code);
            if (isAccepted)
                e->Set(MsgRpc::SslAccept) << "";
            else
                e->Set(MsgRpc::SslConnect) << GetPortParser().Text() << "";
            lastRead = 0;
            Close();
            return false;
        }
        bool readable = false, writable = false;
        short events = code == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
        // Waits are cut into slices of at most 500 ms so that the deadline is looked at regularly.
        // With a limit of 30000 ms, 1000 ms elapsed gives a wait of 500, and 29800 elapsed gives
        // 200.
        int wait = left > 500 ? 500 : (int)left;
        if (deadline)
            wait = deadline->Cap(wait);
        // The readiness answers are not used: after a wake-up or a timeout alike, the next round
        // calls the library again and learns from it.
        if (!Wait(events, wait, readable, writable, e))
            return false;
        if (code == SSL_ERROR_WANT_WRITE) {
            Q9DEBUG(DT_SSL, 2)
            q9debug.Printf("NetSslTransport::SslHandshake WANT_WRITE ret=%d\n", r);
        }
    }
}

void NetSslTransport::RecordFailure(Error *e, int code, const char *op, const ErrorId &id)
{
    // Set for each failure that comes here, because OpenSSL forbids SSL_shutdown after a fatal
    // error; ShutdownSend and Close test it.
    sessionFailed = true;
    if (code == SSL_ERROR_SSL)
        NetSslCredentials::LibraryFailure(e, op);
    else
        e->Sys(op, "socket");
    e->Set(id);
}

// 1 received, 0 try again, -1 this direction ended (or failed).
int NetSslTransport::TryRead(NetIoPointers &io, Error *recvError)
{
    ERR_clear_error();
    errno = 0;
    int n = SSL_read(ssl, io.recvPtr, (int)(io.recvEnd - io.recvPtr));
    int code = SSL_get_error(ssl, n);
    // Each attempt decides afresh whether the read needs the socket writable; a stale flag would
    // make the loop poll for the wrong event.
    readWantsWrite = false;
    switch (code) {
    case SSL_ERROR_NONE:
        io.recvPtr += n;
        lastRead = 1;
        spoken = 1;
        Q9DEBUG(DT_SSL, 4)
        q9debug.Printf("NetSslTransport::SendOrReceive recv %d bytes\n", n);
        return 1;
    case SSL_ERROR_WANT_READ:
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("SSL_read returned SSL_ERROR_WANT_READ\n");
        return 0;
    case SSL_ERROR_WANT_WRITE:
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("SSL_read returned SSL_ERROR_WANT_WRITE\n");
        // The loop then polls for writability as well and repeats the read when the socket takes
        // bytes, even if nothing is there to send.
        readWantsWrite = true;
        return 0;
    case SSL_ERROR_ZERO_RETURN:
        // The peer ended the TLS layer, with or without a notification.
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("SSL_read returned SSL_ERROR_ZERO_RETURN\n");
        readEnded = true;
        return -1;
    default:
        // The connection ended without an error from the system. This counts as the end of the
        // stream, so recvError stays clear, but the session is marked failed and no close
        // notification follows.
        if (code == SSL_ERROR_SYSCALL && errno == 0) {
            Q9DEBUG(DT_SSL, 2)
            q9debug.Printf("SSL_read attempted on closed connection.\n");
            sessionFailed = readEnded = true;
            return -1;
        }
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("SSL_read returned unknown error: %d\n", code);
        RecordFailure(recvError, code, "read", MsgRpc::SslRecv);
        return -1;
    }
}

// 1 sent, 0 try again, -1 failed.
int NetSslTransport::TryWrite(NetIoPointers &io, Error *sendError)
{
    ERR_clear_error();
    errno = 0;
    int n = SSL_write(ssl, io.sendPtr, (int)(io.sendEnd - io.sendPtr));
    int code = SSL_get_error(ssl, n);
    writeWantsRead = false;
    switch (code) {
    case SSL_ERROR_NONE:
        // Only the bytes accepted are passed over. With 40000 waiting, n may be 16384, the most
        // one TLS record carries; the remaining 23616 go in later calls.
        io.sendPtr += n;
        lastRead = 0;
        spoken = 1;
        Q9DEBUG(DT_SSL, 4)
        q9debug.Printf("NetSslTransport send %d bytes\n", n);
        return 1;
    case SSL_ERROR_WANT_READ:
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("SSL_write returned SSL_ERROR_WANT_READ\n");
        writeWantsRead = true;
        return 0;
    case SSL_ERROR_WANT_WRITE:
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("SSL_write returned SSL_ERROR_WANT_WRITE\n");
        return 0;
    default:
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("SSL_write returned unknown error: %d\n", code);
        // A failure without a system error would leave Sys nothing to describe, so it is reported
        // as a broken pipe. Library errors are left out, as RecordFailure takes their text from
        // OpenSSL's queue.
        if (!errno && code != SSL_ERROR_SSL)
            errno = EPIPE;
        RecordFailure(sendError, code, "write", MsgRpc::SslSend);
        return -1;
    }
}

void NetSslTransport::LogState(bool pending, bool readable, bool writable, bool doRead,
                               bool doWrite)
{
    HiResTime now;
    now.Now();
    char when[64];
    now.Format(when);
    q9debug.Printf("State status: %s\n"
                   "\tsslPending=%d (decrypted bytes wait)\n"
                   "\treadable=%d (the socket has bytes)\n"
                   "\twritable=%d (the socket takes bytes)\n"
                   "\tdoRead=%d (room to receive)\n"
                   "\tdoWrite=%d (bytes to send)\n"
                   "\treadWantsWrite=%d (a read waits to write)\n"
                   "\twriteWantsRead=%d (a write waits to read)\n",
                   when, pending, readable, writable, doRead, doWrite, readWantsWrite,
                   writeWantsRead);
}

// Moves bytes in whichever direction can go first, so that a transfer in
// one direction never waits for one in the other. The end of the peer's
// stream ends only the receive direction: bytes waiting to go out still
// go, and later receives see the end at once.
int NetSslTransport::SendOrReceive(NetIoPointers &io, Error *sendError, Error *recvError)
{
    // The message to a peer that does not speak TLS goes out through the plain TCP transfer, and
    // Close follows whatever the result, so no second plain transfer happens.
    if (cleartextPeer) {
        int r = NetTcpTransport::SendOrReceive(io, sendError, recvError);
        Close();
        return r;
    }
    if (fd < 0) {
        Q9DEBUG(DT_SSL, 1)
        q9debug.Printf("NetSslTransport::SendOrReceive connection closed, returning w/o doing "
                       "anything.\n");
        return 0;
    }
    // In seconds, with 0 for no limit. The timer starts before a handshake made below, so its time
    // counts towards the limit.
    int maxwait = q9tunable.GetValue(T_NET_MAXWAIT);
    Timer timer;
    timer.Start();
    if (!ssl) {
        // Handshake failures go to sendError even when the caller only wants to receive, so
        // callers must test both errors.
        DoHandshake(sendError);
        if (sendError->Test()) {
            Close();
            return 0;
        }
    }
    for (;;) {
        // Worked out anew each round, because a read that meets the end of the stream sets
        // readEnded and leaves only sending to do.
        bool doRead = io.recvPtr < io.recvEnd && !recvError->Test() && !readEnded;
        bool doWrite = io.sendPtr < io.sendEnd && !sendError->Test();
        if (!doRead && !doWrite)
            return 0;
        // A wait that only sends is bounded and cancelled like one that
        // receives.
        Error *waitError = doRead ? recvError : sendError;
        if (DeadlinePassed(waitError)) {
            lastRead = 0;
            return 0;
        }
        // Bytes already decrypted inside the library are invisible to poll, which could wait
        // forever while they lie there. They count as readable and the poll is skipped.
        bool pending = doRead && SSL_pending(ssl) > 0;
        bool readable = pending, writable = false;
        if (!pending) {
            // The flags widen the wait beyond the caller's wishes: a write held up by the protocol
            // needs POLLIN even when there is no room to receive, and a held-up read needs
            // POLLOUT.
            short events = (short)((doRead || writeWantsRead ? POLLIN : 0) |
                                   (doWrite || readWantsWrite ? POLLOUT : 0));
            // With something to check between waits the poll wakes every 500 ms; otherwise it may
            // sleep until the socket is ready, unless a deadline shortens it.
            int timeout = (keepAlive || maxwait) ? 500 : -1;
            if (deadline)
                timeout = deadline->Cap(timeout);
            if (!Wait(events, timeout, readable, writable, recvError))
                return 0;
        }
        // Fails only when this round found the socket idle. A maxwait of 30 means 30000 ms,
        // noticed at the first wake-up after that. Each call starts its own count, since a
        // successful transfer returns.
        if (maxwait && !readable && !writable && timer.ElapsedMs() >= maxwait * 1000) {
            lastRead = 0;
            waitError->Set(MsgRpc::MaxWait) << (doRead ? "receive" : "send") << maxwait;
            return 0;
        }
        if (keepAlive && !keepAlive->IsAlive()) {
            lastRead = 0;
            waitError->Set(MsgRpc::Break);
            return 0;
        }
        Q9DEBUG(DT_SSL, 5)
        LogState(pending, readable, writable, doRead, doWrite);
        if (doRead && (readable || (writable && readWantsWrite))) {
            int r = TryRead(io, recvError);
            if (r > 0)
                return 1;
            // A stream that has ended does not stop bytes still waiting to go out, so control
            // falls through to the write. Any other failed read, or an end with nothing to send,
            // returns.
            if (r < 0 && !(readEnded && doWrite && !sendError->Test()))
                return 0;
        }
        if (doWrite && (writable || (readable && writeWantsRead))) {
            int r = TryWrite(io, sendError);
            if (r > 0)
                return 1;
            if (r < 0)
                return 0;
        }
    }
}

// The close notification ends our direction; the peer's bytes can still
// be read until it ends its own.
void NetSslTransport::ShutdownSend()
{
    if (fd < 0)
        return;
    // SSL_shutdown is an error before the handshake is complete and forbidden after a fatal
    // failure. A result of 0 is still success: our notification went out and the peer's has not
    // come yet.
    if (ssl && !sessionFailed && SSL_is_init_finished(ssl)) {
        ERR_clear_error();
        LogOutcome("NetSslTransport::ShutdownSend SSL_shutdown", SSL_shutdown(ssl) >= 0);
        ERR_clear_error();
    }
    // Must follow the notification, which could not be written once the sending side is shut.
    shutdown(fd, SHUT_WR);
}

// Sends the close notification (answering the peer's, when it came) and
// closes the socket. After a final receive the peer is given a bounded
// time to end first, as on plain TCP.
void NetSslTransport::Close()
{
    // With the socket already closed, only the session can remain to be freed, so a second Close,
    // such as the destructor's, is harmless.
    if (fd < 0) {
        FreeSession();
        return;
    }
    // The addresses are fetched before CloseSocket, while there is still a connected socket to
    // ask.
    if (q9debug.GetLevel(DT_NET) >= 1 || q9debug.GetLevel(DT_SSL) >= 1) {
        StrBuf local(*GetAddress(NAF_PORT));
        q9debug.Printf("NetSslTransport %s closing %s\n", local.Text(),
                       GetPeerAddress(NAF_PORT)->Text());
    }
    Q9DEBUG(DT_NET, 4)
    q9debug.Printf("NetSslTransport lastRead=%d\n", lastRead);
    if (ssl && !sessionFailed && SSL_is_init_finished(ssl)) {
        ERR_clear_error();
        LogOutcome("NetSslTransport::Close SSL_shutdown", SSL_shutdown(ssl) >= 0);
        ERR_clear_error();
    }
    // The session goes first because its BIO refers to the descriptor. Freeing it leaves the
    // socket open, and CloseSocket then ends the connection.
    FreeSession();
    // What arrived unread (records we never asked for) is read away.
    CloseSocket();
}
