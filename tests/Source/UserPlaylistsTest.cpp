// The add-to-playlist menus' list while the player does not run: a library file in the player's
// own format, with the kinds of playlist a user cannot add to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Source/UserPlaylists.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/VirtualScheduler.h"
#include "tests/support/FifoInPlace.h"
#include "tests/support/GeneratedLibrary.h"

namespace {

namespace fs = std::filesystem;

// Of the eight playlists, only "Running" and "Calm" are listed; each of the rest carries one thing
// that leaves it out: Master, Distinguished Kind, Smart Info, Folder, a zero ID, or no ID. Calm
// sets Master and Folder to false and sits under the folder Moods, so having those keys or a
// parent does not exclude it; its ID is lowercase hex above the largest SInt64.
constexpr const char* kLibraryFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple Computer//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Major Version</key><integer>1</integer>
	<key>Application Version</key><string>7.4.1</string>
	<key>Tracks</key>
	<dict>
		<key>1001</key>
		<dict>
			<key>Track ID</key><integer>1001</integer>
			<key>Name</key><string>Morning Run</string>
			<key>Persistent ID</key><string>5EA7B1C000000001</string>
		</dict>
	</dict>
	<key>Playlists</key>
	<array>
		<dict>
			<key>Name</key><string>Library</string>
			<key>Master</key><true/>
			<key>Playlist ID</key><integer>2001</integer>
			<key>Playlist Persistent ID</key><string>5EA7B1C000000100</string>
		</dict>
		<dict>
			<key>Name</key><string>Running</string>
			<key>Playlist ID</key><integer>2002</integer>
			<key>Playlist Persistent ID</key><string>5EA7B1C000000102</string>
			<key>Playlist Items</key>
			<array><dict><key>Track ID</key><integer>1001</integer></dict></array>
		</dict>
		<dict>
			<key>Name</key><string>Music</string>
			<key>Distinguished Kind</key><integer>4</integer>
			<key>Playlist Persistent ID</key><string>5EA7B1C000000101</string>
		</dict>
		<dict>
			<key>Name</key><string>Fast ones</string>
			<key>Smart Info</key><data>AQEAAwAAAAIAAAAZAAAAAAAAAAcAAAAAAAAAAAAAAAAAAAAA</data>
			<key>Playlist Persistent ID</key><string>5EA7B1C000000105</string>
		</dict>
		<dict>
			<key>Name</key><string>Moods</string>
			<key>Folder</key><true/>
			<key>Playlist Persistent ID</key><string>5EA7B1C000000103</string>
		</dict>
		<dict>
			<key>Name</key><string>Zero</string>
			<key>Playlist Persistent ID</key><string>0000000000000000</string>
		</dict>
		<dict>
			<key>Name</key><string>No ID</string>
		</dict>
		<dict>
			<key>Name</key><string>Calm</string>
			<key>Master</key><false/>
			<key>Folder</key><false/>
			<key>Parent Persistent ID</key><string>5EA7B1C000000103</string>
			<key>Playlist Persistent ID</key><string>fedcba9876543210</string>
		</dict>
	</array>
</dict>
</plist>
)";

struct UserPlaylistsTest : ::testing::Test {
    // The process id and the test name keep parallel processes and separate tests out of one
    // another's folder; TearDown removes the folder and everything in it.
    fs::path folder =
        fs::temp_directory_path() / ("userplaylists-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
    std::string write(const std::string& text) const {
        // Always the same file name, so each call overwrites the previous library.
        const fs::path path = folder / "iTunes Music Library.xml";
        std::ofstream(path) << text;
        return path.string();
    }
};

TEST_F(UserPlaylistsTest, ListsOnlyThePlainPlaylistsWithAnIDInTheFilesOrder) {
    const UserPlaylists lists(write(kLibraryFile));
    EXPECT_EQ(lists.playlists(), (std::vector<std::string>{"Running", "Calm"}));
    EXPECT_EQ(lists.playlistIDs(),
              (std::vector<SInt64>{0x5EA7B1C000000102, static_cast<SInt64>(0xFEDCBA9876543210ULL)}));
}

TEST_F(UserPlaylistsTest, AMissingOrBrokenFileGivesTwoEmptyListsAndOneLineSayingWhy) {
    struct Case {
        std::string path;
        const char* why;
    };
    const Case cases[] = {
        {(folder / "absent.xml").string(), "No such file"},
        {write("<plist><dict><key>Play"), "truncated"},
        {folder.string(), "not a regular file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> logged;
        // AtOnce reads inside the constructor, so the lists and the log are final when it returns,
        // with no scheduler involved.
        const UserPlaylists lists(c.path, UserPlaylists::Reading::AtOnce,
                                  [&](const std::string& line) { logged.push_back(line); });
        EXPECT_TRUE(lists.playlists().empty()) << c.path;
        EXPECT_TRUE(lists.playlistIDs().empty()) << c.path;
        ASSERT_EQ(logged.size(), 1u) << c.path;
        // The one line must name both the path and the reason.
        EXPECT_NE(logged[0].find(c.path), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find(c.why), std::string::npos) << logged[0];
    }
    std::vector<std::string> logged;
    const UserPlaylists good(write(kLibraryFile), UserPlaylists::Reading::AtOnce,
                             [&](const std::string& line) { logged.push_back(line); });
    EXPECT_TRUE(logged.empty()) << "a library that reads says nothing";
}

// The player's own format puts past 64 MiB somewhere between 65,000 and 70,000 tracks.
TEST_F(UserPlaylistsTest, AHundredThousandTrackLibraryGivesItsPlaylistsAndItsReadStopsWhenTheListGoes) {
    const std::string path = (folder / "iTunes Music Library.xml").string();
    ASSERT_TRUE(generated_library::write(path, 100'000, 3));
    // The file is larger than kMaximumLength, so a read held to that length would fail on this
    // library.
    ASSERT_GT(fs::file_size(path), PropertyListSerialization::kMaximumLength);
    std::vector<std::string> logged;
    const UserPlaylists lists(path, UserPlaylists::Reading::AtOnce,
                              [&](const std::string& line) { logged.push_back(line); });
    EXPECT_TRUE(logged.empty()) << logged.front();
    EXPECT_EQ(lists.playlists(), (std::vector<std::string>{"Playlist 1", "Playlist 2", "Playlist 3"}));
    EXPECT_EQ(lists.playlistIDs(),
              (std::vector<SInt64>{static_cast<SInt64>(generated_library::playlistPersistentID(1)),
                                   static_cast<SInt64>(generated_library::playlistPersistentID(2)),
                                   static_cast<SInt64>(generated_library::playlistPersistentID(3))}));

    // Quitting destroys the list while its read is under way: the read stops where it is, and
    // nothing comes of it.
    VirtualScheduler scheduler;
    // The scheduler stands in for the main thread: background results wait in it until runPending
    // runs them.
    ScopedScheduler scoped(scheduler);
    {
        UserPlaylists quitting(path, UserPlaylists::Reading::InBackground,
                               [&](const std::string& line) { logged.push_back(line); });
    }
    EXPECT_EQ(scheduler.runPending(), 0u) << "a stopped read hands nothing to the main thread";
    EXPECT_TRUE(logged.empty()) << logged.front();
}

// The tracks are most of the file: of the top level, only the playlists are built.
TEST_F(UserPlaylistsTest, TheReadBuildsNoTopLevelKeyButPlaylists) {
    const Result<PropertyList> read = UserPlaylists::readLibraryFile(write(kLibraryFile));
    ASSERT_TRUE(read) << read.error();
    ASSERT_TRUE(read.value().dictionary());
    std::vector<std::string> keys;
    // Major Version, Application Version and Tracks are all in the file, but the read must build
    // only Playlists.
    for (const auto& [key, value] : *read.value().dictionary()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Playlists"}));
}

// The player may still be writing its library when the list is made: the read fails, and the
// file is read again once it has changed. The lists shown stay until a read succeeds, which
// replaces them; a read that fails changes nothing.
TEST_F(UserPlaylistsTest, AFileReadWhileBeingWrittenIsReadAgainOnceChanged) {
    VirtualScheduler scheduler;
    ScopedScheduler scoped(scheduler);
    const std::string path = (folder / "iTunes Music Library.xml").string();
    ASSERT_TRUE(generated_library::write(path, 1000, 3));
    const uintmax_t whole = fs::file_size(path);
    // Half the file, as a library caught mid-write.
    fs::resize_file(path, whole / 2);
    std::vector<std::string> logged;
    UserPlaylists lists(path, UserPlaylists::Reading::InBackground,
                        [&](const std::string& line) { logged.push_back(line); });
    // Runs whatever read the list started; answers the number of reads.
    auto finishReads = [&] {
        lists.waitForBackgroundRead();
        return scheduler.runPending();
    };
    EXPECT_EQ(finishReads(), 1u);
    EXPECT_EQ(logged.size(), 1u) << "the truncated file";
    EXPECT_TRUE(lists.playlists().empty());
    lists.readAgainIfChanged();
    // The file is unchanged since the failed read, so no read starts.
    EXPECT_EQ(finishReads(), 0u) << "unchanged: not read again";

    ASSERT_TRUE(generated_library::write(path, 1000, 3));
    lists.readAgainIfChanged();
    // The read has only been started; the lists change only when runPending applies its result.
    EXPECT_TRUE(lists.playlists().empty()) << "nothing changes off the main thread";
    EXPECT_EQ(finishReads(), 1u);
    EXPECT_EQ(lists.playlists(), (std::vector<std::string>{"Playlist 1", "Playlist 2", "Playlist 3"}));

    ASSERT_TRUE(generated_library::write(path, 1000, 4));
    lists.readAgainIfChanged();
    EXPECT_EQ(lists.playlists().size(), 3u) << "shown until the new read arrives";
    // Changed again while that read is under way: read after it, never beside it.
    ASSERT_TRUE(generated_library::write(path, 1000, 2));
    // Changed again while a read is pending: this call must not start a second read beside it.
    // Each drain runs one read, and the lists end with the last write's two playlists.
    lists.readAgainIfChanged();
    EXPECT_EQ(finishReads(), 1u) << "one read at a time";
    lists.readAgainIfChanged();
    EXPECT_EQ(finishReads(), 1u);
    EXPECT_EQ(lists.playlists(), (std::vector<std::string>{"Playlist 1", "Playlist 2"})) << "replaced";
    EXPECT_EQ(lists.playlistIDs().size(), 2u);

    const struct {
        const char* name;
        std::function<void()> change;
    } failing[] = {
        {"truncated again", [&] { fs::resize_file(path, whole / 3); }},
        {"removed", [&] { fs::remove(path); }},
    };
    for (const auto& f : failing) {
        logged.clear();
        // Each change is a new failure: one read runs and logs one line, and the lists from the
        // last good read stay.
        f.change();
        lists.readAgainIfChanged();
        EXPECT_EQ(finishReads(), 1u) << f.name;
        EXPECT_EQ(logged.size(), 1u) << f.name;
        EXPECT_EQ(lists.playlists(), (std::vector<std::string>{"Playlist 1", "Playlist 2"})) << f.name;
        EXPECT_EQ(lists.playlistIDs().size(), 2u) << f.name;
    }
}

// The application's read: the lists stay empty until the main thread runs the result.
TEST_F(UserPlaylistsTest, InTheBackgroundTheListsArriveThroughTheScheduler) {
    VirtualScheduler scheduler;
    ScopedScheduler scoped(scheduler);
    const std::string path = write(kLibraryFile);
    // No logger given, so failures go wherever the default sends them.
    UserPlaylists lists(path, UserPlaylists::Reading::InBackground);
    lists.waitForBackgroundRead();
    EXPECT_TRUE(lists.playlists().empty()) << "nothing changes off the main thread";
    EXPECT_EQ(scheduler.runPending(), 1u);
    EXPECT_EQ(lists.playlists(), (std::vector<std::string>{"Running", "Calm"}));
    EXPECT_EQ(lists.playlistIDs().size(), 2u);

    std::vector<std::string> logged;
    UserPlaylists broken((folder / "absent.xml").string(), UserPlaylists::Reading::InBackground,
                         [&](const std::string& line) { logged.push_back(line); });
    broken.waitForBackgroundRead();
    EXPECT_TRUE(logged.empty());
    scheduler.runPending();
    // The failure line is queued with the result and logged only when the main thread runs it.
    EXPECT_EQ(logged.size(), 1u) << "logged on the main thread";

    // Gone before the main thread takes the result: the result finds the list gone and is dropped.
    {
        UserPlaylists gone(path, UserPlaylists::Reading::InBackground);
        gone.waitForBackgroundRead();
    }
    // The result of a list already destroyed is still queued and runs once, changing nothing.
    EXPECT_EQ(scheduler.runPending(), 1u);
}

// The library is the player's: a pipe in its place gives no playlists, at once, and stays.
TEST_F(UserPlaylistsTest, APipeInPlaceOfTheLibraryGivesNoPlaylistsAndIsLeftAlone) {
    const std::string path = (folder / "iTunes Music Library.xml").string();
    // A named pipe stands at the library path.
    FifoInPlace fifo(path);
    ASSERT_TRUE(fifo.made());
    const UserPlaylists lists(path);
    EXPECT_FALSE(fifo.readerWasStuck());
    EXPECT_TRUE(lists.playlists().empty());
    EXPECT_TRUE(fs::is_fifo(path));
    // The pipe is still a pipe and is still the folder's only entry, so nothing was written or
    // replaced.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(UserPlaylistsTest, GetPlaylistsReadsTheFileAgainInsteadOfAppending) {
    const std::string path = write(kLibraryFile);
    UserPlaylists lists(path);
    lists.getPlaylists();
    EXPECT_EQ(lists.playlists().size(), 2u);
    fs::remove(path);
    lists.getPlaylists();
    // Unlike readAgainIfChanged, whose failed read keeps the old lists, getPlaylists starts from
    // empty, so a missing file leaves none.
    EXPECT_TRUE(lists.playlists().empty());
}

TEST(UserPlaylistsPath, IsTheLibraryFileUnderTheHomeFoldersMusicFolder) {
    const char* home = std::getenv("HOME");
    // With HOME unset, the prefix is empty and the expected path starts at "/Music".
    EXPECT_EQ(UserPlaylists::defaultLibraryPath(),
              std::string(home ? home : "") + "/Music/iTunes/iTunes Music Library.xml");
}

}  // namespace
