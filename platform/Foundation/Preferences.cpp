#include "platform/Foundation/Preferences.h"

#include <unistd.h>

#include <QtGlobal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/UTF8.h"

namespace {

std::string configFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config";
}

bool isFileName(std::string_view domain) {
    return !domain.empty() && domain.front() != '.' && domain.find('/') == std::string_view::npos &&
           domain.find('\0') == std::string_view::npos;
}

// A record left out of the file: where it was, and why.
struct LeftOut {
    std::string path;
    std::string why;
};

// What of a value a file can hold; without a value, why the value goes (empty when every record
// in it went and was reported).
struct WritablePart {
    std::optional<PropertyList> value;
    std::string why;
};

bool isContainer(const PropertyList& value) {
    return value.dictionary() || value.array();
}

// Why the writer refuses a plain value; empty when it writes it.
std::string whyUnwritable(const PropertyList& value) {
    Result<PropertyList::Data> alone =
        PropertyListSerialization::dataWithPropertyList(value, PropertyListFormat::XML);
    return alone ? std::string() : alone.error();
}

std::string whyKeyIsUnwritable(const std::string& key) {
    return whyUnwritable(PropertyList(PropertyList::Dictionary{{key, PropertyList(false)}}));
}

// A key as a report shows it: quoted, bytes that are not printable UTF-8 as \xNN.
std::string quotedForReport(std::string_view key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (size_t at = 0; at < key.size();) {
        const size_t start = at;
        const std::optional<uint32_t> decoded = decodeUTF8(key, at);
        if (decoded && *decoded >= 0x20 && *decoded != 0x7F) {
            out.append(key.substr(start, at - start));
            continue;
        }
        const size_t end = decoded ? at : start + 1;
        for (size_t i = start; i < end; ++i) {
            const auto byte = static_cast<unsigned char>(key[i]);
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
        at = end;
    }
    return out + "\"";
}

// The part of a value a file can hold. A dictionary or array is a record: when one of its plain
// fields or keys cannot be written the whole record goes (a record saved without one of its
// fields, such as a hot key without its modifiers, would read back as another), with the reason
// in `why`; nested records that go are added to `leftOut`, and their siblings stay. A container
// that loses every record holds nothing to save and goes too, reported through its records.
WritablePart writablePart(const PropertyList& value, const std::string& path, std::vector<LeftOut>& leftOut) {
    if (!isContainer(value)) {
        std::string why = whyUnwritable(value);
        if (!why.empty()) return {std::nullopt, std::move(why)};
        return {value, {}};
    }
    size_t dropped = 0;
    auto keep = [&](const PropertyList& item, const std::string& at) -> std::optional<PropertyList> {
        if (!isContainer(item)) return item;
        WritablePart part = writablePart(item, at, leftOut);
        if (part.value) return std::move(part.value);
        ++dropped;
        if (!part.why.empty()) leftOut.push_back({at, std::move(part.why)});
        return std::nullopt;
    };
    if (const PropertyList::Dictionary* dictionary = value.dictionary()) {
        for (const auto& [key, item] : *dictionary) {
            std::string why = whyKeyIsUnwritable(key);
            if (why.empty() && !isContainer(item)) why = whyUnwritable(item);
            if (!why.empty()) return {std::nullopt, std::move(why)};
        }
        PropertyList::Dictionary kept;
        for (const auto& [key, item] : *dictionary)
            if (std::optional<PropertyList> part = keep(item, path + " > " + quotedForReport(key)))
                kept.insert_or_assign(kept.end(), key, std::move(*part));
        if (dropped > 0 && kept.empty()) return {};
        return {PropertyList(std::move(kept)), {}};
    }
    const PropertyList::Array& array = *value.array();
    for (const PropertyList& item : array)
        if (!isContainer(item))
            if (std::string why = whyUnwritable(item); !why.empty()) return {std::nullopt, std::move(why)};
    PropertyList::Array kept;
    for (size_t i = 0; i < array.size(); ++i)
        if (std::optional<PropertyList> part = keep(array[i], path + " > [" + std::to_string(i) + "]"))
            kept.push_back(std::move(*part));
    if (dropped > 0 && kept.empty()) return {};
    return {PropertyList(std::move(kept)), {}};
}

}  // namespace

PreferencesStore::PreferencesStore(std::string folder, AtomicFileSystem& fileSystem)
    : mFolder(std::move(folder)), mFileSystem(fileSystem) {}

PreferencesStore& PreferencesStore::shared() {
    static PreferencesStore store;
    return store;
}

std::string PreferencesStore::folder() const {
    if (!mFolder.empty()) return mFolder;
    return configFolder() + "/Beatwick/Preferences";
}

std::string PreferencesStore::pathForDomain(std::string_view domain) const {
    if (!isFileName(domain)) return {};
    return folder() + "/" + std::string(domain) + ".plist";
}

void PreferencesStore::report(const std::string& message) {
    if (mReporter)
        mReporter(message);
    else
        qWarning("%s", message.c_str());
}

PreferencesStore::Domain PreferencesStore::load(const std::string& name) {
    Domain domain;
    const std::string path = pathForDomain(name);
    if (path.empty()) {
        domain.readOnly = true;
        return domain;
    }
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return domain;
    if (::access(path.c_str(), R_OK) != 0) {
        domain.readOnly = true;
        report("Preferences " + path + " cannot be read (" + std::strerror(errno) +
               "); they will not be saved");
        return domain;
    }
    Result<PropertyList> read = PropertyListSerialization::propertyListWithContentsOfFile(path);
    if (read && read.value().dictionary()) {
        domain.values = std::move(*read.value().dictionary());
        return domain;
    }
    const std::string why = read ? "its top level is not a dictionary" : read.error();
    Result<std::string> aside = AtomicFile::setAside(path, mFileSystem);
    if (aside) {
        report("Preferences " + path + " were unreadable (" + why + ") and were moved to " + aside.value());
        return domain;
    }
    domain.readOnly = true;
    report("Preferences " + path + " are unreadable (" + why +
           ") and could not be set aside; they will not be saved");
    return domain;
}

PreferencesStore::Domain& PreferencesStore::domainLocked(std::string_view name) {
    auto it = mDomains.find(name);
    if (it == mDomains.end()) it = mDomains.emplace(std::string(name), load(std::string(name))).first;
    return it->second;
}

std::optional<PropertyList> PreferencesStore::copyValue(std::string_view key, std::string_view domain) {
    std::lock_guard lock(mMutex);
    const Domain& d = domainLocked(domain);
    auto it = d.values.find(key);
    if (it == d.values.end()) return std::nullopt;
    return it->second;
}

Result<void> PreferencesStore::setValue(std::string_view key, std::optional<PropertyList> value,
                                        std::string_view domain) {
    std::vector<LeftOut> leftOut;
    std::optional<std::string> refused;
    if (value) {
        Result<PropertyList::Data> check = PropertyListSerialization::dataWithPropertyList(
            PropertyList::Array{*value}, PropertyListFormat::XML);
        if (!check) {
            // A setting stored whole again can carry a record read from the file that no file
            // can hold; it is set without that record, as the file would be written.
            WritablePart part = writablePart(*value, quotedForReport(key), leftOut);
            if (!part.value && !part.why.empty()) leftOut.push_back({quotedForReport(key), part.why});
            if (!part.value) refused = check.error();
            value = std::move(part.value);
        }
    }
    std::lock_guard lock(mMutex);
    for (const LeftOut& item : leftOut)
        report("Preference " + item.path + " of " + std::string(domain) + " not set: " + item.why);
    if (refused) return Failure{*refused};
    Domain& d = domainLocked(domain);
    if (value) {
        d.values.insert_or_assign(std::string(key), std::move(*value));
    } else {
        auto it = d.values.find(key);
        if (it == d.values.end()) return {};
        d.values.erase(it);
    }
    d.dirty = true;
    return {};
}

PropertyList::Dictionary PreferencesStore::copyDomain(std::string_view domain) {
    std::lock_guard lock(mMutex);
    return domainLocked(domain).values;
}

Result<void> PreferencesStore::synchronize(std::string_view name) {
    std::lock_guard lock(mMutex);
    Domain& d = domainLocked(name);
    if (!d.dirty) {
        if (!d.readOnly) d = load(std::string(name));
        return {};
    }
    const std::string path = pathForDomain(name);
    if (d.readOnly)
        return Failure{"preferences " + (path.empty() ? std::string(name) : path) + " are not saved"};
    Result<PropertyList::Data> bytes =
        PropertyListSerialization::dataWithPropertyList(PropertyList(d.values), PropertyListFormat::XML);
    if (!bytes) bytes = dataLeavingOutUnwritable(d.values, name);
    if (!bytes) {
        report("Preferences " + path + " not saved: " + bytes.error());
        return Failure{bytes.error()};
    }
    std::error_code error;
    std::filesystem::create_directories(folder(), error);
    Result<void> written = AtomicFile::write(path, bytes.value(), 0600, mFileSystem);
    if (!written) {
        report("Preferences " + path + " not saved: " + written.error());
        return written;
    }
    d.dirty = false;
    return {};
}

// A value or key read from the file can be one no file can hold (an unsigned integer above the
// signed range, bytes that are not UTF-8); it is left out of the file, named, so that it does not
// cost every other setting.
Result<PropertyList::Data> PreferencesStore::dataLeavingOutUnwritable(const PropertyList::Dictionary& values,
                                                                      std::string_view domain) {
    std::vector<LeftOut> leftOut;
    PropertyList::Dictionary writable;
    for (const auto& [key, value] : values) {
        const std::string at = quotedForReport(key);
        if (std::string why = whyKeyIsUnwritable(key); !why.empty()) {
            leftOut.push_back({at, std::move(why)});
            continue;
        }
        WritablePart part = writablePart(value, at, leftOut);
        if (part.value)
            writable.insert_or_assign(writable.end(), key, std::move(*part.value));
        else if (!part.why.empty())
            leftOut.push_back({at, std::move(part.why)});
    }
    for (const LeftOut& item : leftOut)
        report("Preference " + item.path + " of " + std::string(domain) +
               " left out of the file: " + item.why);
    return PropertyListSerialization::dataWithPropertyList(PropertyList(std::move(writable)),
                                                           PropertyListFormat::XML);
}

void PreferencesStore::setReporter(Reporter reporter) {
    std::lock_guard lock(mMutex);
    mReporter = std::move(reporter);
}

void PreferencesStore::reset() {
    std::lock_guard lock(mMutex);
    mDomains.clear();
}

std::optional<PropertyList> CFPreferencesCopyAppValue(std::string_view key, std::string_view applicationID) {
    return PreferencesStore::shared().copyValue(key, applicationID);
}

void CFPreferencesSetAppValue(std::string_view key, std::optional<PropertyList> value,
                              std::string_view applicationID) {
    ReportedByStore(PreferencesStore::shared().setValue(key, std::move(value), applicationID));
}

bool CFPreferencesAppSynchronize(std::string_view applicationID) {
    return PreferencesStore::shared().synchronize(applicationID).ok();
}
