/*
 * Checks the line, response and chunk readers against memory strings, C files, handle streams,
 * file streams and open forks, so the same bytes must split the same way from every source.
 * Helpers build each source from a string: StreamOf copies the bytes into a handle, TempFile into
 * a tmpfile, and TempFork into a file in a TestFolder opened as a fork. ReadAll calls any reader
 * until it answers false and collects each NUL-terminated buffer. Further tests cover
 * dot-terminated lines and responses, chunks cut back to whole lines, and a failing medium, which
 * must raise a thrown code rather than look like the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "core/ULineReaders.h"
#include "core/streams/TFileStream.h"
#include "core/streams/THandleStream.h"
#include "platform/Carbon/MacMemory.h"

namespace {

using Lines = std::vector<std::string>;

THandleStream StreamOf(const std::string& bytes) {
    // For empty input the block has size zero and the memcpy is skipped.
    Handle block = NewHandle(static_cast<Size>(bytes.size()));
    if (!bytes.empty()) std::memcpy(*block, bytes.data(), bytes.size());
    return THandleStream(block);
}

// A stream whose medium fails after its first `readable` bytes: a read reaching past them moves
// what it can and answers ioErr.
class FailingStream : public THandleStream {
public:
    FailingStream(const std::string& bytes, SInt64 readable)
        : THandleStream(StreamOf(bytes)), fReadable(readable) {}
    // left is how many bytes can still be read before the failure point, counted from the marker
    // and never below zero. A read within that passes through. Otherwise only left bytes are moved
    // and ioErr is returned; count becomes 0 if even that smaller read fails. For example, with 6
    // readable bytes, a 64-byte read from the start moves "one\r\nt" and answers ioErr.
    OSStatus GetBytes(void* buffer, SInt32& count) override {
        const SInt64 left = std::max<SInt64>(fReadable - GetMarker(), 0);
        if (count <= left) return THandleStream::GetBytes(buffer, count);
        count = static_cast<SInt32>(left);
        if (THandleStream::GetBytes(buffer, count) != noErr) count = 0;
        return ioErr;
    }

private:
    SInt64 fReadable;
};

// Returns the int that call throws, or nullopt if it throws nothing, so a test can tell "no throw"
// apart from any code. Exceptions of other types pass through.
std::optional<int> ThrownCode(const std::function<void()>& call) {
    try {
        call();
    } catch (int code) {
        return code;
    }
    return std::nullopt;
}

// A C file holding the bytes, positioned at the start; closed at the end of the scope.
struct TempFile {
    // tmpfile opens the file for both writing and reading, and the rewind lets reads start from
    // the first byte just written.
    explicit TempFile(const std::string& bytes) : file(std::tmpfile()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
    }
    ~TempFile() { std::fclose(file); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::FILE* file;
};

// An open fork on a file holding the bytes.
struct TempFork {
    explicit TempFork(const std::string& bytes) {
        std::ofstream(folder / "data", std::ios::binary) << bytes;
        FSRef ref;
        EXPECT_EQ(FSPathMakeRef(folder / "data", &ref), noErr);
        EXPECT_EQ(FSOpenFork(&ref, fsRdPerm, &refNum), noErr);
    }
    // Members are destroyed after the destructor body, so the fork is closed before folder removes
    // its files.
    ~TempFork() { EXPECT_EQ(FSCloseFork(refNum), noErr); }
    TempFork(const TempFork&) = delete;
    TempFork& operator=(const TempFork&) = delete;
    TestFolder folder;
    FSIORefNum refNum{-1};
};

struct LineCase {
    const char* name;
    std::string input;
    // The size includes the terminating NUL, so a buffer of 8 holds lines of at most 7 characters.
    size_t bufferSize;
    Lines lines;
};

// A 19-character line in a buffer of 8 comes out as 7, 7 and 5 characters. A line of exactly 7
// followed by CR LF must not give an extra empty line. The last case puts the CR at byte 511 and
// the LF at byte 512.
const LineCase kLineCases[] = {
    {"LF", "one\ntwo\n", 16, {"one", "two"}},
    {"CR", "one\rtwo\r", 16, {"one", "two"}},
    {"CR LF", "one\r\ntwo\r\n", 16, {"one", "two"}},
    {"mixed ends", "a\rb\nc\r\nd\n\re", 16, {"a", "b", "c", "d", "e"}},
    {"no end at the last line", "one\ntwo", 16, {"one", "two"}},
    {"empty lines are skipped", "\n\none\r\n\r\n\ntwo\n\n", 16, {"one", "two"}},
    {"nothing", "", 16, {}},
    {"only line ends", "\r\n\r\n", 16, {}},
    {"line longer than the buffer", "0123456789abcdefXYZ\nok", 8, {"0123456", "789abcd", "efXYZ", "ok"}},
    {"line that just fills the buffer", "1234567\r\nnext", 8, {"1234567", "next"}},
    {"CR LF across the stream's read-ahead",
     std::string(511, 'x') + "\r\nnext",
     1024,
     {std::string(511, 'x'), "next"}},
};

template <class Read>
Lines ReadAll(Read read, size_t bufferSize) {
    Lines lines;
    // The buffer starts filled with '#', so a reader that answers true without writing a NUL shows
    // up as stray characters.
    std::vector<char> buffer(bufferSize, '#');
    while (read(buffer.data(), bufferSize)) {
        lines.emplace_back(buffer.data());
        // The cap stops the loop if a reader keeps answering true without moving forward.
        if (lines.size() > 100) break;  // a reader that stops advancing
    }
    return lines;
}

}  // namespace

TEST(LineReaders, SplitLinesAlikeFromEverySource) {
    for (const LineCase& c : kLineCases) {
        const char* text = c.input.c_str();
        EXPECT_EQ(ReadAll([&](char* b, size_t n) { return ReadLine(text, b, n); }, c.bufferSize), c.lines)
            << "memory: " << c.name;

        TempFile file(c.input);
        EXPECT_EQ(ReadAll([&](char* b, size_t n) { return ReadLineFromFile(file.file, b, n); }, c.bufferSize),
                  c.lines)
            << "C file: " << c.name;

        THandleStream stream = StreamOf(c.input);
        EXPECT_EQ(ReadAll([&](char* b, size_t n) { return ReadLineFromStream(stream, b, n); }, c.bufferSize),
                  c.lines)
            << "stream: " << c.name;
        // The stream reader must also use up the line end after the last line, leaving the marker
        // at the end.
        EXPECT_EQ(stream.GetMarker(), stream.GetLength()) << "stream: " << c.name;

        TestFolder folder;
        std::ofstream(folder / "lines", std::ios::binary) << c.input;
        FSRef ref;
        ASSERT_EQ(FSPathMakeRef(folder / "lines", &ref), noErr);
        TFileStream fileStream(ref);
        // The file stream must be opened before reading.
        fileStream.OpenFile(fsRdPerm);
        EXPECT_EQ(
            ReadAll([&](char* b, size_t n) { return ReadLineFromStream(fileStream, b, n); }, c.bufferSize),
            c.lines)
            << "file stream: " << c.name;
    }
}

TEST(LineReaders, BinaryLinesKeepNulBytesAndTinyBuffersReadNothing) {
    TempFile file(std::string("a\0b\nc", 5));
    char buffer[8];
    size_t length = 0;
    // ReadBinaryLine reports the length, so the NUL inside the line is kept.
    ASSERT_TRUE(ReadBinaryLine(file.file, buffer, sizeof buffer, length));
    EXPECT_EQ(std::string(buffer, length), std::string("a\0b", 3));
    // A size of 1 has no room for a byte and its NUL. The next read still returns "c", which shows
    // this call used up nothing.
    EXPECT_FALSE(ReadLineFromFile(file.file, buffer, 1)) << "no room for a byte and its NUL";
    ASSERT_TRUE(ReadBinaryLine(file.file, buffer, sizeof buffer, length));
    EXPECT_EQ(std::string(buffer, length), "c");
    EXPECT_FALSE(ReadBinaryLine(file.file, buffer, sizeof buffer, length));
}

TEST(LineReaders, StreamEndsAtALoneDot) {
    // Only a line holding a single "." answers false. ".." and ".x" come back as they are, not
    // unstuffed, and reading after the dot goes on with the following line.
    THandleStream stream = StreamOf("one\r\n..\r\n.x\r\n.\r\nafter");
    char buffer[16];
    EXPECT_TRUE(ReadLineFromStream(stream, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "one");
    EXPECT_TRUE(ReadLineFromStream(stream, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "..");
    EXPECT_TRUE(ReadLineFromStream(stream, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, ".x");
    EXPECT_FALSE(ReadLineFromStream(stream, buffer, sizeof buffer)) << "the lone dot";
    EXPECT_TRUE(ReadLineFromStream(stream, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "after");
}

TEST(LineReaders, ResponsesEndAtTheDotLine) {
    char buffer[64];
    {
        // The status line is read first. The response then joins the inner lines with CR LF, keeps
        // the empty line, and drops the line end before the ".".
        THandleStream stream = StreamOf("200 list\r\nline 1\r\n\r\nline 3\r\n.\r\nnext");
        ASSERT_TRUE(ReadLineFromStream(stream, buffer, sizeof buffer));
        EXPECT_TRUE(ReadResponseFromStream(stream, buffer, sizeof buffer));
        EXPECT_STREQ(buffer, "line 1\r\n\r\nline 3") << "inner empty lines are kept";
        EXPECT_TRUE(ReadLineFromStream(stream, buffer, sizeof buffer));
        EXPECT_STREQ(buffer, "next");
    }
    {
        THandleStream stream = StreamOf("200 empty\r\n.\r\n");
        ASSERT_TRUE(ReadLineFromStream(stream, buffer, sizeof buffer));
        EXPECT_TRUE(ReadResponseFromStream(stream, buffer, sizeof buffer));
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(stream.GetMarker(), stream.GetLength());
    }
    {
        // With no dot line, the reader answers false and leaves the raw bytes, CR LF included, in
        // the buffer.
        THandleStream stream = StreamOf("no end\r\n");
        EXPECT_FALSE(ReadResponseFromStream(stream, buffer, sizeof buffer));
        EXPECT_STREQ(buffer, "no end\r\n");
    }
}

TEST(LineReaders, ResponsesLongerThanTheBufferReadOnWithoutLosingOrFakingTheEnd) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::pair<bool, std::string>> calls;  // each call's answer and text
    };
    // A buffer of 10 holds 9 characters. "abcdefghi" fits exactly, and the end line after it is
    // still found. With 10 characters the first call answers false with 9, and the next call
    // returns "j" and true. A dot that does not start a line is not taken for the end, so both
    // calls answer false.
    const Case cases[] = {
        {"end line from the buffer's last byte", "abcdefghi\r\n.\r\n", {{true, "abcdefghi"}}},
        {"end line after the buffer's last byte", "abcdefghij\r\n.\r\n", {{false, "abcdefghi"}, {true, "j"}}},
        {"dot that does not start a line", "abcdefghi.\r\n", {{false, "abcdefghi"}, {false, ".\r\n"}}},
    };
    for (const Case& c : cases) {
        THandleStream stream = StreamOf(c.input);
        char buffer[10];
        for (const auto& [answer, text] : c.calls) {
            EXPECT_EQ(ReadResponseFromStream(stream, buffer, sizeof buffer), answer) << c.name;
            EXPECT_EQ(std::string(buffer), text) << c.name;
        }
        // Every case must use up the whole stream, including the end line.
        EXPECT_EQ(stream.GetMarker(), stream.GetLength()) << c.name;
    }
}

namespace {

struct ChunkCase {
    const char* name;
    std::string input;
    Lines chunks;  // with a chunk of at most 7 bytes
};

// Chunks are at most 7 bytes. "ab\ncd\ne" is cut back to its last line end, "ab\ncd\n".
// "a\nbcde\r" ends in a CR whose LF comes next, so it is cut back to "a\n" rather than splitting
// the CR LF. A 7-byte piece with no line end is returned uncut. "abcdef\r" has only the split CR
// LF, so "abcdef" comes back and "\r\nxy" starts the next chunk.
const ChunkCase kChunkCases[] = {
    {"cut back to the last line", "ab\ncd\nefgh\n", {"ab\ncd\n", "efgh\n"}},
    {"CR LF across the chunk's end", "a\nbcde\r\nf", {"a\n", "bcde\r\nf"}},
    {"CR lines", "ab\rcd\ref\r", {"ab\rcd\r", "ef\r"}},
    {"missing final newline", "ab\ncd", {"ab\ncd"}},
    {"line longer than the chunk", "0123456789\nab", {"0123456", "789\nab"}},
    {"long line ending in CR LF", "abcdef\r\nxy", {"abcdef", "\r\nxy"}},
    {"nothing", "", {}},
};

constexpr size_t kChunkSize = 8;

}  // namespace

TEST(ChunkReaders, CutToWholeLinesAndLoseNothing) {
    for (const ChunkCase& c : kChunkCases) {
        TempFile file(c.input);
        EXPECT_EQ(
            ReadAll([&](char* b, size_t n) { return ReadChunkFromFile(file.file, b, n) > 0; }, kChunkSize),
            c.chunks)
            << "C file: " << c.name;

        THandleStream stream = StreamOf(c.input);
        EXPECT_EQ(
            ReadAll([&](char* b, size_t n) { return ReadChunkFromStream(stream, b, n) > 0; }, kChunkSize),
            c.chunks)
            << "stream: " << c.name;

        TempFork fork(c.input);
        Lines chunks;
        char buffer[kChunkSize];
        ByteCount actual = 0;
        OSStatus status;
        // Reads until a status other than noErr, which must be eofErr at the end. The chunks are
        // built from the reported length, not a NUL, and the cap stops a reader that never ends.
        while ((status = ReadChunkFromFileRefNum(fork.refNum, buffer, sizeof buffer, &actual)) == noErr &&
               chunks.size() < 100)
            chunks.emplace_back(buffer, actual);
        EXPECT_EQ(status, eofErr) << c.name;
        EXPECT_EQ(chunks, c.chunks) << "fork: " << c.name;
    }
}

TEST(ChunkReaders, LinesOfAForkChunkAndAFileThatCannotSeekBack) {
    // The first chunk "a\r\n\nb\ne" is cut back to "a\r\n\nb\n", and the empty line inside it is
    // skipped. At the end the reader answers eofErr and leaves the list empty. An invalid
    // reference number gives rfNumErr.
    TempFork fork("a\r\n\nb\nefgh\n");
    Lines lines;
    EXPECT_EQ(ReadLinesFromFileRefNum(fork.refNum, kChunkSize, lines), noErr);
    EXPECT_EQ(lines, (Lines{"a", "b"}));
    EXPECT_EQ(ReadLinesFromFileRefNum(fork.refNum, kChunkSize, lines), noErr);
    EXPECT_EQ(lines, (Lines{"efgh"}));
    EXPECT_EQ(ReadLinesFromFileRefNum(fork.refNum, kChunkSize, lines), eofErr);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(ReadLinesFromFileRefNum(-1, kChunkSize, lines), rfNumErr);

    // A pipe cannot seek back, so bytes past the cut cannot be returned to it. The reader must
    // hand over each chunk whole, and joining the chunks must give back the input exactly.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "ab\ncdefgh", 9), 9);
    close(ends[1]);
    std::FILE* pipeFile = fdopen(ends[0], "r");
    char buffer[kChunkSize];
    std::string all;
    while (ReadChunkFromFile(pipeFile, buffer, sizeof buffer) > 0) all += buffer;
    std::fclose(pipeFile);
    EXPECT_EQ(all, "ab\ncdefgh") << "a pipe keeps its chunks whole rather than dropping the cut";
}

TEST(ChunkReaders, NewLineOffsetLeavesTheMark) {
    // The bytes are "ab\n" at 0 to 2, "cd" at 3 and 4, 600 'x' characters, an LF at 605 and a
    // final "z", 607 bytes in all. Each answer is the offset just past the next LF: 3 from the
    // start and 606 from 3. The search leaves the fork position where it was. From 606 there is no
    // LF left, so the answer is eofErr with the file size.
    std::string bytes = "ab\ncd";
    bytes += std::string(600, 'x') + "\nz";
    TempFork fork(bytes);
    SInt64 offset = 0;
    EXPECT_EQ(GetNewLineOffset(fork.refNum, &offset), noErr);
    EXPECT_EQ(offset, 3);
    ASSERT_EQ(FSSetForkPosition(fork.refNum, fsFromStart, 3), noErr);
    EXPECT_EQ(GetNewLineOffset(fork.refNum, &offset), noErr);
    EXPECT_EQ(offset, 606) << "an LF beyond the first block read";
    SInt64 mark = 0;
    ASSERT_EQ(FSGetForkPosition(fork.refNum, &mark), noErr);
    EXPECT_EQ(mark, 3);
    ASSERT_EQ(FSSetForkPosition(fork.refNum, fsFromStart, 606), noErr);
    EXPECT_EQ(GetNewLineOffset(fork.refNum, &offset), eofErr);
    EXPECT_EQ(offset, static_cast<SInt64>(bytes.size()));
}

TEST(StreamReaders, AFailingReadIsThrownNotTakenForTheEnd) {
    using Reader = std::function<void(TStream&, char*, size_t)>;
    const struct {
        const char* name;
        Reader read;
    } readers[] = {
        {"line", [](TStream& s, char* b, size_t n) { (void)ReadLineFromStream(s, b, n); }},
        {"response", [](TStream& s, char* b, size_t n) { (void)ReadResponseFromStream(s, b, n); }},
        {"chunk", [](TStream& s, char* b, size_t n) { (void)ReadChunkFromStream(s, b, n); }},
    };
    for (const auto& reader : readers) {
        // The stream fails after 6 bytes, partway into "two". Each reader must throw ioErr rather
        // than treat the bytes it got as the end of the text.
        FailingStream stream("one\r\ntwo\r\n.\r\n", 6);
        char buffer[64];
        EXPECT_EQ(ThrownCode([&] { reader.read(stream, buffer, sizeof buffer); }), ioErr)
            << reader.name << ": the bytes before the failure are no whole text";
    }
}
