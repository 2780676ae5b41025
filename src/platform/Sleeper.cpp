/*
 * Puts the calling thread to sleep for the Sleeper interface, through one process-wide static
 * instance.
 */
#include "platform/Sleeper.h"

#include <chrono>
#include <thread>

void SystemSleeper::SleepMs(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

Sleeper& RealSleeper()
{
    static SystemSleeper sleeper;
    return sleeper;
}
