/*
 * Parses the XML property-list format by hand, moving a single cursor, mAt, through the text by
 * recursive descent. read checks the prolog and the <plist> wrapper, and value dispatches on each
 * element's name to dictionary, array or scalar. tag, text, entity and skipMisc consume the
 * lexical pieces. Each routine returns false after fail records a message, and only the first
 * message is kept, so the caller reports the earliest problem. Values are counted against a limit
 * and depth is bounded. While mDropping is set, a top-level value whose key is not kept is checked
 * for well-formedness but neither stored nor counted.
 */
#include "platform/Foundation/PropertyListXMLReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/Foundation/UTF8.h"

namespace {

enum class Element { Dictionary, Array, String, Integer, Real, True, False, Date, Data };

struct ElementName {
    std::string_view name;
    Element element;
};

// Both value and scalar use this table to map element names to kinds. A name not in it is refused
// as an unknown element.
constexpr std::array<ElementName, 9> kElements{{
    {"dict", Element::Dictionary},
    {"array", Element::Array},
    {"string", Element::String},
    {"integer", Element::Integer},
    {"real", Element::Real},
    {"true", Element::True},
    {"false", Element::False},
    {"date", Element::Date},
    {"data", Element::Data},
}};

std::optional<Element> elementNamed(std::string_view name) {
    for (const ElementName& e : kElements)
        if (e.name == name) return e.element;
    return std::nullopt;
}

constexpr std::string_view kPlistOpening = "<plist";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// These characters end a tag's name in tag. They also decide whether "<plist" is followed by more
// of a name, as in "<plistx", in beginsAsPropertyList.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':' || c == '.';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Decimal or 0x-prefixed hexadecimal, with a sign; the whole range of both signed and
// unsigned 64-bit values.
std::optional<PropertyList> parseInteger(std::string_view s) {
    // Spaces around the number are allowed, since trimmed removes them first.
    s = trimmed(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // "0x" needs at least one digit after it. A bare "0x" stays base 10 and then fails at the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    uint64_t magnitude = 0;
    // from_chars on an unsigned type rejects a second sign. So "+-5" fails, as does a magnitude
    // above UINT64_MAX.
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    if (!negative) return PropertyList(magnitude);
    // A negative value may reach 2^63 and no more. A magnitude of exactly 2^63 wraps to INT64_MIN.
    if (magnitude > uint64_t{1} << 63) return std::nullopt;
    return PropertyList(static_cast<int64_t>(0 - magnitude));
}

std::optional<double> parseReal(std::string_view s) {
    s = trimmed(s);
    // from_chars accepts a leading '-' but not '+', so a '+' is removed here. "+-1" is refused.
    if (s.starts_with('+')) {
        s.remove_prefix(1);
        if (s.starts_with('-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Out of range still gives a value of the right magnitude class; keep it.
    if ((error != std::errc() && error != std::errc::result_out_of_range) || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Counting years from March puts the leap day at the end of a year. Eras are 400 years, or
    // 146097 days, and the final constant makes 1 January 1970 day 0. For example, 1 January 2001
    // gives 11323.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// "YYYY-MM-DDTHH:MM:SSZ", in UTC.
std::optional<PropertyList::Date> parseDate(std::string_view s) {
    s = trimmed(s);
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    // Only the exact shape is accepted: no fractional seconds and no offset other than Z.
    if (s.size() != kShape.size()) return std::nullopt;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool digit = s[i] >= '0' && s[i] <= '9';
        if (kShape[i] == 'd' ? !digit : s[i] != kShape[i]) return std::nullopt;
    }
    auto number = [&](size_t at, size_t length) {
        unsigned n = 0;
        for (size_t i = at; i < at + length; ++i) n = n * 10 + static_cast<unsigned>(s[i] - '0');
        return n;
    };
    const unsigned year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const unsigned hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    static constexpr unsigned kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A second of 60 is accepted for a leap second.
    if (month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1] || hour > 23 || minute > 59 ||
        second > 60)
        return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return std::nullopt;
    // The result counts seconds from 1 January 2001 UTC. For example, "2001-01-02T00:00:00Z" gives
    // 86400.
    const int64_t days = daysFromCivil(year, month, day) - daysFromCivil(2001, 1, 1);
    return PropertyList::Date{static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second)};
}

std::optional<PropertyList::Data> parseBase64(std::string_view s) {
    // Maps each byte to its six-bit value, or to -1 for bytes outside the alphabet. It is built
    // once, at compile time.
    static constexpr auto kValues = [] {
        std::array<int8_t, 256> table{};
        table.fill(-1);
        constexpr std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (size_t i = 0; i < alphabet.size(); ++i) table[static_cast<uint8_t>(alphabet[i])] = int8_t(i);
        return table;
    }();
    PropertyList::Data out;
    out.reserve(s.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    int padding = 0;
    for (char c : s) {
        // White space may appear anywhere, including line breaks between groups.
        if (isSpace(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int8_t v = kValues[static_cast<uint8_t>(c)];
        if (v < 0 || padding > 0) return std::nullopt;  // no data after the padding
        bits = (bits << 6) | static_cast<uint32_t>(v);
        // Every four characters carry 24 bits, which become three bytes.
        if (++count == 4) {
            out.push_back(static_cast<uint8_t>(bits >> 16));
            out.push_back(static_cast<uint8_t>(bits >> 8));
            out.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // One leftover character carries only 6 bits, less than a byte, so it is refused. Padding is
    // optional, but when present it must complete the final group of four.
    if (count == 1 || padding > 2 || (padding > 0 && count + padding != 4)) return std::nullopt;
    // Two leftover characters carry 12 bits, of which the top 8 form one byte. Three carry 18
    // bits, which give two bytes.
    if (count == 2) out.push_back(static_cast<uint8_t>(bits >> 4));
    if (count == 3) {
        out.push_back(static_cast<uint8_t>(bits >> 10));
        out.push_back(static_cast<uint8_t>(bits >> 2));
    }
    return out;
}

}  // namespace

PropertyListXMLReader::PropertyListXMLReader(std::string_view text, uint64_t maximumValues, int maximumDepth,
                                             std::vector<std::string> keptTopLevelKeys,
                                             const std::atomic<bool>* stop)
    : mText(text),
      mMaximumValues(maximumValues),
      mMaximumDepth(maximumDepth),
      mKeptTopLevelKeys(std::move(keptTopLevelKeys)),
      mStop(stop) {}

// With no keys given, every key is kept.
bool PropertyListXMLReader::keepsTopLevelKey(const std::string& key) const {
    if (mKeptTopLevelKeys.empty()) return true;
    return std::find(mKeptTopLevelKeys.begin(), mKeptTopLevelKeys.end(), key) != mKeptTopLevelKeys.end();
}

bool PropertyListXMLReader::fail(std::string message) {
    // Keeps the first message. A later, more general failure on the way out, such as "not a
    // property list", does not hide the specific cause.
    if (mError.empty()) mError = std::move(message);
    return false;
}

bool PropertyListXMLReader::beginsAsPropertyList(std::string_view head) {
    if (head.find('\0') != std::string_view::npos) return false;
    // A reader with zero limits only ever runs skipProlog here, so the limits never apply.
    PropertyListXMLReader reader(head, 0, 0);
    reader.skipProlog();
    // A comment or document type that runs past the head sets an error, so such a file counts as
    // not beginning as a property list.
    if (!reader.mError.empty()) return false;
    const std::string_view rest = head.substr(reader.mAt);
    return rest.starts_with(kPlistOpening) &&
           (rest.size() == kPlistOpening.size() || !isNameChar(rest[kPlistOpening.size()]));
}

void PropertyListXMLReader::skipProlog() {
    // A UTF-8 byte order mark is skipped before the prolog.
    if (mText.starts_with("\xEF\xBB\xBF")) mAt = 3;
    skipMisc();
}

Result<PropertyList> PropertyListXMLReader::read() {
    // Refused up front, because every later search works on the text as a string_view and a NUL
    // must never reach the resulting values.
    if (mText.find('\0') != std::string_view::npos) return Failure{"XML property list holds a NUL byte"};
    skipProlog();
    Tag plist;
    // The first element must be <plist ...>. Its attributes are scanned past but not checked.
    if (!tag(plist) || plist.closing || plist.name != "plist") return Failure{"not a property list"};
    if (plist.empty) return Failure{"XML property list holds no value"};
    skipMisc();
    // Covers "<plist></plist>"; "<plist/>" is caught by the check just above.
    if (atClosingTag()) return Failure{"XML property list holds no value"};
    PropertyList result;
    if (!value(0, result) || !closingTag("plist")) return Failure{mError};
    skipMisc();
    // Only white space, comments and processing instructions may follow </plist>.
    if (mAt != mText.size()) return Failure{"XML property list has text after </plist>"};
    return result;
}

bool PropertyListXMLReader::value(int depth, PropertyList& out) {
    // The stop flag is looked at once per value. A large list therefore ends soon after the flag
    // is set.
    if (mStop && mStop->load(std::memory_order_relaxed)) return fail("read stopped");
    if (depth > mMaximumDepth) return fail("XML property list nested too deeply");
    // Dropped values are not counted, so discarded keys cannot use up the limit for the kept ones.
    if (!mDropping && ++mValues > mMaximumValues) return fail("XML property list holds too many values");
    skipMisc();
    Tag open;
    if (!tag(open)) return false;
    if (open.closing) return fail("unexpected </" + std::string(open.name) + "> in XML property list");
    const std::optional<Element> element = elementNamed(open.name);
    if (!element) return fail("unknown element <" + std::string(open.name) + "> in XML property list");
    if (*element == Element::Dictionary) return dictionary(depth, open, out);
    if (*element == Element::Array) return array(depth, open, out);
    return scalar(open, out);
}

bool PropertyListXMLReader::dictionary(int depth, const Tag& open, PropertyList& out) {
    PropertyList::Dictionary dictionary;
    if (!open.empty) {
        for (;;) {
            skipMisc();
            if (atClosingTag()) {
                if (!closingTag("dict")) return false;
                break;
            }
            Tag key;
            if (!tag(key)) return false;
            if (key.closing || key.name != "key") return fail("dictionary value without a <key>");
            std::string name;
            if (!key.empty && !text("key", name)) return false;
            PropertyList item;
            skipMisc();
            if (atClosingTag()) return fail("<key> without a value in XML property list");
            // Only top-level keys can start dropping. While a dropped value is being read,
            // mDropping is already set, so keys nested inside it do not start or end dropping
            // themselves.
            const bool dropped = !mDropping && depth == 0 && !keepsTopLevelKey(name);
            mDropping = mDropping || dropped;
            const bool read = value(depth + 1, item);
            // The flag is cleared only by the key that set it, and before the error check, so the
            // next top-level key starts fresh.
            if (dropped) mDropping = false;
            if (!read) return false;
            // Keys are usually written in order, so the hint makes each insertion constant time;
            // a repeated key keeps its last value.
            if (!mDropping && !dropped)
                dictionary.insert_or_assign(dictionary.end(), std::move(name), std::move(item));
        }
    }
    out = PropertyList(std::move(dictionary));
    return true;
}

// While mDropping is set, items are parsed into a temporary and discarded. The array then ends up
// empty, and it is itself thrown away by its caller.
bool PropertyListXMLReader::array(int depth, const Tag& open, PropertyList& out) {
    PropertyList::Array array;
    if (!open.empty) {
        for (;;) {
            skipMisc();
            if (atClosingTag()) {
                if (!closingTag("array")) return false;
                break;
            }
            if (mDropping) {
                PropertyList dropped;
                if (!value(depth + 1, dropped)) return false;
                continue;
            }
            array.emplace_back();
            if (!value(depth + 1, array.back())) return false;
        }
    }
    out = PropertyList(std::move(array));
    return true;
}

bool PropertyListXMLReader::scalar(const Tag& open, PropertyList& out) {
    const std::optional<Element> element = elementNamed(open.name);
    std::string content;
    // An element written as <x/> has empty content. For example, an empty <integer/> then fails as
    // not an integer, while an empty <string/> gives empty text.
    if (!open.empty && !text(open.name, content)) return false;
    auto where = [&open] { return " in <" + std::string(open.name) + ">"; };
    switch (*element) {
        case Element::String:
            out = PropertyList(std::move(content));
            return true;
        case Element::True:
        case Element::False:
            // <true> and <false> may hold only white space.
            if (!trimmed(content).empty()) return fail("text" + where());
            out = PropertyList(*element == Element::True);
            return true;
        case Element::Integer:
            if (auto n = parseInteger(content)) {
                out = std::move(*n);
                return true;
            }
            return fail("not an integer" + where());
        case Element::Real:
            if (auto r = parseReal(content)) {
                out = PropertyList(*r);
                return true;
            }
            return fail("not a number" + where());
        case Element::Date:
            if (auto d = parseDate(content)) {
                out = PropertyList(*d);
                return true;
            }
            return fail("not a date" + where());
        case Element::Data:
            if (auto d = parseBase64(content)) {
                out = PropertyList(std::move(*d));
                return true;
            }
            return fail("not Base64" + where());
        case Element::Dictionary:
        case Element::Array:
            break;
    }
    return fail("unexpected element" + where());
}

// At '<': reads "<name attributes>", "<name/>" or "</name>".
bool PropertyListXMLReader::tag(Tag& out) {
    // Everything that reads a tag assumes the cursor is at '<'. Callers run skipMisc first.
    if (mAt >= mText.size() || mText[mAt] != '<') return fail("malformed XML property list");
    size_t at = mAt + 1;
    out.closing = at < mText.size() && mText[at] == '/';
    if (out.closing) ++at;
    const size_t nameStart = at;
    while (at < mText.size() && isNameChar(mText[at])) ++at;
    out.name = mText.substr(nameStart, at - nameStart);
    if (out.name.empty()) return fail("malformed XML tag");
    char quote = 0;
    // Attribute values are skipped with their quotes honoured. A '>' inside quotes does not end
    // the tag, and an unquoted '<' is refused.
    for (; at < mText.size(); ++at) {
        const char c = mText[at];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        } else if (c == '<') {
            return fail("malformed XML tag");
        }
    }
    if (at >= mText.size()) return fail("truncated XML property list");
    // An empty-element tag is recognised by a '/' just before the '>'. For a closing tag this is
    // never set.
    out.empty = !out.closing && mText[at - 1] == '/';
    mAt = at + 1;
    return true;
}

bool PropertyListXMLReader::closingTag(std::string_view name) {
    skipMisc();
    Tag close;
    if (!tag(close)) return false;
    // A closing tag that is missing or has another name both fail here. For example, <dict> ended
    // by </array> reports "<dict> closed by </array>".
    if (!close.closing || close.name != name)
        return fail("<" + std::string(name) + "> closed by <" + (close.closing ? "/" : "") +
                    std::string(close.name) + ">");
    return true;
}

bool PropertyListXMLReader::atClosingTag() const {
    // Looks only two characters ahead. Callers use it to tell the end of a container from its next
    // item.
    return mAt + 1 < mText.size() && mText[mAt] == '<' && mText[mAt + 1] == '/';
}

// Character data up to and including </element>, with entities, character references, CDATA
// sections and comments.
bool PropertyListXMLReader::text(std::string_view element, std::string& out) {
    for (;;) {
        // Plain text runs up to the next markup or entity and is copied unchanged.
        const size_t stop = mText.find_first_of("<&", mAt);
        if (stop == std::string_view::npos) return fail("truncated XML property list");
        out.append(mText.substr(mAt, stop - mAt));
        mAt = stop;
        if (mText[mAt] == '&') {
            if (!entity(out)) return false;
            continue;
        }
        const std::string_view rest = mText.substr(mAt);
        if (rest.starts_with("<![CDATA[")) {
            const size_t end = rest.find("]]>");
            if (end == std::string_view::npos) return fail("truncated XML property list");
            // Nine is the length of "<![CDATA[". The section's content is appended unchanged, with
            // no entity decoding.
            out.append(rest.substr(9, end - 9));
            mAt += end + 3;
        } else if (rest.starts_with("<!--")) {
            if (!skipPast("-->")) return false;
        } else {
            // Any other tag ends the text and must be the element's own closing tag. So a child
            // element inside <string> fails there.
            return closingTag(element);
        }
    }
}

bool PropertyListXMLReader::entity(std::string& out) {
    const size_t end = mText.find(';', mAt);
    // The ';' must come within 12 characters of the '&'. An unterminated '&' therefore cannot
    // start a search through the rest of a large file.
    if (end == std::string_view::npos || end - mAt > 12) return fail("malformed XML entity");
    const std::string_view name = mText.substr(mAt + 1, end - mAt - 1);
    mAt = end + 1;
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entityName, c] : kNamed) {
        if (name == entityName) {
            out += c;
            return true;
        }
    }
    // Any name other than the five predefined ones must be a character reference, "&#N;" or
    // "&#xH;".
    if (name.size() < 2 || name[0] != '#') return fail("unknown XML entity &" + std::string(name) + ";");
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    uint32_t cp = 0;
    const auto [stop, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
    // Code point 0, code points above 0x10FFFF and UTF-16 surrogates are refused. Text built from
    // references therefore never holds a NUL or an unpaired surrogate.
    if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size() || cp == 0 ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return fail("bad XML character reference &" + std::string(name) + ";");
    appendUTF8(out, cp);
    return true;
}

// White space, comments, processing instructions and the document type between elements.
void PropertyListXMLReader::skipMisc() {
    for (;;) {
        while (mAt < mText.size() && isSpace(mText[mAt])) ++mAt;
        const std::string_view rest = mText.substr(mAt);
        if (rest.starts_with("<!--")) {
            // An unterminated comment or processing instruction records the error and moves the
            // cursor to the end. The caller then fails at the next tag.
            if (!skipPast("-->")) return;
        } else if (rest.starts_with("<?")) {
            if (!skipPast("?>")) return;
        } else if (rest.starts_with("<!DOCTYPE")) {
            // Up to the '>' that is outside quotes and any internal subset.
            char quote = 0;
            int brackets = 0;
            // The nine characters are "<!DOCTYPE". Brackets track an internal subset, so a '>'
            // inside [...] or inside quotes does not end it.
            size_t at = mAt + 9;
            for (; at < mText.size(); ++at) {
                const char c = mText[at];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++brackets;
                } else if (c == ']') {
                    --brackets;
                } else if (c == '>' && brackets <= 0) {
                    break;
                }
            }
            if (at >= mText.size()) {
                fail("truncated XML property list");
                mAt = mText.size();
                return;
            }
            mAt = at + 1;
        } else {
            return;
        }
    }
}

bool PropertyListXMLReader::skipPast(std::string_view end) {
    // The search starts past the opener's first two characters, so in "<?>" the opener's '?'
    // cannot close it.
    const size_t at = mText.find(end, mAt + 2);
    if (at == std::string_view::npos) {
        mAt = mText.size();
        return fail("truncated XML property list");
    }
    mAt = at + end.size();
    return true;
}
