#pragma once

// Suspends and re-arms the clipboard poll around the program's own clipboard
// writes. Re-arming starts a fresh interval.
class PollSwitch
{
public:
    virtual ~PollSwitch() = default;
    virtual void suspendPoll() = 0;
    virtual void rearmPoll() = 0;
};
