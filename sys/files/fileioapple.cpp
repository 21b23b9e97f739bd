/*
 * Splits an AppleSingle stream into a header file and a data file on write, and joins the two
 * again on read. Open always starts with a new splitter and combine. For write, Write feeds the
 * splitter, and Close empties combine into the header file. For read, BuildStream runs both files
 * into combine before Open returns, so Read touches no file. Calls that concern the file as a
 * whole, such as Chmod or Rename, go to both inner files.
 */
#include "sys/files/fileioapple.h"

#include <initializer_list>
#include <memory>

#include "sys/files/applefork.h"
#include "sys/files/fileiobinary.h"
#include "sys/files/pathsys.h"

namespace {

const ErrorId NoHeaderRead = {ErrorId::Code(E_FAILED, 0, 0, 0, 0),
                              "Unable to read AppleDouble Header."};
const ErrorId NoDataRead = {ErrorId::Code(E_FAILED, 0, 0, 0, 0),
                            "Unable to read AppleDouble Data."};
const ErrorId NoHeaderWrite = {ErrorId::Code(E_FAILED, 0, 0, 0, 0),
                               "Unable to write AppleDouble Header."};

// Every byte of the open file f goes to the fork, a buffer at a time.
void PassFile(FileSys *f, AppleForkSplit *splitter, AppleFork *fork, Error *e)
{
    // With a splitter the bytes are parsed as an AppleSingle or AppleDouble stream and fork is not
    // used; without one they go to fork unparsed. The end of the file and a failed read both end
    // the loop, so the caller has to test e.
    StrBlock buf;
    buf.Resize(FileSys::BufferSize());
    for (;;) {
        int n = f->Read(buf.Text(), buf.Size(), e);
        if (n <= 0 || e->Test())
            return;
        if (splitter)
            splitter->Parse(buf.Text(), n, e);
        else
            fork->Write(buf.Text(), n, e);
        if (e->Test())
            return;
    }
}

// Closes f even when e already holds an error. The first error is the one worth reporting, so a
// failure of the close itself reaches e only if nothing failed before it.
void CloseKeeping(FileSys *f, Error *e)
{
    Error ignored;
    f->Close(e->Test() ? &ignored : e);
}

} // namespace

FileIOApple::FileIOApple()
    : splitter(new AppleForkSplit), combine(new AppleForkCombine), dataFile(new FileIOBinary),
      headerFile(new FileIOBinary)
{
}

FileIOApple::~FileIOApple()
{
    // Close has to come first: after an unfinished write it still reads combine, finishes the
    // splitter and asks dataFork whether it was opened. The inner files go last because dataFork
    // was made on top of dataFile.
    Error ignored;
    Close(&ignored);
    if (isTemp)
        Unlink(nullptr);
    delete splitter;
    delete combine;
    delete dataFork;
    delete dataFile;
    delete headerFile;
}

FileSys *FileIOApple::DataFile() { return dataFile; }

FileSys *FileIOApple::HeaderFile() { return headerFile; }

// a/b/x.rsrc has its header in a/b/%x.rsrc.
void FileIOApple::SetPath(const StrPtr &newPath)
{
    FileSys::SetPath(newPath);
    dataFile->SetPath(newPath);
    std::unique_ptr<PathSys> p(PathSys::Create());
    // The character set is given before the path, so that the split into parent and last component
    // is made under it.
    p->SetCharSet(nameCharSet);
    p->Set(newPath);
    StrBuf last;
    p->ToParent(&last);
    StrBuf name("%");
    name.Append(last);
    p->SetFromLocal(*p, name);
    headerFile->SetPath(*p);
}

void FileIOApple::PassAttributes()
{
    for (FileIOBinary *f : {dataFile, headerFile}) {
        // Of the outer type only the executable and sync bits are kept. The base is always
        // TypeBinary, so no line-end translation can alter the bytes of either file.
        f->type = TypeBinary | (type & (ModExec | ModSync));
        f->perms = perms;
        f->modTime = modTime;
        f->nameCharSet = nameCharSet;
    }
}

void FileIOApple::Open(FileOpenMode openMode, Error *e)
{
    mode = openMode;
    PassAttributes();
    // The splitter and combine keep the state of one stream, so an object that is opened a second
    // time needs new ones.
    delete splitter;
    delete combine;
    delete dataFork;
    dataFork = nullptr;
    splitter = new AppleForkSplit;
    combine = new AppleForkCombine;
    if (openMode == OpenWrite) {
        dataFork = new DataFork(dataFile);
        splitter->AddHandler(dataFork);
        splitter->AddHandler(combine);
        return;
    }
    BuildStream(e);
}

// The header file's entries, then the data file as the data fork unless
// the header held one: an AppleSingle stream.
void FileIOApple::BuildStream(Error *e)
{
    splitter->AddHandler(combine);
    headerFile->Open(OpenRead, e);
    if (e->Test()) {
        e->Set(NoHeaderRead);
        return;
    }
    PassFile(headerFile, splitter, nullptr, e);
    // Finish and the close run even if PassFile failed. The test below then covers reading,
    // parsing and closing together.
    splitter->Finish(e);
    CloseKeeping(headerFile, e);
    if (e->Test() || combine->HasDataFork())
        return;

    dataFile->Open(OpenRead, e);
    if (e->Test()) {
        e->Set(NoDataRead);
        return;
    }
    // The data file holds bare bytes without an entry of its own, so the fork is opened and closed
    // around them here by hand.
    combine->WriteOpen(AppleFork::kDataForkId, e);
    PassFile(dataFile, nullptr, combine, e);
    if (!e->Test())
        combine->WriteClose(e);
    CloseKeeping(dataFile, e);
}

void FileIOApple::Write(const char *buf, int len, Error *e) { splitter->Parse(buf, len, e); }

int FileIOApple::Read(char *buf, int len, Error *e) { return combine->Read(buf, len, e); }

void FileIOApple::Close(Error *e)
{
    if (mode != OpenWrite)
        return;
    // The mode changes before anything can fail, so a second Close, such as the one in the
    // destructor, returns at once and does not write the header file again.
    mode = OpenRead;
    headerFile->Open(OpenWrite, e);
    if (e->Test()) {
        e->Set(NoHeaderWrite);
        return;
    }
    StrBlock buf;
    buf.Resize(BufferSize());
    for (;;) {
        int n = combine->Read(buf.Text(), buf.Size(), e);
        if (n <= 0 || e->Test())
            break;
        headerFile->Write(buf.Text(), n, e);
        if (e->Test())
            break;
    }
    splitter->Finish(e);
    CloseKeeping(headerFile, e);
    // No data fork came: the data file is empty, not left as it was.
    if (!e->Test() && !dataFork->Opened()) {
        // Opening for write creates or truncates the file, so an open and a close with no write
        // between them leave it at length zero.
        dataFile->Open(OpenWrite, e);
        if (!e->Test())
            dataFile->Close(e);
    }
}

// A status bit is set in the result if either of the two files has it.
int FileIOApple::Stat() { return headerFile->Stat() | dataFile->Stat(); }

int FileIOApple::ModTime()
{
    int h = headerFile->ModTime();
    int d = dataFile->ModTime();
    return h > d ? h : d;
}

void FileIOApple::Truncate(Error *e)
{
    headerFile->Truncate(e);
    dataFile->Truncate(e);
}

void FileIOApple::Unlink(Error *e)
{
    headerFile->Unlink(e);
    dataFile->Unlink(e);
}

void FileIOApple::Chmod(FilePerm perm, Error *e)
{
    // Passed on again because type and perms may have been changed since the last Open.
    PassAttributes();
    headerFile->Chmod(perm, e);
    dataFile->Chmod(perm, e);
}

void FileIOApple::SetModTime(int time, Error *e)
{
    headerFile->SetModTime(time, e);
    dataFile->SetModTime(time, e);
}

int FileIOApple::HasPerm(FilePerm perm)
{
    return headerFile->HasPerm(perm) && dataFile->HasPerm(perm);
}

// Both files move to the target's two names.
void FileIOApple::Rename(FileSys *target, Error *e)
{
    // A target that is not itself such a pair gets a temporary object that only works out the two
    // names. For the target b/y these are b/%y for the header and b/y for the data.
    FileIOApple *apple = (target->type & ModApple) ? dynamic_cast<FileIOApple *>(target) : nullptr;
    std::unique_ptr<FileIOApple> names;
    if (!apple) {
        names.reset(new FileIOApple);
        names->SetPath(*target->Path());
        apple = names.get();
    }
    headerFile->Rename(apple->HeaderFile(), e);
    if (e->Test())
        return;
    dataFile->Rename(apple->DataFile(), e);
    if (!e->Test())
        isTemp = 0;
}
