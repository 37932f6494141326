#include "Source/UserPlaylists.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <limits>
#include <system_error>

#include "Source/PlayerBridge/PersistentID.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/Scheduler.h"

namespace {

bool isTrue(const PropertyList* value) {
    return value && value->integer().value_or(0) != 0;
}

// Keys whose mere presence marks a playlist the user cannot add tracks to.
constexpr const char* kSkippedIfPresent[] = {"Smart Info", "Distinguished Kind"};

bool isPlainPlaylist(const PropertyList& playlist) {
    if (isTrue(playlist.objectForKey("Master")) || isTrue(playlist.objectForKey("Folder"))) return false;
    for (const char* key : kSkippedIfPresent)
        if (playlist.objectForKey(key)) return false;
    return true;
}

// A library no larger than the machine's memory may be read; past that it could not be held.
size_t physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::numeric_limits<size_t>::max();
    return static_cast<size_t>(pages) * static_cast<size_t>(pageSize);
}

}  // namespace

std::string UserPlaylists::defaultLibraryPath() {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/Music/iTunes/iTunes Music Library.xml";
}

UserPlaylists::UserPlaylists(std::string libraryPath, Reading reading, Log log)
    : mPath(std::move(libraryPath)), mReading(reading), mLog(std::move(log)) {
    if (reading == Reading::InBackground)
        startBackgroundRead();
    else
        readPlaylistsFromLibrary();
}

UserPlaylists::~UserPlaylists() {
    mStopReading = true;
    waitForBackgroundRead();
}

bool UserPlaylists::FileStamp::operator==(const FileStamp& other) const {
    return present == other.present && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

UserPlaylists::FileStamp UserPlaylists::stampOfFile() const {
    struct stat info {};
    if (::stat(mPath.c_str(), &info) != 0) return {};
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

void UserPlaylists::waitForBackgroundRead() {
    if (mReader.joinable()) mReader.join();
}

void UserPlaylists::getPlaylists() {
    mLists = {};
    readPlaylistsFromLibrary();
}

void UserPlaylists::readPlaylistsFromLibrary() {
    ++mGeneration;
    mReadUnderWay = false;
    mReadStamp = stampOfFile();
    take(readLibrary(mPath));
}

void UserPlaylists::readAgainIfChanged() {
    if (mReadUnderWay || stampOfFile() == mReadStamp) return;
    if (mReading == Reading::InBackground)
        startBackgroundRead();
    else
        readPlaylistsFromLibrary();
}

void UserPlaylists::startBackgroundRead() {
    waitForBackgroundRead();
    const uint64_t generation = ++mGeneration;
    mReadStamp = stampOfFile();
    mReadUnderWay = true;
    Scheduler& scheduler = Scheduler::current();
    std::weak_ptr<bool> alive = mAlive;
    // The thread owns copies of everything it uses but the stop flag, which outlives it; only
    // the posted task, on the main thread, touches this object, and only while it lives.
    try {
        mReader = std::thread([this, path = mPath, generation, alive, &scheduler] {
            auto read = std::make_shared<Result<Lists>>(readLibrary(path, &mStopReading));
            // Stopped: the list is going away and nothing may be posted for it.
            if (mStopReading) return;
            scheduler.post([this, generation, alive, read] {
                if (alive.expired() || generation != mGeneration) return;
                mReadUnderWay = false;
                take(std::move(*read));
            });
        });
    } catch (const std::system_error&) {
        // No thread to be had: late lists are better than none.
        mReadUnderWay = false;
        take(readLibrary(mPath));
    }
}

void UserPlaylists::take(Result<Lists> read) {
    if (!read) {
        const std::string message = "No playlists from the player's library: " + read.error();
        if (mLog)
            mLog(message);
        else
            std::cerr << message << std::endl;
        return;
    }
    // A newer file replaces what an older one listed.
    mLists = std::move(read.value());
}

Result<PropertyList> UserPlaylists::readLibraryFile(const std::string& path, const std::atomic<bool>* stop) {
    PropertyListReadOptions options;
    options.maximumLength = physicalMemory();
    options.keptTopLevelKeys = {"Playlists"};
    options.stop = stop;
    return PropertyListSerialization::propertyListWithContentsOfFile(path, nullptr, options);
}

Result<UserPlaylists::Lists> UserPlaylists::readLibrary(const std::string& path,
                                                        const std::atomic<bool>* stop) {
    const Result<PropertyList> library = readLibraryFile(path, stop);
    if (!library) return Failure{library.error()};
    Lists lists;
    const PropertyList* playlists = library.value().objectForKey("Playlists");
    if (!playlists || !playlists->array()) return lists;
    for (const PropertyList& playlist : *playlists->array()) {
        if (!playlist.dictionary() || !isPlainPlaylist(playlist)) continue;
        const PropertyList* id = playlist.objectForKey("Playlist Persistent ID");
        const PropertyList* name = playlist.objectForKey("Name");
        // An entry without a name or ID text is skipped alone: the rest of the file still counts.
        if (!id || !id->string() || !name || !name->string()) continue;
        const SInt64 persistentID = longlongValue(*id->string());
        if (persistentID == 0) continue;
        lists.names.push_back(*name->string());
        lists.ids.push_back(persistentID);
    }
    return lists;
}
