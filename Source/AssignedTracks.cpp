/*
 * Holds the assigned-tracks entries in memory and moves them to and from the property-list file.
 * read checks every entry and keeps the proper ones; on any problem it sets the file aside through
 * AtomicFile, or marks the list read-only when that fails. save looks up the folder again, joins a
 * newly found list through joinListAt, serialises mEntries as XML and writes them atomically.
 * lookup, update and record work only on mEntries, keyed by persistent ID. mSavePending is set at
 * the start of each save and cleared only when one succeeds.
 */
#include "Source/AssignedTracks.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/Foundation/PropertyListSerialization.h"

AssignedTracks::AssignedTracks(FolderLookup folder, Log log, AtomicFileSystem& fileSystem)
    : mFolder(std::move(folder)), mLog(std::move(log)), mFileSystem(fileSystem) {}

AssignedTracks::AssignedTracks(std::string path, Log log, AtomicFileSystem& fileSystem)
    : mPath(std::move(path)), mLog(std::move(log)), mFileSystem(fileSystem) {}

// Empty when there is no lookup or the lookup finds no folder.
std::string AssignedTracks::lookUpPath() const {
    if (!mFolder) return {};
    const std::optional<std::string> folder = mFolder();
    return folder ? *folder + "/" + kFileName : std::string();
}

void AssignedTracks::log(const std::string& message) const {
    if (mLog)
        mLog(message);
    else
        std::fprintf(stderr, "Beatwick: %s\n", message.c_str());
}

static PropertyList makeEntry(SInt64 persistentID, SInt32 bpm) {
    return PropertyList(
        PropertyList::Dictionary{{AssignedTracks::kTrackPersistentID, PropertyList(persistentID)},
                                 {AssignedTracks::kBPM, PropertyList(bpm)}});
}

// An entry as this program writes it: exactly the two keys, both integers, the BPM in 32 bits.
static bool isEntry(const PropertyList& item) {
    const PropertyList* id = item.objectForKey(AssignedTracks::kTrackPersistentID);
    const PropertyList* bpm = item.objectForKey(AssignedTracks::kBPM);
    if (!id || !bpm || id->type() != PropertyList::Type::Integer ||
        bpm->type() != PropertyList::Type::Integer)
        return false;
    // A BPM outside 32 bits is refused before the cast below.
    const int64_t value = *bpm->integer();
    if (value < INT32_MIN || value > INT32_MAX) return false;
    // Comparing against a rebuilt entry rejects extra keys, e.g. a dictionary that also holds a
    // "Name" key.
    return item == makeEntry(*id->integer(), static_cast<SInt32>(value));
}

void AssignedTracks::load() {
    // A list made with a path keeps that path.
    if (mFolder) mPath = lookUpPath();
    read();
}

void AssignedTracks::read() {
    // Reset first, so a rereading from joinListAt starts from nothing.
    mEntries.clear();
    mReadOnly = false;
    if (mPath.empty()) return;
    // A missing file is simply an empty list, and nothing is logged.
    if (::access(mPath.c_str(), F_OK) != 0 && errno == ENOENT) return;
    // Any other failure, e.g. EACCES, makes the list read-only so the file is never overwritten.
    if (::access(mPath.c_str(), R_OK) != 0) {
        mReadOnly = true;
        log("The assigned tracks in " + mPath + " cannot be read (" + std::strerror(errno) +
            "); they will not be saved");
        return;
    }
    auto read = PropertyListSerialization::propertyListWithContentsOfFile(mPath);
    std::string why;
    if (!read) {
        why = read.error();
    } else if (!read.value().array()) {
        why = "its top level is not an array";
    } else {
        // An entry of another shape matches no track, and one holding a value no list can store
        // would make every later save fail: only proper entries are kept.
        size_t odd = 0;
        for (PropertyList& item : *read.value().array()) {
            if (isEntry(item))
                mEntries.push_back(std::move(item));
            else
                ++odd;
        }
        // With every entry proper, the file stays where it is. Otherwise, e.g. 3 items with 1 odd,
        // the reason becomes "1 of its entries ...".
        if (odd == 0) return;
        why = std::to_string(odd) + " of its entries are not a track's ID and BPM";
    }
    // The list keeps what could be read, and the old file is kept for the user, never saved over.
    auto aside = AtomicFile::setAside(mPath, mFileSystem);
    // Once the file is set aside, the list stays writable, so the next save writes a fresh file
    // holding the kept entries.
    if (aside) {
        log("The assigned tracks in " + mPath + " were unreadable (" + why + ") and were moved to " +
            aside.value());
        return;
    }
    mReadOnly = true;
    log("The assigned tracks in " + mPath + " are unreadable (" + why + ") and could not be set aside (" +
        aside.error() + "); they will not be saved");
}

// A missing or non-integer ID gives 0, which is not a real ID, so such an entry never matches.
SInt64 AssignedTracks::entryID(const PropertyList& entry) {
    const PropertyList* id = entry.objectForKey(kTrackPersistentID);
    if (id == nullptr) return 0;
    return id->integer().value_or(0);
}

bool AssignedTracks::lookup(SInt64 persistentID, SInt32 bpm) const {
    if (bpm == 0 || !isRealID(persistentID)) return false;
    for (const PropertyList& entry : mEntries) {
        if (entryID(entry) != persistentID) continue;
        const PropertyList* stored = entry.objectForKey(kBPM);
        if (stored != nullptr && stored->integer() == bpm) return true;
    }
    return false;
}

bool AssignedTracks::update(SInt64 persistentID, SInt32 bpm) {
    if (bpm == 0 || !isRealID(persistentID)) return false;
    // Only the first entry with the ID is replaced; it is moved to the end so the most recent
    // assignment comes last.
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
        if (entryID(*it) != persistentID) continue;
        mEntries.erase(it);
        mEntries.push_back(makeEntry(persistentID, bpm));
        return true;
    }
    return false;
}

void AssignedTracks::record(SInt64 persistentID, SInt32 bpm) {
    if (bpm == 0 || !isRealID(persistentID)) return;
    if (!update(persistentID, bpm)) mEntries.push_back(makeEntry(persistentID, bpm));
}

void AssignedTracks::joinListAt(std::string path) {
    // This run's entries are taken out before read clears mEntries.
    PropertyList::Array thisRun = std::move(mEntries);
    mPath = std::move(path);
    // read may mark the list read-only, and save then refuses to write.
    read();
    // Every entry held is one this program made or checked: an integer ID and a 32-bit BPM.
    for (const PropertyList& entry : thisRun)
        record(entryID(entry), static_cast<SInt32>(entry.objectForKey(kBPM)->integer().value_or(0)));
}

bool AssignedTracks::save() {
    // Set before any early return, so a failed save stays pending.
    mSavePending = true;
    // The folder may have been mended (or made anew) since it was last looked up.
    if (std::string found = lookUpPath(); !found.empty() && found != mPath) joinListAt(std::move(found));
    if (mPath.empty()) {
        log(std::string("Could not save ") + kFileName + ": no Application Support folder");
        return false;
    }
    if (mReadOnly) {
        log("Could not save " + mPath + ": the file there could not be read or set aside");
        return false;
    }
    auto bytes =
        PropertyListSerialization::dataWithPropertyList(PropertyList(mEntries), PropertyListFormat::XML);
    if (!bytes.ok()) {
        log("Could not save " + mPath + ": " + bytes.error());
        return false;
    }
    // Written whole with mode 0644 through the file system given at construction.
    auto written = AtomicFile::write(mPath, bytes.value(), 0644, mFileSystem);
    if (!written.ok()) {
        log("Could not save " + mPath + ": " + written.error());
        return false;
    }
    mSavePending = false;
    return true;
}
