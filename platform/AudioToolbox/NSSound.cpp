/*
 * Plays a whole sound file through an audio queue that holds the entire decoded file in one
 * buffer. A sound can be made from a path, or from a theme sound name searched for in the XDG data
 * folders. Named sounds are shared through a cache of weak pointers, so a name is decoded again
 * only after every holder has released it. Each play re-enqueues the single buffer and asks the
 * queue to stop once that buffer drains.
 */
#include "platform/AudioToolbox/NSSound.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/AudioToolbox/AudioFile.h"
#include "platform/AudioToolbox/AudioQueue.h"

namespace {

constexpr std::array kThemeExtensions{".oga", ".ogg", ".wav", ".flac", ".aiff", ".aif"};

// The user folder comes first: XDG_DATA_HOME, or else HOME/.local/share. Then comes each
// XDG_DATA_DIRS entry, with empty entries skipped. For example, "/opt/share::/usr/share" gives
// /opt/share/sounds and /usr/share/sounds.
std::vector<std::filesystem::path> soundFolders() {
    std::vector<std::filesystem::path> folders;
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home)
        folders.emplace_back(std::filesystem::path(home) / "sounds");
    else if (const char* user = std::getenv("HOME"); user && *user)
        folders.emplace_back(std::filesystem::path(user) / ".local/share/sounds");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty()) folders.emplace_back(std::filesystem::path(dir) / "sounds");
    return folders;
}

std::string findThemeSound(const std::string& name) {
    // A name containing '/' could reach outside the sound folders, so it is refused together with
    // the empty name.
    if (name.empty() || name.find('/') != std::string::npos) return {};
    std::error_code ec;
    for (const auto& folder : soundFolders()) {
        std::filesystem::recursive_directory_iterator it(
            folder, std::filesystem::directory_options::skip_permission_denied, ec);
        for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const auto& path = it->path();
            if (path.stem() != name || !it->is_regular_file(ec)) continue;
            for (const char* ext : kThemeExtensions)
                if (path.extension() == ext) return path.string();
        }
        // A missing folder sets ec; clearing it lets the search go on to the next folder.
        ec.clear();
    }
    return {};
}

}  // namespace

NSSound::~NSSound() = default;

std::shared_ptr<NSSound> NSSound::createWithContentsOfFile(const std::string& path, bool) {
    std::unique_ptr<AudioFile> file;
    if (AudioFile::open(path, file) != noErr) return nullptr;
    AudioStreamDescription format;
    if (file->dataFormat(format) != noErr) return nullptr;
    std::shared_ptr<NSSound> sound(new NSSound);
    sound->mName = path;
    sound->mDuration = file->duration();
    if (AudioQueue::newOutput(format, {}, sound->mQueue) != noErr) return nullptr;
    const SInt64 packets = file->packetCount();
    // The whole file must fit one buffer, whose capacity is a UInt32. For example, 44100 stereo
    // float frames take 44100 × 8 = 352800 bytes. An empty file is refused.
    if (packets <= 0 || packets * format.mBytesPerPacket > UINT32_MAX) return nullptr;
    const UInt32 bytes = static_cast<UInt32>(packets * format.mBytesPerPacket);
    if (sound->mQueue->allocateBuffer(bytes, sound->mBuffer) != noErr) return nullptr;
    UInt32 count = static_cast<UInt32>(packets);
    // The packet reader writes the byte count straight into the buffer's size. Any failure returns
    // null, and the partly built sound is released with it.
    if (file->readPackets(0, count, sound->mBuffer->mAudioDataByteSize, sound->mBuffer->mAudioData) != noErr)
        return nullptr;
    return sound;
}

std::shared_ptr<NSSound> NSSound::soundNamed(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<NSSound>> named;
    // The lock is held through the search and the decoding, so concurrent lookups of any name run
    // one at a time.
    std::lock_guard guard(lock);
    if (auto found = named.find(name); found != named.end())
        if (auto kept = found->second.lock()) return kept;
    const std::string path = findThemeSound(name);
    std::shared_ptr<NSSound> sound = path.empty() ? nullptr : createWithContentsOfFile(path, true);
    if (sound) {
        // The cached sound is given the name it was asked by, in place of its path.
        sound->mName = name;
        named[name] = sound;
    }
    return sound;
}

bool NSSound::play() {
    if (mQueue->isRunning()) return false;
    // Hands back any buffer still enqueued from an earlier play, so that enqueueing the same
    // buffer again is not refused as busy.
    mQueue->stop(true);
    if (mQueue->enqueueBuffer(mBuffer) != noErr) return false;
    // Requested before start, so the queue stops by itself after this one buffer, and isRunning
    // then turns false.
    mQueue->stop(false);
    return mQueue->start() == noErr;
}

bool NSSound::stop() {
    // Reports whether a play was interrupted.
    const bool was = mQueue->isRunning();
    mQueue->stop(true);
    return was;
}

bool NSSound::isPlaying() const {
    return mQueue->isRunning();
}
void NSSound::setVolume(float volume) {
    mQueue->setVolume(volume);
}
float NSSound::volume() const {
    return mQueue->volume();
}
double NSSound::duration() const {
    return mDuration;
}
