// The player monitor on its own, over a fake player and the real track model: what it tells the
// controller, in which order, as notices come and a tempo the model could not read comes late.
// The hold, the owed turns and the budget are driven through the controller in ControllerTest
// and SlowPlayerTest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/PlayerMonitor.h"
#include "Source/PlayerStatusHost.h"
#include "Source/PlaylistMenus.h"
#include "Source/PlaylistMenusHost.h"
#include "Source/UserPlaylists.h"
#include "platform/Foundation/VirtualScheduler.h"
#include "tests/Source/FakePlayer.h"
#include "tests/Source/QuietEnvironment.h"

namespace {

// A player whose next tempo reads are cut short, as a refresh's spent budget cuts them.
struct SlowTempoPlayer : FakePlayer {
    mutable unsigned cut{0};
    mutable int slowReads{0};
    unsigned requestsCutShort() const override { return cut; }
};

struct SlowTempoTrack : FakeTrack {
    const SlowTempoPlayer* player{nullptr};
    SInt32 bpm() const override {
        if (player->slowReads == 0) return mBpm;
        --player->slowReads;
        ++player->cut;
        return -1;
    }
};

struct Hosts : PlayerStatusHost, PlaylistMenusHost {
    std::function<void()> owed;
    bool iTunesIsRunning() override { return true; }
    bool iTunesIsResponding(UInt32) override { return true; }
    bool trackAssigned(SInt64, SInt32, bool) override { return false; }
    void playerValuesOwed() override { owed(); }
    bool accessibilityEnabled() override { return true; }
    Window* sheetWindow() override { return nullptr; }
    void showMainWindow() override {}
    void openFile(const std::string&) override {}
    void genresChanged() override {}
};

struct PlayerMonitorTest : ::testing::Test {
    VirtualScheduler scheduler;
    ScopedScheduler scopedScheduler{scheduler};
    QuietEnvironment environment;
    Hosts hosts;
    SlowTempoPlayer player;
    PlayerStatus model{hosts, player};
    PlaylistMenus playlists{hosts, player, model,
                            std::make_unique<UserPlaylists>("/nonexistent/library.xml")};
    PlayerMonitor monitor{environment, player, model, playlists};
    // What the monitor told, with the track the model held as it told it.
    std::vector<std::string> told;

    void SetUp() override {
        hosts.owed = [this] { monitor.valuesOwed(); };
        const auto note = [this](const std::string& what) {
            told.push_back(what + " " + std::to_string(model.persistentID()));
        };
        monitor.leavingTrack = [=] { note("leaving"); };
        monitor.newTrack = [=](bool notify) { note(notify ? "new, notify" : "new"); };
        monitor.sameTrack = [=] { note("same"); };
        monitor.tempoReadLate = [=](bool notify) { note(notify ? "tempo, notify" : "tempo"); };
    }

    // The player plays the track and tells of it; the turn ends.
    void post(SInt64 id, const char* state, SInt32 bpm) {
        auto track = std::make_shared<SlowTempoTrack>();
        track->mId = id;
        track->mBpm = bpm;
        track->mName = "Track " + std::to_string(id);
        track->player = &player;
        player.track = track;
        monitor.noticeArrived(NSNotification{
            "com.apple.iTunes.playerInfo", nullptr,
            PropertyList::Dictionary{{"PersistentID", PropertyList(id)}, {"Player State", state}}});
        scheduler.advance(0);
    }
};

}  // namespace

// A notice of another track: the controller hears of it before the model reads it and again
// once it has; a new playing track whose tempo is known brings its notice. A notice of the track
// shown only refreshes it.
TEST_F(PlayerMonitorTest, ANewTrackIsToldBeforeAndAfterTheModelReadsIt) {
    post(0x10, "Playing", 120);
    post(0x10, "Paused", 120);
    post(0x20, "Paused", 0);
    post(0x30, "Playing", 0);
    EXPECT_EQ(told, (std::vector<std::string>{"leaving 0", "new, notify 16", "same 16", "leaving 16",
                                              "new 32", "leaving 32", "new, notify 48"}));
}

// A tempo the new track's refresh could not read comes in the turn after it: the notice of a
// playing track waited for it; a paused track's tempo brings none.
TEST_F(PlayerMonitorTest, ATempoReadLateBringsTheNoticeThatWaitedForIt) {
    for (const char* state : {"Playing", "Paused"}) {
        SCOPED_TRACE(state);
        told.clear();
        player.slowReads = 1;
        post(player.track ? player.track->mId + 1 : 1, state, 90);
        const std::string id = std::to_string(model.persistentID());
        const bool playing = std::string(state) == "Playing";
        EXPECT_EQ(told, (std::vector<std::string>{"leaving " + std::to_string(model.persistentID() - 1),
                                                  "new " + id, (playing ? "tempo, notify " : "tempo ") + id,
                                                  "same " + id}));
        EXPECT_EQ(model.trackBPM(), 90);
    }
}
