// What the click sounds ask of the window around them: the tap area, which clicks for each tap
// and pulses with a click. Main thread only.
#pragma once

class ClickSoundsHost {
public:
    virtual ~ClickSoundsHost() = default;

    // Whether the tap area clicks for each tap ("PlayClickOnTap").
    virtual void setTapAreaPlaysClick(bool playClick) = 0;
    // Sends pulseBPM to the tap area.
    virtual void pulse() = 0;
};
