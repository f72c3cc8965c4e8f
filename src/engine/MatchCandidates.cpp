/*
 * Collects the rules matching one file by listening to its own engine. Identify calls OnMatch once
 * per match before it returns, and Find hands over what gathered. The database stays open between
 * calls until its path changes or Reset closes it.
 */
#include "engine/MatchCandidates.h"

CMatchCandidates::CMatchCandidates()
{
    engine_.SetListener(this);
}

void CMatchCandidates::Reset()
{
    engine_.Close();
    openedPath_.clear();
}

std::vector<MatchCandidate> CMatchCandidates::Find(const std::string& databasePath, const std::string& path)
{
    found_.clear();
    if (databasePath.empty())
        return {};
    if (!engine_.HasCookie() || openedPath_ != databasePath) {
        openedPath_.clear();
        if (!engine_.LoadLibrary() || !engine_.Open(databasePath))
            return {};
        openedPath_ = databasePath;
    }
    // The result is ignored: a failure and no match both give an empty list.
    engine_.Identify(AnalysisItem::ForPath(path.c_str()), DisplayAllMatch);
    return std::move(found_);
}

void CMatchCandidates::OnMatch(CMagicEngine&, MatchResult& match)
{
    found_.push_back({match.description ? match.description : "", match.ruleOrigin,
                      match.sourceFile ? match.sourceFile : "", match.sourceLine, match.strength});
}
