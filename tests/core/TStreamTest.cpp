/*
 * Tests the stream classes through THandleStream, a stream kept in a memory handle, and through
 * the base TStream. The fill helper writes a run of counting bytes and places the marker, and
 * contents reads the handle up to the stream's length. Cases cover marker arithmetic and clamping,
 * growth and short reads, copying and handing over the block, and length-prefixed serialisation of
 * pointers, handles and strings. They also check that a bad length read from the stream allocates
 * nothing and leaves the marker in place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/streams/THandleStream.h"
#include "platform/Carbon/MacMemory.h"

namespace {

// A handle stream holding `length` bytes 0, 1, 2, ... with the marker at `marker`.
void fill(THandleStream& stream, SInt64 length, SInt64 marker) {
    std::vector<char> bytes(static_cast<size_t>(length));
    // Byte i holds i, so after fill a byte's value shows its position; the PeekData check depends
    // on this.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
    stream.WriteBlock(bytes.data(), static_cast<SInt32>(length));
    stream.SetMarker(marker, kStreamFromStart);
}

std::string contents(THandleStream& stream) {
    Handle h = stream.GetDataHandle();
    // Copies GetLength bytes, not the handle size, and gives the empty string when the stream has
    // no block.
    return h ? std::string(*h, static_cast<size_t>(stream.GetLength())) : std::string();
}

// Each case starts from a fresh 100-byte stream. From the end the offset is subtracted, so 20 from
// the end is 80. Results below 0 or above 100 are clamped: 95 plus 10 from the marker stops at
// 100, and -5 from the start gives 0. Mode 9 is no known mode and leaves the marker alone.
TEST(TStream, MarkerArithmeticClampsToTheLength) {
    struct Case {
        const char* what;
        SInt64 start, offset;
        int mode;
        SInt64 expected;
    } cases[] = {
        {"before the start", 50, -5, kStreamFromStart, 0},
        {"from start", 50, 30, kStreamFromStart, 30},
        {"past the end from the marker", 95, 10, kStreamFromMarker, 100},
        {"back from the marker", 95, -10, kStreamFromMarker, 85},
        {"end", 10, 0, kStreamFromEnd, 100},
        {"before the end", 10, 20, kStreamFromEnd, 80},
        {"unknown mode keeps the marker", 42, 7, 9, 42},
    };
    for (const auto& c : cases) {
        THandleStream stream;
        fill(stream, 100, c.start);
        stream.SetMarker(c.offset, static_cast<EStreamPositionMode>(c.mode));
        EXPECT_EQ(stream.GetMarker(), c.expected) << c.what;
    }
}

TEST(TStream, ShrinkingPullsTheMarkerBack) {
    THandleStream stream;
    fill(stream, 100, 90);
    // Cutting 100 bytes to 40 with the marker at 90 moves the marker to 40 and shrinks the handle
    // itself to 40 bytes.
    stream.SetLength(40);
    EXPECT_EQ(stream.GetMarker(), 40);
    EXPECT_EQ(GetHandleSize(stream.GetDataHandle()), 40);
}

TEST(THandleStream, WritesGrowAndShortReadsDeliverWhatThereIs) {
    THandleStream stream;
    fill(stream, 100, 95);
    SInt32 count = 10;
    // Writing 10 bytes at 95 overwrites the last 5 and appends 5, giving 105.
    EXPECT_EQ(stream.PutBytes("abcdefghij", count), noErr);
    EXPECT_EQ(stream.GetLength(), 105);
    EXPECT_EQ(stream.GetMarker(), 105);
    EXPECT_EQ(GetHandleSize(stream.GetDataHandle()), 105) << "the block grows to exactly the length";

    stream.SetMarker(100, kStreamFromStart);
    char bytes[10] = {};
    count = 10;
    // From 100 only the last 5 written bytes, fghij, remain; GetBytes delivers them, sets count to
    // 5 and returns readErr, while ReadBlock at the end throws.
    EXPECT_EQ(stream.GetBytes(bytes, count), readErr);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(std::string(bytes, 5), "fghij");
    EXPECT_THROW(stream.ReadBlock(bytes, 1), int);
}

TEST(THandleStream, CopiesOwnTheirBlockAndDetachHandsItOver) {
    THandleStream stream;
    fill(stream, 3, 0);
    // The copy gets its own block, so writing x over its first byte leaves the original unchanged.
    THandleStream copy(stream);
    SInt32 count = 1;
    EXPECT_EQ(copy.PutBytes("x", count), noErr);
    EXPECT_NE(contents(copy), contents(stream));
    // DetachDataHandle hands the block out and leaves the copy with length 0 and no handle;
    // SetDataHandle then gives the block to the first stream, which reads x, 1, 2.
    Handle block = copy.DetachDataHandle();
    EXPECT_EQ(copy.GetLength(), 0);
    EXPECT_EQ(copy.GetDataHandle(), nullptr);
    stream.SetDataHandle(block);
    EXPECT_EQ(contents(stream), std::string("x\x01\x02", 3));
}

TEST(TStream, SerialisationRoundTrips) {
    THandleStream stream;
    Ptr ptr = NewPtr(3);
    std::memcpy(ptr, "abc", 3);
    Handle handle = nullptr;
    ASSERT_EQ(PtrToHand("\0de", &handle, 3), noErr);
    unsigned char pstring[] = {2, 'h', 'i'};
    // A pointer is written as a 4-byte length followed by its bytes, so 3 bytes make 7; a null
    // pointer writes only the length, 4 bytes.
    EXPECT_EQ(stream.WritePtr(ptr), 7);
    EXPECT_EQ(stream.WritePtr(nullptr), 4);
    EXPECT_EQ(stream.WriteHandle(handle), 7);
    // A Pascal string writes its length byte and 2 characters, 3 bytes; a C string writes a 4-byte
    // length and its 4 characters without the terminator, 8 bytes.
    EXPECT_EQ(stream.WritePString(pstring), 3);
    EXPECT_EQ(stream.WriteCString("text"), 8);
    stream << 1.5;
    DisposePtr(ptr);
    DisposeHandle(handle);
    EXPECT_EQ(contents(stream).substr(7, 4), "\xFF\xFF\xFF\xFF") << "a null block is the length alone";

    stream.SetMarker(0, kStreamFromStart);
    // nullPtr starts non-null so the check below shows that reading the null record sets it to
    // nullptr.
    Ptr readPtr = nullptr, nullPtr = reinterpret_cast<Ptr>(1);
    Handle readHandle = nullptr;
    unsigned char readP[256];
    char readC[8];
    double value = 0;
    EXPECT_EQ(stream.ReadPtr(readPtr), 7);
    EXPECT_EQ(stream.ReadPtr(nullPtr), 4);
    EXPECT_EQ(stream.ReadHandle(readHandle), 7);
    EXPECT_EQ(stream.ReadPString(readP), 3);
    EXPECT_EQ(stream.ReadCString(readC, sizeof readC), 8);
    stream >> value;
    EXPECT_EQ(std::string(readPtr, 3), "abc");
    EXPECT_EQ(nullPtr, nullptr);
    EXPECT_EQ(std::string(*readHandle, 3), std::string("\0de", 3));
    EXPECT_EQ(std::memcmp(readP, pstring, 3), 0);
    EXPECT_STREQ(readC, "text");
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(contents(stream).substr(stream.GetLength() - 8), std::string("\x3F\xF8\0\0\0\0\0\0", 8))
        << "big-endian";
    // The blocks that ReadPtr and ReadHandle allocated belong to the caller and are disposed here.
    DisposePtr(readPtr);
    DisposeHandle(readHandle);
}

// Readers that take a length from the stream must not trust it: they fail before allocating or
// copying, with the marker back where it was.
TEST(TStream, LengthsFromTheStreamAreChecked) {
    struct Case {
        const char* what;
        std::string bytes;
        int reader;  // 0 ReadPtr, 1 ReadHandle, 2 ReadCString into 8 bytes, 3 ReadPString
        int error;
    } cases[] = {
        {"ReadPtr, huge length", std::string("\x7F\xFF\xFF\xF0xy", 6), 0, readErr},
        {"ReadPtr, one byte short", std::string("\0\0\0\x03xy", 6), 0, readErr},
        {"ReadHandle, huge length", std::string("\xFF\xFF\xFF\xFEz", 5), 1, readErr},
        {"ReadCString, longer than the buffer",
         std::string("\0\0\0\x08"
                     "12345678",
                     12),
         2, paramErr},
        {"ReadCString, huge length", std::string("\xFF\xFF\xFF\xFF", 4), 2, paramErr},
        {"ReadCString, text missing",
         std::string("\0\0\0\x05"
                     "ab",
                     6),
         2, readErr},
        {"ReadPString, text missing",
         std::string("\x09"
                     "abc",
                     4),
         3, readErr},
        {"ReadPtr, length cut", std::string("\0\0", 2), 0, readErr},
    };
    // Each case feeds one bad record to one reader; with the 8-byte buffer, a stored C-string
    // length of 8 needs 9 bytes with the terminator, so it fails with paramErr before the text is
    // read.
    for (const auto& c : cases) {
        THandleStream stream;
        stream.WriteBlock(c.bytes.data(), static_cast<SInt32>(c.bytes.size()));
        stream.SetMarker(0, kStreamFromStart);
        Ptr ptr = nullptr;
        Handle handle = nullptr;
        char text[8];
        unsigned char ptext[256];
        int error = 0;
        try {
            switch (c.reader) {
                case 0:
                    stream.ReadPtr(ptr);
                    break;
                case 1:
                    stream.ReadHandle(handle);
                    break;
                case 2:
                    stream.ReadCString(text, sizeof text);
                    break;
                case 3:
                    stream.ReadPString(ptext);
                    break;
            }
        } catch (int e) {
            error = e;
        }
        EXPECT_EQ(error, c.error) << c.what;
        // No block may be left allocated, whatever the error.
        EXPECT_EQ(ptr, nullptr) << c.what;
        EXPECT_EQ(handle, nullptr) << c.what;
        // The marker is checked only where a whole 4-byte length was present; the 2-byte case is
        // left out.
        if (c.bytes.size() >= 4) {
            EXPECT_EQ(stream.GetMarker(), 0) << c.what;
        }
    }
}

TEST(TStream, ReadCStringFillsTheBufferExactly) {
    THandleStream stream;
    stream.WriteCString("1234567");
    stream.SetMarker(0, kStreamFromStart);
    char text[8];
    // Seven characters plus the terminator fill the 8-byte buffer exactly; 11 bytes are consumed,
    // the 4-byte length and 7 characters.
    EXPECT_EQ(stream.ReadCString(text, sizeof text), 11);
    EXPECT_STREQ(text, "1234567");
}

TEST(TStream, BaseTransfersFailAndPeekKeepsTheMarker) {
    TStream base;
    SInt32 count = 5;
    // The base TStream stores nothing: PutBytes moves no bytes and reports writErr, and WriteBlock
    // throws an int.
    EXPECT_EQ(base.PutBytes("abcde", count), writErr);
    EXPECT_EQ(count, 0);
    EXPECT_THROW(base.WriteBlock("a", 1), int);

    THandleStream stream;
    fill(stream, 10, 4);
    char bytes[3];
    // Peeking 3 bytes at marker 4 copies bytes 4, 5 and 6 and returns 3, leaving the marker at 4.
    EXPECT_EQ(stream.PeekData(bytes, 3), 3);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(stream.GetMarker(), 4);
}

}  // namespace
