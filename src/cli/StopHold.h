#pragma once
// Holds off the signals that stop a run (SIGINT, SIGTERM, SIGHUP) while a step runs that would
// leave files behind if it were cut short: the library's compile of a database folder in the
// temporary folder, the output's temporary file. A stop that comes meanwhile ends the run as
// soon as the step is over, as it would have without the hold.
//
// The signals are blocked on the calling thread, and so on every thread it starts meanwhile;
// the step must run on that thread, and no other thread may be running yet.

#include <csignal>

class CStopHold {
public:
    CStopHold();
    // A stop that came meanwhile is delivered here.
    ~CStopHold();
    CStopHold(const CStopHold&) = delete;
    CStopHold& operator=(const CStopHold&) = delete;

    // The signals held off.
    static sigset_t Stops();

private:
    sigset_t before_;
};
