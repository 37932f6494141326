/*
 * Reads a music library property list, in XML or binary form, into a MusicLibrary and writes it
 * back as XML, keeping everything the library does not model. load calls read, which checks the
 * file's size, reads its bytes and hands the parsed list to libraryWithContents. That function
 * builds the library and records each track and playlist entry, with the ids it became, in a
 * Contents kept in fContents. contentsOf later merges the library with that record: unchanged
 * values are copied as read and in their order, changed ones are replaced, and new ones are
 * appended. save writes the result and the artwork files, and saveOnChange ties save to the
 * model's change handler; without a successful load, a save writes a fresh file, and a failed load
 * of an existing file blocks saving.
 */
#include "player/MusicLibraryFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "platform/Carbon/DateEpochs.h"
#include "platform/Foundation/AtomicFile.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "player/PlayerModel.h"
#include "player/XMLPropertyListReader.h"
#include "player/XMLPropertyListWriter.h"

namespace player {

namespace {

using Dictionary = OrderedPropertyList::Dictionary;

// Library files of real players run to tens of megabytes; beyond this one is refused unread.
constexpr std::uintmax_t kMaximumFileSize = std::uintmax_t{512} << 20;

const OrderedPropertyList* field(const OrderedPropertyList& dictionary, const char* key) {
    return dictionary.objectForKey(key);
}

// Only a string value is parsed; a missing value or one of another type gives nullopt, and
// otherwise ParsePersistentID's result is passed on as it is.
std::optional<UInt64> persistentIDOf(const OrderedPropertyList* value) {
    if (!value || !value->string()) return std::nullopt;
    return ParsePersistentID(*value->string());
}

std::optional<UInt64> persistentIDField(const OrderedPropertyList& dictionary, const char* key) {
    return persistentIDOf(field(dictionary, key));
}

// True only for a present boolean true; a missing key, false, or a value of another type all read
// as false.
bool flagField(const OrderedPropertyList& dictionary, const char* key) {
    const OrderedPropertyList* value = field(dictionary, key);
    return value && value->boolean().value_or(false);
}

// A track or playlist id: a positive 32-bit integer.
std::optional<SInt32> idOf(const OrderedPropertyList* value) {
    const std::optional<int64_t> number = value ? value->integer() : std::nullopt;
    // A missing or non-integer value fails, as do 0, -3 and 2147483648; 1 through 2147483647 are
    // taken.
    if (!number || *number <= 0 || *number > std::numeric_limits<SInt32>::max()) return std::nullopt;
    return static_cast<SInt32>(*number);
}

// Either form of property list: the XML form keeps its order, the binary one comes sorted.
Result<OrderedPropertyList> readPropertyList(std::span<const uint8_t> bytes) {
    static constexpr std::string_view kBinaryMagic = "bplist";
    // Input shorter than the six magic bytes never matches, because the compared view is then
    // shorter than the magic, so it goes to the XML reader.
    if (std::string_view(reinterpret_cast<const char*>(bytes.data()),
                         std::min(bytes.size(), kBinaryMagic.size())) == kBinaryMagic) {
        Result<PropertyList> binary = PropertyListSerialization::propertyListWithData(bytes);
        if (!binary) return Failure{binary.error()};
        return OrderedPropertyList(binary.value());
    }
    return XMLPropertyListReader::read(bytes);
}

std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
    // Opening at the end makes tellg give the file's size before seeking back to read it all; an
    // empty file gives an empty vector.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

// The keys of a track dictionary the library models, besides the property table's.
enum class TrackKey { trackID, persistentID, location };

// Built once on first use and kept for the program's life; it maps each table property's file key
// to its entry, and if two properties share a key emplace keeps the first.
const std::unordered_map<std::string_view, const TrackProperty*>& propertiesByKey() {
    static const auto* table = [] {
        auto* map = new std::unordered_map<std::string_view, const TrackProperty*>;
        for (const TrackProperty& property : TrackProperties()) map->emplace(property.key, &property);
        return map;
    }();
    return *table;
}

// What a value of the file becomes in the track, or nullopt when it is none the track takes.
std::optional<LibraryTrack::Value> trackValue(const TrackProperty& property,
                                              const OrderedPropertyList& value) {
    // A value of the wrong type for the property, such as text under an integer key, gives
    // nullopt, and the track does not take it.
    switch (property.type) {
        case TrackValueType::text:
            if (value.string()) return *value.string();
            break;
        case TrackValueType::integer:
            if (const std::optional<int64_t> number = value.integer()) return SInt64{*number};
            break;
        case TrackValueType::boolean:
            // Only true is kept: false and absent read the same.
            if (value.boolean().value_or(false)) return true;
            break;
        case TrackValueType::date:
            // The track keeps a date as whole seconds offset by kSecondsFrom1970To2001 from the
            // file's date value; fileValue subtracts the same amount, so a round trip returns the
            // seconds with any fraction dropped by the cast.
            if (const std::optional<PropertyList::Date> date = value.date())
                return static_cast<SInt64>(date->seconds) + kSecondsFrom1970To2001;
            break;
    }
    return std::nullopt;
}

std::optional<OrderedPropertyList> fileValue(const TrackProperty& property,
                                             const LibraryTrack::Value& value) {
    // The reverse of trackValue; a value holding the wrong alternative for the property, or a
    // false boolean, gives nullopt, so put leaves the key out.
    switch (property.type) {
        case TrackValueType::text:
            if (const auto* text = std::get_if<std::string>(&value)) return PropertyList(*text);
            break;
        case TrackValueType::integer:
            if (const auto* number = std::get_if<SInt64>(&value))
                return PropertyList(static_cast<long long>(*number));
            break;
        case TrackValueType::boolean:
            if (const auto* flag = std::get_if<bool>(&value); flag && *flag) return PropertyList(true);
            break;
        case TrackValueType::date:
            if (const auto* seconds = std::get_if<SInt64>(&value))
                return PropertyList(
                    PropertyList::Date{static_cast<double>(*seconds - kSecondsFrom1970To2001)});
            break;
    }
    return std::nullopt;
}

// An entry that is not a dictionary or lacks a valid Track ID is refused; libraryWithContents then
// records it with id 0 so it is written back as read. A missing Persistent ID becomes 0, and
// Location is taken only when it is a string.
std::optional<LibraryTrack> readTrack(const OrderedPropertyList& entry) {
    const Dictionary* entries = entry.dictionary();
    if (!entries) return std::nullopt;
    const std::optional<SInt32> trackID = idOf(field(entry, "Track ID"));
    if (!trackID) return std::nullopt;
    LibraryTrack track;
    track.trackID = *trackID;
    track.persistentID = persistentIDField(entry, "Persistent ID").value_or(0);
    if (const OrderedPropertyList* location = field(entry, "Location"); location && location->string())
        track.location = *location->string();
    const auto& properties = propertiesByKey();
    // Entries are visited in file order, and only keys in the property table become track values.
    for (const auto& [key, value] : *entries) {
        const auto found = properties.find(key);
        if (found == properties.end()) continue;
        if (std::optional<LibraryTrack::Value> taken = trackValue(*found->second, value))
            track.set(found->second->code, std::move(*taken));
    }
    return track;
}

// Any dictionary becomes a playlist; a missing or invalid id or persistent id becomes 0.
std::optional<LibraryPlaylist> readPlaylist(const OrderedPropertyList& entry) {
    if (!entry.dictionary()) return std::nullopt;
    LibraryPlaylist playlist;
    if (const OrderedPropertyList* name = field(entry, "Name"); name && name->string())
        playlist.name = *name->string();
    playlist.playlistID = idOf(field(entry, "Playlist ID")).value_or(0);
    playlist.persistentID = persistentIDField(entry, "Playlist Persistent ID").value_or(0);
    playlist.parentPersistentID = persistentIDField(entry, "Parent Persistent ID");
    const OrderedPropertyList* distinguished = field(entry, "Distinguished Kind");
    const OrderedPropertyList* smartInfo = field(entry, "Smart Info");
    // The kind is chosen by the first that holds, in this order: Master true, Folder true, an
    // integer Distinguished Kind, Smart Info data; when none holds, the kind stays as
    // LibraryPlaylist sets it.
    if (flagField(entry, "Master")) {
        playlist.kind = PlaylistKind::library;
    } else if (flagField(entry, "Folder")) {
        playlist.kind = PlaylistKind::folder;
    } else if (distinguished && distinguished->integer()) {
        playlist.kind = PlaylistKind::special;
        playlist.distinguishedKind = static_cast<SInt32>(*distinguished->integer());
    } else if (smartInfo && smartInfo->data()) {
        playlist.kind = PlaylistKind::smart;
    }
    if (smartInfo && smartInfo->data()) playlist.smartInfo = *smartInfo->data();
    if (const OrderedPropertyList* criteria = field(entry, "Smart Criteria"); criteria && criteria->data())
        playlist.smartCriteria = *criteria->data();
    // Items without a valid Track ID are skipped, so they are not in the playlist and are not
    // written back if its items are rebuilt.
    if (const OrderedPropertyList* items = field(entry, "Playlist Items"); items && items->array()) {
        for (const OrderedPropertyList& item : *items->array()) {
            if (const std::optional<SInt32> id = idOf(item.objectForKey("Track ID")))
                playlist.items.push_back(*id);
        }
    }
    return playlist;
}

// Builds the same shape readPlaylist reads: an array of one-key dictionaries, each holding "Track
// ID".
OrderedPropertyList itemsValue(const std::vector<SInt32>& ids) {
    OrderedPropertyList::Array items;
    items.reserve(ids.size());
    for (const SInt32 id : ids)
        items.emplace_back(
            Dictionary{{"Track ID", OrderedPropertyList(PropertyList(static_cast<int64_t>(id)))}});
    return items;
}

// Puts one value into a dictionary being written; nullopt leaves the key out.
void put(Dictionary& out, std::string key, std::optional<OrderedPropertyList> value) {
    if (value) out.emplace_back(std::move(key), std::move(*value));
}

// Empty text counts as absent, so a track whose location is "" is written with no Location key at
// all.
std::optional<OrderedPropertyList> textValue(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return PropertyList(text);
}

// Empty data counts as absent, so cleared smart data drops its key.
std::optional<OrderedPropertyList> dataValue(const std::vector<uint8_t>& data) {
    if (data.empty()) return std::nullopt;
    return PropertyList(data);
}

}  // namespace

// What the file held when it was loaded, so that a save writes back as it was everything the
// library did not change: keys it does not model, values it did not touch, and the order of all.
struct MusicLibraryFile::Contents {
    struct Track {
        // Also 0 when a later entry gave no new track, such as a duplicate id.
        SInt32 trackID{0};  // 0: an entry the library could not take, written back as read
        UInt64 persistentID{0};
        // The key the entry had in the "Tracks" dictionary, used when the entry is written back as
        // read.
        std::string key;
        OrderedPropertyList value;
    };
    struct Playlist {
        SInt32 playlistID{0};  // 0: an entry the library could not take
        UInt64 persistentID{0};
        // contentsOf compares these with the playlist's current tracks to decide whether "Playlist
        // Items" can be copied as read.
        std::vector<SInt32> tracks;  // its tracks as loaded
        OrderedPropertyList value;
    };
    OrderedPropertyList root;  // "Tracks" and "Playlists" hold nothing here: their entries are below
    std::vector<Track> tracks;
    std::vector<Playlist> playlists;
};

std::string MusicLibraryFile::defaultPath() {
    const char* home = std::getenv("HOME");
    // With HOME unset, the path starts at "/Music/iTunes/".
    return std::string(home ? home : "") + "/Music/iTunes/" + kFileName;
}

// Images live in kArtworkFolder beside the library file, named by persistent id: index 0 gives
// "<id>.png", index 1 "<id>-2.png", index 2 "<id>-3.png", so no name ends in "-1".
std::string MusicLibraryFile::artworkPath(UInt64 persistentID, size_t index) const {
    const std::filesystem::path folder = std::filesystem::path(fPath).parent_path() / kArtworkFolder;
    const std::string name =
        PersistentIDString(persistentID) + (index == 0 ? "" : "-" + std::to_string(index + 1));
    return (folder / (name + ".png")).string();
}

Result<MusicLibrary> MusicLibraryFile::libraryWithContents(OrderedPropertyList contents,
                                                           const std::string& source, Contents* record) {
    // A root that is not a dictionary is searched as an empty one and so fails the check below.
    Dictionary* root = contents.dictionary();
    Dictionary noEntries;
    OrderedPropertyList* tracks = nullptr;
    OrderedPropertyList* playlists = nullptr;
    // Only the first "Tracks" and the first "Playlists" key are used; later keys of those names
    // stay in the root as ordinary entries and are written back as read.
    for (auto& [key, value] : root ? *root : noEntries) {
        if (key == "Tracks" && !tracks) tracks = &value;
        if (key == "Playlists" && !playlists) playlists = &value;
    }
    // "Tracks" must be a dictionary; "Playlists" may be missing but, when present, must be an
    // array.
    if (!tracks || !tracks->dictionary() || (playlists && !playlists->array()))
        return Failure{"Not a music library (no \"Tracks\" dictionary): " + source};

    MusicLibrary library;
    library.libraryPersistentID = persistentIDField(contents, "Library Persistent ID").value_or(0);
    if (const OrderedPropertyList* folder = field(contents, "Music Folder"); folder && folder->string())
        library.musicFolder = *folder->string();
    // Each entry's key and value are moved into the record, since the record, not contents, is
    // what a save writes from.
    for (auto& [key, entry] : *tracks->dictionary()) {
        Contents::Track read;
        // read.trackID takes the id addTrack kept, which is what contentsOf later looks the track
        // up by; a refused entry keeps 0.
        if (std::optional<LibraryTrack> track = readTrack(entry)) {
            const LibraryTrack& added = library.addTrack(std::move(*track));
            read.trackID = added.trackID;
            read.persistentID = added.persistentID;
        }
        if (record) {
            read.key = std::move(key);
            read.value = std::move(entry);
            record->tracks.push_back(std::move(read));
        }
    }
    if (playlists) {
        // addPlaylist hands back a reference to the playlist it holds; the first entry to produce
        // a given playlist owns it, and any later entry that lands on the same one keeps id 0.
        std::unordered_set<const LibraryPlaylist*> taken;
        for (OrderedPropertyList& entry : *playlists->array()) {
            Contents::Playlist read;
            if (std::optional<LibraryPlaylist> playlist = readPlaylist(entry)) {
                // A second library playlist merges into the first; its entry is kept as read.
                const LibraryPlaylist& added = library.addPlaylist(std::move(*playlist));
                if (taken.insert(&added).second) {
                    read.playlistID = added.playlistID;
                    read.persistentID = added.persistentID;
                }
            }
            if (record) {
                read.value = std::move(entry);
                record->playlists.push_back(std::move(read));
            }
        }
    }
    if (record) {
        // A playlist's tracks are known once every playlist is there (a folder's are its children's).
        for (Contents::Playlist& read : record->playlists) {
            if (const LibraryPlaylist* playlist = library.playlist(read.playlistID))
                read.tracks = library.tracksOf(*playlist);
        }
        *tracks = Dictionary();
        if (playlists) *playlists = OrderedPropertyList::Array();
        record->root = std::move(contents);
    }
    return library;
}

// No record is kept, so this serves data given directly and leaves nothing for a save.
Result<MusicLibrary> MusicLibraryFile::libraryWithData(std::span<const uint8_t> bytes) {
    Result<OrderedPropertyList> read = readPropertyList(bytes);
    if (!read) return Failure{"Cannot read the music library: " + read.error()};
    return libraryWithContents(std::move(read).value(), "the data given", nullptr);
}

Result<MusicLibrary> MusicLibraryFile::load() {
    // Both are reset first so a failed reload leaves no record from an earlier load behind.
    fReadOnly = false;
    fContents.reset();
    auto record = std::make_shared<Contents>();
    Result<MusicLibrary> library = read(*record);
    if (!library) {
        // Whatever is there and could not be read is the user's, and stays as it is.
        std::error_code error;
        // Read-only when the file exists or its existence cannot be checked; a missing file stays
        // writable, so the first save creates it.
        fReadOnly = std::filesystem::exists(fPath, error) || error;
        return library;
    }
    fContents = std::move(record);
    MusicLibrary& loaded = library.value();
    // Artwork is read for each track of the library playlist, index 0 upward, stopping at the
    // first missing file, so an image after a gap is not loaded.
    for (const SInt32 id : loaded.libraryPlaylist().items) {
        LibraryTrack& track = *loaded.track(id);
        for (size_t i = 0;; ++i) {
            std::optional<std::vector<uint8_t>> image = readFile(artworkPath(track.persistentID, i));
            if (!image) break;
            track.artwork.push_back(std::move(*image));
        }
    }
    return library;
}

Result<MusicLibrary> MusicLibraryFile::read(Contents& record) const {
    std::error_code error;
    // The size is checked before reading so a file over kMaximumFileSize is refused unread; a
    // missing file fails here with the filesystem's message.
    const std::uintmax_t size = std::filesystem::file_size(fPath, error);
    if (error) return Failure{"Cannot read the music library " + fPath + ": " + error.message()};
    if (size > kMaximumFileSize)
        return Failure{"Cannot read the music library " + fPath + ": the file is too large"};
    std::optional<std::vector<uint8_t>> bytes = readFile(fPath);
    if (!bytes) return Failure{"Cannot read the music library " + fPath};
    Result<OrderedPropertyList> contents = readPropertyList(*bytes);
    if (!contents) return Failure{"Cannot read the music library " + fPath + ": " + contents.error()};
    return libraryWithContents(std::move(contents).value(), fPath, &record);
}

namespace {

// A track's dictionary: each entry read is written back as it was unless the track's value for
// its key changed; values the file did not have follow.
OrderedPropertyList writeTrack(const LibraryTrack& track, const OrderedPropertyList* read) {
    Dictionary out;
    const auto& properties = propertiesByKey();
    // Marks which table properties the read entry already held, indexed by their position in the
    // table.
    std::vector<bool> done(TrackProperties().size());
    bool doneID = false, donePersistentID = false, doneLocation = false;
    // propertiesByKey stores pointers into the storage TrackProperties() gave, so this offset is
    // that property's position there.
    const auto index = [](const TrackProperty* property) {
        return static_cast<size_t>(property - TrackProperties().data());
    };
    // The track's present value in file form, or nullopt when the track has none, which makes put
    // drop the key.
    const auto current = [&](const TrackProperty& property) -> std::optional<OrderedPropertyList> {
        const auto found = track.values().find(property.code);
        if (found == track.values().end()) return std::nullopt;
        return fileValue(property, found->second);
    };
    if (read && read->dictionary()) {
        for (const auto& [key, value] : *read->dictionary()) {
            // An id that parses to the track's id is copied as read, keeping its exact form;
            // otherwise the track's id is written.
            if (key == "Track ID") {
                doneID = true;
                out.emplace_back(
                    key, idOf(&value) == track.trackID
                             ? value
                             : OrderedPropertyList(PropertyList(static_cast<int64_t>(track.trackID))));
            } else if (key == "Persistent ID") {
                donePersistentID = true;
                out.emplace_back(
                    key, persistentIDOf(&value) == track.persistentID
                             ? value
                             : OrderedPropertyList(PropertyList(PersistentIDString(track.persistentID))));
            } else if (key == "Location") {
                doneLocation = true;
                // A changed location that is now empty drops the key.
                if (value.string() && *value.string() == track.location)
                    out.emplace_back(key, value);
                else
                    put(out, key, textValue(track.location));
            } else if (const auto found = properties.find(key); found != properties.end()) {
                const TrackProperty& property = *found->second;
                done[index(&property)] = true;
                const auto now = track.values().find(property.code);
                const std::optional<LibraryTrack::Value> was = trackValue(property, value);
                // Kept as read when neither side has a value or both are equal. Example: a boolean
                // key holding false gives no value and the track has none, so false is copied;
                // once the track holds true, true is written; if the file held true and the track
                // no longer does, the key is dropped.
                if (now == track.values().end() ? !was : was == now->second)
                    out.emplace_back(key, value);
                else
                    put(out, key, current(property));
            } else {
                // Keys the library does not model are copied unchanged.
                out.emplace_back(key, value);
            }
        }
    }
    // A missing Track ID goes first; table properties follow in table order, then Persistent ID,
    // Track Type (only for a track with no read entry) and Location last.
    if (!doneID) out.emplace(out.begin(), "Track ID", PropertyList(static_cast<int64_t>(track.trackID)));
    for (const TrackProperty& property : TrackProperties()) {
        if (!done[index(&property)]) put(out, property.key, current(property));
    }
    if (!donePersistentID)
        out.emplace_back("Persistent ID", PropertyList(PersistentIDString(track.persistentID)));
    if (!read) out.emplace_back("Track Type", PropertyList("File"));
    if (!doneLocation) put(out, "Location", textValue(track.location));
    return out;
}

// A folder's tracks in the order the file had them, those it did not list after.
std::vector<SInt32> inReadOrder(const std::vector<SInt32>& tracks, const OrderedPropertyList* readItems) {
    // Example: tracks 5, 3, 9 and read items 9, 7, 5 give 9, 5, then 3; 7 is skipped as no longer
    // a track, and each id appears once even when repeated.
    std::unordered_set<SInt32> remaining(tracks.begin(), tracks.end());
    std::vector<SInt32> ordered;
    ordered.reserve(tracks.size());
    if (readItems && readItems->array()) {
        for (const OrderedPropertyList& item : *readItems->array()) {
            const std::optional<SInt32> id = idOf(item.objectForKey("Track ID"));
            if (id && remaining.erase(*id)) ordered.push_back(*id);
        }
    }
    for (const SInt32 id : tracks) {
        if (remaining.erase(id)) ordered.push_back(id);
    }
    return ordered;
}

// A playlist's dictionary, written back as read (readTracks: its tracks when loaded) except
// where the playlist changed.
OrderedPropertyList writePlaylist(const MusicLibrary& library, const LibraryPlaylist& playlist,
                                  const OrderedPropertyList* read, const std::vector<SInt32>* readTracks) {
    const LibraryPlaylist* parent = library.parentOf(playlist);
    const std::vector<SInt32> tracks = library.tracksOf(playlist);
    // No tracks leaves "Playlist Items" out; only folders follow the read order, other playlists
    // keep tracksOf order.
    const auto items = [&](const OrderedPropertyList* readItems) -> std::optional<OrderedPropertyList> {
        if (tracks.empty()) return std::nullopt;
        return itemsValue(playlist.isFolder() ? inReadOrder(tracks, readItems) : tracks);
    };
    const auto parentValue = [&]() -> std::optional<OrderedPropertyList> {
        if (!parent) return std::nullopt;
        return PropertyList(PersistentIDString(parent->persistentID));
    };
    Dictionary out;
    // A playlist with no read entry is written with keys in this fixed order; plain and smart
    // playlists get no kind key, a smart one being known on reading by its Smart Info data.
    if (!read || !read->dictionary()) {
        out.emplace_back("Name", PropertyList(playlist.name));
        out.emplace_back("Playlist ID", PropertyList(static_cast<int64_t>(playlist.playlistID)));
        out.emplace_back("Playlist Persistent ID", PropertyList(PersistentIDString(playlist.persistentID)));
        put(out, "Parent Persistent ID", parentValue());
        out.emplace_back("All Items", PropertyList(true));
        switch (playlist.kind) {
            case PlaylistKind::library:
                out.emplace_back("Master", PropertyList(true));
                out.emplace_back("Visible", PropertyList(false));
                break;
            case PlaylistKind::folder:
                out.emplace_back("Folder", PropertyList(true));
                break;
            case PlaylistKind::special:
                out.emplace_back("Distinguished Kind",
                                 PropertyList(static_cast<int64_t>(playlist.distinguishedKind)));
                break;
            case PlaylistKind::plain:
            case PlaylistKind::smart:
                break;
        }
        put(out, "Smart Info", dataValue(playlist.smartInfo));
        put(out, "Smart Criteria", dataValue(playlist.smartCriteria));
        put(out, "Playlist Items", items(nullptr));
        return out;
    }
    // The kind a playlist has never changes: "Master", "Folder" and "Distinguished Kind" stay as read.
    bool doneName = false, doneID = false, donePersistentID = false, doneParent = false, doneInfo = false,
         doneCriteria = false, doneItems = false;
    for (const auto& [key, value] : *read->dictionary()) {
        if (key == "Name") {
            doneName = true;
            out.emplace_back(key, value.string() && *value.string() == playlist.name
                                      ? value
                                      : OrderedPropertyList(PropertyList(playlist.name)));
        } else if (key == "Playlist ID") {
            doneID = true;
            out.emplace_back(
                key, idOf(&value) == playlist.playlistID
                         ? value
                         : OrderedPropertyList(PropertyList(static_cast<int64_t>(playlist.playlistID))));
        } else if (key == "Playlist Persistent ID") {
            donePersistentID = true;
            out.emplace_back(
                key, persistentIDOf(&value) == playlist.persistentID
                         ? value
                         : OrderedPropertyList(PropertyList(PersistentIDString(playlist.persistentID))));
        } else if (key == "Parent Persistent ID") {
            doneParent = true;
            // A parent that does not parse matches a playlist with no parent id and is kept;
            // otherwise the value comes from parentOf, and no parent drops the key.
            if (persistentIDOf(&value) == playlist.parentPersistentID)
                out.emplace_back(key, value);
            else
                put(out, key, parentValue());
        } else if (key == "Smart Info" || key == "Smart Criteria") {
            (key == "Smart Info" ? doneInfo : doneCriteria) = true;
            const std::vector<uint8_t>& now =
                key == "Smart Info" ? playlist.smartInfo : playlist.smartCriteria;
            // Kept as read when the file's data equals the current bytes, or when the file value
            // is not data and the current bytes are empty.
            if (value.data() ? *value.data() == now : now.empty())
                out.emplace_back(key, value);
            else
                put(out, key, dataValue(now));
        } else if (key == "Playlist Items") {
            doneItems = true;
            // Copied as read only while the playlist's tracks equal those it had at load;
            // otherwise rebuilt, in read order for a folder.
            if (readTracks && tracks == *readTracks)
                out.emplace_back(key, value);
            else
                put(out, key, items(&value));
        } else {
            out.emplace_back(key, value);
        }
    }
    // Keys the read entry lacked are appended after its own, in this order.
    if (!doneName) out.emplace_back("Name", PropertyList(playlist.name));
    if (!doneID) out.emplace_back("Playlist ID", PropertyList(static_cast<int64_t>(playlist.playlistID)));
    if (!donePersistentID)
        out.emplace_back("Playlist Persistent ID", PropertyList(PersistentIDString(playlist.persistentID)));
    if (!doneParent) put(out, "Parent Persistent ID", parentValue());
    if (!doneInfo) put(out, "Smart Info", dataValue(playlist.smartInfo));
    if (!doneCriteria) put(out, "Smart Criteria", dataValue(playlist.smartCriteria));
    if (!doneItems) put(out, "Playlist Items", items(nullptr));
    return out;
}

}  // namespace

OrderedPropertyList MusicLibraryFile::contentsOf(const MusicLibrary& library,
                                                 const std::string& applicationVersion) const {
    // Null when nothing was loaded; everything below is then written fresh.
    const Contents* read = fContents.get();

    // Each track under its id; an entry kept as read cannot keep a key a track now has.
    std::unordered_set<std::string> trackKeys;
    // The keys current tracks will be written under; an entry kept as read under the same key,
    // such as an unreadable entry under "12" once track 12 exists, is dropped.
    for (const SInt32 id : library.libraryPlaylist().items) trackKeys.insert(std::to_string(id));
    Dictionary tracks;
    std::unordered_set<SInt32> written;
    tracks.reserve(library.trackCount() + (read ? read->tracks.size() : 0));
    if (read) {
        for (const Contents::Track& entry : read->tracks) {
            const LibraryTrack* track = entry.trackID ? library.track(entry.trackID) : nullptr;
            // An entry is written from its track only while that id still has the same persistent
            // id, and only once; if the track was deleted and its id reused, the old entry is
            // dropped and the new track is written fresh below. Such entries go under the track's
            // current id, not their read key.
            if (track && track->persistentID == entry.persistentID && written.insert(track->trackID).second)
                tracks.emplace_back(std::to_string(track->trackID), writeTrack(*track, &entry.value));
            else if (!entry.trackID && !trackKeys.count(entry.key))
                tracks.emplace_back(entry.key, entry.value);
        }
    }
    // Tracks with no read entry follow, in library playlist order.
    for (const SInt32 id : library.libraryPlaylist().items) {
        if (written.count(id)) continue;
        if (const LibraryTrack* track = library.track(id))
            tracks.emplace_back(std::to_string(id), writeTrack(*track, nullptr));
    }

    OrderedPropertyList::Array playlists;
    std::unordered_set<const LibraryPlaylist*> done;
    const LibraryPlaylist& libraryPlaylist = library.libraryPlaylist();
    // When no read entry matches the library playlist, it is written fresh at the head of the
    // array.
    const bool libraryRead =
        read && std::any_of(read->playlists.begin(), read->playlists.end(), [&](const auto& p) {
            return p.playlistID == libraryPlaylist.playlistID &&
                   p.persistentID == libraryPlaylist.persistentID;
        });
    if (!libraryRead) {
        playlists.push_back(writePlaylist(library, libraryPlaylist, nullptr, nullptr));
        done.insert(&libraryPlaylist);
    }
    if (read) {
        for (const Contents::Playlist& entry : read->playlists) {
            const LibraryPlaylist* playlist = entry.playlistID ? library.playlist(entry.playlistID) : nullptr;
            // Same rule as for tracks: matching id and persistent id, and each playlist once.
            if (playlist && playlist->persistentID == entry.persistentID && done.insert(playlist).second)
                playlists.push_back(writePlaylist(library, *playlist, &entry.value, &entry.tracks));
            else if (!entry.playlistID)
                playlists.push_back(entry.value);
        }
    }
    // Playlists with no read entry are appended, in library order.
    for (const LibraryPlaylist* playlist : library.playlists()) {
        if (done.insert(playlist).second)
            playlists.push_back(writePlaylist(library, *playlist, nullptr, nullptr));
    }

    Dictionary root;
    bool doneVersion = false, donePersistentID = false, doneFolder = false, doneTracks = false,
         donePlaylists = false;
    if (read && read->root.dictionary()) {
        for (const auto& [key, value] : *read->root.dictionary()) {
            if (key == "Application Version") {
                doneVersion = true;
                // An empty applicationVersion keeps the version read.
                root.emplace_back(key, applicationVersion.empty() ? value : PropertyList(applicationVersion));
            } else if (key == "Library Persistent ID") {
                donePersistentID = true;
                root.emplace_back(key, persistentIDOf(&value) == library.libraryPersistentID
                                           ? value
                                           : PropertyList(PersistentIDString(library.libraryPersistentID)));
            } else if (key == "Music Folder") {
                doneFolder = true;
                if (value.string() && *value.string() == library.musicFolder)
                    root.emplace_back(key, value);
                else
                    put(root, key, textValue(library.musicFolder));
            } else if (key == "Tracks" && !doneTracks) {
                doneTracks = true;
                root.emplace_back(key, std::move(tracks));
            } else if (key == "Playlists" && !donePlaylists) {
                donePlaylists = true;
                root.emplace_back(key, std::move(playlists));
            } else {
                root.emplace_back(key, value);
            }
        }
    } else {
        // A file with no read root starts with version keys of 1 and 1.
        root.emplace_back("Major Version", PropertyList(1));
        root.emplace_back("Minor Version", PropertyList(1));
    }
    if (!doneVersion) put(root, "Application Version", textValue(applicationVersion));
    if (!donePersistentID)
        root.emplace_back("Library Persistent ID",
                          PropertyList(PersistentIDString(library.libraryPersistentID)));
    if (!doneFolder) put(root, "Music Folder", textValue(library.musicFolder));
    // A root that lacked "Tracks" or "Playlists" gets them appended at the end.
    if (!doneTracks) root.emplace_back("Tracks", std::move(tracks));
    if (!donePlaylists) root.emplace_back("Playlists", std::move(playlists));
    return root;
}

Result<void> MusicLibraryFile::save(const MusicLibrary& library,
                                    const std::string& applicationVersion) const {
    // Nothing is written, neither the library nor artwork, while fReadOnly holds.
    if (fReadOnly)
        return Failure{
            "The music library " + fPath +
            " could not be read when it was loaded; it is left as it is and changes are not saved"};
    // Always written as XML, even when the file read was binary.
    Result<std::vector<uint8_t>> bytes =
        XMLPropertyListWriter::write(contentsOf(library, applicationVersion));
    if (!bytes) return Failure{"Cannot write the music library: " + bytes.error()};
    // A failure to create the folder is ignored here; the write that follows reports it.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(fPath).parent_path(), ignored);
    Result<void> written = AtomicFile::write(fPath, bytes.value());
    if (!written) return Failure{"Cannot save the music library: " + written.error()};

    // Artwork: each image file is rewritten only when it differs, and files beyond a track's
    // images are removed.
    const std::filesystem::path folder = std::filesystem::path(fPath).parent_path() / kArtworkFolder;
    for (const SInt32 id : library.libraryPlaylist().items) {
        const LibraryTrack* track = library.track(id);
        if (!track) continue;
        for (size_t i = 0; i < track->artwork.size(); ++i) {
            const std::string path = artworkPath(track->persistentID, i);
            // A missing image reads as nullopt and never matches, so it is written; an equal one
            // is left untouched.
            if (readFile(path) == track->artwork[i]) continue;
            std::filesystem::create_directories(folder, ignored);
            Result<void> image = AtomicFile::write(path, track->artwork[i]);
            // The first failed image ends the save with an error, after the library file and
            // earlier images are already written.
            if (!image) return Failure{"Cannot save artwork: " + image.error()};
        }
        // Removes the files after the track's last image until one cannot be removed. Example: a
        // track that had three images and now has one loses "-2" and "-3", and the loop stops at
        // "-4".
        for (size_t i = track->artwork.size();; ++i) {
            if (!std::filesystem::remove(artworkPath(track->persistentID, i), ignored)) break;
        }
    }
    return {};
}

void MusicLibraryFile::saveOnChange(PlayerModel& model,
                                    std::function<void(const std::string&)> onError) const {
    // The handler captures a copy of this file object as it is now, read-only state included, so
    // this is meant to be called after load.
    model.setLibraryChangedHandler([file = *this, onError = std::move(onError)](const PlayerModel& changed) {
        if (file.readOnly()) return;  // said when it was loaded
        Result<void> saved = file.save(changed.library(), changed.profile().version());
        // Errors reach onError only when one is given; an empty function drops them.
        if (!saved && onError) onError(saved.error());
    });
}

}  // namespace player
