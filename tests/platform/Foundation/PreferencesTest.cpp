/*
 * Tests PreferencesStore, which keeps one property-list dictionary per domain in memory and saves
 * each domain to its own file under the preferences folder. The fixture gives each test a
 * temporary home and a store whose reporter collects messages, and fileOf names a domain's file.
 * setValue changes values only in memory; they reach disk on synchronize. reset drops what a store
 * holds, so its next read goes to the file, and a second PreferencesStore reads what was saved.
 * Unreadable or unwritable content is reported and set aside or left out, never silently written
 * over; AtomicFileSystem subclasses make rename or sync fail on demand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Preferences.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "tests/platform/Foundation/PropertyListPrinter.h"
#include "tests/platform/Foundation/TemporaryHome.h"
#include "tests/support/FifoInPlace.h"

namespace {

class Preferences : public ::testing::Test {
protected:
    Preferences() {
        // Every report is appended to reports, so tests can count the messages and search them for
        // the names they must contain.
        store.setReporter([this](const std::string& message) { reports.push_back(message); });
    }

    std::filesystem::path fileOf(const std::string& domain) const {
        // A domain's file is the domain name plus ".plist" inside the home's preferences folder.
        return home.preferences() / (domain + ".plist");
    }

    TemporaryHome home;
    PreferencesStore store;
    std::vector<std::string> reports;
};

}  // namespace

TEST_F(Preferences, ValuesSurviveInOneXMLFilePerDomain) {
    // The two domains are written separately, and a saved file starts with an XML declaration.
    ASSERT_TRUE(store.setValue("LastUpdateCheck", PropertyList(260000000), "com.orvo.Beatwick"));
    ASSERT_TRUE(store.setValue("allow-half-stars", PropertyList(true), "com.apple.iTunes"));
    ASSERT_TRUE(store.synchronize("com.orvo.Beatwick"));
    ASSERT_TRUE(store.synchronize("com.apple.iTunes"));
    EXPECT_TRUE(TemporaryHome::contents(fileOf("com.orvo.Beatwick")).starts_with("<?xml"));

    // A new store has nothing cached, so its reads come from the files; each key is looked up only
    // in its own domain.
    PreferencesStore later;
    EXPECT_EQ(later.copyValue("LastUpdateCheck", "com.orvo.Beatwick"), PropertyList(260000000));
    EXPECT_EQ(later.copyValue("allow-half-stars", "com.apple.iTunes"), PropertyList(true));
    EXPECT_EQ(later.copyValue("LastUpdateCheck", "com.apple.iTunes"), std::nullopt);

    // Setting std::nullopt removes the key. later.reset() drops what later had already read, so
    // the removal is seen from the file.
    ASSERT_TRUE(store.setValue("LastUpdateCheck", std::nullopt, "com.orvo.Beatwick"));
    ASSERT_TRUE(store.synchronize("com.orvo.Beatwick"));
    later.reset();
    EXPECT_EQ(later.copyValue("LastUpdateCheck", "com.orvo.Beatwick"), std::nullopt);
    EXPECT_TRUE(reports.empty());
}

TEST_F(Preferences, FolderFollowsXDGConfigHomeElseHome) {
    // Before the unset, the folder is the temporary home's preferences folder; without
    // XDG_CONFIG_HOME it falls back to a folder under .config in the home.
    EXPECT_EQ(store.folder(), home.preferences().string());
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(store.folder(), (home.path() / ".config" / "Beatwick" / "Preferences").string());
    // A domain that would leave the folder has no path, and neither does an empty one. A domain
    // with a slash can be set in memory but cannot be saved.
    EXPECT_EQ(store.pathForDomain("../escape"), "");
    EXPECT_EQ(store.pathForDomain(""), "");
    ASSERT_TRUE(store.setValue("k", PropertyList(1), "a/b"));
    EXPECT_FALSE(store.synchronize("a/b"));
}

TEST_F(Preferences, SynchronizeWithoutChangesReadsOutsideEdits) {
    EXPECT_EQ(store.copyValue("allow-half-stars", "com.apple.iTunes"), std::nullopt);
    // The file is written outside the store after the store read the domain as empty; a
    // synchronize with no pending changes reads it again.
    TemporaryHome::write(fileOf("com.apple.iTunes"),
                         "<plist><dict><key>allow-half-stars</key><true/></dict></plist>");
    ASSERT_TRUE(store.synchronize("com.apple.iTunes"));
    EXPECT_EQ(store.copyValue("allow-half-stars", "com.apple.iTunes"), PropertyList(true));
}

TEST_F(Preferences, CorruptFilesAreSetAsideAndReportedNeverOverwritten) {
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"not a property list", "KeepTrack = YES"},
        {"truncated", "<?xml version=\"1.0\"?><plist><dict><key>KeepTrack</key>"},
        {"an array at the top", "<plist><array><true/></array></plist>"},
    };
    // n follows the set-aside suffix. Earlier copies stay in place, so the first case's file
    // becomes .corrupt-1, the second's .corrupt-2, and so on.
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        store.reset();
        reports.clear();
        const auto file = fileOf("com.orvo.Beatwick");
        TemporaryHome::write(file, c.contents);
        // An unreadable file reads as an empty domain and is renamed aside, and the one report
        // names the new path.
        EXPECT_EQ(store.copyDomain("com.orvo.Beatwick"), PropertyList::Dictionary{}) << c.name;
        const auto aside = home.preferences() / ("com.orvo.Beatwick.plist.corrupt-" + std::to_string(n));
        EXPECT_EQ(TemporaryHome::contents(aside), c.contents) << c.name;
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_NE(reports[0].find(aside.string()), std::string::npos) << reports[0];

        // Saving afterwards creates a new file and leaves the set-aside copy unchanged.
        ASSERT_TRUE(store.setValue("KeepTrack", PropertyList(false), "com.orvo.Beatwick"));
        ASSERT_TRUE(store.synchronize("com.orvo.Beatwick")) << c.name;
        EXPECT_EQ(TemporaryHome::contents(aside), c.contents) << c.name;
        EXPECT_EQ(PreferencesStore().copyValue("KeepTrack", "com.orvo.Beatwick"), PropertyList(false));
    }
}

// A pipe in place of the file would hang the first read for ever: it is set aside like a
// corrupt file, and the domain starts empty and is saved as a file again.
TEST_F(Preferences, APipeInPlaceOfTheFileIsSetAsideWithoutWaiting) {
    const auto file = fileOf("com.orvo.Beatwick");
    std::filesystem::create_directories(file.parent_path());
    // FifoInPlace puts a named pipe where the file should be; readerWasStuck tells whether a read
    // blocked on it.
    FifoInPlace fifo(file.string());
    ASSERT_TRUE(fifo.made());
    EXPECT_EQ(store.copyDomain("com.orvo.Beatwick"), PropertyList::Dictionary{});
    EXPECT_FALSE(fifo.readerWasStuck());
    const auto aside = home.preferences() / "com.orvo.Beatwick.plist.corrupt-1";
    // The pipe itself is moved aside, and the report says it is not a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(aside));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("not a regular file"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find(aside.string()), std::string::npos) << reports[0];

    ASSERT_TRUE(store.setValue("KeepTrack", PropertyList(false), "com.orvo.Beatwick"));
    ASSERT_TRUE(store.synchronize("com.orvo.Beatwick"));
    // The next save puts a regular file in its place.
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(PreferencesStore().copyValue("KeepTrack", "com.orvo.Beatwick"), PropertyList(false));
}

TEST_F(Preferences, AFileThatCannotBeSetAsideIsNeverWritten) {
    const auto file = fileOf("com.orvo.Beatwick");
    TemporaryHome::write(file, "garbage");
    // NoRename makes every rename fail with EACCES, so the corrupt file cannot be set aside.
    // synchronize then returns false, and the garbage stays as it was rather than being written
    // over.
    struct NoRename : AtomicFileSystem {
        int rename(const std::string&, const std::string&) override {
            errno = EACCES;
            return -1;
        }
    } noRename;
    // The store takes an empty first argument and the failing file system. Its reporter is set
    // separately, since it belongs to this store and not to the fixture's.
    PreferencesStore blocked({}, noRename);
    blocked.setReporter([this](const std::string& message) { reports.push_back(message); });
    ASSERT_TRUE(blocked.setValue("KeepTrack", PropertyList(true), "com.orvo.Beatwick"));
    EXPECT_FALSE(blocked.synchronize("com.orvo.Beatwick"));
    EXPECT_EQ(TemporaryHome::contents(file), "garbage");
    EXPECT_FALSE(reports.empty());
}

TEST_F(Preferences, AValueNoFileCanHoldIsRefusedWithoutBlockingOthers) {
    // 2^64 - 1 is above 2^63 - 1, the largest integer the writers accept, so setValue refuses it
    // with one report; the refusal does not hold back the BPM value set next.
    EXPECT_FALSE(store.setValue("Huge", PropertyList(~uint64_t{0}), "com.orvo.Beatwick"));
    EXPECT_EQ(reports.size(), 1u);
    ASSERT_TRUE(store.setValue("BPM", PropertyList(120), "com.orvo.Beatwick"));
    ASSERT_TRUE(store.synchronize("com.orvo.Beatwick"));
    EXPECT_EQ(PreferencesStore().copyDomain("com.orvo.Beatwick"), (PropertyList::Dictionary{{"BPM", 120}}));
}

// A setting stored whole again (the shortcuts, after the user records one) while one of its
// records, read from the file, cannot be written: the new setting is set without that record,
// which is named, and nothing else of it is lost. A setting with nothing writable is refused.
TEST_F(Preferences, ASettingSetWithARecordNoFileCanHoldIsSetWithoutThatRecord) {
    // modifierFlags of 1 << 63 is one past the writable limit, so only "Next" is dropped. setValue
    // still succeeds, the stored setting keeps "Assign", and the report names the dropped record
    // by its path of keys.
    const PropertyList recorded = PropertyList::Dictionary{{"keyCode", 0}, {"modifierFlags", 1048576}};
    const PropertyList shortcuts = PropertyList::Dictionary{
        {"Assign", recorded},
        {"Next",
         PropertyList::Dictionary{{"keyCode", 124}, {"modifierFlags", PropertyList(uint64_t{1} << 63)}}}};
    EXPECT_TRUE(store.setValue("Shortcuts", shortcuts, "com.orvo.Beatwick"));
    EXPECT_EQ(store.copyValue("Shortcuts", "com.orvo.Beatwick"),
              PropertyList(PropertyList::Dictionary{{"Assign", recorded}}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("\"Shortcuts\" > \"Next\""), std::string::npos) << reports[0];

    reports.clear();
    const PropertyList nothingWritable = PropertyList::Dictionary{
        {"Next", PropertyList::Dictionary{{"modifierFlags", PropertyList(~uint64_t{0})}}}};
    // Here the only record cannot be written, so the whole setting is refused; the value set
    // before stays, with one report.
    EXPECT_FALSE(store.setValue("Shortcuts", nothingWritable, "com.orvo.Beatwick"));
    EXPECT_EQ(store.copyValue("Shortcuts", "com.orvo.Beatwick"),
              PropertyList(PropertyList::Dictionary{{"Assign", recorded}}))
        << "the setting before stays";
    EXPECT_EQ(reports.size(), 1u);
}

// The reader takes integers up to 2^64 - 1, the writers refuse those above 2^63 - 1: such a value
// read from the file is left out of it, named, and every other setting is still saved.
TEST_F(Preferences, AValueReadThatNoFileCanHoldIsLeftOutAndTheRestIsSaved) {
    struct Case {
        const char* name;
        const char* value;
    };
    // 2^63 is one past the writable limit and 2^64 - 1 is the largest value the reader takes; the
    // second case nests it inside a dictionary and an array.
    const Case cases[] = {
        {"alone", "<integer>9223372036854775808</integer>"},
        {"nested", "<dict><key>Deep</key><array><integer>18446744073709551615</integer></array></dict>"},
    };
    for (const Case& c : cases) {
        reports.clear();
        TemporaryHome::write(fileOf("com.orvo.Beatwick"), std::string("<plist><dict><key>Huge</key>") +
                                                              c.value +
                                                              "<key>KeepTrack</key><true/></dict></plist>");
        store.reset();
        // The file reads even with such integers; the problem appears only when the domain is
        // saved.
        ASSERT_TRUE(store.copyValue("Huge", "com.orvo.Beatwick")) << c.name << ": the file reads";
        ASSERT_TRUE(store.setValue("LastUpdateCheck", PropertyList(260000000), "com.orvo.Beatwick"))
            << c.name;
        EXPECT_TRUE(store.synchronize("com.orvo.Beatwick")) << c.name;
        // The saved domain holds KeepTrack and the new value but no "Huge", and the single report
        // names "Huge".
        EXPECT_EQ(PreferencesStore().copyDomain("com.orvo.Beatwick"),
                  (PropertyList::Dictionary{{"KeepTrack", true}, {"LastUpdateCheck", 260000000}}))
            << c.name;
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_NE(reports[0].find("\"Huge\""), std::string::npos) << reports[0];
    }
}

// A binary list of one dictionary whose keys are given as raw string objects (marker and bytes),
// every value true.
static std::string binaryDictionary(const std::vector<std::string>& keys) {
    // Objects are laid out in order: the dictionary first, then the keys, then one true object
    // that every value refers to. The marker carries the key count, key references run from 1 to
    // n, and every value reference is n + 1. The trailer sets one-byte offsets and references, the
    // object count, top object 0 and the offset table's position. For two keys: count 2, key
    // references 1 and 2, value references 3 and 3, four objects. The count must stay below 15.
    std::vector<std::string> objects;
    std::string dictionary(1, static_cast<char>(0xD0 | keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) dictionary += static_cast<char>(i + 1);
    for (size_t i = 0; i < keys.size(); ++i) dictionary += static_cast<char>(keys.size() + 1);
    objects.push_back(dictionary);
    objects.insert(objects.end(), keys.begin(), keys.end());
    objects.push_back(std::string(1, '\x09'));
    std::string out = "bplist00";
    std::string offsets;
    for (const std::string& object : objects) {
        // Each offset is a single byte, so all objects must end before byte 256.
        offsets += static_cast<char>(out.size());
        out += object;
    }
    const size_t table = out.size();
    out += offsets;
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = static_cast<char>(objects.size());
    trailer[31] = static_cast<char>(table);
    return out + trailer;
}

// A key no file can hold (bytes that are not UTF-8) is read with the rest; it is left out of the
// file, named, and the domain is saved, at this save and the next.
TEST_F(Preferences, AKeyReadThatNoFileCanHoldIsLeftOutAndTheRestIsSaved) {
    struct Case {
        const char* name;
        std::string file;
        bool namedInReport;
    };
    const Case cases[] = {
        {"XML key with a raw 0xFF byte",
         "<plist><dict><key>\xFF"
         "Bad</key><true/><key>KeepTrack</key><true/></dict></plist>",
         true},
        {"binary key of bytes ff 42 61 64",
         binaryDictionary({std::string("\x54\xFF"
                                       "Bad",
                                       5),
                           std::string("\x59KeepTrack")}),
         true},
        // UTF-16 D800 alone is no character; the reader drops it.
        {"binary key with a lone surrogate",
         binaryDictionary({std::string("\x62\x00\x61\xD8\x00", 5), std::string("\x59KeepTrack")}), false},
    };
    for (const Case& c : cases) {
        reports.clear();
        TemporaryHome::write(fileOf("com.orvo.Beatwick"), c.file);
        store.reset();
        // Reading KeepTrack shows the rest of the file loaded despite the bad key.
        ASSERT_EQ(store.copyValue("KeepTrack", "com.orvo.Beatwick"), PropertyList(true)) << c.name;
        ASSERT_TRUE(store.setValue("LastUpdateCheck", PropertyList(260000000), "com.orvo.Beatwick"))
            << c.name;
        EXPECT_TRUE(store.synchronize("com.orvo.Beatwick")) << c.name;
        const PropertyList::Dictionary saved = PreferencesStore().copyDomain("com.orvo.Beatwick");
        EXPECT_EQ(saved.at("KeepTrack"), PropertyList(true)) << c.name;
        EXPECT_EQ(saved.at("LastUpdateCheck"), PropertyList(260000000)) << c.name;
        // The reader drops a lone surrogate, so the key that remains can be written and nothing is
        // reported; only the two known values are checked for that case.
        if (c.namedInReport) {
            EXPECT_EQ(saved.size(), 2u) << c.name;
            ASSERT_EQ(reports.size(), 1u) << c.name;
            // The report shows the bad byte escaped as \xFF and says the key is not UTF-8.
            EXPECT_NE(reports[0].find("\"\\xFFBad\""), std::string::npos) << reports[0];
            EXPECT_NE(reports[0].find("not UTF-8"), std::string::npos) << reports[0];
        }
        // A second save must succeed too, so the left-out key does not stay pending and fail later
        // saves.
        ASSERT_TRUE(store.setValue("LastUpdateCheck", PropertyList(260000001), "com.orvo.Beatwick"))
            << c.name;
        EXPECT_TRUE(store.synchronize("com.orvo.Beatwick")) << c.name << ": the next save too";
        EXPECT_EQ(PreferencesStore().copyValue("LastUpdateCheck", "com.orvo.Beatwick"),
                  PropertyList(260000001))
            << c.name;
    }
}

// Deep in a setting, only the record holding what cannot be written is left out: the dictionary
// or array it is a field of (a key counts as a field of its dictionary), so no record is saved
// missing a field; its siblings are saved. A container left with nothing is left out too.
TEST_F(Preferences, OnlyTheRecordHoldingWhatNoFileCanHoldIsLeftOut) {
    const std::string assign =
        "<key>Assign</key><dict><key>keyCode</key><integer>0</integer>"
        "<key>modifierFlags</key><integer>1048576</integer></dict>";
    const PropertyList::Dictionary assignKept{
        {"Assign", PropertyList::Dictionary{{"keyCode", 0}, {"modifierFlags", 1048576}}}};
    struct Case {
        const char* name;
        std::string setting;
        std::optional<PropertyList> saved;
        const char* named;
    };
    // named is the path of the dropped record: "Setting" > "Next" for a dictionary field,
    // "Setting" > [1] for the second element of an array. A bad key inside a record drops that
    // whole record, and a setting left with nothing is dropped entirely, so its saved is nullopt.
    const Case cases[] = {
        {"a shortcut's modifiers of 2^63",
         "<dict>" + assign +
             "<key>Next</key><dict><key>keyCode</key><integer>124</integer>"
             "<key>modifierFlags</key><integer>9223372036854775808</integer></dict></dict>",
         PropertyList(assignKept), "\"Setting\" > \"Next\""},
        {"a key that is not UTF-8 inside a shortcut",
         "<dict>" + assign +
             "<key>Next</key><dict><key>keyCode</key><integer>124</integer>"
             "<key>\xFF</key><integer>1</integer></dict></dict>",
         PropertyList(assignKept), "\"Setting\" > \"Next\""},
        {"a record in an array",
         "<array><dict><key>Name</key><string>kept</string></dict>"
         "<dict><key>Name</key><string>lost</string><key>Count</key>"
         "<integer>18446744073709551615</integer></dict></array>",
         PropertyList(PropertyList::Array{PropertyList::Dictionary{{"Name", "kept"}}}), "\"Setting\" > [1]"},
        {"a setting's only record",
         "<dict><key>Next</key><dict><key>modifierFlags</key><integer>9223372036854775808</integer></dict></"
         "dict>",
         std::nullopt, "\"Setting\" > \"Next\""},
    };
    for (const Case& c : cases) {
        reports.clear();
        TemporaryHome::write(fileOf("com.orvo.Beatwick"), "<plist><dict><key>Setting</key>" + c.setting +
                                                              "<key>KeepTrack</key><true/></dict></plist>");
        store.reset();
        ASSERT_TRUE(store.copyValue("Setting", "com.orvo.Beatwick")) << c.name << ": the file reads";
        ASSERT_TRUE(store.setValue("LastUpdateCheck", PropertyList(260000000), "com.orvo.Beatwick"))
            << c.name;
        EXPECT_TRUE(store.synchronize("com.orvo.Beatwick")) << c.name;
        PropertyList::Dictionary expected{{"KeepTrack", true}, {"LastUpdateCheck", 260000000}};
        // Setting is expected only when some part of it survives.
        if (c.saved) expected.emplace("Setting", *c.saved);
        EXPECT_EQ(PreferencesStore().copyDomain("com.orvo.Beatwick"), expected) << c.name;
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_NE(reports[0].find(c.named), std::string::npos) << reports[0];
    }
}

TEST_F(Preferences, AFailedWriteKeepsTheChangeForTheNextSynchronize) {
    // sync fails once with ENOSPC and then calls through. The first synchronize fails and the file
    // still holds BPM 1; the change stays pending and the second synchronize writes it.
    struct FailOnce : AtomicFileSystem {
        int sync(int fd) override {
            if (failures-- > 0) {
                errno = ENOSPC;
                return -1;
            }
            return AtomicFileSystem::sync(fd);
        }
        int failures{1};
    } failOnce;
    TemporaryHome::write(fileOf("com.orvo.Beatwick"),
                         "<plist><dict><key>BPM</key><integer>1</integer></dict></plist>");
    PreferencesStore flaky({}, failOnce);
    flaky.setReporter([this](const std::string& message) { reports.push_back(message); });
    ASSERT_TRUE(flaky.setValue("BPM", PropertyList(2), "com.orvo.Beatwick"));
    EXPECT_FALSE(flaky.synchronize("com.orvo.Beatwick"));
    EXPECT_EQ(PreferencesStore().copyValue("BPM", "com.orvo.Beatwick"), PropertyList(1));
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(flaky.synchronize("com.orvo.Beatwick"));
    EXPECT_EQ(PreferencesStore().copyValue("BPM", "com.orvo.Beatwick"), PropertyList(2));
}

TEST_F(Preferences, CoreFoundationCallsUseTheSharedStore) {
    // The shared store is reset before and after, so no cached state comes in from other tests or
    // leaks out to them.
    PreferencesStore::shared().reset();
    TemporaryHome::write(fileOf("com.apple.iTunes"),
                         "<plist><dict><key>allow-half-stars</key><true/></dict></plist>");
    EXPECT_EQ(CFPreferencesCopyAppValue("allow-half-stars", "com.apple.iTunes"), PropertyList(true));
    // kCFPreferencesCurrentApplication resolves to the domain that a new store reads back below.
    CFPreferencesSetAppValue("LastUpdateCheck", PropertyList(int32_t{300000000}),
                             kCFPreferencesCurrentApplication);
    EXPECT_TRUE(CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication));
    EXPECT_EQ(PreferencesStore().copyValue("LastUpdateCheck", "com.orvo.Beatwick"), PropertyList(300000000));
    PreferencesStore::shared().reset();
}
