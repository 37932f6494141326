/*
 * Creates and opens, read-write, a file in the temporary folder of the volume in sVolume, named by
 * the given name or else by the current tick count. A name that is already taken is replaced
 * through CreateFile's retries. The destructor closes the file, deletes it when
 * fDeleteOnDestruction is set and swallows the errors of both.
 */
#include "core/streams/TTemporaryFileStream.h"

#include "core/SMutexLock.h"
#include "platform/Carbon/Folders.h"
#include "platform/Carbon/TickClock.h"

SInt16 TTemporaryFileStream::sVolume = kOnSystemDisk;
TMutex TTemporaryFileStream::sMutex;

TTemporaryFileStream::TTemporaryFileStream() : fVolume(sVolume) {
    Init();
}

TTemporaryFileStream::TTemporaryFileStream(const std::string& name) : fFileName(name), fVolume(sVolume) {
    Init();
}

TTemporaryFileStream::~TTemporaryFileStream() {
    try {
        CloseFile();
    } catch (...) {
    }
    if (fDeleteOnDestruction) {
        try {
            DeleteFile();
        } catch (...) {
        }
    }
}

void TTemporaryFileStream::Init() {
    FSRef folder;
    if (OSStatus err = FSFindFolder(fVolume, kTemporaryFolderType, true, &folder))
        throw static_cast<int>(err);
    // The lock covers naming, creating and opening, so constructions on different threads that use
    // sMutex do not race for the same tick name.
    SMutexLock lock(sMutex);
    if (fFileName.empty()) fFileName = std::to_string(TickCount());
    HFSUniStr255 name;
    // The fixed name is short plain text, which always converts.
    if (UTF8ToHFSUniStr255(fFileName, &name) != noErr) (void)UTF8ToHFSUniStr255("Vardlux_Temp", &name);
    fFileName.clear();
    Specify(folder, name);
    CreateFile(fourCC("ttxt"), fourCC("TEXT"));
    OpenFile(fsRdWrPerm);
}

// The argument is ignored: every later stream uses the system disk.
void TTemporaryFileStream::UseVolumeForDirectory(const FSRef&) {
    sVolume = kOnSystemDisk;
}
