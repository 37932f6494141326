// The user's plain playlists as the player's library file lists them: what the add-to-playlist
// menus offer while the player does not run. Read when made, and again when the file has
// changed since the last read began (the player may still have been writing it then).
// The file can be hundreds of megabytes, so the application reads it on a thread of its own;
// the lists stay as they are until the main thread takes a successful read through the
// scheduler, and a read under way stops when the list is destroyed, so quitting never waits
// for it. Main thread only.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Carbon/MacTypes.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/Result.h"

class Scheduler;

class UserPlaylists {
public:
    UserPlaylists(const UserPlaylists&) = delete;
    UserPlaylists& operator=(const UserPlaylists&) = delete;

    using Log = std::function<void(const std::string& message)>;
    enum class Reading { AtOnce, InBackground };

    // Names and persistent IDs, in the file's order; always of the same length.
    struct Lists {
        std::vector<std::string> names;
        std::vector<SInt64> ids;
    };

    // "~/Music/iTunes/iTunes Music Library.xml" with the home folder of $HOME.
    static std::string defaultLibraryPath();

    // Reads the library file at once, or in the background with the result handed to the main
    // thread through the current scheduler. A file that cannot be read is logged (without a
    // log: one line on the standard error stream) and gives no playlists.
    explicit UserPlaylists(std::string libraryPath = defaultLibraryPath(), Reading reading = Reading::AtOnce,
                           Log log = {});
    // Stops a background read still in progress and waits for its thread; its result is dropped.
    ~UserPlaylists();

    // Drops both lists and reads the file again, at once.
    void getPlaylists();
    // Reads the file at once; a successful read replaces both lists, a failed one is logged and
    // leaves them as they were.
    void readPlaylistsFromLibrary();
    // Reads the file again, at once or in the background as this list was made to, when its
    // size, modification time or inode differ from when the last read began; nothing while a
    // background read's result has yet to be taken.
    void readAgainIfChanged();
    // Blocks until a background read has handed its result to the scheduler (which still has
    // to run it); at once when none is in progress.
    void waitForBackgroundRead();

    // The plain playlists of the file at path, or why it could not be read. Any thread; the
    // file may be as large as the machine's memory. A read that sees `stop` set ends soon with
    // a Failure.
    static Result<Lists> readLibrary(const std::string& path, const std::atomic<bool>* stop = nullptr);
    // The file as that read takes it: of the top-level dictionary, only "Playlists" is built;
    // the tracks are most of the file and none of what is needed here.
    static Result<PropertyList> readLibraryFile(const std::string& path,
                                                const std::atomic<bool>* stop = nullptr);

    const std::vector<std::string>& playlists() const { return mLists.names; }
    const std::vector<SInt64>& playlistIDs() const { return mLists.ids; }

private:
    // What tells one version of the file from another without reading it.
    struct FileStamp {
        bool present{false};
        dev_t device{0};
        ino_t inode{0};
        off_t size{0};
        timespec modified{};
        bool operator==(const FileStamp& other) const;
    };
    FileStamp stampOfFile() const;

    void startBackgroundRead();
    void take(Result<Lists> read);

    std::string mPath;
    Reading mReading;
    Log mLog;
    Lists mLists;
    std::thread mReader;
    // Set once, at destruction: a read under way ends at its next look.
    std::atomic<bool> mStopReading{false};
    // The file when the latest read began.
    FileStamp mReadStamp;
    // A background read has begun and its result has not been taken yet.
    bool mReadUnderWay{false};
    // Results of earlier reads than the latest are dropped.
    uint64_t mGeneration{0};
    // A posted result checks this on the main thread before it touches the lists.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
