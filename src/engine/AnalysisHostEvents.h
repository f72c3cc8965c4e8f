#pragma once
// What the analysis host tells its owner: the busy state around a job, the status text for
// each file, and the errors and warnings the user must see. A job calls them on its own thread;
// with several engines, status texts and messages come from the engines' threads, several at a
// time.

#include <cstdint>
#include <string>

class CAnalysisHost;

class CAnalysisHostEvents {
public:
    virtual ~CAnalysisHostEvents() = default;
    // Before a job's work (on) and after it (off), however the job ends.
    virtual void OnBusy(CAnalysisHost& host, bool on) = 0;
    // "Parsing <name>..." for each file handed to an engine.
    virtual void OnStatusText(CAnalysisHost& host, const std::string& text) = 0;
    // An error or warning of the engine (a MessageKind of support/Prompt.h).
    virtual void OnMessage(CAnalysisHost& host, uint32_t kind, const std::string& text) = 0;
};
