/*
 * Tests the property list value type and its XML and binary readers and writers, driving them
 * through PropertyListSerialization and PropertyListXMLReader and comparing results with
 * PropertyList equality. A few helpers build inputs. bytesOf turns text into bytes, binaryList
 * hand-assembles binary lists so broken and edge-case layouts can reach the reader, and everyKind
 * returns one dictionary holding every kind of value. File tests write under the system temporary
 * directory, in names made unique by the process id, and remove what they made at the end. Errors
 * are checked by searching the returned message for a fragment, so the tests fix the wording only
 * where they search for it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/PropertyListXMLReader.h"
#include "tests/platform/Foundation/PropertyListPrinter.h"
#include "tests/support/FifoInPlace.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies each character of the text as one byte, so UTF-8 text keeps its encoded bytes.
Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Builds a binary list from raw objects with two-byte offsets and references of refSize bytes.
Bytes binaryList(const std::vector<Bytes>& objects, uint64_t top = 0, uint8_t refSize = 1) {
    // Objects follow the eight-byte magic in the order given, so object index i is objects[i], and
    // references inside the raw bytes count from 0. Offsets are stored as uint16_t, so all objects
    // together must end below 64 KiB.
    Bytes out = bytesOf("bplist00");
    std::vector<uint16_t> offsets;
    for (const Bytes& object : objects) {
        offsets.push_back(static_cast<uint16_t>(out.size()));
        out.insert(out.end(), object.begin(), object.end());
    }
    // The offset table starts right after the last object, and each entry is two big-endian bytes.
    // Example: binaryList({{0x09}}) puts the object at 8 and the table at 9, holding 0x00 0x08,
    // followed by the 32-byte trailer, 43 bytes in all.
    const uint64_t table = out.size();
    for (uint16_t offset : offsets) {
        out.push_back(offset >> 8);
        out.push_back(offset & 0xFF);
    }
    // As written here, trailer byte 6 is the offset size and byte 7 the reference size. Then come
    // three big-endian 64-bit fields, at 8, 16 and 24, for the object count, the top object index
    // and the table's position.
    Bytes trailer(32, 0);
    trailer[6] = 2;
    trailer[7] = refSize;
    // Writes value big-endian into the eight bytes starting at `at`, lowest byte last.
    auto put = [&](size_t at, uint64_t value) {
        for (int i = 7; i >= 0; --i, value >>= 8) trailer[at + i] = value & 0xFF;
    };
    put(8, objects.size());
    put(16, top);
    put(24, table);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

// Returns a fresh dictionary on each call, so a test compares a read result against a second call
// rather than sharing one value. It covers a non-ASCII string needing XML escapes, the int64
// extremes, a date, data holding 0 and 255, and nesting with an empty array and false.
PropertyList everyKind() {
    PropertyList::Dictionary inner{{"empty", PropertyList::Array{}}, {"flag", false}};
    return PropertyList::Dictionary{
        {"name", "Caf\xC3\xA9 <&> \xF0\x9F\x8E\xB5"},
        {"negative", int64_t{-1}},
        {"min", std::numeric_limits<int64_t>::min()},
        {"max", std::numeric_limits<int64_t>::max()},
        {"small", 7},
        {"real", 0.1},
        {"yes", true},
        {"date", PropertyList::Date{86400}},
        {"data", PropertyList::Data{0, 1, 255}},
        {"list", PropertyList::Array{1, "two", PropertyList(inner)}},
    };
}

}  // namespace

TEST(PropertyList, NumbersConvertOnlyWithinRange) {
    const uint64_t big = uint64_t{1} << 63;
    // An unsigned value that fits int64 is stored as a plain Integer and compares equal to the
    // signed one; only values from 2^63 up keep the UnsignedInteger type.
    EXPECT_EQ(PropertyList(uint64_t{5}).type(), PropertyList::Type::Integer);
    EXPECT_EQ(PropertyList(uint64_t{5}), PropertyList(5));
    EXPECT_EQ(PropertyList(big).type(), PropertyList::Type::UnsignedInteger);
    // Conversions give nullopt when the value does not fit the target: 2^63 has no int64, -1 has
    // no uint64 and 1e30 has no int64.
    EXPECT_EQ(PropertyList(big).integer(), std::nullopt);
    EXPECT_EQ(PropertyList(big).unsignedInteger(), big);
    EXPECT_EQ(PropertyList(-1).unsignedInteger(), std::nullopt);
    // A real converts by truncation, 2.9 giving 2, and a boolean gives 1; a string is never parsed
    // as a number.
    EXPECT_EQ(PropertyList(2.9).integer(), 2);
    EXPECT_EQ(PropertyList(1e30).integer(), std::nullopt);
    EXPECT_EQ(PropertyList(true).integer(), 1);
    EXPECT_EQ(PropertyList("12").integer(), std::nullopt);
    EXPECT_EQ(everyKind().objectForKey("small")->integer(), 7);
    // objectForKey gives nullptr both for a missing key and when the value is not a dictionary at
    // all.
    EXPECT_EQ(everyKind().objectForKey("absent"), nullptr);
    EXPECT_EQ(PropertyList(3).objectForKey("small"), nullptr);
}

TEST(PropertyListSerialization, RoundTripsEveryKindInBothFormats) {
    for (PropertyListFormat format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        SCOPED_TRACE(format == PropertyListFormat::XML ? "XML" : "binary");
        Result<PropertyList::Data> written =
            PropertyListSerialization::dataWithPropertyList(everyKind(), format);
        ASSERT_TRUE(written) << written.error();
        // found is filled with the format the reader detected, so each round trip also checks
        // detection.
        PropertyListFormat found{};
        Result<PropertyList> read = PropertyListSerialization::propertyListWithData(written.value(), &found);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(found, format);
        // Comparing against a second everyKind() shows that every value survived, including int64
        // min and max and the nested empty array.
        EXPECT_EQ(read.value(), everyKind());
    }
    // XML keeps whole seconds of a date, as the format does; binary keeps the fraction.
    PropertyList fraction = PropertyList::Array{PropertyList::Date{-100.5}};
    // XML drops the fraction toward zero, so -100.5 comes back as -100.0, not -101.0.
    for (auto [format, expected] :
         {std::pair{PropertyListFormat::XML, -100.0}, {PropertyListFormat::Binary, -100.5}}) {
        auto bytes = PropertyListSerialization::dataWithPropertyList(fraction, format).value();
        auto read = PropertyListSerialization::propertyListWithData(bytes).value();
        EXPECT_EQ(read.array()->at(0).date()->seconds, expected);
    }
}

TEST(PropertyListSerialization, UnsignedAboveSignedRangeIsReadButNeverWrittenWrong) {
    // Written through libplist 2.2 it would come back as -1.
    for (PropertyListFormat format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        PropertyList value = PropertyList::Array{std::numeric_limits<uint64_t>::max()};
        Result<PropertyList::Data> written = PropertyListSerialization::dataWithPropertyList(value, format);
        // A uint64 above the int64 range is refused in both formats, and the message quotes the
        // value in decimal.
        EXPECT_FALSE(written);
        EXPECT_NE(written.error().find("18446744073709551615"), std::string::npos) << written.error();
    }
    struct Case {
        const char* name;
        Bytes bytes;
        PropertyList expected;
    };
    // The 16-byte integer has its high eight bytes zero and its low eight all 0xFF and reads as
    // 2^64-1. The 8-byte one with all 0xFF reads as -1, so the stored width decides the sign.
    Bytes sixteen{0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes eight{0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // XML integers read as signed when they fit int64 and as unsigned from 2^63 up to 2^64-1.
    const Case cases[] = {
        {"XML -1", bytesOf("<plist><integer>-1</integer></plist>"), PropertyList(-1)},
        {"XML 2^64-1", bytesOf("<plist><integer>18446744073709551615</integer></plist>"),
         PropertyList(std::numeric_limits<uint64_t>::max())},
        {"XML 2^63", bytesOf("<plist><integer>9223372036854775808</integer></plist>"),
         PropertyList(uint64_t{1} << 63)},
        {"binary 8-byte -1", binaryList({eight}), PropertyList(-1)},
        {"binary 16-byte 2^64-1", binaryList({sixteen}), PropertyList(std::numeric_limits<uint64_t>::max())},
    };
    for (const Case& c : cases) {
        Result<PropertyList> read = PropertyListSerialization::propertyListWithData(c.bytes);
        ASSERT_TRUE(read) << c.name << ": " << read.error();
        EXPECT_EQ(read.value(), c.expected) << c.name;
    }
}

TEST(PropertyListSerialization, RefusesValuesItCannotWrite) {
    struct Case {
        const char* name;
        PropertyList value;
    };
    // Each case must fail in both formats. Strings and keys must be valid UTF-8 without NUL, and
    // dates must be finite and within 32-bit seconds, as the 5e9 and NaN cases show.
    const Case cases[] = {
        {"invalid UTF-8 string", PropertyList::Array{std::string("\xC3\x28")}},
        {"NUL inside a string", PropertyList::Array{std::string("a\0b", 3)}},
        {"invalid UTF-8 key", PropertyList::Dictionary{{std::string("\xFF"), 1}}},
        {"date beyond 32-bit seconds", PropertyList::Array{PropertyList::Date{5e9}}},
        {"date that is not a number", PropertyList::Array{PropertyList::Date{std::nan("")}}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(c.value, PropertyListFormat::XML))
            << c.name;
        EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(c.value, PropertyListFormat::Binary))
            << c.name;
    }
}

TEST(PropertyListSerialization, MalformedInputIsAnErrorNotACrash) {
    // A valid binary list, cut below to make the truncated inputs.
    const Bytes valid =
        PropertyListSerialization::dataWithPropertyList(everyKind(), PropertyListFormat::Binary).value();
    // This XML is never closed, so its case requires only some error, not a particular one.
    std::string deepXML = "<plist>";
    for (int i = 0; i < 600; ++i) deepXML += "<array>";
    Bytes deepBinary;  // 600 arrays, each holding the next
    {
        std::vector<Bytes> objects;
        // Object i-1 refers to object i and object 600 is the leaf, so the chain is 600 arrays
        // deep. Two-byte references are needed because the indices pass 255.
        for (int i = 1; i <= 600; ++i) objects.push_back({0xA1, uint8_t(i >> 8), uint8_t(i & 0xFF)});
        objects.push_back({0x09});
        deepBinary = binaryList(objects, 0, 2);
    }
    std::vector<Bytes> doubling;  // 40 arrays each holding the next one twice: 2^40 values
    // Each array refers twice to object i+1, so objects are shared rather than copied; expanding
    // them would give 2^40 leaves, which the reader must refuse rather than build.
    for (int i = 0; i < 40; ++i)
        doubling.push_back({0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
    doubling.push_back({0x08});
    Bytes badOffset = binaryList({{0x09}});
    // Overwrites the low byte of the single two-byte offset, the byte just before the trailer, so
    // the object is claimed at 0xF0 = 240 in a 43-byte input.
    badOffset[badOffset.size() - 32 - 1] = 0xF0;

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Each case names the fault it carries; the reader must return a failure with a non-empty
    // message for every one.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"text", bytesOf("hello, world")},
        {"HTML", bytesOf("<html><body>no</body></html>")},
        {"magic only", bytesOf("bplist00")},
        {"truncated binary", Bytes(valid.begin(), valid.begin() + valid.size() / 2)},
        {"binary missing its last byte", Bytes(valid.begin(), valid.end() - 1)},
        {"offset outside the objects", badOffset},
        {"array holding itself", binaryList({{0xA1, 0x00}})},
        {"reference past the objects", binaryList({{0xA1, 0x05}})},
        {"number as dictionary key", binaryList({{0xD1, 0x01, 0x01}, {0x10, 0x01}})},
        {"NUL inside a key", binaryList({{0xD1, 0x01, 0x02}, {0x52, 'a', 0}, {0x09}})},
        {"string longer than the data", binaryList({{0x5F, 0x10, 0xFF}})},
        {"16-byte integer beyond 64 bits",
         binaryList({{0x14, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}})},
        {"null object", binaryList({{0x00}})},
        {"nested too deeply (binary)", deepBinary},
        {"shared objects expanding past the cap", binaryList(doubling)},
        {"nested too deeply (XML)", bytesOf(deepXML)},
    };
    for (const Case& c : cases) {
        Result<PropertyList> read = PropertyListSerialization::propertyListWithData(c.bytes);
        EXPECT_FALSE(read) << c.name;
        EXPECT_FALSE(read.error().empty()) << c.name;
    }
    // Within the limits the same shapes read fine.
    std::vector<Bytes> shallow(doubling.end() - 5, doubling.end());
    // The copied arrays still refer to their old indices 37 to 40, so each is renumbered to point
    // at its successor within this five-object list.
    for (size_t i = 0; i + 1 < shallow.size(); ++i) shallow[i] = {0xA2, uint8_t(i + 1), uint8_t(i + 1)};
    // Four doubling levels give 1+2+4+8+16 = 31 values, which reads fine.
    EXPECT_TRUE(PropertyListSerialization::propertyListWithData(binaryList(shallow)));
}

TEST(PropertyListSerialization, FilesMissingOversizedOrForeignAreErrorsNamingThePath) {
    namespace fs = std::filesystem;
    // The process id keeps this directory apart from other runs of the same test at the same time.
    const fs::path dir = fs::temp_directory_path() / ("plist-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string big = (dir / "big.plist").string();
    std::ofstream(big) << "<plist>";
    // Only the length matters here: kMaximumLength+1 bytes, one over the limit, though just
    // "<plist>" was written.
    fs::resize_file(big, PropertyListSerialization::kMaximumLength + 1);  // sparse, costs nothing
    std::ofstream(dir / "text.plist") << "not a list";
    const std::string good = (dir / "good.plist").string();
    {
        Bytes xml =
            PropertyListSerialization::dataWithPropertyList(everyKind(), PropertyListFormat::XML).value();
        std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(xml.data()), xml.size());
    }

    // A missing file, one too large, one that is not a list and a directory must each fail with a
    // message containing the path given.
    for (const std::string& path :
         {(dir / "missing.plist").string(), big, (dir / "text.plist").string(), dir.string()}) {
        Result<PropertyList> read = PropertyListSerialization::propertyListWithContentsOfFile(path);
        EXPECT_FALSE(read) << path;
        EXPECT_NE(read.error().find(path), std::string::npos) << read.error();
    }
    Result<PropertyList> read = PropertyListSerialization::propertyListWithContentsOfFile(good);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), everyKind());
    fs::remove_all(dir);
}

// A pipe in place of a file is refused at once, without waiting for a writer that may never come.
TEST(PropertyListSerialization, APipeInPlaceOfAFileIsRefusedAtOnce) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("plist-fifo-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // An ordinary-looking file name; the pipe is made at this path inside the block below and
    // confirmed with made().
    const std::string path = (dir / "AssignedTrackIDs.plist").string();
    {
        FifoInPlace fifo(path);
        ASSERT_TRUE(fifo.made());
        Result<PropertyList> read = PropertyListSerialization::propertyListWithContentsOfFile(path);
        EXPECT_FALSE(fifo.readerWasStuck());
        ASSERT_FALSE(read);
        // The message must name the path followed by ": not a regular file", so the refusal comes
        // from the file-type check.
        EXPECT_NE(read.error().find(path + ": not a regular file"), std::string::npos) << read.error();
    }
    fs::remove_all(dir);
}

// Past 64 KiB of objects the offsets and references take more bytes; the reader must take them back.
TEST(PropertyListSerialization, LargeBinaryListsReadBack) {
    PropertyList::Dictionary dictionary;
    // 40000 distinct keys and 40000 distinct integers plus the dictionary make 80001 objects, more
    // than 65535, so two-byte references cannot reach them all.
    for (int64_t i = 0; i < 40000; ++i) dictionary.emplace("key-" + std::to_string(i), PropertyList(i));
    const PropertyList value(std::move(dictionary));
    const auto bytes =
        PropertyListSerialization::dataWithPropertyList(value, PropertyListFormat::Binary).value();
    const auto read = PropertyListSerialization::propertyListWithData(bytes);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), value);
}

TEST(PropertyListSerialization, ReadsXMLAsWrittenByOtherTools) {
    struct Case {
        const char* name;
        const char* xml;
        PropertyList expected;
    };
    // In the first case the byte-order mark, prolog, comments and DOCTYPE are skipped, a comment
    // inside the string vanishes, and CDATA is kept verbatim, so its &amp; stays five characters.
    // In the second case a repeated key keeps its later value, 0x1F read as 31 despite the spaces,
    // and <key/> gives an empty key. Signed limits and a leading + are accepted.
    const Case cases[] = {
        {"prolog, comments and entities",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x.dtd\">\n<plist version=\"1.0\">"
         "<string>a&lt;b&amp;&#233;&#x1F3B5;<!-- inside -->c<![CDATA[<raw>&amp;]]></string></plist>",
         PropertyList("a<b&\xC3\xA9\xF0\x9F\x8E\xB5"
                      "c<raw>&amp;")},
        {"keys out of order, repeated, empty",
         "<plist><dict><key>b</key><integer>2</integer><key>a</key><true></true>"
         "<key>b</key><integer> 0x1F </integer><key/><dict/></dict></plist>",
         PropertyList::Dictionary{{"a", true}, {"b", 31}, {"", PropertyList::Dictionary{}}}},
        {"numbers at their limits",
         "<plist><array><integer>-9223372036854775808</integer><integer>+7</integer>"
         "<real>-2.5e3</real><real>+1</real><false/><string/><array/></array></plist>",
         PropertyList::Array{std::numeric_limits<int64_t>::min(), 7, -2500.0, 1.0, false, "",
                             PropertyList::Array{}}},
        {"dates and data",
         "<plist><array><date>2001-01-02T00:00:01Z</date><date>2000-02-29T00:00:00Z</date>"
         "<data>\n\tAAH/\n\tAA==\n</data><data></data></array></plist>",
         PropertyList::Array{PropertyList::Date{86401}, PropertyList::Date{-86400 * 307},
                             PropertyList::Data{0, 1, 255, 0}, PropertyList::Data{}}},
    };
    // Dates count seconds from 2001-01-01T00:00:00Z. 00:00:01 on January 2 is 86401, and
    // 2000-02-29 lies 307 days earlier (the leap day plus 306 days from March to December), so
    // leap days are accepted. Base64 may be broken by white space.
    for (const Case& c : cases) {
        Result<PropertyList> read = PropertyListSerialization::propertyListWithData(bytesOf(c.xml));
        ASSERT_TRUE(read) << c.name << ": " << read.error();
        EXPECT_EQ(read.value(), c.expected) << c.name;
    }
}

TEST(PropertyListSerialization, MalformedXMLIsAnErrorSayingWhy) {
    struct Case {
        const char* xml;
        const char* says;
    };
    // 2001 is not a leap year, so February 29 is refused, and a date must use the T and Z form.
    // The integers -2^63-1 and 2^64 are one past each end of the range. Text inside <true> and a
    // second value inside <plist> are errors too.
    const Case cases[] = {
        {"<plist><integer>12abc</integer></plist>", "not an integer"},
        {"<plist><integer></integer></plist>", "not an integer"},
        {"<plist><integer>-9223372036854775809</integer></plist>", "not an integer"},
        {"<plist><integer>18446744073709551616</integer></plist>", "not an integer"},
        {"<plist><real>1.5x</real></plist>", "not a number"},
        {"<plist><date>2001-02-29T00:00:00Z</date></plist>", "not a date"},
        {"<plist><date>2001-01-01 00:00:00</date></plist>", "not a date"},
        {"<plist><data>AA=A</data></plist>", "not Base64"},
        {"<plist><data>A</data></plist>", "not Base64"},
        {"<plist><true>yes</true></plist>", "text"},
        {"<plist><number>1</number></plist>", "unknown element"},
        {"<plist><array><string>a</array></plist>", "closed by"},
        {"<plist><dict><integer>1</integer></dict></plist>", "without a <key>"},
        {"<plist><dict><key>a</key></dict></plist>", "without a value"},
        {"<plist><string>a &bogus; b</string></plist>", "entity"},
        {"<plist><string>&#0;</string></plist>", "character reference"},
        {"<plist><string>&#xD800;</string></plist>", "character reference"},
        {"<plist><string>open", "truncated"},
        {"<plist><array>", "malformed"},
        {"<plist><true/></plist><false/>", "after </plist>"},
        {"<plist><true/><false/></plist>", "closed by"},
        {"<plist/>", "no value"},
        {"<plist></plist>", "no value"},
        {"<?xml version=\"1.0\"?><html/>", "not a property list"},
    };
    for (const Case& c : cases) {
        Result<PropertyList> read = PropertyListSerialization::propertyListWithData(bytesOf(c.xml));
        ASSERT_FALSE(read) << c.xml;
        EXPECT_NE(read.error().find(c.says), std::string::npos) << c.xml << ": " << read.error();
    }
}

TEST(PropertyListXMLReader, RefusesMoreValuesThanItsBound) {
    const std::string_view three = "<plist><array><true/><false/></array></plist>";
    // The second argument bounds how many values the reader builds: the array and its two booleans
    // make three, so a bound of 3 reads and 2 fails.
    EXPECT_TRUE(PropertyListXMLReader(three, 3, 8).read());
    Result<PropertyList> read = PropertyListXMLReader(three, 2, 8).read();
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("too many values"), std::string::npos) << read.error();
}

// A reader that keeps only some top-level keys still checks the rest, but neither keeps nor counts
// their values; without kept keys it keeps everything.
TEST(PropertyListXMLReader, KeepsOnlyTheTopLevelKeysAskedFor) {
    const std::string_view library =
        "<plist><dict><key>Tracks</key><dict><key>1</key><dict><key>Name</key><string>a</string></dict>"
        "<key>2</key><array><true/><false/></array></dict>"
        "<key>Playlists</key><array><dict><key>Tracks</key><integer>7</integer></dict></array></dict></"
        "plist>";
    // With only "Playlists" kept, four values are built (dictionary, array, inner dictionary, 7),
    // exactly the bound. The inner "Tracks" key survives because filtering applies only at the top
    // level.
    Result<PropertyList> kept = PropertyListXMLReader(library, 4, 8, {"Playlists"}).read();
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept.value(), PropertyList(PropertyList::Dictionary{
                                {"Playlists", PropertyList::Array{PropertyList::Dictionary{{"Tracks", 7}}}}}))
        << "only the top level is filtered";
    // Without filtering, all ten values count, the Tracks subtree included, so the bound of 4 is
    // exceeded.
    EXPECT_FALSE(PropertyListXMLReader(library, 4, 8).read()) << "all ten values counted";

    const std::string_view broken =
        "<plist><dict><key>Tracks</key><dict><key>1</key><integer>x</integer></dict>"
        "<key>Playlists</key><array/></dict></plist>";
    // The bad integer sits under Tracks, a key that is not kept, yet it still fails the read
    // despite the generous bound.
    Result<PropertyList> read = PropertyListXMLReader(broken, 100, 8, {"Playlists"}).read();
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("not an integer"), std::string::npos) << read.error();
}

TEST(PropertyListSerialization, AFileOverTheUsualCapReadsWhenTheCallerRaisesIt) {
    namespace fs = std::filesystem;
    const fs::path path =
        fs::temp_directory_path() / ("plist-large-" + std::to_string(::getpid()) + ".plist");
    {
        std::ofstream out(path, std::ios::binary);
        out << "<plist><dict><key>Name</key><string>big</string><key>Pad</key><string>";
        // The padding alone is kMaximumLength bytes, so the file exceeds the default cap whatever
        // that cap is.
        out << std::string(PropertyListSerialization::kMaximumLength, 'x');
        out << "</string></dict></plist>";
    }
    EXPECT_FALSE(PropertyListSerialization::propertyListWithContentsOfFile(path.string()));
    PropertyListReadOptions options;
    options.maximumLength = PropertyListSerialization::kMaximumLength * 2;
    // Keeping only "Name" means the huge Pad string is checked but not kept, so the result holds a
    // single pair.
    options.keptTopLevelKeys = {"Name"};
    // nullptr is passed for the detected-format output, which these reads do not need.
    Result<PropertyList> read =
        PropertyListSerialization::propertyListWithContentsOfFile(path.string(), nullptr, options);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), PropertyList(PropertyList::Dictionary{{"Name", "big"}}));
    // Putting the cap back to the default brings the size refusal back, worded in MiB.
    options.maximumLength = PropertyListSerialization::kMaximumLength;
    read = PropertyListSerialization::propertyListWithContentsOfFile(path.string(), nullptr, options);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("larger than 64 MiB"), std::string::npos) << read.error();
    fs::remove(path);
}

// A file longer than its first piece is refused from that piece unless it begins as a property
// list there: a large file of anything else costs no room for the rest of it.
TEST(PropertyListSerialization, AFileLongerThanItsFirstPieceMustBeginAsAPropertyListThere) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("plist-head-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    constexpr size_t kPiece = PropertyListSerialization::kFirstPieceLength;
    const std::string list = "<plist><dict><key>Name</key><string>kept</string></dict></plist>\n";
    // pastThePiece alone is kPiece bytes of spaces, so any list placed after it starts beyond the
    // first piece.
    const std::string pastThePiece(kPiece, ' ');
    const Bytes binary = PropertyListSerialization::dataWithPropertyList(
                             PropertyList(PropertyList::Dictionary{{"Pad", std::string(kPiece, 'x')}}),
                             PropertyListFormat::Binary)
                             .value();
    struct Case {
        const char* name;
        std::string text;
        size_t sparseLength;  // when not 0, the file is this long and all NUL bytes
        bool reads;
    };
    // In the prolog case the 21-byte declaration, "<!--", kPiece-35 bytes of c and "-->" total
    // kPiece-7, so "<plist>" ends exactly on the last byte of the piece and the file reads.
    const Case cases[] = {
        {"a gigabyte of NUL bytes", "", size_t{1} << 30, false},
        {"text that is no list", std::string(kPiece * 2, 'a'), 0, false},
        {"a comment running past the piece", "<!--" + pastThePiece + "-->" + list, 0, false},
        {"white space running past the piece", pastThePiece + list, 0, false},
        {"a prolog ending just within the piece",
         "<?xml version=\"1.0\"?><!--" + std::string(kPiece - 35, 'c') + "--><plist>" +
             "<dict><key>Name</key>"
             "<string>kept</string></dict></plist>" +
             pastThePiece,
         0, true},
        {"a byte-order mark, then a long list", "\xEF\xBB\xBF" + list + pastThePiece, 0, true},
        {"a long binary list", std::string(binary.begin(), binary.end()), 0, true},
    };
    PropertyListReadOptions options;
    // A 4 GiB cap is far above every file here, so refusals come from the first piece, not from
    // the length.
    options.maximumLength = size_t{4} << 30;
    for (const Case& c : cases) {
        const fs::path path = dir / "file.plist";
        // The same path is truncated and rewritten for each case.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        if (c.sparseLength) fs::resize_file(path, c.sparseLength);  // sparse: costs no disk
        // Every file is longer than the piece, so the first-piece check applies in each case.
        ASSERT_GT(fs::file_size(path), kPiece) << c.name;
        const Result<PropertyList> read =
            PropertyListSerialization::propertyListWithContentsOfFile(path.string(), nullptr, options);
        EXPECT_EQ(read.ok(), c.reads) << c.name << ": " << read.error();
        if (!c.reads) {
            // Each refusal must say ": not a property list", whatever the file held.
            EXPECT_NE(read.error().find(": not a property list"), std::string::npos)
                << c.name << ": " << read.error();
        }
    }
    fs::remove_all(dir);
}

// A read asked to stop ends with a Failure saying so, whether it is reading the file or parsing;
// the file read looks before its first piece, so even a file it would refuse is not looked at.
TEST(PropertyListSerialization, AReadAskedToStopEndsSayingSo) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("plist-stop-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string list = (dir / "list.plist").string();
    const std::string text = (dir / "text.plist").string();
    std::ofstream(list) << "<plist><array><true/></array></plist>";
    std::ofstream(text) << std::string(PropertyListSerialization::kFirstPieceLength * 2, 'a');
    const Bytes binary =
        PropertyListSerialization::dataWithPropertyList(PropertyList(true), PropertyListFormat::Binary)
            .value();
    // stop is already true before any read starts, so each read must end at its first check.
    std::atomic<bool> stop{true};
    PropertyListReadOptions options;
    options.stop = &stop;
    // Covers both file reads, both in-memory formats and a direct XML reader. The text file would
    // otherwise be refused as not a list, yet it reports the stop instead.
    const Result<PropertyList> reads[] = {
        PropertyListSerialization::propertyListWithContentsOfFile(list, nullptr, options),
        PropertyListSerialization::propertyListWithContentsOfFile(text, nullptr, options),
        PropertyListSerialization::propertyListWithData(bytesOf("<plist><true/></plist>"), nullptr, options),
        PropertyListSerialization::propertyListWithData(binary, nullptr, options),
        PropertyListXMLReader("<plist><array><true/></array></plist>", 10, 8, {}, &stop).read(),
    };
    for (const Result<PropertyList>& read : reads)
        EXPECT_NE(read.error().find("read stopped"), std::string::npos) << read.error();
    // Clearing the flag through the same pointer lets the same options read successfully.
    stop = false;
    EXPECT_TRUE(PropertyListSerialization::propertyListWithContentsOfFile(list, nullptr, options));
    EXPECT_TRUE(PropertyListXMLReader("<plist><array><true/></array></plist>", 10, 8, {}, &stop).read());
    fs::remove_all(dir);
}

TEST(PropertyListSerialization, BinaryWriterStoresEqualScalarsOnceAndLongCountsReadBack) {
    // Keys shared by many dictionaries are written once; lengths of 15 and more take an
    // integer after the marker.
    PropertyList::Array tracks;
    // A thousand dictionaries share both keys and the value 120, so a writer that stores equal
    // scalars once writes each of those once, while the IDs 0 to 999 stay distinct.
    for (int i = 0; i < 1000; ++i) {
        PropertyList::Dictionary entry;
        entry.emplace("TrackPersistentID", i);
        entry.emplace("BPM", 120);
        tracks.emplace_back(std::move(entry));
    }
    PropertyList::Array lengths;
    // 70000 bytes of data exceed 65535, so that count needs a wider integer than the two string
    // lengths.
    lengths.emplace_back(std::string(300, 'x'));
    lengths.emplace_back("\xC3\xA9" + std::string(20, 'z'));
    lengths.emplace_back(PropertyList::Data(70000, 7));
    tracks.emplace_back(std::move(lengths));
    const PropertyList value(tracks);
    const auto bytes = PropertyListSerialization::dataWithPropertyList(value, PropertyListFormat::Binary);
    ASSERT_TRUE(bytes) << bytes.error();
    const std::string_view written(reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size());
    // find and rfind agree only when the key text occurs at most once in the output.
    EXPECT_EQ(written.find("TrackPersistentID"), written.rfind("TrackPersistentID"));
    const auto read = PropertyListSerialization::propertyListWithData(bytes.value());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), value);
}

TEST(PropertyListSerialization, XMLIsWrittenInTheLayoutOtherToolsWrite) {
    PropertyList::Dictionary value;
    value.emplace("a<&>", "x > y");
    // 60 bytes of 0xFF encode to 80 Base64 characters, all '/', which the writer splits into lines
    // of 68 and 12 indented by a tab.
    value.emplace("data", PropertyList::Data(60, 0xFF));
    // Written as 00:00:01 on January 2, with the .9 dropped.
    value.emplace("date", PropertyList::Date{86401.9});
    value.emplace("empty", PropertyList::Array{});
    // 0.1 is written with 17 significant digits so the exact double reads back, and -0.0 keeps its
    // sign in the text.
    value.emplace("real", 0.1);
    value.emplace("zero", -0.0);
    const auto bytes = PropertyListSerialization::dataWithPropertyList(value, PropertyListFormat::XML);
    ASSERT_TRUE(bytes) << bytes.error();
    // Dictionary entries are indented one tab inside <dict>, and an empty array is written as
    // <array/>.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "\t<key>a&lt;&amp;&gt;</key>\n\t<string>x &gt; y</string>\n"
        "\t<key>data</key>\n\t<data>\n"
        "\t" +
        std::string(68, '/') + "\n\t" + std::string(12, '/') +
        "\n\t</data>\n"
        "\t<key>date</key>\n\t<date>2001-01-02T00:00:01Z</date>\n"
        "\t<key>empty</key>\n\t<array/>\n"
        "\t<key>real</key>\n\t<real>0.10000000000000001</real>\n"
        "\t<key>zero</key>\n\t<real>-0.0</real>\n"
        "</dict>\n</plist>\n";
    EXPECT_EQ(std::string(bytes.value().begin(), bytes.value().end()), expected);
    const auto read = PropertyListSerialization::propertyListWithData(bytes.value());
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(std::signbit(*read.value().objectForKey("zero")->real())) << "the sign of zero is kept";
}
