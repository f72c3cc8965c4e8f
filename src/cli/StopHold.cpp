/*
 * Blocks the stop signals on construction and restores the saved mask on destruction.
 */
#include "cli/StopHold.h"

#include <initializer_list>

sigset_t CStopHold::Stops()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, signal);
    return stops;
}

CStopHold::CStopHold()
{
    const sigset_t stops = Stops();
    pthread_sigmask(SIG_BLOCK, &stops, &before_);
}

CStopHold::~CStopHold()
{
    // Restoring the whole mask keeps signals blocked that were blocked before the hold.
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}
