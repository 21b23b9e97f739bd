// Client merges: when a command resolves a file, the server sends the
// file's versions chunk by chunk (client-OpenMerge2 or -OpenMerge3,
// client-WriteMerge, client-CloseMerge) and the client decides how the
// file is resolved. A merge writes the versions into temporary files
// beside the workspace file, counts the kinds of change, writes conflict
// markers into the result, recommends a choice, installs the chosen
// result as the workspace file and keeps the digests that let the server
// verify the choice.
//
// ClientMerge2 is the two-way merge of files that are not merged as text
// (theirs against yours); ClientMerge3 the three-way text merge;
// ClientMerge32 the three-way merge without a common base.
//
// The web layer's resolve pages read a merge after client-CloseMerge has
// called ClientUser::Resolve with it: the recommended choice
// (AutoResolve), the workspace and result files, and the counts.
#pragma once

#include "client/clientuser.h"
#include "support/handle.h"
#include "support/strbuf.h"

class CharSetCvt;
class FileSys;
class MD5;

// The chunk bits of client-WriteMerge ("bits"), and the kinds of chunk a
// three-way merge counts and marks.
enum MergeBits {
    MB_BASE = 1,
    MB_THEIRS = 2,
    MB_YOURS = 4,
    MB_RESULT = 8,
    MB_CONFLICT = 16,

    MB_COMMON = 15,          // text common to all versions
    MB_THEIRS_ONLY = 10,     // a change made only in theirs
    MB_YOURS_ONLY = 12,      // a change made only in yours
    MB_BOTH = 14,            // the same change in both
    MB_CONFLICT_BASE = 17,   // the base text of a conflict
    MB_CONFLICT_THEIRS = 26, // theirs' text of a conflict
    MB_CONFLICT_YOURS = 28,  // yours' text of a conflict
};

// The modes of AutoResolve.
enum MergeAutoMode {
    MA_AUTO = 0,
    MA_SAFE = 1,
    MA_FORCE = 2,
};

class ClientMerge : public LastChance {
  public:
    // Mode 0 makes a two-way merge, 2 a three-way merge without a base,
    // any other a three-way merge. The file objects come from the user's
    // NewFile; null when one of the types has no file class.
    static ClientMerge *Create(ClientUser *user, int yourType, int resultType, int theirType,
                               int baseType, int mode);
    static ClientMerge *Create(ClientUser *user, int yourType, int theirType, int mode);

    ~ClientMerge() override = default;

    // The recommended choice (mode: MergeAutoMode); the counts go to the
    // user's Message first.
    virtual MergeChoice AutoResolve(int mode) = 0;
    // The text dialogue with the user.
    virtual MergeChoice Resolve(Error *e) = 0;
    // The choice the result file (perhaps edited) amounts to.
    virtual MergeChoice ResolveFromResult() = 0;
    virtual int HasNoMarkers() = 0;

    virtual FileSys *GetBaseFile() = 0;
    virtual FileSys *GetYourFile() = 0;
    virtual FileSys *GetTheirFile() = 0;
    virtual FileSys *GetResultFile() = 0;

    virtual int GetYourChunks() = 0;
    virtual int GetTheirChunks() = 0;
    virtual int GetBothChunks() = 0;
    virtual int GetConflictChunks() = 0;

    // The digests the answer carries; null when there is none to give.
    virtual StrPtr *GetMergedDigest() { return nullptr; }
    virtual StrPtr *GetYourDigest() { return nullptr; }
    virtual StrPtr *GetTheirDigest() { return nullptr; }

    // A null name counts as empty.
    virtual void SetNames(const StrPtr *baseName, const StrPtr *theirName, const StrPtr *yourName)
    {
        (void)baseName, (void)theirName, (void)yourName;
    }
    virtual void SetBaseDigest(const StrPtr *digest) { (void)digest; }
    virtual void SetShowAll() {}
    virtual void SetDiffFlags(const StrPtr *flags) { (void)flags; }

    // cvt (UTF-8 to the content's set, not owned) may be null.
    virtual void Open(const StrPtr *path, Error *e, CharSetCvt *cvt, int contentCharSet) = 0;
    // bits may be null (no "bits" sent).
    virtual void Write(const StrPtr *data, const StrPtr *bits, Error *e) = 0;
    virtual void Close(Error *e) = 0;
    virtual void InstallResult(MergeChoice choice, Error *e) = 0;
    virtual void SetPerms(const char *perms, Error *e) = 0;
    virtual int SetPermsStatus(const char *perms, Error *e)
    {
        SetPerms(perms, e);
        return 0;
    }

  protected:
    ClientMerge() = default;

    // Moves from over to (the workspace file): from takes to's path and
    // replaces it as the merge's workspace file object; from becomes null.
    static void MoveOver(FileSys *&from, FileSys *&to, Error *e);
    // One message to the user.
    static void Tell(ClientUser *user, Error &message);
};

class ClientMerge2 : public ClientMerge {
  public:
    ClientMerge2(ClientUser *user, FileSys *yours, FileSys *theirs);
    ~ClientMerge2() override;

    MergeChoice AutoResolve(int mode) override;
    MergeChoice Resolve(Error *e) override;
    MergeChoice ResolveFromResult() override { return CMS_SKIP; }
    int HasNoMarkers() override { return 1; }

    FileSys *GetBaseFile() override { return nullptr; }
    FileSys *GetYourFile() override { return yours; }
    FileSys *GetTheirFile() override { return theirs; }
    FileSys *GetResultFile() override { return nullptr; }

    int GetYourChunks() override { return yoursChanged; }
    int GetTheirChunks() override { return theirsChanged; }
    int GetBothChunks() override { return both; }
    int GetConflictChunks() override { return conflict; }

    StrPtr *GetYourDigest() override;
    StrPtr *GetTheirDigest() override;

    void SetBaseDigest(const StrPtr *digest) override;

    void Open(const StrPtr *path, Error *e, CharSetCvt *cvt, int contentCharSet) override;
    void Write(const StrPtr *data, const StrPtr *bits, Error *e) override;
    void Close(Error *e) override;
    void InstallResult(MergeChoice choice, Error *e) override;
    void SetPerms(const char *perms, Error *e) override;

  private:
    int BothEditable() const;

    ClientUser *user;
    FileSys *yours;
    FileSys *theirs;
    MD5 *theirsDigester;
    StrBuf baseDigest;
    StrBuf yoursDigest;
    StrBuf theirsDigest;
    int yoursChanged = 0;
    int theirsChanged = 0;
    int conflict = 0;
    int both = 0;
    int baseDigestKnown = 0;
    CharSetCvt *theirsCvt = nullptr;
};

class ClientMerge3 : public ClientMerge {
  public:
    ClientMerge3(ClientUser *user, FileSys *yours, FileSys *result, FileSys *theirs,
                 FileSys *base);
    ~ClientMerge3() override;

    MergeChoice AutoResolve(int mode) override;
    MergeChoice Resolve(Error *e) override;
    MergeChoice ResolveFromResult() override;
    int HasNoMarkers() override;

    FileSys *GetBaseFile() override { return base; }
    FileSys *GetYourFile() override { return yours; }
    FileSys *GetTheirFile() override { return theirs; }
    FileSys *GetResultFile() override { return result; }

    int GetYourChunks() override { return yourChunks; }
    int GetTheirChunks() override { return theirChunks; }
    int GetBothChunks() override { return bothChunks; }
    int GetConflictChunks() override { return conflictChunks; }

    StrPtr *GetMergedDigest() override;
    StrPtr *GetYourDigest() override { return &yoursDigest; }
    StrPtr *GetTheirDigest() override { return &theirsDigest; }

    void SetNames(const StrPtr *baseName, const StrPtr *theirName,
                  const StrPtr *yourName) override;
    void SetShowAll() override { showAll = 1; }
    void SetDiffFlags(const StrPtr *flags) override;

    void Open(const StrPtr *path, Error *e, CharSetCvt *cvt, int contentCharSet) override;
    void Write(const StrPtr *data, const StrPtr *bits, Error *e) override;
    void Close(Error *e) override;
    void InstallResult(MergeChoice choice, Error *e) override;
    void SetPerms(const char *perms, Error *e) override;

    // Asks the question until the answer begins with y or n (true for
    // yes); a failed prompt, or too many answers that are neither, is no.
    bool Confirm(Error *question, Error *e);
    bool Confirm(const ErrorId &question, Error *e);
    // Whether the file holds a line equal to one of the marker lines.
    bool FindMarkers(FileSys *file, Error *e);

    // The marker lines (without a line end).
    const StrPtr &BaseMarker() const { return baseMarker; }
    const StrPtr &TheirsMarker() const { return theirsMarker; }
    const StrPtr &YoursMarker() const { return yoursMarker; }
    const StrPtr &BothMarker() const { return bothMarker; }
    const StrPtr &EndMarker() const { return endMarker; }
    int MarkersWritten() const { return markersWritten; }

  protected:
    ClientUser *User() const { return user; }

    int showAll = 0;
    int theirChunks = 0;

  private:
    void WriteMarker(const StrPtr &marker, Error *e);
    void NewKind(int b, Error *e);
    int Act(const StrPtr &answer, MergeChoice &state, Error *e);
    MergeChoice Reevaluate();

    ClientUser *user;
    StrBuf baseMarker;
    StrBuf theirsMarker;
    StrBuf yoursMarker;
    StrBuf bothMarker;
    StrBuf endMarker;
    FileSys *yours;
    FileSys *base;
    FileSys *theirs;
    FileSys *result;
    MD5 *yoursDigester;
    MD5 *theirsDigester;
    MD5 *resultDigester;
    StrBuf yoursDigest;
    StrBuf theirsDigest;
    StrBuf mergedDigest;
    int yourChunks = 0;
    int conflictChunks = 0;
    int bothChunks = 0;
    int lastBits = MB_COMMON;
    int markersWritten = 0;
    int noFinalNewline = 0;
    int namesSet = 0;
    int unusableAnswers = 0;
    StrBuf diffFlags;
    CharSetCvt *baseCvt = nullptr;
    CharSetCvt *theirsCvt = nullptr;
    CharSetCvt *resultCvt = nullptr;
    CharSetCvt *resultReverse = nullptr;
};

class ClientMerge32 : public ClientMerge3 {
  public:
    using ClientMerge3::ClientMerge3;

    MergeChoice AutoResolve(int mode) override;
};
