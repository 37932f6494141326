// What the main window's settings ask of the window around them: the metronome's state. Main
// thread only.
#pragma once

class MainWindowSettingsHost {
public:
    virtual ~MainWindowSettingsHost() = default;

    virtual bool metronomeIsPlaying() = 0;
};
