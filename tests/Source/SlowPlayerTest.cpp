// The controller over the real bridge and the stand-in player's own object model, answering on
// the in-process transport on a tick clock the tests drive: a player that answers every request,
// but slowly. What one refresh's waiting budget could not read comes in the turns after it,
// each turn with a budget of its own; only a request that waits its whole time-out holds the
// player's notices.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Source/BPMBadgeView.h"
#include "Source/BPMTracker.h"
#include "Source/BridgePlayer.h"
#include "Source/Controller.h"
#include "Source/ControllerEnvironment.h"
#include "Source/NotifyNoBPMWindow.h"
#include "Source/PlayerBridge/PBAppleEventObject.h"
#include "Source/PlayerBridge/PlayerBridge.h"
#include "Source/PlayerBridge/PlayerLocator.h"
#include "Source/PlaylistMenus.h"
#include "Source/RatingView.h"
#include "Source/SystemControllerEnvironment.h"
#include "platform/AppKit/Alert.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Slider.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppleEvents/AEPrint.h"
#include "platform/AppleEvents/InProcessTransport.h"
#include "platform/Carbon/Clock.h"
#include "platform/Carbon/TickClock.h"
#include "platform/Foundation/AtomicFile.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/Preferences.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/RunningApplication.h"
#include "platform/Foundation/Scheduler.h"
#include "platform/Foundation/UserDefaults.h"
#include "platform/Foundation/VirtualScheduler.h"
#include "player/EventDispatcher.h"
#include "player/MusicLibraryFile.h"
#include "player/PlayerModel.h"
#include "tests/Source/ControllerFolder.h"
#include "tests/Source/QuietEnvironment.h"
#include "tests/Source/ViewTestApplication.h"

namespace {

namespace fs = std::filesystem;

constexpr SInt32 kPlayerPID = 6161;
// The sample library's first tracks, in the order the player plays them.
constexpr SInt64 kMorningRun = 0x5EA7B1C000000001;
constexpr SInt64 kSteadyPulse = 0x5EA7B1C000000002;      // 120 BPM, three stars
constexpr SInt64 kHalfTimeShuffle = 0x5EA7B1C000000003;  // no BPM
// A reply 0.7 s late: one refresh's budget covers two of them.
constexpr UInt32 kSlowReply = 42;

player::MusicLibrary sampleLibrary() {
    const fs::path file =
        fs::path(BEATWICK_RESOURCE_DIR) / "SampleLibrary" / player::MusicLibraryFile::kFileName;
    Result<player::MusicLibrary> loaded = player::MusicLibraryFile(file.string()).load();
    if (!loaded) {
        ADD_FAILURE() << loaded.error();
        return player::MusicLibrary();
    }
    return std::move(loaded.value());
}

struct Applications : RunningApplicationSource {
    std::vector<NSRunningApplication> running{{"com.apple.iTunes", kPlayerPID, "iTunes"}};
    std::vector<NSRunningApplication> runningApplications() const override { return running; }
    bool activate(const NSRunningApplication&, unsigned) override { return true; }
    bool terminate(const NSRunningApplication&) override { return true; }
};

// The bridge, noting each refresh or command of the controller (its outermost batch): the ticks
// it waited, whether the player answered it, the first event it sent, and the scheduler's pass
// it ran in (0: outside any). `beforeBatch` runs as each begins, once the window shows what the
// turn before left; `afterBatch` as each ends.
struct RecordingPlayer : BridgePlayer {
    struct Batch {
        UInt32 ticks;
        bool answered;
        std::string firstEvent;
        uint64_t pass;
    };
    static constexpr size_t kMostTurns = 30;

    RecordingPlayer(ManualTickSource& ticks, InProcessTransport& transport, const VirtualScheduler& scheduler)
        : fTicks(ticks), fTransport(transport), fScheduler(scheduler) {}

    bool refreshAnswered(const std::function<void()>& refresh) override {
        if (fDepth > 0) return BridgePlayer::refreshAnswered(refresh);
        if (batches.size() == kMostTurns) {
            // Turns without end: the player goes, so that its requests fail and the turns stop.
            ADD_FAILURE() << "still asking after " << kMostTurns << " turns";
            fTransport.removeApplication(kPlayerPID);
        }
        if (beforeBatch) beforeBatch(batches.size());
        const UInt32 start = fTicks.ticks();
        const size_t sent = fTransport.log().entries().size();
        const uint64_t pass = fScheduler.pass();
        ++fDepth;
        const bool answered = BridgePlayer::refreshAnswered(refresh);
        --fDepth;
        const auto log = fTransport.log().entries();
        batches.push_back({fTicks.ticks() - start, answered, log.size() > sent ? log[sent].event : "", pass});
        if (afterBatch) afterBatch(batches.size() - 1);
        return answered;
    }

    std::vector<Batch> batches;
    std::function<void(size_t batch)> beforeBatch, afterBatch;

private:
    ManualTickSource& fTicks;
    InProcessTransport& fTransport;
    const VirtualScheduler& fScheduler;
    int fDepth{0};
};

// A notice's refresh asks first for the current track; a turn that reads owed values does not.
bool asksForTheCurrentTrack(const RecordingPlayer::Batch& batch) {
    return batch.firstEvent.find("pTrk") != std::string::npos;
}
// The refresh after the player's launch or quit asks first for its play state.
bool asksForThePlayState(const RecordingPlayer::Batch& batch) {
    return batch.firstEvent.find("pPlS") != std::string::npos;
}

// Notes each alert and answers it at once.
struct RecordingPresenter : AlertPresenter {
    std::vector<std::string> messages;
    void present(const NSAlert& alert, Window*, std::function<void(NSModalResponse)> done) override {
        messages.push_back(alert.messageText);
        done(NSAlertFirstButtonReturn);
    }
};

// The probe goes to the player as the program sends it, its reply as late as the others.
struct ProbingEnvironment : QuietEnvironment {
    bool probePlayer(pid_t processIdentifier, UInt32 ticks) override {
        return SystemControllerEnvironment::sendProbe(processIdentifier, ticks);
    }
};

struct SlowPlayerTest : ::testing::Test {
    ManualTickSource ticks;
    ScopedTickSource scopedTicks{ticks};
    std::shared_ptr<InProcessTransport> transport = std::make_shared<InProcessTransport>(&ticks);
    ScopedAETransport scopedTransport{transport};
    ScopedPlayerProcessLookup lookup{[] { return kPlayerPID; }};
    std::shared_ptr<Applications> applications = std::make_shared<Applications>();
    ScopedRunningApplicationSource scopedApplications{applications};
    VirtualScheduler scheduler;
    ScopedScheduler scopedScheduler{scheduler};
    player::PlayerModel model{sampleLibrary()};
    player::EventDispatcher dispatcher{model};
    RecordingPlayer player{ticks, *transport, scheduler};
    ProbingEnvironment environment;
    RecordingPresenter presenter;
    // Told of each event the player has answered, as printed.
    std::function<void(const std::string& event)> answered;
    fs::path folder;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<NSUserDefaults> defaults;
    std::unique_ptr<Controller> controller;

    void SetUp() override {
        viewTestApplication();
        PlayerBridge::forgetCachedVersion();
        transport->addHandler(
            kPlayerPID, PBAppleEventObject::iTunesSignature,
            [this, answer = dispatcher.handler()](const AppleEvent& event, AppleEvent& reply) {
                const OSStatus status = answer(event, reply);
                if (answered) answered(AEPrint(event));
                return status;
            });
        environment.launchSucceeds = false;
        folder = folderOfThisTest("slow-player-");
        environment.supportFolder = openControllerFolder(folder, store, defaults);
        AlertPresenter::setCurrent(&presenter);
    }
    void TearDown() override {
        controller.reset();
        AlertPresenter::setCurrent(nullptr);
        PlayerBridge::forgetCachedVersion();
        fs::remove_all(folder);
    }

    // Starts while the player plays its first track, its replies `delay` ticks late; the turns
    // after the launch's own are still to come.
    Controller& start(UInt32 delay) {
        controller.reset();
        player.batches.clear();
        player.beforeBatch = player.afterBatch = nullptr;
        transport->setReplyDelay(delay);
        PlayerBridge::forgetCachedVersion();
        model.stop();
        const player::MusicLibrary& library = model.library();
        EXPECT_TRUE(model.playTrack(library.trackWithPersistentID(kMorningRun)->trackID,
                                    library.libraryPlaylist().playlistID));
        controller = std::make_unique<Controller>(
            Controller::Services{environment, player, *defaults, *store, Clock::system()});
        controller->awakeFromNib();
        controller->applicationWillFinishLaunching();
        controller->applicationDidFinishLaunching();
        return *controller;
    }
    // Launched while the player plays its first track and still answers at once.
    Controller& launch() {
        start(0);
        scheduler.advance(0);
        player.batches.clear();
        return *controller;
    }

    // The player goes to its next track and tells of it, its replies `delay` ticks late from now.
    void nextTrack(UInt32 delay) {
        transport->setReplyDelay(delay);
        model.nextTrack();
        notice();
    }
    void notice() {
        const player::LibraryTrack* track = model.currentTrack();
        ASSERT_NE(track, nullptr);
        PropertyList::Dictionary info{
            {"PersistentID", PropertyList(static_cast<int64_t>(track->persistentID))},
            {"Player State", "Playing"},
            {"Name", PropertyList(track->name())},
            {"Location", PropertyList(track->location)}};
        ASSERT_TRUE(environment.playerInfo);
        environment.playerInfo(NSNotification{"com.apple.iTunes.playerInfo", nullptr, info});
    }

    fs::path assignedPath() const { return folder / "support" / "AssignedTrackIDs.plist"; }
    // The assigned-tracks list the next launch reads: this track alone, or none.
    void writeAssigned(std::optional<std::pair<SInt64, SInt32>> entry) {
        const fs::path path = assignedPath();
        fs::remove(path);
        if (!entry) return;
        const PropertyList::Array entries{PropertyList::Dictionary{
            {"TrackPersistentID", PropertyList(entry->first)}, {"BPM", PropertyList(entry->second)}}};
        auto bytes =
            PropertyListSerialization::dataWithPropertyList(PropertyList(entries), PropertyListFormat::XML);
        ASSERT_TRUE(AtomicFile::write(path.string(), bytes.value()).ok());
    }

    // Every turn waited one budget at most, the player answered each, and no two of them waited
    // in one pass of the event loop.
    void expectEachTurnWithinItsBudget() {
        for (size_t i = 0; i < player.batches.size(); ++i) {
            EXPECT_LE(player.batches[i].ticks, 120u) << "turn " << i;
            EXPECT_TRUE(player.batches[i].answered) << "turn " << i;
        }
        expectOneWaitAPass();
    }
    void expectOneWaitAPass() {
        std::map<uint64_t, size_t> waited;  // pass: the first turn that waited in it
        for (size_t i = 0; i < player.batches.size(); ++i) {
            const RecordingPlayer::Batch& batch = player.batches[i];
            if (batch.pass == 0 || batch.ticks == 0) continue;
            const auto [first, added] = waited.emplace(batch.pass, i);
            EXPECT_TRUE(added) << "turns " << first->second << " and " << i << " waited in one pass";
        }
    }
};

// What the window shows of the track's tempo, stars and the player's volume.
struct Shown {
    int badgeBPM;
    int rating;
    bool volumeEnabled;
    double volume;
};

Shown shown(Controller& c) {
    return {c.mainWindow().bpmBadgeView()->bpm(), c.mainWindow().ratingView()->rating(),
            c.mainWindow().volumeSlider()->isEnabled(), c.mainWindow().volumeSlider()->doubleValue()};
}

}  // namespace

// Each reply 0.7 s late: the notice's refresh reads the track and its tempo, then its budget
// cannot cover another reply. The stars and the volume show as not known (no stars drawn, the
// slider greyed where it was, never at 0) until the next turn reads them with a budget of its
// own; then the duration. The artwork takes three replies, more than a budget covers: the turns
// that start with it give it up rather than asking for ever. Nothing is held.
TEST_F(SlowPlayerTest, WhatARefreshCouldNotReadComesInTheTurnsAfter) {
    Controller& c = launch();
    const double volume = c.mainWindow().volumeSlider()->doubleValue();
    ASSERT_GT(volume, 0);
    std::vector<Shown> atEachTurn;
    player.beforeBatch = [&](size_t) { atEachTurn.push_back(shown(c)); };
    nextTrack(kSlowReply);
    scheduler.advance(0);

    ASSERT_GE(player.batches.size(), 3u) << "the values came in turns of their own";
    expectEachTurnWithinItsBudget();
    EXPECT_FALSE(c.holdingPlayerNotices());
    EXPECT_TRUE(asksForTheCurrentTrack(player.batches[0]));
    EXPECT_FALSE(asksForTheCurrentTrack(player.batches[1]));

    const Shown afterNotice = atEachTurn[1];
    EXPECT_EQ(afterNotice.badgeBPM, 120) << "the tempo was read in the notice's turn";
    EXPECT_LT(afterNotice.rating, 0) << "stars not known yet: none drawn";
    EXPECT_FALSE(afterNotice.volumeEnabled) << "volume not known yet";
    EXPECT_EQ(afterNotice.volume, volume) << "never shown as 0";

    const PlayerStatus& status = c.playerStatus();
    EXPECT_TRUE(status.owedValues().none());
    EXPECT_EQ(status.persistentID(), kSteadyPulse);
    EXPECT_EQ(status.trackRating(), 60);
    EXPECT_EQ(c.mainWindow().ratingView()->rating(), 60);
    EXPECT_EQ(status.playerVolume(), model.volume());
    EXPECT_TRUE(c.mainWindow().volumeSlider()->isEnabled());
    EXPECT_EQ(c.mainWindow().volumeSlider()->doubleValue(), model.volume());
    EXPECT_EQ(status.trackDuration(), 198);
    EXPECT_EQ(c.tracker().displayBPM(), 120);
    ASSERT_FALSE(model.library().trackWithPersistentID(kSteadyPulse)->artwork.empty());
    EXPECT_FALSE(status.hasArtwork());
    EXPECT_LT(player.batches.size(), RecordingPlayer::kMostTurns);
}

// A tempo read late is handled as the notice's refresh would have: the tracker loads it at 100
// when Beatwick recorded it, else at 10, unless a tap came since; a new playing track without a
// tempo then brings its notice.
TEST_F(SlowPlayerTest, ATempoReadLateIsHandledAsTheRefreshWould) {
    // The notice's turn reads the track, then what is left would not cover the tempo.
    constexpr UInt32 kReply = 70;
    const struct {
        const char* name;
        bool recorded;
        bool tapBefore;
        int tracks;  // played on
        int accuracy;
        int display;
        bool noticeShown;
    } cases[] = {
        {"recorded by Beatwick", true, false, 1, 100, 120, false},
        {"not recorded", false, false, 1, 10, 120, false},
        {"a tap came since: the tap's run stays", false, true, 1, 0, 0, false},
        {"no tempo", false, false, 2, 0, 0, true},
    };
    defaults->setBool(true, "DoNotify");
    defaults->setInteger(1, "NotifyType");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeAssigned(c.recorded ? std::optional(std::pair<SInt64, SInt32>{kSteadyPulse, 120})
                                 : std::nullopt);
        Controller& ctl = launch();
        Application::sharedApplication().applicationStateChanged(Qt::ApplicationInactive);
        QTest::qWait(0);
        for (int i = 1; i < c.tracks; ++i) model.nextTrack();
        bool noticeBeforeTempo = true;
        player.beforeBatch = [&](size_t batch) {
            if (batch != 1) return;
            EXPECT_TRUE(ctl.playerStatus().owes(PlayerStatus::PlayerValue::BPM));
            noticeBeforeTempo = ctl.notifier().notifyWindow() != nullptr;
            if (c.tapBefore) ctl.mainWindow().processTap(1'700'000'000'000ULL);
        };
        nextTrack(kReply);
        scheduler.advance(0);
        expectEachTurnWithinItsBudget();
        EXPECT_EQ(ctl.tracker().accuracy(), c.accuracy);
        EXPECT_EQ(ctl.tracker().displayBPM(), c.display);
        EXPECT_EQ(ctl.tracker().tapped(), c.tapBefore);
        EXPECT_EQ(ctl.trackPreviouslyAssigned(), c.recorded);
        EXPECT_FALSE(noticeBeforeTempo) << "the no-tempo notice waits for the tempo";
        EXPECT_EQ(ctl.notifier().notifyWindow() != nullptr, c.noticeShown);
        ctl.notifier().dismissAtOnce();
    }
    EXPECT_EQ(model.currentTrack()->persistentID, static_cast<UInt64>(kHalfTimeShuffle));
}

// A reply that comes within its whole time-out is a slow player, its refresh answered: the rest
// is read in later turns. One that does not come within it holds the notices; its notice is
// asked about once more as the hold ends.
TEST_F(SlowPlayerTest, OnlyARequestThatWaitsItsWholeTimeOutHoldsTheNotices) {
    const struct {
        const char* name;
        UInt32 delay;
        bool held;
    } cases[] = {
        {"answered as its time-out ends", 120, false},
        {"not answered within it", 121, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Controller& ctl = launch();
        nextTrack(c.delay);
        scheduler.advance(0);
        EXPECT_EQ(ctl.holdingPlayerNotices(), c.held);
        EXPECT_EQ(player.batches.front().ticks, 120u);
        EXPECT_EQ(player.batches.front().answered, !c.held);
        scheduler.advance(Controller::kUnansweredHoldMs);
        if (c.held) {
            EXPECT_EQ(player.batches.size(), 2u) << "the notice, once more";
        } else {
            EXPECT_GT(player.batches.size(), 1u);
            EXPECT_EQ(ctl.playerStatus().trackBPM(), 120);
            EXPECT_EQ(ctl.playerStatus().playerVolume(), model.volume());
        }
    }
}

// The player's next notice comes while its last one still owes values: its refresh comes next
// and reads everything anew; the last track's values are asked for no more.
TEST_F(SlowPlayerTest, TheNextNoticeTakesThePlaceOfWhatTheLastStillOwes) {
    Controller& c = launch();
    player.afterBatch = [&](size_t batch) {
        if (batch != 0) return;
        ASSERT_TRUE(c.playerStatus().owedValues().any());
        model.nextTrack();
        notice();
    };
    nextTrack(kSlowReply);
    scheduler.advance(0);
    ASSERT_GE(player.batches.size(), 2u);
    EXPECT_TRUE(asksForTheCurrentTrack(player.batches[0]));
    EXPECT_TRUE(asksForTheCurrentTrack(player.batches[1])) << "the next notice's refresh";
    for (size_t i = 2; i < player.batches.size(); ++i)
        EXPECT_FALSE(asksForTheCurrentTrack(player.batches[i]));
    expectEachTurnWithinItsBudget();
    EXPECT_EQ(c.playerStatus().persistentID(), kHalfTimeShuffle);
    EXPECT_EQ(c.playerStatus().trackBPM(), 0);
    EXPECT_TRUE(c.playerStatus().owedValues().none());
}

// Assign, then "go to the next track" (the skip walk asks the player about the tracks after it):
// the command runs inside the Assign's batch and goes on from the budget the Assign spent, so a
// slow player costs the whole Assign one time-out of waiting at most.
TEST_F(SlowPlayerTest, AssignWithGoToTheNextTrackWaitsOneBudgetInAll) {
    defaults->setBool(true, "AdvanceWithBPM");
    defaults->setBool(true, "SkipIfHasBPM");
    Controller& c = launch();
    for (int i = 0; i < 8; ++i) c.mainWindow().processTap(1'700'000'000'000ULL + 500ULL * i);
    ASSERT_EQ(c.tracker().displayBPM(), 120);
    transport->setReplyDelay(30);
    const UInt64 before = model.currentTrack()->persistentID;
    const size_t events = transport->log().entries().size();
    c.applyBPM();
    ASSERT_EQ(player.batches.size(), 1u) << "one batch, the command's nested in it";
    EXPECT_EQ(player.batches[0].ticks, 120u);
    EXPECT_TRUE(player.batches[0].answered);
    EXPECT_GT(transport->log().entries().size() - events, 4u) << "the walk asked too";
    EXPECT_EQ(model.library().trackWithPersistentID(before)->bpm(), 120);
    EXPECT_NE(model.currentTrack()->persistentID, before) << "went on to the next track";
}

// The player misses the notice's first request (which track it plays), then answers: the notice
// stays shown, never "not playing", and is asked about again when the hold ends; then the
// track's tempo, stars and volume show.
TEST_F(SlowPlayerTest, ANoticeWhoseRefreshWentUnansweredIsRefreshedWhenTheHoldEnds) {
    Controller& c = launch();
    const std::string notPlaying = NSBundle::mainBundle().localizedStringForKey("iTunes not playing", "", "");
    std::vector<std::string> names;
    player.afterBatch = [&](size_t batch) {
        names.push_back(c.mainWindow().nameField()->stringValue());
        if (batch == 0) transport->setReplyDelay(0);
    };
    nextTrack(121);
    scheduler.advance(0);
    ASSERT_EQ(player.batches.size(), 1u);
    EXPECT_FALSE(player.batches[0].answered);
    EXPECT_TRUE(c.holdingPlayerNotices());
    const std::string name = model.currentTrack()->name();
    EXPECT_EQ(c.mainWindow().nameField()->stringValue(), name) << "the notice's name stands";
    EXPECT_EQ(c.playerStatus().playState(), kPlayStatePlaying);
    EXPECT_LE(c.mainWindow().bpmBadgeView()->bpm(), 0) << "not the tempo of the track before";

    scheduler.advance(Controller::kUnansweredHoldMs);
    ASSERT_EQ(player.batches.size(), 2u);
    EXPECT_TRUE(asksForTheCurrentTrack(player.batches[1]));
    EXPECT_FALSE(c.holdingPlayerNotices());
    const Shown now = shown(c);
    EXPECT_EQ(c.mainWindow().nameField()->stringValue(), name);
    EXPECT_EQ(now.badgeBPM, 120);
    EXPECT_EQ(now.rating, 60);
    EXPECT_TRUE(now.volumeEnabled);
    EXPECT_EQ(now.volume, model.volume());
    EXPECT_EQ(c.tracker().displayBPM(), 120);
    EXPECT_TRUE(c.playerStatus().owedValues().none());
    for (const std::string& shownName : names) EXPECT_NE(shownName, notPlaying);
}

// The player misses a turn that asks for what the notice's refresh could not read, then answers:
// what is owed stays owed and comes after the hold.
TEST_F(SlowPlayerTest, WhatAnUnansweredTurnOwedComesAfterTheHold) {
    Controller& c = launch();
    player.beforeBatch = [&](size_t batch) {
        if (batch == 1) transport->setReplyDelay(121);
        if (batch == 2) transport->setReplyDelay(kSlowReply);
    };
    nextTrack(kSlowReply);
    scheduler.advance(0);
    ASSERT_EQ(player.batches.size(), 2u);
    EXPECT_FALSE(player.batches[1].answered);
    EXPECT_TRUE(c.holdingPlayerNotices());
    EXPECT_TRUE(c.playerStatus().owes(PlayerStatus::PlayerValue::Rating));
    EXPECT_TRUE(c.playerStatus().owes(PlayerStatus::PlayerValue::Volume));

    scheduler.advance(Controller::kUnansweredHoldMs);
    EXPECT_GT(player.batches.size(), 2u);
    EXPECT_FALSE(asksForTheCurrentTrack(player.batches[2]));
    EXPECT_FALSE(c.holdingPlayerNotices());
    EXPECT_TRUE(c.playerStatus().owedValues().none());
    EXPECT_EQ(c.playerStatus().trackRating(), 60);
    EXPECT_EQ(c.mainWindow().ratingView()->rating(), 60);
    EXPECT_EQ(c.playerStatus().playerVolume(), model.volume());
    EXPECT_TRUE(c.mainWindow().volumeSlider()->isEnabled());
    EXPECT_EQ(c.playerStatus().trackDuration(), 198);
}

// A player that stops answering after the change, at the notice's refresh or at the turn after
// it, costs two time-outs at most: the turn and one more as the hold ends; then nothing is asked
// until the next notice.
TEST_F(SlowPlayerTest, APlayerThatStopsAnsweringCostsTwoTimeOutsAtMost) {
    const struct {
        const char* name;
        size_t stopsAt;  // the first turn it leaves unanswered
    } cases[] = {
        {"at the notice's refresh", 0},
        {"at the turn after it", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Controller& ctl = launch();
        player.beforeBatch = [&](size_t batch) {
            if (batch == c.stopsAt) transport->setReplyDelay(121);
        };
        nextTrack(kSlowReply);
        for (int second = 0; second < 60; ++second) scheduler.advance(1000);
        size_t unanswered = 0;
        for (const auto& batch : player.batches) unanswered += batch.answered ? 0 : 1;
        EXPECT_EQ(unanswered, 2u);
        EXPECT_EQ(player.batches.size(), c.stopsAt + 2);
        EXPECT_FALSE(ctl.holdingPlayerNotices());
    }
}

// A notice that comes in the hold after an unanswered turn waits for the hold's end; its refresh
// then reads everything anew, and the last track's owed values are asked for no more.
TEST_F(SlowPlayerTest, ANoticeInTheHoldAfterAnUnansweredTurnWaitsForItsEnd) {
    Controller& c = launch();
    player.beforeBatch = [&](size_t batch) {
        if (batch == 1) transport->setReplyDelay(121);
    };
    nextTrack(kSlowReply);
    scheduler.advance(0);
    ASSERT_EQ(player.batches.size(), 2u);
    ASSERT_TRUE(c.holdingPlayerNotices());
    transport->setReplyDelay(0);
    model.nextTrack();
    notice();
    scheduler.advance(0);
    scheduler.advance(Controller::kUnansweredHoldMs - 1);
    EXPECT_EQ(player.batches.size(), 2u) << "nothing asked before the hold ends";
    scheduler.advance(1);
    ASSERT_EQ(player.batches.size(), 3u);
    EXPECT_TRUE(asksForTheCurrentTrack(player.batches[2]));
    EXPECT_EQ(c.playerStatus().persistentID(), kHalfTimeShuffle);
    EXPECT_TRUE(c.playerStatus().owedValues().none());
    scheduler.advance(Controller::kUnansweredHoldMs);
    EXPECT_EQ(player.batches.size(), 3u);
}

// Beatwick starts beside a slow player: the launch's refresh, the probe and the genre script
// included, waits one budget at most; what it could not read (which track plays, its values,
// the genres) comes in the turns after it, each within a budget of its own. The genre list needs
// two replies (the probe and the script): a player too slow for both in one budget gets the
// bundle's genres once the turn that starts with it is cut short.
TEST_F(SlowPlayerTest, ALaunchBesideASlowPlayerWaitsOneBudgetATurn) {
    const std::vector<std::string> playersGenres{
        "Genre not specified", PlaylistMenus::kGenreSeparator, "Ambient", "Dance", "Electronic", "Folk"};
    const struct {
        const char* name;
        UInt32 delay;
        bool playersGenres;
    } cases[] = {
        {"100 ticks late", 100, false},
        {"50 ticks late", 50, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        bool owedAtLaunch = false;
        bool genresOwedAtLaunch = false;
        player.afterBatch = nullptr;
        Controller& c = start(k.delay);
        ASSERT_EQ(player.batches.size(), 1u);
        owedAtLaunch = c.playerStatus().owesTrack() || c.playerStatus().owedValues().any();
        genresOwedAtLaunch = c.playlistMenus().genreListOwed();
        scheduler.advance(0);
        expectEachTurnWithinItsBudget();
        EXPECT_TRUE(owedAtLaunch) << "the launch's budget did not cover the track";
        EXPECT_TRUE(genresOwedAtLaunch) << "nor the genre list";
        EXPECT_GT(player.batches.size(), 2u);
        EXPECT_LT(player.batches.size(), RecordingPlayer::kMostTurns);

        const PlayerStatus& status = c.playerStatus();
        EXPECT_EQ(status.persistentID(), kMorningRun);
        EXPECT_EQ(c.mainWindow().nameField()->stringValue(), model.currentTrack()->name());
        EXPECT_TRUE(status.owedValues().none());
        EXPECT_FALSE(c.playlistMenus().genreListOwed());
        const std::vector<std::string> genres = c.playlistMenus().genres();
        EXPECT_EQ(genres == playersGenres, k.playersGenres);
        EXPECT_GT(genres.size(), 2u);
        EXPECT_EQ(c.mainWindow().volumeSlider()->doubleValue(), model.volume());
    }
}

// The launch's first request (the player's state) goes unanswered: "iTunes not responding" shows
// through the hold, then the state, the track and its values are asked again.
TEST_F(SlowPlayerTest, ALaunchThePlayerLeftUnansweredIsAskedAgainAfterTheHold) {
    Controller& c = start(121);
    transport->setReplyDelay(0);
    scheduler.advance(0);
    ASSERT_EQ(player.batches.size(), 1u);
    EXPECT_FALSE(player.batches[0].answered);
    EXPECT_TRUE(c.holdingPlayerNotices());
    EXPECT_EQ(c.mainWindow().nameField()->stringValue(),
              NSBundle::mainBundle().localizedStringForKey("iTunes not responding", "", ""));

    scheduler.advance(Controller::kUnansweredHoldMs);
    EXPECT_FALSE(c.holdingPlayerNotices());
    EXPECT_EQ(c.playerStatus().playState(), kPlayStatePlaying);
    EXPECT_EQ(c.playerStatus().persistentID(), kMorningRun);
    EXPECT_EQ(c.mainWindow().nameField()->stringValue(), model.currentTrack()->name());
    EXPECT_TRUE(c.playerStatus().owedValues().none());
    EXPECT_EQ(c.mainWindow().volumeSlider()->doubleValue(), model.volume());
}

// Assign reads the track, then its ID, within the command's one budget. When the player was too
// slow to give the ID, the track shown stands in, unless the player has told of another since;
// without an ID nothing is written and the Assign fails aloud, as it does when the write cannot
// be sent. What shows as assigned is what the list holds, in memory and in its file.
TEST_F(SlowPlayerTest, AssignRecordsTheTrackItWroteOrFailsAloud) {
    const struct {
        const char* name;
        UInt32 delay;
        bool noticeWaiting;  // the player went on and told of its next track, not refreshed yet
        bool writeFails;     // the write cannot be sent
        SInt64 recorded;     // 0: nothing
    } cases[] = {
        {"at once: the ID read", 0, false, false, kMorningRun},
        {"at once, a notice waiting: the ID read all the same", 0, true, false, kSteadyPulse},
        {"70 ticks: the track shown", 70, false, false, kMorningRun},
        {"100 ticks", 100, false, false, kMorningRun},
        {"115 ticks", 115, false, false, kMorningRun},
        {"70 ticks, a notice waiting: no ID", 70, true, false, 0},
        {"at once, the write cannot be sent", 0, false, true, 0},
    };
    const std::string failed = NSBundle::mainBundle().localizedStringForKey("Save BPM failed", "", "");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        writeAssigned(std::nullopt);
        transport->setFailure(noErr);
        presenter.messages.clear();
        Controller& c = launch();
        for (int i = 0; i < 8; ++i) c.mainWindow().processTap(1'700'000'000'000ULL + 600ULL * i);
        ASSERT_EQ(c.tracker().displayBPM(), 100);
        if (k.noticeWaiting) {
            model.nextTrack();
            notice();
        }
        const player::LibraryTrack& playing = *model.currentTrack();
        const SInt32 bpmBefore = playing.bpm();
        answered = [&](const std::string& event) {
            if (k.writeFails && event.find("pPID") != std::string::npos)
                transport->setFailure(connectionInvalid);
        };
        transport->setReplyDelay(k.delay);
        c.applyBPM();
        answered = nullptr;

        const bool done = k.recorded != 0;
        EXPECT_EQ(presenter.messages, done ? std::vector<std::string>{} : std::vector<std::string>{failed});
        EXPECT_EQ(playing.bpm(), done && !k.writeFails ? 100 : bpmBefore);
        EXPECT_EQ(c.currentTrackAssigned(), done);
        EXPECT_EQ(c.playerStatus().assigned(), done);
        const PropertyList::Array list =
            done ? PropertyList::Array{PropertyList::Dictionary{
                       {"TrackPersistentID", PropertyList(k.recorded)}, {"BPM", PropertyList(SInt32{100})}}}
                 : PropertyList::Array{};
        EXPECT_EQ(c.assignments()->entries(), list);
        auto read = PropertyListSerialization::propertyListWithContentsOfFile(assignedPath().string());
        EXPECT_EQ(read.ok(), done);
        if (done && read.ok()) {
            EXPECT_EQ(read.value(), PropertyList(list));
        }
    }
}

// The refresh after the player's launch or quit is a turn like the others: the handler asks
// nothing, and the refresh runs in a pass of the event loop of its own, whether the handler ran
// in the pass of an owed turn, right after it, or while a turn was due. A player runs at a quit's
// refresh when another took its place.
TEST_F(SlowPlayerTest, ThePlayersLaunchOrQuitIsRefreshedInAPassOfItsOwn) {
    const NSRunningApplication playerApp = applications->running.front();
    const struct {
        const char* name;
        bool launch;
        size_t after;  // the turn at whose end the handler runs: 0 the notice's, 1 the owed turn
    } cases[] = {
        {"a launch right after an owed turn", true, 1},
        {"a launch while an owed turn is due", true, 0},
        {"a quit right after an owed turn", false, 1},
        {"a quit while an owed turn is due", false, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Controller& c = launch();
        UInt32 waitedInHandler = 0;
        player.afterBatch = [&](size_t batch) {
            if (batch != k.after) return;
            EXPECT_FALSE(asksForTheCurrentTrack(player.batches[batch]) && k.after == 1);
            EXPECT_TRUE(c.playerStatus().owedValues().any());
            const UInt32 before = ticks.ticks();
            if (k.launch)
                c.appWasLaunched(playerApp);
            else
                c.appWasTerminated(playerApp);
            waitedInHandler = ticks.ticks() - before;
        };
        nextTrack(kSlowReply);
        scheduler.advance(0);
        EXPECT_EQ(waitedInHandler, 0u) << "nothing is asked within the handler";
        ASSERT_GT(player.batches.size(), k.after + 1);
        const RecordingPlayer::Batch& refresh = player.batches[k.after + 1];
        EXPECT_TRUE(asksForThePlayState(refresh));
        EXPECT_GT(refresh.pass, player.batches[k.after].pass);
        expectEachTurnWithinItsBudget();
        EXPECT_EQ(c.playerStatus().persistentID(), kSteadyPulse);
        EXPECT_TRUE(c.playerStatus().owedValues().none());
        EXPECT_EQ(c.mainWindow().volumeSlider()->doubleValue(), model.volume());
    }
}

// A launch or quit told during a hold is refreshed as the hold ends, not before.
TEST_F(SlowPlayerTest, ALaunchOrQuitInAHoldIsRefreshedAsItEnds) {
    const NSRunningApplication playerApp = applications->running.front();
    for (const bool launched : {true, false}) {
        SCOPED_TRACE(launched ? "a launch" : "a quit");
        Controller& c = launch();
        nextTrack(121);
        scheduler.advance(0);
        ASSERT_TRUE(c.holdingPlayerNotices());
        transport->setReplyDelay(0);
        const size_t sent = transport->log().size();
        if (launched)
            c.appWasLaunched(playerApp);
        else
            c.appWasTerminated(playerApp);
        scheduler.advance(Controller::kUnansweredHoldMs - 1);
        EXPECT_EQ(transport->log().size(), sent) << "nothing is asked in the hold";
        scheduler.advance(1);
        ASSERT_GT(player.batches.size(), 1u);
        EXPECT_TRUE(asksForThePlayState(player.batches[1]));
        expectOneWaitAPass();
        EXPECT_EQ(c.playerStatus().persistentID(), kSteadyPulse);
        EXPECT_EQ(c.mainWindow().nameField()->stringValue(), model.currentTrack()->name());
    }
}
