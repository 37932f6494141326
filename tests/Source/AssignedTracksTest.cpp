/*
 * Tests of AssignedTracks, the list of track IDs with the BPM assigned to each, kept as an XML
 * property list in one file. Each test works in its own fresh temporary folder and collects the
 * store's log messages, so it can check both the file on disk and what was reported. The tests
 * cover recording and lookup, the IDs that never count, missing, unreadable or odd files being set
 * aside under a numbered name, and saves that fail or find their folder only later. FailingRename
 * and RefusingSetAside make renames fail through AtomicFileSystem, which the store is given in
 * place of the real file system.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "Source/AssignedTracks.h"
#include "Source/DirectoryLocations.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "tests/support/FifoInPlace.h"

namespace {

namespace fs = std::filesystem;

// Makes every rename fail while fail is true, including the save's own move of the written file
// into place, so a save fails without touching the list file; with fail false it passes each call
// to the base.
struct FailingRename : AtomicFileSystem {
    bool fail{true};
    int rename(const std::string& from, const std::string& to) override {
        if (!fail) return AtomicFileSystem::rename(from, to);
        // errno is set as a real rename would set it, so the store's log can give the reason;
        // FailedWriteKeepsTheListLogsAndIsRetried looks for it in the message.
        errno = EACCES;
        return -1;
    }
};

struct AssignedTracksTest : ::testing::Test {
    fs::path folder;
    std::vector<std::string> logged;

    void SetUp() override {
        // The process ID and the test's name keep tests that run side by side out of each other's
        // folders; remove_all first clears what an interrupted earlier run left.
        folder =
            fs::temp_directory_path() / ("assigned-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string path() const { return (folder / AssignedTracks::kFileName).string(); }
    // Each message the store logs is appended to logged, so a test can count the messages and
    // search them for a path or a reason.
    AssignedTracks::Log log() {
        return [this](const std::string& m) { logged.push_back(m); };
    }
    // Reads the list file back; on a failed read it records a failed expectation and returns an
    // empty array, so the comparison that follows fails instead of dereferencing nothing.
    PropertyList::Array onDisk() const {
        auto read = PropertyListSerialization::propertyListWithContentsOfFile(path());
        EXPECT_TRUE(read.ok()) << read.error();
        return read.ok() && read.value().array() ? *read.value().array() : PropertyList::Array{};
    }
};

// PropertyList(id) keeps the ID a 64-bit integer; the keys are those the store writes, so these
// dictionaries compare equal to what it keeps and saves.
PropertyList entry(SInt64 id, SInt32 bpm) {
    return PropertyList::Dictionary{{"TrackPersistentID", PropertyList(id)}, {"BPM", bpm}};
}

// Recording an ID that is already listed replaces its entry and moves it to the end: after 1, 2, 1
// the list is 2 at 110, then 1 at 120.
TEST_F(AssignedTracksTest, RecordReplacesAndMovesToTheEnd) {
    AssignedTracks store(path(), log());
    store.record(1, 100);
    store.record(2, 110);
    store.record(1, 120);
    EXPECT_EQ(store.entries(), (PropertyList::Array{entry(2, 110), entry(1, 120)}));
    EXPECT_TRUE(store.lookup(1, 120));
    EXPECT_FALSE(store.lookup(1, 100)) << "the BPM was changed since";
    EXPECT_FALSE(store.update(3, 90)) << "update never adds";
}

TEST_F(AssignedTracksTest, IdsZeroAndMinusOneAreNeverRecordedOrMatched) {
    // A list left on disk holding only an entry of ID -1.
    std::ofstream(path()) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
<dict><key>BPM</key><integer>120</integer><key>TrackPersistentID</key><integer>-1</integer></dict>
</array></plist>)";
    AssignedTracks store(path(), log());
    store.load();
    EXPECT_FALSE(store.lookup(-1, 120)) << "an entry of an unreadable ID matches no track";
    store.record(-1, 120);
    store.record(0, 120);
    store.record(5, 0);
    // The one entry is the -1 read from the file: it is kept in the list but never matched, and
    // the three records, of ID -1, of ID 0 and of BPM 0, each add nothing.
    EXPECT_EQ(store.entries().size(), 1u);
    EXPECT_FALSE(store.update(-1, 130));
}

TEST_F(AssignedTracksTest, SavesXmlAndReadsItBack) {
    AssignedTracks store(path(), log());
    // An ID just below the top of the signed 64-bit range, to show it survives the write and the
    // read unchanged.
    store.record(0x7FFFFFFFFFFFFFF0, 128);
    ASSERT_TRUE(store.save());
    std::ifstream in(path());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("<key>TrackPersistentID</key>"), std::string::npos) << text;

    AssignedTracks again(path(), log());
    again.load();
    EXPECT_TRUE(again.lookup(0x7FFFFFFFFFFFFFF0, 128));
}

// A missing file is the normal first run: no entries, no log message, and the first save creates
// the file.
TEST_F(AssignedTracksTest, AMissingFileIsAnEmptyListWithoutAWord) {
    AssignedTracks store(path(), log());
    store.load();
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(logged.empty());
    store.record(1, 100);
    EXPECT_TRUE(store.save());
}

TEST_F(AssignedTracksTest, AnUnreadableFileIsSetAsideReportedAndNeverSavedOver) {
    const struct {
        const char* name;
        const char* contents;
    } cases[] = {{"garbage", "not a plist"},
                 {"truncated", "<plist version=\"1.0\"><array><dict><key>BPM</key><integer>1"},
                 {"not an array", "<plist version=\"1.0\"><dict/></plist>"}};
    // n follows the set-aside suffix: the previous case's .corrupt-N file stays in the folder, so
    // each case's file is expected under the next number.
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        std::ofstream(path()) << c.contents;
        AssignedTracks store(path(), log());
        store.load();
        EXPECT_TRUE(store.entries().empty()) << c.name;
        // The unreadable file is moved, not deleted: its bytes must be found unchanged under the
        // numbered name.
        const std::string aside = path() + ".corrupt-" + std::to_string(n);
        std::ifstream in(aside);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), c.contents) << c.name;
        // logged is the fixture's and grows over the cases: one message per unreadable file, each
        // naming where the file was put.
        ASSERT_EQ(logged.size(), static_cast<size_t>(n)) << c.name;
        EXPECT_NE(logged.back().find(aside), std::string::npos) << logged.back();

        // With the bad file moved away, a save writes only this run's entry; the list file is then
        // removed so the next case starts with its own contents.
        store.record(7, 120);
        EXPECT_TRUE(store.save()) << c.name;
        EXPECT_EQ(onDisk(), PropertyList::Array{entry(7, 120)}) << c.name;
        fs::remove(path());
    }
}

TEST_F(AssignedTracksTest, APipeInPlaceOfTheFileIsSetAsideWithoutWaiting) {
    // A named pipe stands where the list file should be; opening a pipe for reading can block
    // until a writer appears, so the load must not wait on it.
    FifoInPlace fifo(path());
    ASSERT_TRUE(fifo.made());
    AssignedTracks store(path(), log());
    store.load();
    EXPECT_FALSE(fifo.readerWasStuck());
    EXPECT_TRUE(store.entries().empty());
    // The pipe itself is set aside like any unreadable file, under the first numbered name.
    EXPECT_TRUE(fs::is_fifo(path() + ".corrupt-1"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(path() + ".corrupt-1"), std::string::npos) << logged[0];
    store.record(7, 120);
    EXPECT_TRUE(store.save());
    EXPECT_EQ(onDisk(), PropertyList::Array{entry(7, 120)});
}

TEST_F(AssignedTracksTest, OddEntriesAreLeftInTheSetAsideFileSoTheRestCanBeSaved) {
    // An ID above the signed range could never be written back, so every later save would fail.
    const std::string contents = R"(<plist version="1.0"><array>
<dict><key>BPM</key><integer>120</integer><key>TrackPersistentID</key><integer>5</integer></dict>
<dict><key>BPM</key><integer>90</integer><key>TrackPersistentID</key><integer>18446744073709551615</integer></dict>
<dict><key>BPM</key><integer>90</integer><key>TrackPersistentID</key><string>6</string></dict>
<dict><key>BPM</key><integer>4294967296</integer><key>TrackPersistentID</key><integer>7</integer></dict>
<dict><key>BPM</key><integer>90</integer><key>TrackPersistentID</key><integer>8</integer><key>X</key><true/></dict>
<string>9</string>
</array></plist>)";
    std::ofstream(path()) << contents;
    AssignedTracks store(path(), log());
    store.load();
    // Of the six elements only the first is a well-formed entry; the others are an ID above the
    // signed range, an ID given as text, a BPM beyond 32 bits, a dictionary with an extra key and
    // an element that is no dictionary.
    EXPECT_EQ(store.entries(), PropertyList::Array{entry(5, 120)});
    ASSERT_EQ(logged.size(), 1u);
    // The single message counts the five entries dropped.
    EXPECT_NE(logged[0].find("5 of its entries"), std::string::npos) << logged[0];
    std::ifstream in(path() + ".corrupt-1");
    // The whole file is set aside as it was, odd entries included, so nothing in it is lost
    // although the store keeps only the good entry.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), contents);
    store.record(10, 100);
    EXPECT_TRUE(store.save());
    // The save writes the good entry read at load and the new one, in that order.
    EXPECT_EQ(onDisk(), (PropertyList::Array{entry(5, 120), entry(10, 100)}));
}

TEST_F(AssignedTracksTest, AnUnreadableFileThatCannotBeSetAsideIsKept) {
    // An unreadable file that cannot be moved aside because every rename fails.
    std::ofstream(path()) << "not a plist";
    FailingRename fileSystem;
    AssignedTracks store(path(), log(), fileSystem);
    store.load();
    ASSERT_EQ(logged.size(), 1u);
    // The message warns that the list will not be saved: saving would overwrite the only copy of
    // the unreadable file.
    EXPECT_NE(logged[0].find("will not be saved"), std::string::npos) << logged[0];
    store.record(1, 100);
    // The save refuses, and the file keeps its bytes exactly.
    EXPECT_FALSE(store.save());
    std::ifstream in(path());
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "not a plist");
    EXPECT_TRUE(store.lookup(1, 100)) << "the list in memory stays current";
}

TEST_F(AssignedTracksTest, FailedWriteKeepsTheListLogsAndIsRetried) {
    FailingRename fileSystem;
    AssignedTracks store(path(), log(), fileSystem);
    store.record(1, 100);
    // The write fails at the rename into place, so no list file appears, and savePending tells
    // that a save is still owed.
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(store.savePending());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(path()), std::string::npos) << logged[0];
    // The log names the file and the reason; "ermission" matches the text of EACCES whatever the
    // case of its first letter.
    EXPECT_NE(logged[0].find("ermission"), std::string::npos) << "the reason: " << logged[0];
    EXPECT_TRUE(store.lookup(1, 100));
    EXPECT_FALSE(fs::exists(path()));

    // Renames work again: the next save writes both the entry of the failed save and the new one.
    fileSystem.fail = false;
    store.record(2, 110);
    EXPECT_TRUE(store.save());
    EXPECT_FALSE(store.savePending());
    EXPECT_EQ(onDisk(), (PropertyList::Array{entry(1, 100), entry(2, 110)})) << "nothing lost by the failure";
}

// The data folder's parent is unusable at start-up (a file stands in its place, which stops root
// as well as a user) and is mended, with the list that was kept there, before the next save: the
// save reads that list and keeps its entries with this run's.
TEST_F(AssignedTracksTest, AListWhoseFolderCouldNotBeFoundAtLoadIsReadAndJoinedAtTheNextSave) {
    // data stands where XDG_DATA_HOME points; kept holds an earlier run's list, of IDs 1 and 2,
    // under the folder named after the executable.
    const fs::path data = folder / "data";
    const fs::path kept = folder / "kept";
    fs::create_directories(kept / "Beatwick");
    {
        AssignedTracks before((kept / "Beatwick" / AssignedTracks::kFileName).string(), log());
        before.record(1, 100);
        before.record(2, 110);
        ASSERT_TRUE(before.save());
    }
    // A plain file in the place of the data folder, so no folder can be found or made below it.
    std::ofstream(data) << "in the way";
    DirectoryLocations::Environment environment;
    // Only XDG_DATA_HOME is set in this environment; every other variable reads as unset.
    environment.variable = [&](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "XDG_DATA_HOME") return data.string();
        return std::nullopt;
    };
    environment.executableName = [] { return std::string("Beatwick"); };
    environment.log = [this](const std::string& m) { logged.push_back(m); };
    // The store is given a function for its folder rather than a path, so a later save asks for
    // the folder again and can find the mended one.
    AssignedTracks store(
        [locations = DirectoryLocations(environment)] { return locations.applicationSupportDirectory(); },
        log());
    store.load();
    // Nothing could be read at load, so this run starts with an empty list.
    EXPECT_TRUE(store.entries().empty());
    store.record(3, 120);
    store.record(1, 130);
    // The folder still cannot be reached: the save fails and stays pending.
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(store.savePending());

    fs::remove(data);
    // The kept folder is moved into the data folder's place, bringing the earlier list with it.
    fs::rename(kept, data);
    EXPECT_TRUE(store.save()) << "the retry finds the mended folder";
    const fs::path file = data / "Beatwick" / AssignedTracks::kFileName;
    EXPECT_EQ(store.path(), file.string());
    auto read = PropertyListSerialization::propertyListWithContentsOfFile(file.string());
    ASSERT_TRUE(read.ok()) << read.error();
    // The earlier list, 1 at 100 and 2 at 110, joined with this run's 3 at 120 and 1 at 130: 1 is
    // replaced and moves to the end, giving 2, 3, 1.
    EXPECT_EQ(read.value(), PropertyList(PropertyList::Array{entry(2, 110), entry(3, 120), entry(1, 130)}));
    // The entries read at the save also become part of the list in memory.
    EXPECT_TRUE(store.lookup(2, 110)) << "the list read is looked up too";
}

// A list found at a save that cannot be read is set aside as at start-up, and this run's entries
// are saved; one that can be neither read nor set aside is never written over.
TEST_F(AssignedTracksTest, AnUnreadableListFoundAtASaveIsNeverWrittenOver) {
    const struct {
        const char* name;
        bool canSetAside;
    } cases[] = {{"set aside", true}, {"cannot be set aside", false}};
    for (const auto& c : cases) {
        // Each case starts from a fresh folder, so the set-aside name starts again at .corrupt-1.
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(path()) << "not a plist";
        // Only the list itself cannot be moved: the save's own rename into place works.
        struct RefusingSetAside : AtomicFileSystem {
            std::string list;
            bool refuse{false};
            // Refuses only a rename whose source is the list file, and only when refuse is set.
            int rename(const std::string& from, const std::string& to) override {
                if (!refuse || from != list) return AtomicFileSystem::rename(from, to);
                errno = EACCES;
                return -1;
            }
        } fileSystem;
        fileSystem.list = path();
        fileSystem.refuse = !c.canSetAside;
        bool found = false;
        AssignedTracks store(
            [&]() -> std::optional<std::string> {
                if (!found) return std::nullopt;
                return folder.string();
            },
            log(), fileSystem);
        store.load();
        store.record(7, 120);
        EXPECT_FALSE(store.save()) << c.name;
        found = true;
        // Once found, the save meets the unreadable file: set aside, the save goes on; not
        // movable, the save refuses.
        EXPECT_EQ(store.save(), c.canSetAside) << c.name;
        if (c.canSetAside) {
            EXPECT_EQ(onDisk(), PropertyList::Array{entry(7, 120)}) << c.name;
            std::ifstream aside(path() + ".corrupt-1");
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(aside)), {}), "not a plist") << c.name;
        } else {
            std::ifstream in(path());
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "not a plist") << c.name;
            EXPECT_TRUE(store.lookup(7, 120)) << c.name << ": the list in memory stays current";
        }
    }
}

TEST_F(AssignedTracksTest, NoFolderFailsAndLogs) {
    // An empty path: the save fails and logs one message.
    AssignedTracks store("", log());
    store.record(1, 100);
    EXPECT_FALSE(store.save());
    EXPECT_EQ(logged.size(), 1u);
}

}  // namespace
