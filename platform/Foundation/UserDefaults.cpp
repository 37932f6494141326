/*
 * Reads and writes preference values for one domain of a PreferencesStore, with defaults
 * registered in memory beneath them. Each getter first asks objectForKey, which prefers the
 * store's value and falls back to the registered one. It then coerces that value to the asked
 * type: texts are parsed by their leading number or word, numbers are converted or formatted, and
 * a value of any other type gives the type's empty result. Writes go to the store and are
 * synchronized at once; registered defaults are never written to the store.
 */
#include "platform/Foundation/UserDefaults.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Drops leading whitespace; the cast keeps bytes above 127 from reaching isspace as negative
// values.
std::string_view trimmedLeft(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    return text;
}

// The leading decimal integer of a text, clamped to the 64-bit range; 0 when there is none.
int64_t leadingInteger(std::string_view text) {
    text = trimmedLeft(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    // The negative limit is one more than the positive one, since the int64 range reaches -2^63
    // but only 2^63 - 1.
    const uint64_t limit =
        negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    for (char c : text) {
        if (c < '0' || c > '9') break;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Once another digit would pass the limit, the magnitude sticks at it. E.g.
        // "99999999999999999999" ends at the positive limit and gives INT64_MAX, while
        // "-9223372036854775808" reaches 2^63 exactly.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    // 2^63 cannot be negated as an int64, so it maps straight to the minimum; " -42abc" gives -42
    // and "abc" gives 0.
    if (negative)
        return magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min()
                                                : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

double leadingReal(std::string_view text) {
    text = trimmedLeft(text);
    // from_chars takes a leading minus but not a plus, so the plus is dropped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // When from_chars reports the number out of range, the answer is infinity with the text's
    // sign; when no number starts the text, 0.
    if (error == std::errc::result_out_of_range) {
        return (!text.empty() && text.front() == '-') ? -HUGE_VAL : HUGE_VAL;
    }
    return error == std::errc() ? value : 0.0;
}

// Compares byte by byte after tolower, so only single-byte letters fold; texts of different length
// are never equal.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Formats a number as stringForKey returns it: integers in decimal, booleans as "1" or "0", and
// any other type through to_chars' shortest round-trip form of real(). A failed format gives an
// empty text.
std::string numberText(const PropertyList& value) {
    switch (value.type()) {
        case PropertyList::Type::Integer:
            return std::to_string(*value.integer());
        case PropertyList::Type::UnsignedInteger:
            return std::to_string(*value.unsignedInteger());
        case PropertyList::Type::Boolean:
            return *value.boolean() ? "1" : "0";
        default: {
            char buffer[32];
            const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *value.real());
            return error == std::errc() ? std::string(buffer, end) : std::string();
        }
    }
}

}  // namespace

NSUserDefaults::NSUserDefaults(PreferencesStore& store, std::string domain)
    : mStore(store), mDomain(std::move(domain)) {}

NSUserDefaults& NSUserDefaults::standardUserDefaults() {
    // One instance for the process, made on the first call, on the shared store and the Beatwick
    // domain.
    static NSUserDefaults defaults(PreferencesStore::shared(), std::string(kBeatwickPreferencesDomain));
    return defaults;
}

void NSUserDefaults::registerDefaults(const PropertyList::Dictionary& defaults) {
    std::lock_guard lock(mMutex);
    // A later registration of the same key replaces the earlier value.
    for (const auto& [key, value] : defaults) mRegistered.insert_or_assign(key, value);
}

std::optional<PropertyList> NSUserDefaults::objectForKey(std::string_view key) const {
    // The store is asked without the lock; mMutex guards only the registered defaults.
    if (std::optional<PropertyList> stored = mStore.copyValue(key, mDomain)) return stored;
    std::lock_guard lock(mMutex);
    auto it = mRegistered.find(key);
    if (it == mRegistered.end()) return std::nullopt;
    return it->second;
}

bool NSUserDefaults::boolForKey(std::string_view key) const {
    const std::optional<PropertyList> value = objectForKey(key);
    if (!value) return false;
    if (const std::string* text = value->string()) {
        const std::string_view t = trimmedLeft(*text);
        // E.g. " yes", "TRUE" and "2nd" give true; "no", "0" and "" give false.
        return equalsIgnoringCase(t, "YES") || equalsIgnoringCase(t, "true") || leadingInteger(t) != 0;
    }
    if (value->type() == PropertyList::Type::UnsignedInteger) return true;
    // Other number values are true when their real value is not zero; arrays, dictionaries and
    // data are false.
    if (value->isNumber()) return value->real().value_or(0) != 0;
    return false;
}

int64_t NSUserDefaults::integerForKey(std::string_view key) const {
    const std::optional<PropertyList> value = objectForKey(key);
    if (!value) return 0;
    if (const std::string* text = value->string()) return leadingInteger(*text);
    if (value->type() == PropertyList::Type::UnsignedInteger) return std::numeric_limits<int64_t>::max();
    // Reals are clamped before integer() sees them. NaN gives 0, and the two literals are ±2^63 as
    // doubles, so 1e30 gives INT64_MAX and -1e30 gives INT64_MIN.
    if (value->type() == PropertyList::Type::Real) {
        const double r = *value->real();
        if (std::isnan(r)) return 0;
        if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    }
    return value->integer().value_or(0);
}

double NSUserDefaults::doubleForKey(std::string_view key) const {
    const std::optional<PropertyList> value = objectForKey(key);
    if (!value) return 0;
    // Texts give their leading real, e.g. " 3.5kg" gives 3.5 and "abc" gives 0.
    if (const std::string* text = value->string()) return leadingReal(*text);
    return value->real().value_or(0);
}

std::optional<std::string> NSUserDefaults::stringForKey(std::string_view key) const {
    const std::optional<PropertyList> value = objectForKey(key);
    if (!value) return std::nullopt;
    if (const std::string* text = value->string()) return *text;
    // Numbers come back as text, e.g. true as "1" and 42 as "42"; arrays, dictionaries and data
    // give nullopt.
    if (value->isNumber()) return numberText(*value);
    return std::nullopt;
}

std::optional<PropertyList::Array> NSUserDefaults::arrayForKey(std::string_view key) const {
    std::optional<PropertyList> value = objectForKey(key);
    if (!value || !value->array()) return std::nullopt;
    // The value is a local copy, so its array can be moved out rather than copied.
    return std::move(*value->array());
}

std::optional<PropertyList::Dictionary> NSUserDefaults::dictionaryForKey(std::string_view key) const {
    std::optional<PropertyList> value = objectForKey(key);
    if (!value || !value->dictionary()) return std::nullopt;
    return std::move(*value->dictionary());
}

std::optional<PropertyList::Data> NSUserDefaults::dataForKey(std::string_view key) const {
    std::optional<PropertyList> value = objectForKey(key);
    if (!value || !value->data()) return std::nullopt;
    return *value->data();
}

void NSUserDefaults::setObject(const PropertyList& value, std::string_view key) {
    // The domain is synchronized only when the store took the value.
    if (mStore.setValue(key, value, mDomain)) ReportedByStore(mStore.synchronize(mDomain));
}

void NSUserDefaults::removeObjectForKey(std::string_view key) {
    // Unlike setObject, synchronize runs even when the removal fails.
    ReportedByStore(mStore.setValue(key, std::nullopt, mDomain));
    ReportedByStore(mStore.synchronize(mDomain));
}

// True when the store's synchronize reports success.
bool NSUserDefaults::synchronize() {
    return mStore.synchronize(mDomain).ok();
}

PropertyList::Dictionary NSUserDefaults::dictionaryRepresentation() const {
    PropertyList::Dictionary all;
    {
        std::lock_guard lock(mMutex);
        all = mRegistered;
    }
    // Registered values are copied first and stored ones overwrite them key by key, the same
    // preference objectForKey applies; the store is read outside the lock.
    for (auto& [key, value] : mStore.copyDomain(mDomain)) all.insert_or_assign(key, std::move(value));
    return all;
}
