/*
 * Tests the date, memory, file-name, URL and byte-compare utilities. DatesTest swaps the
 * time-of-day source for FakeNow, which returns the global gFakeNow that SetNow fills, so every
 * date call sees a clock the test controls. It undoes the swap after each test. Dates count
 * seconds since 2001, and kSecondsFrom1970To2001 converts the Unix times in the cases. The
 * file-name tests work in a TestFolder and create files with Touch, so that each search for a free
 * name sees the names already taken.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "TestFolder.h"
#include "core/UDates.h"
#include "core/UFileUtilities.h"
#include "core/UMemory.h"
#include "platform/Carbon/DateEpochs.h"

namespace {

// FakeNow reads this whenever a date function asks for the time; only SetNow changes it.
timeval gFakeNow{};
timeval FakeNow() {
    return gFakeNow;
}

// Runs the date functions on a clock the test sets.
class DatesTest : public testing::Test {
protected:
    void SetUp() override { SetTimeOfDaySource(FakeNow); }
    // Undoes the SetUp swap by passing nullptr after each test.
    void TearDown() override { SetTimeOfDaySource(nullptr); }
    static void SetNow(long seconds, long microseconds) { gFakeNow = {seconds, microseconds}; }
};

void Touch(const std::string& path) {
    // Creates or truncates the file and writes one byte; the temporary stream closes the file at
    // the end of the statement.
    std::ofstream(path) << "x";
}

}  // namespace

TEST_F(DatesTest, CurrentDateInBothForms) {
    SetNow(kSecondsFrom1970To2001 + 5, 999999);
    EXPECT_EQ(GetCurrentDate(), 5u) << "seconds since 2001, truncated";
    SetNow(1700000000, 500000);
    // 500000 microseconds add 500 milliseconds; 999 microseconds are under one millisecond and are
    // dropped.
    EXPECT_EQ(GetCurrentDate_ms(), 1700000000ull * 1000 + 500);
    SetNow(1700000000, 999);
    EXPECT_EQ(GetCurrentDate_ms(), 1700000000ull * 1000);
}

TEST_F(DatesTest, RoundsToDays) {
    struct Case {
        UInt32 seconds, down, up;
    };
    // Rounding is to whole days of 86400 seconds: 1 rounds down to 0 and up to 86400, while an
    // exact day stays put.
    const Case cases[] = {{0, 0, 0}, {1, 0, 86400}, {86400, 86400, 86400}, {86401, 86400, 172800}};
    for (const Case& c : cases) {
        EXPECT_EQ(RoundDateDown(c.seconds), c.down) << c.seconds;
        EXPECT_EQ(RoundDateUp(c.seconds), c.up) << c.seconds;
    }
}

TEST_F(DatesTest, ParsesInternetDates) {
    // 2025-06-03 14:05:09 UTC
    const UInt32 when = static_cast<UInt32>(1748959509 - kSecondsFrom1970To2001);
    struct Case {
        const char* text;
        UInt32 expected;
    };
    // All valid forms name the same moment: 16:05 at +0200 and 09:05 EST are both 14:05 UTC, the
    // two-digit 25 is read as 2025, and the form without seconds is 9 seconds earlier. An unknown
    // month, a two-digit zone offset, the year 1999 and hour 25 each give 0.
    const Case cases[] = {
        {"Tue, 03 Jun 2025 14:05:09 GMT", when}, {"Tue, 03-Jun-2025 14:05:09 GMT", when},
        {"03 Jun 2025 14:05:09 +0000", when},    {"Tue, 03 Jun 2025 16:05:09 +0200", when},
        {"Tue, 03 Jun 2025 09:05:09 EST", when}, {"3 June 2025 14:05 GMT", when - 9},
        {"Tue, 03 Jun 25 14:05:09 UT", when},    {"not a date", 0},
        {"Tue, 03 Foo 2025 14:05:09 GMT", 0},    {"Tue, 03 Jun 2025 14:05:09 +02", 0},
        {"Tue, 03 Jun 1999 14:05:09 GMT", 0},    {"Tue, 03 Jun 2025 25:05:09 GMT", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ExtractDateFromInternetString(c.text), c.expected) << c.text;

    SetNow(1748959509, 0);
    // With no text to parse, both parsers fall back to the current time from the fake clock.
    EXPECT_EQ(ExtractDateFromInternetString(nullptr), when);
    EXPECT_EQ(ExtractDateFromInternetString(""), when);
    EXPECT_EQ(NNTPToDate("garbage"), when);
}

TEST_F(DatesTest, FormatsRoundTrip) {
    for (UInt32 seconds : {0u, 123456789u, 771000000u}) {
        char text[64];
        DateToMsgDate(seconds, text, sizeof text);
        // Each formatted date parses back to the same second, and for these values the NNTP form
        // is 13 characters.
        EXPECT_EQ(ExtractDateFromInternetString(text), seconds) << text;
        DateToNNTP(seconds, text, sizeof text);
        EXPECT_EQ(std::strlen(text), 13u) << text;
        EXPECT_EQ(NNTPToDate(text), seconds) << text;
    }
    UInt32 seconds = 1000000;
    // LocalToGMT shifts the value in place and returns the offset it subtracted; GMTToLocal adds
    // that offset back.
    const SInt32 offset = LocalToGMT(seconds);
    EXPECT_EQ(seconds, static_cast<UInt32>(1000000 - offset));
    GMTToLocal(seconds);
    EXPECT_EQ(seconds, 1000000u);
}

TEST(MemoryOwners, AllocateCopyAndRelease) {
    StPointerBlock zeros(16, true, true);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(zeros.Get()[i], 0) << i;
    // Copying makes a new block of the same 16-byte size instead of sharing the pointer.
    StPointerBlock copy(zeros);
    EXPECT_NE(copy.Get(), zeros.Get());
    EXPECT_EQ(GetPtrSize(copy), 16);

    // A negative size throws an int; with false as the second argument the owner is left empty
    // instead.
    EXPECT_THROW(StHandleBlock(-1), int);
    StHandleBlock quiet(-1, false);
    EXPECT_EQ(quiet.Get(), nullptr);

    StHandleBlock block(4);
    std::memcpy(*block.Get(), "abcd", 4);
    StHandleBlock duplicate(block);
    EXPECT_NE(duplicate.Get(), block.Get());
    EXPECT_EQ(std::memcmp(*duplicate.Get(), "abcd", 4), 0);
    // Release gives up ownership but keeps the handle, so after Adopt(nullptr) drops it the test
    // must dispose it itself.
    Handle kept = block.Release();
    EXPECT_EQ(block.Get(), kept) << "released but still held";
    block.Adopt(nullptr);  // not owned any more, so not disposed
    DisposeHandle(kept);

    // Wrapped with false, the block stays with duplicate, and Dispose does not free it.
    StHandleBlock notOwned(duplicate.Get(), false);
    notOwned.Dispose();
    EXPECT_EQ(GetHandleSize(duplicate.Get()), 4) << "a block that is not owned survives";
    EXPECT_THROW(StHandleLocker(nullptr), int);
}

TEST(BlockCompareTest, OrdersUnsignedBytesThenLengths) {
    const unsigned char a[] = {1, 2};
    const unsigned char b[] = {1, 2, 3};
    const unsigned char high[] = {0xFF};
    const unsigned char low[] = {0x01};
    // With equal common bytes the shorter block is smaller; with one length both blocks are
    // compared over 2 bytes and match; bytes compare unsigned, and the result is their difference,
    // 0xFF minus 0x01.
    EXPECT_EQ(BlockCompare(a, b, 2, 3), -1);
    EXPECT_EQ(BlockCompare(b, a, 3, 2), 1);
    EXPECT_EQ(BlockCompare(a, b, 2), 0);
    EXPECT_EQ(BlockCompare(high, low, 1), 0xFE);
}

TEST(FreeFileName, NumbersBeforeTheExtensionOrAfterTheName) {
    TestFolder folder;
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(folder.path(), &ref), noErr);
    Touch(folder / "report.txt");
    Touch(folder / "notes");

    const struct {
        const char* name;
        OSStatus (*search)(const FSRef*, std::string*);
        const char* expected;
    } cases[] = {
        {"report.txt", AppendUnicodeNameWithFiletype, "report_1.txt"},
        {"report.txt", AppendUnicodeNameWithFiletype, "report_2.txt"},
        {"report.txt", AppendUnicodeName, "report_3.txt"},
        {"notes", AppendUnicodeName, "notes.1"},
        {"notes", AppendUnicodeName, "notes.2"},
        {".profile", AppendUnicodeName, ".profile.1"},
    };
    // Both searches put the number before the extension, so report.txt gives report_1, report_2
    // and report_3 as each is created; notes, and .profile whose only dot leads the name, get the
    // number after a dot at the end. fnfErr signals that the name is free.
    for (const auto& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(c.search(&ref, &name), fnfErr) << c.name;
        EXPECT_EQ(name, c.expected) << c.name;
        Touch(folder / name);  // the caller creates it, so the next search moves on
    }
}

TEST(FreeFileName, BadNamesBecomeUntitledOtherErrorsEndTheSearch) {
    TestFolder folder;
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(folder.path(), &ref), noErr);
    Touch(folder / "untitled.1");

    std::string tooLong(300, 'n');
    // A 300-character name is replaced by untitled, and its first free variant here is untitled.2
    // because untitled.1 exists.
    EXPECT_EQ(AppendUnicodeName(&ref, &tooLong), fnfErr);
    EXPECT_EQ(tooLong, "untitled.2");

    // A "folder" that is a file: every look-up fails with something other than free or taken.
    Touch(folder / "plain");
    FSRef notAFolder;
    ASSERT_EQ(FSPathMakeRef(folder / "plain", &notAFolder), noErr);
    std::string name = "report.txt";
    // Searching inside a plain file fails with dirNFErr and leaves the name alone; a null folder
    // gives paramErr.
    EXPECT_EQ(AppendUnicodeName(&notAFolder, &name), dirNFErr);
    EXPECT_EQ(name, "report.txt") << "the name is left as it was";
    EXPECT_EQ(AppendUnicodeName(nullptr, &name), paramErr);
}

TEST(FileNames, MadeValid) {
    struct Case {
        const char* name;
        const char* mac;
        const char* set;
    };
    // Both conversions turn the leading dot into an underscore and the colon and slash into
    // hyphens; for the 30-character name MakeSetFileName keeps the last 25 characters behind a
    // tilde, 26 in all, while MakeMacFileName keeps it whole.
    const Case cases[] = {
        {".hidden:a/b", "_hidden-a-b", "_hidden-a-b"},
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxyz0123", "~fghijklmnopqrstuvwxyz0123"},
    };
    for (const Case& c : cases) {
        unsigned char name[256];
        LoadPStrFromCStr(name, c.name);
        MakeMacFileName(name);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), c.mac) << c.name;
        LoadPStrFromCStr(name, c.name);
        MakeSetFileName(name);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), c.set) << c.name;
    }
    unsigned char name[256] = {3, 'o', 'l', 'd'};
    LoadPStrFromCStr(name, nullptr);
    EXPECT_EQ(name[0], 0) << "no text is the empty text";
}

TEST(FilesByURL, OpenAndReportErrors) {
    TestFolder folder;
    Touch(folder / "a b.txt");
    int error = -1;
    UniqueFile file = CFURL_fopen(FileURLFromPath(folder / "a b.txt"), "r", error);
    EXPECT_TRUE(file);
    EXPECT_EQ(error, 0);
    // A URL that is not a file URL has no path, so nothing opens and error stays 0; a missing file
    // gives ENOENT from the open.
    EXPECT_FALSE(CFURL_fopen("http://example.org/x", "r", error));
    EXPECT_EQ(error, 0) << "no path";
    EXPECT_FALSE(CFURL_fopen(FileURLFromPath(folder / "missing"), "r", error));
    EXPECT_EQ(error, ENOENT);
    // The first delete removes the file and the second reports fnfErr; an empty URL gives a code
    // of its own.
    EXPECT_EQ(CFURL_delete(FileURLFromPath(folder / "a b.txt")), noErr);
    EXPECT_EQ(CFURL_delete(FileURLFromPath(folder / "a b.txt")), fnfErr);
    EXPECT_EQ(CFURL_delete(""), 0x6e696c50);
}

TEST(URLTypes, ByPrefix) {
    const std::pair<const char*, int> cases[] = {{"\x12<HTTP://x.org/abc>", 1},
                                                 {"\x07www.x.y", 1},
                                                 {"\x0bmailto:a@b", 2},
                                                 {"\x07news:x.", 3},
                                                 {"\x07nntp:x.", 3},
                                                 {"\x05"
                                                  "ftp:x",
                                                  0}};
    for (const auto& [text, type] : cases)
        EXPECT_EQ(GetURLType(reinterpret_cast<ConstStr255Param>(text)), type) << text + 1;
}

TEST_F(DatesTest, MsgDateToDateFallsBackToTheInternetParserThenNow) {
    const UInt32 now = 771000000;
    SetNow(kSecondsFrom1970To2001 + now, 0);
    struct Case {
        const char* name;
        const char* text;
        UInt32 expected;
    };
    // Text that MsgDateToDate cannot read itself goes to the internet-date parser, which reads the
    // RFC 3339 form; a date after the fake now, unreadable text and null all give now.
    const Case cases[] = {
        {"message date", "Sat, 07 Jun 2025 14:05:09 GMT",
         static_cast<UInt32>(1749305109 - kSecondsFrom1970To2001)},
        {"RFC 3339 only the second parser reads", "2024-06-07T10:00:00Z",
         static_cast<UInt32>(1717754400 - kSecondsFrom1970To2001)},
        {"far future becomes now", "Sat, 07 Jun 2070 14:05:09 GMT", now},
        {"garbage becomes now", "never", now},
        {"null becomes now", nullptr, now},
    };
    for (const Case& c : cases) EXPECT_EQ(MsgDateToDate(c.text), c.expected) << c.name;
}
