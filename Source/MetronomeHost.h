// What the metronome needs of the window: the tempo, the bar length and the clicks (its display
// source) and the pendulum. The main window implements it; tests use a recording host. The rest
// it asks of the application (ApplicationServices).
#pragma once

#include "Source/TempoDisplaySource.h"

class MetronomeHost : public virtual TempoDisplaySource {
public:
    virtual ~MetronomeHost() = default;

    // Start and stop the pendulum's beat animation. Main thread.
    virtual void animate(double secondsPerBeat) = 0;
    virtual void stopAnimation() = 0;
};
