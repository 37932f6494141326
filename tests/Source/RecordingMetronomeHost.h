// A metronome host for tests: records clicks with their clock time and pendulum calls; the tempo
// and bar length are set by the test. The rest the metronome asks of FakeApplicationServices.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "Source/MetronomeHost.h"
#include "platform/Carbon/Clock.h"

class RecordingMetronomeHost : public MetronomeHost {
public:
    struct Click {
        SInt64 microseconds;
        long beat;
    };

    explicit RecordingMetronomeHost(Clock& clock) : mClock(clock) {}

    int currentDisplayBPM() const override { return bpm; }
    long alternateBeat() const override { return bar; }
    void playMetronomeClickForBeat(long beat) override {
        {
            std::lock_guard lock(mLock);
            mClicks.push_back({mClock.now(), beat});
        }
        if (onClick) onClick(beat);
    }
    void animate(double secondsPerBeat) override { swings.push_back(secondsPerBeat); }
    void stopAnimation() override { ++animationStops; }

    std::vector<Click> clicks() {
        std::lock_guard lock(mLock);
        return mClicks;
    }

    std::atomic<int> bpm{120};
    std::atomic<long> bar{4};
    std::function<void(long beat)> onClick;  // runs on the clicking thread
    std::vector<double> swings;
    int animationStops{0};

private:
    Clock& mClock;
    std::mutex mLock;
    std::vector<Click> mClicks;
};
