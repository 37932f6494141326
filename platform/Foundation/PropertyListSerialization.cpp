/*
 * Turns bytes or a file into a PropertyList, and a PropertyList into XML or binary bytes. Binary
 * input is first walked by BinaryChecker, which validates the trailer, the offset table and the
 * whole object graph; only then is it handed to libplist, and fromNode converts the resulting node
 * tree recursively. XML input goes straight to PropertyListXMLReader, and writing uses this
 * project's own XML and binary writers. A file is opened without blocking and must be a regular
 * file. Its first piece is read and checked before room is made for the rest. A caller's stop flag
 * is polled between pieces and between stages.
 */
#include "platform/Foundation/PropertyListSerialization.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

#include "platform/Foundation/PropertyListBinaryWriter.h"
#include "platform/Foundation/PropertyListXMLReader.h"
#include "platform/Foundation/PropertyListXMLWriter.h"

namespace {

// The first eight bytes of every binary list; isBinary tells the two formats apart by this mark
// alone.
constexpr std::string_view kBinaryMagic = "bplist00";
// The trailer layout as read by check: byte 6 is the offset size, byte 7 the reference size, bytes
// 8–15 the object count, 16–23 the top object and 24–31 the offset table's position.
constexpr size_t kTrailerLength = 32;
// Small enough that a stop is seen within a millisecond or so of reading.
constexpr size_t kReadPieceLength = size_t{1} << 20;

// Lets a unique_ptr release a libplist tree, so every early return after parsing frees it.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using UniquePlist = std::unique_ptr<void, PlistFree>;

Failure fail(std::string message) {
    return Failure{std::move(message)};
}

// Keeps the options' default cap and the class constant equal, so sizeText's usual message matches
// kMaximumLength.
static_assert(PropertyListReadOptions{}.maximumLength == PropertyListSerialization::kMaximumLength);

// "64 MiB" for the usual cap; bytes for another.
std::string sizeText(const PropertyListReadOptions& options) {
    // For the default of 64 << 20 this gives "64 MiB"; for a cap of 1000 it gives "1000 bytes".
    const size_t mebibyte = size_t{1} << 20;
    if (options.maximumLength % mebibyte == 0)
        return std::to_string(options.maximumLength / mebibyte) + " MiB";
    return std::to_string(options.maximumLength) + " bytes";
}

// Reads `length` bytes, at most 8, most significant first. For example, bytes 0x01 0x02 give
// 0x0102, which is 258.
uint64_t readBigEndian(const uint8_t* bytes, size_t length) {
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Walks a binary list's object graph before libplist parses it: every offset, length and
// reference in range, dictionary keys are strings, no cycles, bounded depth and bounded size
// once shared objects are expanded. libplist 2.2 trusts much of this.
class BinaryChecker {
public:
    // Only looks at the bytes and does not own them; the span must outlive check.
    explicit BinaryChecker(std::span<const uint8_t> bytes) : mBytes(bytes) {}

    std::string check() {
        // A list shorter than the mark plus the trailer cannot hold even one object.
        if (mBytes.size() < kBinaryMagic.size() + kTrailerLength) return "truncated binary property list";
        const uint8_t* trailer = mBytes.data() + mBytes.size() - kTrailerLength;
        mOffsetSize = trailer[6];
        mRefSize = trailer[7];
        mObjectCount = readBigEndian(trailer + 8, 8);
        const uint64_t top = readBigEndian(trailer + 16, 8);
        mTableOffset = readBigEndian(trailer + 24, 8);
        // Everything before this position is the object area followed by the offset table; the
        // trailer lies after it.
        const uint64_t tableEnd = mBytes.size() - kTrailerLength;
        if (!validIntSize(mOffsetSize) || !validIntSize(mRefSize)) return "bad binary trailer sizes";
        if (mObjectCount == 0 || top >= mObjectCount) return "bad binary object count";
        // The table must start after the mark and must fit before the trailer. Dividing instead of
        // multiplying keeps a huge object count from overflowing the check.
        if (mTableOffset < kBinaryMagic.size() || mTableOffset > tableEnd ||
            mObjectCount > (tableEnd - mTableOffset) / mOffsetSize)
            return "binary offset table out of range";
        // One state and one expanded count per object, indexed by object number; visit fills both
        // as it walks.
        mState.assign(mObjectCount, State::Unvisited);
        mExpanded.assign(mObjectCount, 0);
        std::string error;
        // The walk starts at the top object, which is the one libplist returns. An object no
        // reference reaches is never checked.
        visit(top, 0, error);
        return error;
    }

private:
    enum class State : uint8_t { Unvisited, Open, Done };

    // Writers use as few bytes as the largest offset or reference needs: 3 is as valid as 4.
    static bool validIntSize(uint8_t size) { return size >= 1 && size <= 8; }

    // Saturating count of values the object expands to; 0 on error.
    uint64_t visit(uint64_t object, int depth, std::string& error) {
        // Depth counts containers entered from the top, so a chain deeper than kMaximumDepth is
        // refused before the recursion can grow the stack further.
        if (depth > PropertyListSerialization::kMaximumDepth) {
            error = "binary property list nested too deeply";
            return 0;
        }
        // An object still Open is an ancestor on the current path, so reaching it again would be a
        // cycle.
        if (mState[object] == State::Open) {
            error = "binary property list refers to itself";
            return 0;
        }
        // A shared object is walked once but counted again at every reference. For example, an
        // array holding the same 1000-value dictionary twice totals 1 + 1000 + 1000.
        if (mState[object] == State::Done) return mExpanded[object];
        mState[object] = State::Open;

        const uint64_t offset =
            readBigEndian(mBytes.data() + mTableOffset + object * mOffsetSize, mOffsetSize);
        // An object must start inside the object area, between the mark and the offset table.
        if (offset < kBinaryMagic.size() || offset >= mTableOffset) {
            error = "binary object offset out of range";
            return 0;
        }
        // The marker byte's high nibble gives the kind and its low nibble a size or count;
        // `position` then moves through the payload.
        uint64_t position = offset + 1;
        const uint8_t marker = mBytes[offset];
        const uint8_t kind = marker >> 4;
        const uint8_t info = marker & 0x0F;
        uint64_t total = 1;

        // Checks that `length` more bytes fit before the offset table. Writing it as a subtraction
        // cannot overflow, because position never passes mTableOffset.
        auto need = [&](uint64_t length) {
            if (length > mTableOffset - position) {
                error = "binary object runs past its data";
                return false;
            }
            return true;
        };
        // A low nibble below 0xF is the count itself. For 0xF, an integer object follows with a
        // power of 0 to 3, giving 1, 2, 4 or 8 bytes of count.
        auto count = [&](uint64_t& n) {
            if (info != 0x0F) {
                n = info;
                return true;
            }
            if (!need(1)) return false;
            const uint8_t intMarker = mBytes[position++];
            const uint8_t power = intMarker & 0x0F;
            if ((intMarker >> 4) != 0x1 || power > 3) {
                error = "bad binary length";
                return false;
            }
            const uint64_t length = uint64_t{1} << power;
            if (!need(length)) return false;
            n = readBigEndian(mBytes.data() + position, length);
            position += length;
            return true;
        };

        switch (kind) {
            case 0x0:
                // Only the markers 0x08 and 0x09, the two booleans, are accepted. Null and fill
                // markers are refused.
                if (info != 0x8 && info != 0x9) error = "unsupported binary object";
                break;
            case 0x1: {
                // Integers take 2^info bytes. Info 4 means 16 bytes, and such an integer must have
                // a zero upper half so that it fits in 64 bits.
                if (info > 4) {
                    error = "bad binary integer size";
                    break;
                }
                const uint64_t length = uint64_t{1} << info;
                if (!need(length)) break;
                if (length == 16 && readBigEndian(mBytes.data() + position, 8) != 0)
                    error = "binary integer out of range";
                break;
            }
            // Reals are 4 or 8 bytes. A failed `need` sets the error itself, and that error is
            // checked after the switch.
            case 0x2:
                if (info != 2 && info != 3)
                    error = "bad binary real size";
                else
                    need(uint64_t{1} << info);
                break;
            case 0x3:
                if (info != 3)
                    error = "bad binary date";
                else
                    need(8);
                break;
            case 0x4:
            // Data and one-byte strings take `n` bytes of payload.
            case 0x5: {
                uint64_t n = 0;
                if (count(n)) need(n);
                break;
            }
            // Two-byte strings take 2n bytes. The guard keeps 2n from wrapping around before it is
            // compared.
            case 0x6: {
                uint64_t n = 0;
                if (!count(n)) break;
                if (n > std::numeric_limits<uint64_t>::max() / 2)
                    error = "binary object runs past its data";
                else
                    need(n * 2);
                break;
            }
            case 0xA:
            case 0xD: {
                uint64_t n = 0;
                if (!count(n)) break;
                // An array holds n references; a dictionary holds n key references followed by n
                // value references.
                const uint64_t refs = kind == 0xD ? n * 2 : n;
                // All references must fit before the table. For example, with 100 bytes left and
                // 2-byte references, a dictionary may have at most 25 entries.
                if (n > (mTableOffset - position) / mRefSize / (kind == 0xD ? 2 : 1)) {
                    error = "binary object runs past its data";
                    break;
                }
                for (uint64_t i = 0; i < refs && error.empty(); ++i) {
                    const uint64_t ref = readBigEndian(mBytes.data() + position + i * mRefSize, mRefSize);
                    if (ref >= mObjectCount) {
                        error = "binary object reference out of range";
                        break;
                    }
                    // Only the first n references of a dictionary are keys.
                    if (kind == 0xD && i < n && !isString(ref)) {
                        error = "binary dictionary key is not a string of text";
                        break;
                    }
                    total += visit(ref, depth + 1, error);
                    // Each child's count is already at most kMaximumValues, so adding one to a
                    // total at or below the limit cannot overflow.
                    if (total > PropertyListSerialization::kMaximumValues) {
                        error = "binary property list too large once expanded";
                        break;
                    }
                }
                break;
            }
            default:
                error = "unsupported binary object";
                break;
        }
        // An error makes the whole check fail, so the object is left Open and no count is stored
        // for it.
        if (!error.empty()) return 0;
        mState[object] = State::Done;
        mExpanded[object] = total;
        return total;
    }

    // A key must be a string without NUL characters (libplist asserts on those).
    bool isString(uint64_t object) const {
        // Called on a key before it is visited, so it repeats the offset and length checks that
        // visit would make.
        const uint64_t offset =
            readBigEndian(mBytes.data() + mTableOffset + object * mOffsetSize, mOffsetSize);
        if (offset < kBinaryMagic.size() || offset >= mTableOffset) return false;
        const uint8_t kind = mBytes[offset] >> 4;
        // Only kinds 0x5 and 0x6, the one-byte and two-byte strings, count as keys.
        if (kind != 0x5 && kind != 0x6) return false;
        uint64_t position = offset + 1;
        uint64_t count = mBytes[offset] & 0x0F;
        if (count == 0x0F) {
            if (position >= mTableOffset) return false;
            const uint8_t intMarker = mBytes[position++];
            const uint8_t power = intMarker & 0x0F;
            if ((intMarker >> 4) != 0x1 || power > 3) return false;
            const uint64_t length = uint64_t{1} << power;
            if (length > mTableOffset - position) return false;
            count = readBigEndian(mBytes.data() + position, length);
            position += length;
        }
        const uint64_t unit = kind == 0x6 ? 2 : 1;
        if (count > (mTableOffset - position) / unit) return false;
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* at = mBytes.data() + position + i * unit;
            // A NUL is a zero byte, or a zero pair of bytes in a two-byte string.
            if (at[0] == 0 && (unit == 1 || at[1] == 0)) return false;
        }
        return true;
    }

    std::span<const uint8_t> mBytes;
    uint8_t mOffsetSize{0};
    uint8_t mRefSize{0};
    uint64_t mObjectCount{0};
    uint64_t mTableOffset{0};
    std::vector<State> mState;
    std::vector<uint64_t> mExpanded;
};

// libplist 2.2 keeps integers as 64 unsigned bits; whether one above INT64_MAX is negative only
// shows in how it writes the value back, so ask its XML writer.
bool writesAsNegative(plist_t node) {
    // Works on a copy of the node. This path is taken only for values above INT64_MAX, so the
    // extra serialization is rare.
    UniquePlist copy(plist_copy(node));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(copy.get(), &xml, &length);
    if (!xml) return false;
    const bool negative = std::string_view(xml, length).find("<integer>-") != std::string_view::npos;
    std::free(xml);
    return negative;
}

// Converts libplist's tree into PropertyList, rechecking the depth limit on the way.
Result<PropertyList> fromNode(plist_t node, int depth) {
    if (depth > PropertyListSerialization::kMaximumDepth) return fail("property list nested too deeply");
    switch (plist_get_node_type(node)) {
        case PLIST_DICT: {
            PropertyList::Dictionary dictionary;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            // The iterator is released with free on every path out of the loop, including a failed
            // child conversion.
            std::unique_ptr<void, decltype(&std::free)> iterOwner(it, &std::free);
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                // A null value marks the end of the dictionary; the key is freed there too.
                if (!value) {
                    std::free(key);
                    break;
                }
                std::string keyText = key ? key : "";
                std::free(key);
                Result<PropertyList> converted = fromNode(value, depth + 1);
                if (!converted) return converted;
                // If a key repeats, its last value replaces the earlier one.
                dictionary.insert_or_assign(std::move(keyText), std::move(converted).value());
            }
            return PropertyList(std::move(dictionary));
        }
        case PLIST_ARRAY: {
            PropertyList::Array array;
            const uint32_t size = plist_array_get_size(node);
            array.reserve(size);
            for (uint32_t i = 0; i < size; ++i) {
                Result<PropertyList> converted = fromNode(plist_array_get_item(node, i), depth + 1);
                if (!converted) return converted;
                array.push_back(std::move(converted).value());
            }
            return PropertyList(std::move(array));
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            // Uses the reported length rather than searching for a terminator, and treats a
            // missing pointer as empty text.
            return PropertyList(std::string(text ? text : "", text ? length : 0));
        }
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return PropertyList(value != 0);
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            // A value written back as negative is taken as signed. For example, all 64 bits set
            // becomes -1 instead of UINT64_MAX.
            if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) && writesAsNegative(node))
                return PropertyList(static_cast<int64_t>(value));
            return PropertyList(value);
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return PropertyList(value);
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            // libplist 2.2 splits a date toward zero and drops the sign of the fraction, so
            // the sign comes from the seconds (it is lost only within the second before 2001).
            const double fraction = std::abs(microseconds) / 1e6;
            // For example, seconds -1 with microseconds 500000 gives -1.5, and seconds 3 with
            // 250000 gives 3.25.
            return PropertyList(PropertyList::Date{seconds < 0 ? seconds - fraction : seconds + fraction});
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            const auto* begin = reinterpret_cast<const uint8_t*>(bytes);
            // A missing data pointer gives empty data instead of a range from null.
            return PropertyList(PropertyList::Data(begin, begin + (bytes ? length : 0)));
        }
        default:
            return fail("unsupported property-list value");
    }
}

bool isBinary(std::span<const uint8_t> bytes) {
    return bytes.size() >= kBinaryMagic.size() &&
           std::memcmp(bytes.data(), kBinaryMagic.data(), kBinaryMagic.size()) == 0;
}

// The first piece of a longer file: the binary format's mark, or an XML list's <plist> element
// after its prolog.
bool beginsAsPropertyList(std::span<const uint8_t> head) {
    // Lets a large file be refused from its first 64 KiB without allocating room for all of it.
    return isBinary(head) || PropertyListXMLReader::beginsAsPropertyList(
                                 std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
}

// A relaxed load is enough, because the flag carries no data; it only asks the read to end.
bool stopped(const PropertyListReadOptions& options) {
    return options.stop && options.stop->load(std::memory_order_relaxed);
}

}  // namespace

Result<PropertyList> PropertyListSerialization::propertyListWithData(std::span<const uint8_t> bytes,
                                                                     PropertyListFormat* format,
                                                                     const PropertyListReadOptions& options) {
    // The checks run from cheapest to costliest, and the stop flag is looked at again between the
    // binary check and the parse, since each can take long on a large list.
    if (bytes.empty()) return fail("empty property list");
    if (bytes.size() > options.maximumLength) return fail("property list larger than " + sizeText(options));
    if (stopped(options)) return fail("read stopped");
    plist_t root = nullptr;
    if (isBinary(bytes)) {
        // The parser takes a 32-bit length.
        if (bytes.size() > std::numeric_limits<uint32_t>::max())
            return fail("binary property list too large");
        // libplist's binary parser runs only on bytes that have passed every structural check.
        if (std::string error = BinaryChecker(bytes).check(); !error.empty()) return fail(error);
        if (stopped(options)) return fail("read stopped");
        plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                       &root);
    } else {
        // libplist 2.2 chains a dictionary's keys in a fixed 4096 buckets, so reading a list of
        // many keys through it grows with the square of their number.
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // XML never reaches libplist. This reader enforces the value and depth limits and can keep
        // only some top-level keys, which the binary path does not do.
        Result<PropertyList> read =
            PropertyListXMLReader(text, kMaximumValues, kMaximumDepth, options.keptTopLevelKeys, options.stop)
                .read();
        if (read && format) *format = PropertyListFormat::XML;
        return read;
    }
    // libplist signals a failed parse by leaving the root null.
    if (!root) return fail("malformed binary property list");
    // The tree is freed when this scope ends, after fromNode has copied everything it needs.
    UniquePlist owner(root);
    if (stopped(options)) return fail("read stopped");
    if (format) *format = PropertyListFormat::Binary;
    return fromNode(root, 0);
}

Result<PropertyList::Data> PropertyListSerialization::dataWithPropertyList(const PropertyList& plist,
                                                                           PropertyListFormat format) {
    // libplist's writers find keys and shared objects through its fixed table, which makes
    // them quadratic in the number of keys; ours are linear.
    if (format == PropertyListFormat::Binary) return PropertyListBinaryWriter(kMaximumDepth).write(plist);
    // Any format other than Binary is written as XML.
    return PropertyListXMLWriter(kMaximumDepth).write(plist);
}

Result<PropertyList> PropertyListSerialization::propertyListWithContentsOfFile(
    const std::string& path, PropertyListFormat* format, const PropertyListReadOptions& options) {
    // Without O_NONBLOCK a pipe in the file's place blocks the open until a writer comes, which
    // may be never; only a regular file is read, and for one the flag changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // The open error names the path together with the system's reason, for example "No such file
    // or directory".
    if (fd < 0) return fail(path + ": " + std::strerror(errno));
    // Closes the descriptor on every return below, including the early failures.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Checking the open descriptor, rather than the path, examines the same file that will be
    // read.
    if (::fstat(fd, &info) != 0) return fail(path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return fail(path + ": not a regular file");
    if (static_cast<uint64_t>(info.st_size) > options.maximumLength)
        return fail(path + ": larger than " + sizeText(options));
    // From here on, length is the size the file had when it was checked. A file that later grows
    // is read only up to this length.
    const size_t length = static_cast<size_t>(info.st_size);
    // Not zero-filled first: filling hundreds of megabytes would be a pause no stop could end.
    std::unique_ptr<uint8_t[]> bytes;
    size_t done = 0;
    // Reads up to `to` bytes in all, a piece at a time so that a stop is seen soon; false with
    // the reason in `error`. A file that shrank meanwhile ends early.
    std::string error;
    // Keeps going after EINTR. On end of file it returns true with `done` short, so a file that
    // shrank is parsed as far as it goes.
    auto readUpTo = [&](size_t to) {
        while (done < to) {
            if (stopped(options)) {
                error = "read stopped";
                return false;
            }
            const ssize_t n = ::read(fd, bytes.get() + done, std::min(to - done, kReadPieceLength));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = std::strerror(errno);
                return false;
            }
            if (n == 0) return true;
            done += static_cast<size_t>(n);
        }
        return true;
    };
    // Turns an allocation failure into false instead of an exception, and keeps the bytes already
    // read. At least one byte is allocated, so an empty file still gets a buffer and then fails
    // later as an empty property list.
    auto makeRoom = [&](size_t room) {
        try {
            std::unique_ptr<uint8_t[]> larger =
                std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(room, 1));
            if (done) std::memcpy(larger.get(), bytes.get(), done);
            bytes = std::move(larger);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    // Files up to 64 KiB are read in one stage. Larger ones are read only up to kFirstPieceLength
    // at first.
    const size_t firstPiece = std::min(length, kFirstPieceLength);
    if (!makeRoom(firstPiece)) return fail(path + ": not enough memory to read it");
    if (!readUpTo(firstPiece)) return fail(path + ": " + error);
    // The second stage runs only when the whole first piece arrived. If the file shrank to within
    // it, the bytes already read are parsed as they are.
    if (length > kFirstPieceLength && done == kFirstPieceLength) {
        // A large file of anything else is refused before room is made for it.
        if (!beginsAsPropertyList({bytes.get(), done})) return fail(path + ": not a property list");
        if (!makeRoom(length))
            return fail(path + ": not enough memory to read " + std::to_string(info.st_size) + " bytes");
        if (!readUpTo(length)) return fail(path + ": " + error);
    }
    Result<PropertyList> parsed = Failure{std::string()};
    // Memory can also run out while the tree is being built. That too becomes a Failure naming the
    // path rather than an exception.
    try {
        parsed = propertyListWithData({bytes.get(), done}, format, options);
    } catch (const std::bad_alloc&) {
        return fail(path + ": not enough memory to parse it");
    }
    // Parse errors come back prefixed with the path, in the same form as the earlier failures.
    if (!parsed) return fail(path + ": " + parsed.error());
    return parsed;
}
