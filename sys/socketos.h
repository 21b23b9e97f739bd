// The socket calls through which a connection tells how far its bytes
// have come on their way: what it wrote that its peer has not taken yet,
// and what its peer sent that it has not read yet. They are reached
// through one process-wide table so that a test can put other answers in
// place of the real ones and restore the table after.
#pragma once

struct SocketOs {
    // Bytes written to the socket that it still holds: over TCP those its
    // peer has not acknowledged, over a local stream those the peer has
    // not read (with the kernel's bookkeeping). -1 when it cannot tell.
    int (*unsent)(int fd);
    // Bytes that have arrived on the socket and wait to be read; -1 when
    // it cannot tell.
    int (*unread)(int fd);

    // The table in use, and the real system calls.
    static SocketOs calls;
    static const SocketOs real;
};
