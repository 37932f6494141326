/*
 * Exercises PlayerStatus, the model of what the player is doing, over a fake player and a host
 * whose running, responding and store answers each test sets. A test drives one of two refresh
 * paths, updateWithPlayerBridge, which reads everything from the player, or updateForNotification,
 * which takes a PlayerNotice built from a notice's user info, and then reads the model's
 * properties back. The host logs every id and tempo it is asked about, so a test can tell whether
 * the store was consulted or skipped. Most tests run a table of cases over one fixture, so each
 * case first reloads a known track.
 */
#include <gtest/gtest.h>

#include "Source/PlayerStatus.h"
#include "Source/PlayerStatusHost.h"
#include "platform/AppKit/Image.h"
#include "tests/Source/FakePlayer.h"

namespace {

// Host whose two flags stand in for the player being running and responding; trackAssigned logs
// each id and tempo in lookups and returns answer, so a test sees both whether the store was asked
// and with what.
struct FakeStatusHost : PlayerStatusHost {
    bool running{true};
    bool responding{true};
    std::vector<std::pair<SInt64, SInt32>> lookups;
    bool answer{true};

    bool iTunesIsRunning() override { return running; }
    bool iTunesIsResponding(UInt32) override { return responding; }
    bool trackAssigned(SInt64 id, SInt32 bpm, bool) override {
        lookups.emplace_back(id, bpm);
        return answer;
    }
};

// The notice of that user info, in the given state whatever the info says.
PlayerNotice notice(std::optional<PropertyList::Dictionary> info, PlayState state) {
    // fromUserInfo parses the info, and the state is then overwritten, so a test can pair any
    // info, or none, with any play state.
    PlayerNotice read = PlayerNotice::fromUserInfo(std::move(info));
    read.state = state;
    return read;
}

// A small ARGB image with unset pixels, wrapped as an NSImage, to give a fake track artwork.
std::shared_ptr<NSImage> someImage() {
    return std::make_shared<NSImage>(QImage(4, 4, QImage::Format_ARGB32));
}

struct PlayerStatusTest : ::testing::Test {
    FakeStatusHost host;
    FakePlayer player;
    PlayerStatus status{host, player};

    // Replaces the player's track and runs a full refresh; every track made here is named "First",
    // which is why tests expect "First" and "Artist of First".
    void loadTrack(SInt64 id, SInt32 bpm) {
        player.track = makeTrack(id, bpm, "First");
        status.updateWithPlayerBridge();
    }
};

TEST_F(PlayerStatusTest, PlayStateOfEachPlayerState) {
    const struct {
        const char* name;
        UInt32 code;
        PlayState state;
    } cases[] = {
        {"playing", fourCC("kPSP"), 1},   {"fast-forwarding", fourCC("kPSF"), 1},
        {"rewinding", fourCC("kPSR"), 1}, {"paused", fourCC("kPSp"), 2},
        {"stopped", fourCC("kPSS"), 3},   {"failed read", 0xFFFFFFFF, 4},
        {"unknown", fourCC("kPSx"), 4},
    };
    // No refresh runs between cases: eyeTunesState must follow player.state as soon as it is set.
    // The three moving codes share 1, and the failed-read value shares 4 with an unrecognised
    // code.
    for (const auto& c : cases) {
        player.state = c.code;
        EXPECT_EQ(status.eyeTunesState(), c.state) << c.name;
    }
}

// A full refresh copies the track's texts and numbers and the fake's volume of 55, then asks the
// host exactly once with the id and tempo it just read.
TEST_F(PlayerStatusTest, FullRefreshReadsTrackAndAsksTheStore) {
    loadTrack(0x1234, 120);
    EXPECT_EQ(status.trackName(), "First");
    EXPECT_EQ(status.trackArtist(), "Artist of First");
    EXPECT_EQ(status.trackBPM(), 120);
    EXPECT_EQ(status.playerVolume(), 55);
    EXPECT_EQ(status.persistentID(), 0x1234);
    EXPECT_EQ(status.playState(), kPlayStatePlaying);
    EXPECT_TRUE(status.assigned());
    ASSERT_EQ(host.lookups.size(), 1u);
    EXPECT_EQ(host.lookups[0], (std::pair<SInt64, SInt32>{0x1234, 120}));
}

// An id of 0 or -1, or a tempo of 0 or -1, each leave assigned false with no lookup at all, rather
// than a lookup that answers no.
TEST_F(PlayerStatusTest, UnreadableOrMissingIdsAndNoBpmAreNeverAssigned) {
    const struct {
        const char* name;
        SInt64 id;
        SInt32 bpm;
    } cases[] = {{"ID 0", 0, 120}, {"ID -1", -1, 120}, {"no BPM", 77, 0}, {"failed BPM read", 77, -1}};
    for (const auto& c : cases) {
        host.lookups.clear();
        loadTrack(c.id, c.bpm);
        EXPECT_FALSE(status.assigned()) << c.name;
        EXPECT_TRUE(host.lookups.empty()) << c.name;
    }
}

// Four ways of losing the track; each must zero the id and tempo and drop the track and assigned,
// while the text tells a quit player apart from one with nothing playing.
TEST_F(PlayerStatusTest, ResetAndNoTrackRefreshesForgetTheTrackAndItsTempo) {
    const struct {
        const char* name;
        std::function<void(PlayerStatus&, FakeStatusHost&, FakePlayer&)> refresh;
        const char* text;
    } cases[] = {
        {"reset", [](PlayerStatus& s, FakeStatusHost&, FakePlayer&) { s.reset(); }, "iTunes not playing"},
        {"player quit",
         [](PlayerStatus& s, FakeStatusHost& h, FakePlayer&) {
             h.running = false;
             s.updateWithPlayerBridge();
         },
         "iTunes not running"},
        {"full refresh without track",
         [](PlayerStatus& s, FakeStatusHost&, FakePlayer& p) {
             p.track.reset();
             s.updateWithPlayerBridge();
         },
         "iTunes not playing"},
        {"notification without track",
         [](PlayerStatus& s, FakeStatusHost&, FakePlayer& p) {
             p.track.reset();
             s.updateForNotification(notice(std::nullopt, kPlayStatePlaying));
         },
         "iTunes not playing"},
    };
    for (const auto& c : cases) {
        host.running = true;
        // Each case starts from an assigned track, so a refresh that failed to clear something
        // would show.
        loadTrack(0x55, 128);
        ASSERT_TRUE(status.assigned());
        c.refresh(status, host, player);
        EXPECT_EQ(status.trackName(), c.text) << c.name;
        EXPECT_EQ(status.trackBPM(), 0) << c.name;
        EXPECT_EQ(status.persistentID(), 0) << c.name;
        EXPECT_EQ(status.track(), nullptr) << c.name;
        EXPECT_FALSE(status.assigned()) << c.name;
    }
}

// A player that is not running gives no play state and a volume of 70, not the 55 the fake
// reports.
TEST_F(PlayerStatusTest, PlayerNotRunningOrNotResponding) {
    host.running = false;
    status.updateWithPlayerBridge();
    EXPECT_EQ(status.trackName(), "iTunes not running");
    EXPECT_EQ(status.playState(), kPlayStateNone);
    EXPECT_EQ(status.playerVolume(), 70);

    host.running = true;
    loadTrack(9, 100);
    // The failed-read state while not responding changes only the name: the tempo of 100 from the
    // earlier load stays.
    player.state = 0xFFFFFFFF;
    host.responding = false;
    status.updateWithPlayerBridge();
    EXPECT_EQ(status.trackName(), "iTunes not responding");
    EXPECT_EQ(status.trackBPM(), 100) << "other values stay";
}

// The info's texts win over the track's name "Track", and its id 0x77 over the track's 5; the
// rating and tempo come from the track, the state from the notice.
TEST_F(PlayerStatusTest, NotificationTakesTextsFromInfoAndNumbersFromTrack) {
    player.track = makeTrack(5, 90, "Track");
    player.track->mRating = 60;
    PropertyList::Dictionary info{{"Name", "Info name"},        {"Artist", "Info artist"},
                                  {"Album", "Info album"},      {"Genre", "Jazz"},
                                  {"Track Number", 7},          {"PersistentID", PropertyList(SInt64{0x77})},
                                  {"Location", "file:///a.mp3"}};
    status.updateForNotification(notice(info, kPlayStatePaused));
    EXPECT_EQ(status.trackName(), "Info name");
    EXPECT_EQ(status.trackGenre(), "Jazz");
    EXPECT_EQ(status.trackNumber(), 7);
    EXPECT_EQ(status.trackRating(), 60);
    EXPECT_EQ(status.trackBPM(), 90);
    EXPECT_EQ(status.persistentID(), 0x77);
    EXPECT_EQ(status.playState(), kPlayStatePaused);
}

TEST_F(PlayerStatusTest, StateNoneEmptiesTrackButKeepsTexts) {
    loadTrack(3, 100);
    // With no state the track pointer goes, yet the name and tempo from the last full refresh
    // remain.
    status.updateForNotification(notice(PropertyList::Dictionary{}, kPlayStateNone));
    EXPECT_EQ(status.track(), nullptr);
    EXPECT_EQ(status.trackName(), "First");
    EXPECT_EQ(status.trackBPM(), 100);
    EXPECT_EQ(status.playState(), kPlayStateNone);
}

// The location that decides artwork is the info's when info is given, else the track's: a file URL
// or a store URL has artwork and a stream has none, and info without a Location gives none even
// over a file track.
TEST_F(PlayerStatusTest, ArtworkOnlyForFilesAndStoreTracks) {
    const struct {
        const char* name;
        std::optional<PropertyList::Dictionary> info;
        std::optional<std::string> trackLocation;
        bool artwork;
    } cases[] = {
        {"file by info", PropertyList::Dictionary{{"Location", "file:///x.mp3"}}, std::nullopt, true},
        {"store URL only", PropertyList::Dictionary{{"Store URL", "itms://buy"}}, std::nullopt, true},
        {"stream by info", PropertyList::Dictionary{{"Location", "http://radio"}}, std::nullopt, false},
        {"no location in info", PropertyList::Dictionary{}, "file:///x.mp3", false},
        {"file by track", std::nullopt, "file:///x.mp3", true},
        {"stream by track", std::nullopt, "http://radio", false},
    };
    for (const auto& c : cases) {
        // Each case first loads a track with artwork, so a false hasArtwork proves the notice
        // cleared it.
        loadTrack(1, 0);  // a file track with artwork first
        player.track->mArtwork = {someImage()};
        status.updateWithPlayerBridge();
        ASSERT_TRUE(status.hasArtwork()) << c.name;

        player.track = makeTrack(2, 0, "Next");
        player.track->mLocation = c.trackLocation;
        player.track->mArtwork = {someImage()};
        status.updateForNotification(notice(c.info, kPlayStatePlaying));
        EXPECT_EQ(status.hasArtwork(), c.artwork) << c.name;
        EXPECT_NE(status.artwork(), nullptr) << c.name << ": the placeholder stands in";
    }
}

// One star per full 20 points: 19 gives none, 59 gives two, 100 gives five, and a negative rating
// gives none.
TEST_F(PlayerStatusTest, RatingStars) {
    const struct {
        SInt32 rating;
        const char* stars;
    } cases[] = {
        {0, ""}, {19, ""}, {20, "\u2605"}, {59, "\u2605\u2605"}, {100, "\u2605\u2605\u2605\u2605\u2605"},
        {-1, ""}};
    for (const auto& c : cases) {
        status.setTrackRating(c.rating);
        EXPECT_EQ(status.trackRatingStars(), c.stars) << c.rating;
    }
}

}  // namespace

// After loading tempo 120 and setting rating 60, each name reads its property: 60 shows as three
// stars, and each star-count name reads its threshold, from 0 up to 100 in steps of 20. Duration
// 200 and number 1 come from the fake track.
TEST_F(PlayerStatusTest, PropertiesAreReadableByNameStarCountsIncluded) {
    loadTrack(0x1234, 120);
    status.setTrackRating(60);
    status.setTrackGenre(std::string("Swing"));
    const struct {
        const char* key;
        PropertyList value;
    } cases[] = {
        {"trackName", "First"},
        {"trackArtist", "Artist of First"},
        {"trackAlbum", "Album of First"},
        {"trackGenre", "Swing"},
        {"trackRatingStars", "\u2605\u2605\u2605"},
        {"trackBPM", 120},
        {"trackDuration", 200},
        {"trackNumber", 1},
        {"trackRating", 60},
        {"playerVolume", 55},
        {"playState", kPlayStatePlaying},
        {"persistentID", PropertyList(int64_t{0x1234})},
        {"assigned", true},
        {"nostars", 0},
        {"onestar", 20},
        {"twostars", 40},
        {"threestars", 60},
        {"fourstars", 80},
        {"fivestars", 100},
    };
    for (const auto& c : cases) {
        auto value = status.valueForKeyPath(c.key);
        ASSERT_TRUE(value) << c.key;
        EXPECT_EQ(*value, c.value) << c.key;
    }
    // Names of other members are not properties a condition can read.
    for (const char* key : {"track", "oldTrackName", "trackOldRating", "TrackBPM", "", "trackBPM.value"})
        EXPECT_FALSE(status.valueForKeyPath(key)) << key;
}
