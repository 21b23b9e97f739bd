/*
 * Builds and takes apart streams whose descriptor table comes before the data. The combiner
 * appends a descriptor per entry while the data of all entries gathers in one store; offsets
 * depend on the final table size, so they are filled in at the first Read. The splitter is a state
 * machine that goes through the header and the descriptors, then alternates between opening an
 * entry and passing on its data, steered by the bytes still needed and the stream position. On
 * both sides an entry is WriteOpen, any number of Write calls and WriteClose, one entry at a time.
 */
#include "sys/files/applefork.h"

#include "sys/files/filesys.h"

namespace {

const ErrorId BadHeader = {ErrorId::Code(E_FAILED, 0, 0, 0, 0),
                           "Bad AppleSingle/Double header."};
const ErrorId Corrupted = {ErrorId::Code(E_FAILED, 0, 0, 0, 0), "AppleSingle/Double corrupted."};
const ErrorId MissingHandler = {ErrorId::Code(E_FATAL, 0, 0, 0, 0),
                                "Missing AppleSingle/Double handler."};
const ErrorId Premature = {ErrorId::Code(E_FAILED, 0, 0, 0, 0),
                           "Premature end of AppleSingle/Double data."};
// Offsets and lengths are 32-bit numbers.
const ErrorId TooLarge = {ErrorId::Code(E_FAILED, 0, 0, 0, 0),
                          "AppleSingle/Double data too large."};

const int64_t kMaxOffset = 0xffffffffLL;

// Bytes are read as unsigned because a plain char may be signed, and one of 0x80 or more would
// then spill ones into the higher bytes. The bytes 00 05 16 07 give 0x00051607.
uint32_t GetBE32(const char *p)
{
    const unsigned char *u = (const unsigned char *)p;
    return ((uint32_t)u[0] << 24) | ((uint32_t)u[1] << 16) | ((uint32_t)u[2] << 8) | u[3];
}

void PutBE32(char *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (char)((v >> (24 - 8 * i)) & 0xff);
}

void AppendBE32(StrBuf &s, uint32_t v)
{
    char b[4];
    PutBE32(b, v);
    s.Append(b, 4);
}

// Copies from [from + at, from + size) into buf as much as fits; the count.
int CopyOut(const char *from, int64_t size, int64_t &at, char *buf, int len)
{
    // With size 26, at 20 and room for 100, this copies 6 bytes and leaves at at 26; the next call
    // returns 0.
    int64_t n = size - at;
    if (n > len)
        n = len;
    if (n <= 0)
        return 0;
    memcpy(buf, from + at, (size_t)n);
    at += n;
    return (int)n;
}

} // namespace

// --- DataFork ------------------------------------------------------------------

void DataFork::WriteOpen(int, Error *e)
{
    // Set before the open, so Opened reports that a data fork came even when its file could not be
    // opened.
    opened = 1;
    file->Open(OpenWrite, e);
}

void DataFork::Write(const char *data, int len, Error *e) { file->Write(data, len, e); }

void DataFork::WriteClose(Error *e) { file->Close(e); }

// --- AppleForkCombine ------------------------------------------------------------

AppleForkCombine::AppleForkCombine()
{
    // The magic number is provisional, since whether a data fork comes is not known yet. With the
    // 18 zero bytes the header has its full 26 bytes, and descriptors can be appended directly.
    AppendBE32(header, kMagicDouble);
    AppendBE32(header, kVersion);
    // The filler and a count of 0.
    char zeros[18] = {};
    header.Append(zeros, sizeof(zeros));
}

AppleForkCombine::~AppleForkCombine() { delete spill; }

// Appends a descriptor with offset and length still 0. WriteClose fills in the length and Finalize
// the offset.
void AppleForkCombine::WriteOpen(int entryId, Error *)
{
    AppendBE32(header, (uint32_t)entryId);
    AppendBE32(header, 0);
    AppendBE32(header, 0);
    counter = 0;
    if (entryId == kDataForkId)
        hasDataFork = 1;
}

// The data so far moves to a temporary file, which takes the rest.
void AppleForkCombine::Spill(Error *e)
{
    spill = FileSys::Create(TypeBinary);
    spill->isTemp = 1;
    spill->MakeSystemTemp();
    spill->Open(OpenWrite, e);
    if (e->Test())
        return;
    spill->Write(data.Text(), data.Length(), e);
    // From here on Read takes the data from the temporary file, so the copy in memory is no longer
    // needed.
    data.Clear();
    data.Terminate();
}

void AppleForkCombine::Write(const char *bytes, int len, Error *e)
{
    // The test looks at what is already held, for all entries together, so the buffer can pass the
    // limit by one write. At exactly 102400 bytes a further 5000 still go to memory; the write
    // after that triggers the move.
    if (data.Length() > kSpillAt && !spill) {
        Spill(e);
        if (e->Test())
            return;
    }
    if (spill)
        spill->Write(bytes, len, e);
    else
        data.Append(bytes, len);
    counter += len;
}

void AppleForkCombine::WriteClose(Error *e)
{
    if (counter > kMaxOffset) {
        e->Set(TooLarge);
        return;
    }
    // The length is the last four bytes of the descriptor. For the second entry entryCount is 1,
    // so the place is 26 + 12 + 8 = 46.
    int at = kHeaderSize + kDescriptorSize * entryCount + 8;
    // Without a matching WriteOpen there is no descriptor to complete, and nothing is counted.
    if (at + 4 > header.Length())
        return;
    PutBE32(header.Text() + at, (uint32_t)counter);
    entryCount++;
}

// The offsets, the count and the magic number are filled in, and the data
// is made ready to be read.
void AppleForkCombine::Finalize(Error *e)
{
    // Cuts off the descriptor of an entry that was opened but not closed, as only WriteClose
    // counts entries.
    header.TruncateTo(kHeaderSize + kDescriptorSize * entryCount);
    // Data starts right after the table. Two entries of 10 and 5 bytes get the offsets 26 + 24 =
    // 50 and 60.
    int64_t offset = header.Length();
    for (int i = 0; i < entryCount; i++) {
        char *d = header.Text() + kHeaderSize + kDescriptorSize * i;
        PutBE32(d + 4, (uint32_t)offset);
        offset += GetBE32(d + 8);
        if (offset > kMaxOffset) {
            e->Set(TooLarge);
            return;
        }
    }
    header.Text()[24] = (char)((entryCount >> 8) & 0xff);
    header.Text()[25] = (char)(entryCount & 0xff);
    PutBE32(header.Text(), hasDataFork ? kMagicSingle : kMagicDouble);
    if (spill) {
        // Closed and opened again so that reading begins at the first byte of the data.
        spill->Close(e);
        if (!e->Test())
            spill->Open(OpenRead, e);
        if (e->Test())
            return;
    }
    counter = 0;
    readState = 1;
}

// The first call fixes the table, so all entries must be closed before it.
int AppleForkCombine::Read(char *buf, int len, Error *e)
{
    if (readState == 0) {
        Finalize(e);
        if (e->Test())
            return -1;
    }
    int done = 0;
    if (readState == 1) {
        done = CopyOut(header.Text(), header.Length(), counter, buf, len);
        if (counter < header.Length())
            return done;
        readState = 2;
        counter = 0;
    }
    // One call may deliver the end of the header and the start of the data: a 38-byte header and 3
    // data bytes give 41 in a large buffer. A full buffer skips this step, since a read of 0 bytes
    // would be taken for the end.
    if (readState == 2 && done < len) {
        int n = spill ? spill->Read(buf + done, len - done, e)
                      : CopyOut(data.Text(), data.Length(), counter, buf + done, len - done);
        if (n < 0)
            return -1;
        if (n == 0)
            readState = 3;
        done += n;
    }
    return done;
}

// --- AppleForkSplit --------------------------------------------------------------

AppleForkSplit::AppleForkSplit() { Reset(); }

void AppleForkSplit::Reset()
{
    handlerCount = 0;
    headerBuf.Clear();
    headerBuf.Terminate();
    need = AppleFork::kHeaderSize;
    entryCount = 0;
    entryIndex = 0;
    current = nullptr;
    state = Header;
    position = 0;
}

// Finish clears the table on success, so handlers must be added again before the next stream.
void AppleForkSplit::AddHandler(AppleFork *handler)
{
    if (handlerCount < kMaxHandlers)
        handlers[handlerCount++] = handler;
}

// Moves up to `need` bytes of the header or the descriptors into headerBuf.
void AppleForkSplit::Collect(const char *&data, int &len)
{
    int n = need < len ? (int)need : len;
    headerBuf.Append(data, n);
    data += n;
    len -= n;
    need -= n;
    position += n;
}

// The filler bytes are not examined. The limit on entries keeps the descriptor table to 12000
// bytes, and a count of 0 makes it empty.
void AppleForkSplit::CheckHeader(Error *e)
{
    const char *h = headerBuf.Text();
    uint32_t magic = GetBE32(h);
    int count = ((unsigned char)h[24] << 8) | (unsigned char)h[25];
    if ((magic != AppleFork::kMagicSingle && magic != AppleFork::kMagicDouble) ||
        GetBE32(h + 4) != AppleFork::kVersion || count > AppleFork::kMaxEntries) {
        e->Set(BadHeader);
        return;
    }
    entryCount = count;
    need = (int64_t)AppleFork::kDescriptorSize * count;
    state = Descriptors;
}

// The next entry goes to the first handler that takes it; its data must
// start where the stream stands.
void AppleForkSplit::OpenEntry(Error *e)
{
    const char *d = headerBuf.Text() + AppleFork::kHeaderSize +
                    AppleFork::kDescriptorSize * entryIndex;
    int id = (int)GetBE32(d);
    // Any gap, overlap or reordering fails here. After a table of two descriptors the first entry
    // must name offset 50.
    if (GetBE32(d + 4) != position) {
        e->Set(Corrupted);
        return;
    }
    current = nullptr;
    for (int i = 0; i < handlerCount && !current; i++)
        if (handlers[i]->WillHandle(id))
            current = handlers[i];
    if (!current) {
        e->Set(MissingHandler);
        return;
    }
    current->WriteOpen(id, e);
    if (e->Test())
        return;
    // Kept in 64 bits, as a length can exceed what an int holds.
    need = GetBE32(d + 8);
    state = Data;
}

// Runs until the piece is used up or an error is set. If a first piece has 30 bytes, 26 complete
// the header and 4 go to the table, which for one entry then needs 8 more.
void AppleForkSplit::Parse(const char *data, int len, Error *e)
{
    while (!e->Test()) {
        switch (state) {
        case Header:
        case Descriptors:
            // Waits only when bytes are really needed. An empty table must pass on without input,
            // or a stream with no entries would never be complete.
            if (need > 0 && len == 0)
                return;
            Collect(data, len);
            if (need > 0)
                return;
            if (state == Header) {
                CheckHeader(e);
            } else {
                entryIndex = 0;
                state = Between;
            }
            break;
        case Between:
            // Bytes after the last entry are an error, so a stream cannot be followed by other
            // data.
            if (entryIndex == entryCount) {
                if (len > 0)
                    e->Set(Corrupted);
                return;
            }
            OpenEntry(e);
            break;
        default: {
            if (need > 0 && len == 0)
                return;
            int n = need < len ? (int)need : len;
            if (n > 0)
                current->Write(data, n, e);
            data += n;
            len -= n;
            need -= n;
            position += n;
            // Closes as soon as the last byte is in. An entry of length 0 gets WriteOpen and
            // WriteClose with no Write between them.
            if (need == 0 && !e->Test()) {
                current->WriteClose(e);
                entryIndex++;
                state = Between;
            }
            break;
        }
        }
    }
}

void AppleForkSplit::Finish(Error *e)
{
    if (e->Test())
        return;
    if (state == Data) {
        // The handler was opened for this entry, so it is closed before the error is set, letting
        // a data fork close its file.
        current->WriteClose(e);
        e->Set(Premature);
        return;
    }
    if (state != Between || entryIndex < entryCount) {
        e->Set(Premature);
        return;
    }
    Reset();
}
