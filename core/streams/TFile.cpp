/*
 * Wraps one file as a reference plus its name and parent folder, with one open data fork at most.
 * Two flags track its state: fSpecified means a parent and name are known, and fExists means
 * fFileRef points at a real file. The constructors, or Specify, set these flags; CreateFile or
 * FileExists then turn a name into a reference. OpenFile must come before ReadFile, ReadBytes,
 * WriteFile, AppendFile and GetDataSize, which answer null or 0 while fForkRef is -1. File system
 * and memory errors are thrown as an int.
 */
#include "core/streams/TFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/UFileUtilities.h"
#include "platform/Carbon/MacMemory.h"

namespace {

// FSDeleteObject is tried up to this many times while it answers fBsyErr, before DeleteFile falls
// back to unlink.
constexpr int kDeleteTries = 3;
// Caps how many other names CreateFile tries after dupFNErr, so a folder full of taken names
// cannot loop forever.
constexpr int kFreeNameAttempts = 100;

// A new handle of `size` bytes; the Memory Manager error is thrown.
UniqueHandle newBlock(SInt64 size) {
    UniqueHandle block(NewHandle(static_cast<Size>(size)));
    if (!block) throw static_cast<int>(MemError());
    return block;
}

}  // namespace

TFile::TFile(const FSRef& fileRef) : fFileRef(fileRef) {
    ReadNameAndParent();
}

// wasChanged is always false on return. A null alias or one whose data gives no path leaves the
// object neither specified nor existing.
TFile::TFile(AliasHandle alias, bool& wasChanged, const FSRef* relativeTo) {
    wasChanged = false;
    if (!alias) return;
    std::optional<std::string> path = PathFromAliasData(reinterpret_cast<const uint8_t*>(*alias),
                                                        static_cast<size_t>(GetHandleSize(alias)));
    if (!path) return;
    // A relative path is joined to the folder of relativeTo: with "/a/b/doc" and "img/x" the
    // result is "/a/b/img/x". A base with no slash gives an empty folder, so the result is
    // "/img/x".
    if (relativeTo && !path->empty() && path->front() != '/') {
        std::string base = relativeTo->path;
        size_t slash = base.find_last_of('/');
        *path = base.substr(0, slash == std::string::npos ? 0 : slash) + "/" + *path;
    }
    if (FSPathMakeRef(*path, &fFileRef) == noErr) ReadNameAndParent();
}

// Errors are swallowed because a throw from a destructor during unwinding would end the program.
TFile::~TFile() {
    try {
        CloseFile();
    } catch (...) {
    }
}

// The flags are set only when the catalog lookup succeeds; a failed lookup leaves them as they
// were.
void TFile::ReadNameAndParent() {
    if (FSGetCatalogInfo(&fFileRef, kFSCatInfoNone, nullptr, &fName, &fParentRef) == noErr) {
        fSpecified = true;
        fExists = true;
    }
}

// relativeTo is only tested for null; the alias data comes from fFileRef's path alone. The caller
// owns the returned handle.
AliasHandle TFile::MakeAlias(const FSRef* relativeTo) {
    if (!relativeTo || !fExists) return nullptr;
    std::vector<uint8_t> data = AliasDataFromPath(fFileRef.path);
    Handle alias = nullptr;
    if (PtrToHand(data.data(), &alias, static_cast<Size>(data.size())) != noErr) return nullptr;
    ReadNameAndParent();
    return alias;
}

// Does nothing unless a parent and name are known. On success fFileRef holds the new file and
// fExists is set; a final dupFNErr or any other error leaves fExists unchanged.
void TFile::CreateFile(OSType creator, OSType type) {
    if (!fSpecified) return;
    FSCatalogInfo info;
    info.fileType = type;
    info.fileCreator = creator;
    OSStatus err =
        FSCreateFileUnicode(&fParentRef, fName.length, fName.unicode, kFSCatInfoFinderInfo, &info, &fFileRef);
    // Another process can take the free name between the search and the creation (temporary files
    // of two processes named after the same tick): search again until the creation wins.
    const std::string wanted = HFSUniStr255ToUTF8(fName);
    // Every retry starts from the wanted name again. The loop goes on only while
    // AppendUnicodeNameWithFiletype answers fnfErr and the result converts; fName then holds the
    // name actually created.
    for (int attempt = 0; err == dupFNErr && attempt < kFreeNameAttempts; ++attempt) {
        std::string name = wanted;
        HFSUniStr255 freeName;
        if (AppendUnicodeNameWithFiletype(&fParentRef, &name) != fnfErr ||
            UTF8ToHFSUniStr255(name, &freeName) != noErr)
            break;
        fName = freeName;
        err = FSCreateFileUnicode(&fParentRef, fName.length, fName.unicode, kFSCatInfoFinderInfo, &info,
                                  &fFileRef);
    }
    if (err == noErr) fExists = true;
}

// Returns the new fork number, which is also kept in fForkRef for the transfer methods. After a
// failed open, no fork is left open.
FSIORefNum TFile::OpenFile(SInt8 permission) {
    FSIORefNum fork = -1;
    OSStatus err = FSOpenFork(&fFileRef, permission, &fork);
    if (err != noErr) {
        if (fForkRef != -1) {
            // The open's error is the one thrown; the fork given up goes as well as it can.
            (void)FSCloseFork(fForkRef);
            fForkRef = -1;
        }
        throw static_cast<int>(err);
    }
    // A fork this object still had open is closed, not leaked; the new one is open whatever
    // that close answers.
    if (fForkRef != -1) (void)FSCloseFork(fForkRef);
    fForkRef = fork;
    return fForkRef;
}

// fForkRef is reset before the throw, so a later call, such as the destructor's, does not close
// the same fork again.
void TFile::CloseFile() {
    if (fForkRef == -1) return;
    OSStatus err = FSCloseFork(fForkRef);
    fForkRef = -1;
    if (err != noErr) throw static_cast<int>(err);
}

// err starts at fBsyErr so that the first delete always runs, and only a busy answer leads to a
// retry. unlink is tried only on paths of at most 1023 bytes, and its result is ignored. fExists
// is cleared whatever the outcome.
void TFile::DeleteFile() {
    if (!fExists) return;
    OSStatus err = fBsyErr;
    for (int attempt = 0; attempt < kDeleteTries && err == fBsyErr; ++attempt)
        err = FSDeleteObject(&fFileRef);
    if (err == fBsyErr && fFileRef.path.size() <= 1023) ::unlink(fFileRef.path.c_str());
    fExists = false;
}

// Reads the whole fork from offset 0 into a new handle that the caller owns. Returns null when no
// fork is open or the fork is empty.
Handle TFile::ReadFile() {
    if (fForkRef == -1) return nullptr;
    SInt64 size = 0;
    if (OSStatus err = FSGetForkSize(fForkRef, &size)) throw static_cast<int>(err);
    if (size == 0) return nullptr;
    UniqueHandle block = newBlock(size);
    ByteCount actual = 0;
    if (OSStatus err =
            FSReadFork(fForkRef, fsFromStart, 0, static_cast<ByteCount>(size), *block.get(), &actual))
        throw static_cast<int>(err);
    return block.release();
}

// The low two bits of positionMode pick the base position. For example, with a 100-byte fork,
// fsFromLEOF and offset -10 start at 90, and maxCount 50 becomes a count of 10. A start at or past
// the end returns null with actual 0.
Handle TFile::ReadBytes(SInt32 maxCount, UInt16 positionMode, SInt64 offset, SInt32& actual) {
    actual = 0;
    if (fForkRef == -1 || maxCount <= 0) return nullptr;
    SInt64 size = 0;
    if (OSStatus err = FSGetForkSize(fForkRef, &size)) throw static_cast<int>(err);
    if (size == 0) return nullptr;
    SInt64 start = offset;
    // Carbon's fsAtMark (0) and fsFromMark (3) both fall to the default case; only fsFromMark adds
    // the offset to the current mark.
    switch (positionMode & 0x3) {
        case fsFromStart:
            break;
        case fsFromLEOF:
            start = size + offset;
            break;
        default: {
            SInt64 mark = 0;
            if (OSStatus err = FSGetForkPosition(fForkRef, &mark)) throw static_cast<int>(err);
            start = mark + ((positionMode & 0x3) == fsFromMark ? offset : 0);
        }
    }
    if (start < 0) throw static_cast<int>(posErr);
    // Only what remains after the position is asked for, so a read that gets data succeeds.
    SInt64 count = std::min<SInt64>(maxCount, size - start);
    if (count <= 0) return nullptr;
    UniqueHandle block = newBlock(count);
    ByteCount got = 0;
    if (OSStatus err =
            FSReadFork(fForkRef, fsFromStart, start, static_cast<ByteCount>(count), *block.get(), &got))
        throw static_cast<int>(err);
    actual = static_cast<SInt32>(got);
    return block.release();
}

// Replaces the fork's contents: it writes from offset 0, then cuts the fork to the bytes written.
// A 100-byte file written with 30 bytes ends at 30. A negative count writes nothing and empties
// the fork.
SInt32 TFile::WriteFile(const void* bytes, SInt32 count) {
    if (fForkRef == -1) return 0;
    ByteCount written = 0;
    if (OSStatus err = FSWriteFork(fForkRef, fsFromStart, 0, static_cast<ByteCount>(std::max(count, 0)),
                                   bytes, &written))
        throw static_cast<int>(err);
    if (OSStatus err = FSSetForkSize(fForkRef, fsFromStart, static_cast<SInt64>(written)))
        throw static_cast<int>(err);
    return static_cast<SInt32>(written);
}

// Writes at the end of the fork without truncating anything, bypassing the cache. A negative count
// writes nothing.
SInt32 TFile::AppendFile(const void* bytes, SInt32 count) {
    if (fForkRef == -1) return 0;
    ByteCount written = 0;
    if (OSStatus err = FSWriteFork(fForkRef, fsFromLEOF | noCacheMask, 0,
                                   static_cast<ByteCount>(std::max(count, 0)), bytes, &written))
        throw static_cast<int>(err);
    return static_cast<SInt32>(written);
}

SInt64 TFile::GetDataSize() {
    if (fForkRef == -1) return 0;
    SInt64 size = 0;
    // A size that cannot be read counts as an empty fork, as a closed file's does.
    (void)FSGetForkSize(fForkRef, &size);
    return size;
}

// Forgets the file and the fork number without closing the fork, so a later CloseFile does
// nothing.
void TFile::Invalidate() {
    fExists = false;
    fForkRef = -1;
}

// Leaves fFileRef and fExists alone; CreateFile or FileExists resolve the new name.
void TFile::Specify(const FSRef& parentRef, const HFSUniStr255& name) {
    fParentRef = parentRef;
    fName = name;
    fSpecified = true;
}

// The reference is copied even when it is not valid; the result says whether it is.
bool TFile::GetFile(FSRef& fileRef) const {
    fileRef = fFileRef;
    return fExists;
}

bool TFile::IsSameFile(const FSRef& fileRef) const {
    return fExists && EqualFileRefs(fFileRef, fileRef);
}

bool TFile::EqualFileRefs(const FSRef& a, const FSRef& b) {
    return FSCompareFSRefs(&a, &b) == noErr;
}

// An existing file is only checked again in the catalog, and fExists stays set even if that check
// fails. A specified file is looked up by name and, when found, its reference is adopted.
bool TFile::FileExists() {
    if (fExists) return FSGetCatalogInfo(&fFileRef, kFSCatInfoNone, nullptr, nullptr, nullptr) == noErr;
    if (!fSpecified) return false;
    FSRef found;
    if (FSMakeFSRefUnicode(&fParentRef, fName.length, fName.unicode, 0, &found) != noErr) return false;
    fFileRef = std::move(found);
    fExists = true;
    return true;
}

std::string TFile::GetURL() const {
    return FileURLFromPath(fFileRef.path);
}

// May resolve a specified name through FileExists. Paths over 1023 bytes answer nullopt, the same
// limit DeleteFile uses for unlink.
std::optional<std::string> TFile::GetPath() {
    if (!FileExists() || fFileRef.path.size() > 1023) return std::nullopt;
    return fFileRef.path;
}
