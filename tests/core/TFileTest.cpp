/*
 * Exercises TFile, TFileStream and TTemporaryFileStream against real files in a fresh temporary
 * folder. The FileFolder fixture creates the folder with mkdtemp, turns it into the FSRef that
 * files are specified against, and removes it after each test. Its open helper runs the Specify,
 * CreateFile, OpenFile sequence that the file calls depend on. The tests check how taken names are
 * varied, whole-file and partial transfers, closing, deletion, aliases and the stream marker. They
 * also cover temporary files, including several processes racing for the same temporary names.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "core/streams/TFileStream.h"
#include "core/streams/TTemporaryFileStream.h"
#include "platform/Carbon/MacMemory.h"
#include "platform/Carbon/TickClock.h"

namespace {

HFSUniStr255 nameRecord(const std::string& text) {
    HFSUniStr255 name;
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void.
    EXPECT_EQ(UTF8ToHFSUniStr255(text, &name), noErr) << text;
    return name;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the file in binary mode; a file that cannot be opened yields an empty string, because
    // the stream buffer gives end of input at once.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tfile-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's path; a
        // null return means no folder was made, and the test stops.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        fDir = pattern;
        ASSERT_EQ(FSPathMakeRef(fDir, &fFolder), noErr);
    }
    void TearDown() override { std::filesystem::remove_all(fDir); }

    // A created and opened file of that name.
    std::unique_ptr<TFileStream> open(const std::string& name) {
        auto file = std::make_unique<TFileStream>();
        file->Specify(fFolder, nameRecord(name));
        file->CreateFile(fourCC("ttxt"), fourCC("TEXT"));
        file->OpenFile(fsRdWrPerm);
        return file;
    }

    std::string fDir;
    FSRef fFolder;
};

TEST_F(FileFolder, ATakenNameGetsTheNextFreeVariant) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {{"report.txt", "report.txt"},
                 {"report.txt", "report_1.txt"},
                 {"report.txt", "report_2.txt"},
                 {"notes", "notes"},
                 {"notes", "notes.1"}};
    // The files stay alive in this array so each earlier name is still taken when the next one is
    // created: the second report.txt becomes report_1.txt and the third report_2.txt, while the
    // second notes, having no extension, becomes notes.1.
    std::unique_ptr<TFile> files[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) {
        files[i] = std::make_unique<TFile>();
        files[i]->Specify(fFolder, nameRecord(cases[i].name));
        files[i]->CreateFile(fourCC("ttxt"), fourCC("TEXT"));
        ASSERT_TRUE(files[i]->FileExists()) << cases[i].expected;
        EXPECT_EQ(HFSUniStr255ToUTF8(files[i]->GetName()), cases[i].expected);
        EXPECT_EQ(files[i]->GetPath(), fDir + "/" + cases[i].expected);
    }
}

TEST_F(FileFolder, WholeFileTransfers) {
    auto file = open("data");
    EXPECT_EQ(file->ReadFile(), nullptr) << "an empty file gives no block";
    EXPECT_EQ(file->WriteFile(std::string(100, 'a').data(), 100), 100);
    EXPECT_EQ(file->WriteFile("0123456789", 10), 10);
    EXPECT_EQ(file->GetDataSize(), 10) << "a write replaces the whole contents";
    EXPECT_EQ(file->AppendFile("xy", 2), 2);
    UniqueHandle all(file->ReadFile());
    ASSERT_TRUE(all);
    EXPECT_EQ(std::string(*all.get(), GetHandleSize(all.get())), "0123456789xy");
    // After CloseFile the whole-file calls have no fork to use: reads give null, writes report 0
    // bytes and the size reads as 0, while the bytes already written stay on disk.
    file->CloseFile();
    EXPECT_EQ(file->ReadFile(), nullptr);
    EXPECT_EQ(file->WriteFile("a", 1), 0);
    EXPECT_EQ(file->GetDataSize(), 0);
    EXPECT_EQ(readAll(fDir + "/data"), "0123456789xy");
}

// A partial read away from the start gets what remains instead of failing.
TEST_F(FileFolder, ReadBytesTakesWhatRemainsAfterThePosition) {
    auto file = open("data");
    file->WriteFile("0123456789", 10);
    struct Case {
        const char* what;
        SInt32 maxCount;
        UInt16 mode;
        SInt64 offset;
        std::string expected;
    } cases[] = {
        {"from the start", 4, fsFromStart, 0, "0123"},
        {"more than remains", 100, fsFromStart, 6, "6789"},
        {"from the end", 100, fsFromLEOF, -3, "789"},
        {"at the end", 5, fsFromStart, 10, ""},
    };
    // The fsFromLEOF case counts back 3 from the 10-byte end, starting at 7 and getting 789; the
    // last case starts at the end and expects 0 bytes.
    for (const auto& c : cases) {
        // Starts at -1 so that a call which never sets actual fails the count check.
        SInt32 actual = -1;
        UniqueHandle bytes(file->ReadBytes(c.maxCount, c.mode, c.offset, actual));
        EXPECT_EQ(actual, static_cast<SInt32>(c.expected.size())) << c.what;
        // A read that yields no block is treated as the empty text.
        std::string got = bytes ? std::string(*bytes.get(), GetHandleSize(bytes.get())) : "";
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(FileFolder, DeleteInvalidateAndOpenErrors) {
    // A TFile that was never specified: deleting it does not throw, it does not exist, and opening
    // it throws an int error.
    TFile never;
    never.DeleteFile();
    EXPECT_FALSE(never.FileExists());
    EXPECT_THROW(never.OpenFile(fsRdWrPerm), int);

    auto file = open("data");
    FSIORefNum fork = file->GetForkRefNum();
    // Invalidate drops the object's fork number without closing the fork, so the following
    // CloseFile leaves it open; the test then closes it with FSCloseFork itself.
    file->Invalidate();
    file->CloseFile();
    SInt64 size = -1;
    EXPECT_EQ(FSGetForkSize(fork, &size), noErr) << "the fork stays open, the object just forgot it";
    EXPECT_EQ(FSCloseFork(fork), noErr);

    auto other = open("other");
    FSRef ref;
    ASSERT_TRUE(other->GetFile(ref));
    EXPECT_TRUE(other->IsSameFile(ref));
    other->CloseFile();
    other->DeleteFile();
    EXPECT_FALSE(std::filesystem::exists(ref.path));
    EXPECT_FALSE(other->FileExists());
}

TEST_F(FileFolder, AliasesAndURLsNameTheFile) {
    auto file = open("a b.txt");
    FSRef ref;
    file->GetFile(ref);
    // Without a folder to be relative to, MakeAlias gives no alias.
    EXPECT_EQ(file->MakeAlias(nullptr), nullptr);
    UniqueHandle alias(file->MakeAlias(&fFolder));
    ASSERT_TRUE(alias);
    bool changed = true;
    // changed starts true so the check shows that the constructor clears it when the alias
    // resolves to the file unchanged.
    TFile resolved(alias.get(), changed, nullptr);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(resolved.IsSameFile(ref));
    EXPECT_EQ(resolved.GetURL(), "file://" + fDir + "/a%20b.txt");
}

TEST_F(FileFolder, FileStreamMarkerIsTheForkMark) {
    auto file = open("stream");
    // WriteBlock moves the marker along, so after 10 bytes the marker and the length are both 10.
    file->WriteBlock("0123456789", 10);
    EXPECT_EQ(file->GetMarker(), 10);
    EXPECT_EQ(file->GetLength(), 10);
    file->SetMarker(4, kStreamFromStart);
    char bytes[8];
    SInt32 count = 8;
    // Asking for 8 bytes from marker 4 of a 10-byte file delivers the 6 that remain and returns
    // eofErr.
    EXPECT_EQ(file->GetBytes(bytes, count), eofErr);
    EXPECT_EQ(count, 6);
    // Cutting the length below the marker pulls the marker back to the new end.
    file->SetLength(3);
    EXPECT_EQ(file->GetMarker(), 3);
    // A marker past the end of the file throws an int error rather than being clamped.
    EXPECT_THROW(file->SetMarker(20, kStreamFromStart), int);
}

TEST(TTemporaryFileStream, PrivateExclusiveAndGoneWhenDestroyed) {
    PrivateTemporaryItems temporary;  // another run of this test would take the same names
    ManualTickSource clock;
    // Both streams are created while the tick stays at 777000, so the first takes that number as
    // its name and the second must find another free name.
    clock.set(777000);
    ScopedTickSource scoped(clock);
    FSRef first, second;
    {
        TTemporaryFileStream a;
        TTemporaryFileStream b;  // the same tick: a free name, never the same file
        ASSERT_TRUE(a.GetFile(first));
        ASSERT_TRUE(b.GetFile(second));
        EXPECT_NE(first.path, second.path);
        EXPECT_EQ(HFSUniStr255ToUTF8(a.GetName()), "777000");
        a.WriteBlock("abc", 3);
        b.WriteBlock("de", 2);
        EXPECT_EQ(readAll(first.path), "abc");
        EXPECT_EQ(readAll(second.path), "de");
        // The folder holding the temporary files must be open only to its owner, mode 0700.
        struct stat folder {};
        ASSERT_EQ(::stat(std::filesystem::path(first.path).parent_path().c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
    }
    // Leaving the block destroyed both streams, and with them their files.
    EXPECT_FALSE(std::filesystem::exists(first.path));
    EXPECT_FALSE(std::filesystem::exists(second.path));
}

// Processes that name their temporary files alike race for each free name; every one still gets a
// file of its own (the test suite's own parallel runs hit this with names made from the same tick).
TEST(TTemporaryFileStream, ProcessesRacingForOneNameEachGetAFileOfTheirOwn) {
    constexpr int kProcesses = 6;
    constexpr int kFilesEach = 40;
    // The shared name includes the parent's pid, so every child of this run competes for the same
    // names while other runs use different ones.
    const std::string name = "race-" + std::to_string(::getpid());
    int start[2];
    // The pipe is a start gate: each child blocks reading it until the parent closes the write end
    // and the read returns end of file.
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            char go;
            (void)!::read(start[0], &go, 1);  // all start together when the parent closes the pipe
            // status stays 0 only when every creation succeeded and every file kept its own text;
            // _exit ends the child without running the test framework's exit handlers.
            int status = 0;
            try {
                std::vector<std::unique_ptr<TTemporaryFileStream>> files;
                for (int n = 0; n < kFilesEach; ++n) {
                    files.push_back(std::make_unique<TTemporaryFileStream>(name));
                    // Each file gets its own pid:n text, so a file also opened by another creator
                    // would hold that creator's text when read back.
                    const std::string mine = std::to_string(::getpid()) + ":" + std::to_string(n);
                    files.back()->WriteBlock(mine.data(), static_cast<SInt64>(mine.size()));
                }
                // Reading back only after all 40 are created leaves time for other processes to
                // overwrite a file they share.
                for (int n = 0; n < kFilesEach; ++n) {
                    FSRef ref;
                    files[n]->GetFile(ref);
                    if (readAll(ref.path) != std::to_string(::getpid()) + ":" + std::to_string(n)) status = 2;
                }
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t child : children) {
        int status = -1;
        // Waits for every child so none is left running; each must have exited normally with
        // status 0.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a creation failed, 2: a file was shared";
    }
}

}  // namespace
