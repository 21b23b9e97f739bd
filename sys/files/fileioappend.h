// FileIOAppend: a log file that several processes append to at once.
// Every Write goes straight to the descriptor under an exclusive lock, as
// one whole piece; Rename rotates the log: the old file is moved to the
// target and made read-only, and every writer that still holds it opens
// the path again on its next Write.
//
// Logs hold what the server did and for whom: they are created readable
// by their owner only, and the modes applied to them keep owner bits only.
#pragma once

#include "sys/files/fileiobuffer.h"

class ErrorSinkFile;

class FileIOAppend : public FileIOBuffer {
  public:
    // The number of opens of the path one Write tries before it gives up
    // on a log that stays read-only.
    static constexpr int kWriteAttempts = 9;

    FileIOAppend();

    void Open(FileOpenMode openMode, Error *e) override;
    void Write(const char *buf, int len, Error *e) override;
    void Rename(FileSys *target, Error *e) override;
    int64_t GetSize() override;

    // Makes the log-file object of an error sink's file target.
    static ErrorSinkFile *MakeSinkFile(const char *path);
    // Installs MakeSinkFile as the error sink's file factory; called once
    // at start-up by every program that may log to a file.
    static void InstallSinkFactory();

  private:
    int WriteAttempt(const char *buf, int len, Error *e);
};
