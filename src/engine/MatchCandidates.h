#pragma once
// Every match a file has, with the rule that printed each: what "why this answer" shows beside
// a best-match row, whose other candidates the analysis did not keep. It identifies with an
// engine of its own, so that it never adds rows to the list nor waits for a job.

#include "engine/MagicEngine.h"

#include <string>
#include <vector>

struct MatchCandidate {
    std::string description;
    RuleOrigin origin = RuleOrigin::Unknown;
    std::string sourceFile; // empty when not known
    uint32_t sourceLine = 0;
    uint64_t strength = 0;
};

class CMatchCandidates : private CMagicEngineListener {
public:
    CMatchCandidates();
    // The matches of the file at path, in the library's order (by the strength of their rules);
    // empty when the database or the file could not be read.
    std::vector<MatchCandidate> Find(const std::string& databasePath, const std::string& path);
    // Forgets the loaded database: the next Find loads it again (after a reload or an edit).
    void Reset();

private:
    void OnError(CMagicEngine&, const std::string&) override { }
    void OnWarning(CMagicEngine&, const std::string&) override { }
    void OnMatch(CMagicEngine&, MatchResult& match) override;
    void OnNoMatch(CMagicEngine&, MatchResult&) override { }
    void OnItemMessage(CMagicEngine&, const AnalysisItem&, const std::string&) override { }
    void OnDatabaseEntry(CMagicEngine&, DatabaseEntry&) override { }

    CMagicEngine engine_;
    std::string openedPath_;
    std::vector<MatchCandidate> found_;
};
