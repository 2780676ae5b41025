#pragma once

// Sleeping behind an interface, so that code which waits on the daemon can be
// tested without waiting.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void SleepMs(unsigned milliseconds) = 0;
};

class SystemSleeper final : public Sleeper {
public:
    void SleepMs(unsigned milliseconds) override;
};

// The process-wide real sleeper.
Sleeper& RealSleeper();
