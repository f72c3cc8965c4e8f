#pragma once
// The records of --print-walk, which --from-walk reads back: one per step of the walk, in the
// walk's order, made of NUL-terminated fields so that any path's bytes pass unchanged.
//   F NUL BASE NUL PATH NUL            identify PATH, its Name cut against the folder BASE
//   M NUL BASE NUL PATH NUL TEXT NUL   a message row for PATH (a folder that could not be read)
// The records of a walk, cut anywhere between two records and each part run on its own, give
// the rows of the whole run part by part.

#include "engine/WalkStep.h"

#include <cstdio>
#include <string>

std::string FormatWalkRecord(const WalkStep& step);

class CWalkRecordReader {
public:
    // A field longer than this holds no path (a binary file given as the records, by mistake).
    static constexpr size_t kMaxFieldBytes = 1 << 20;

    CWalkRecordReader() = default;
    ~CWalkRecordReader();
    CWalkRecordReader(const CWalkRecordReader&) = delete;
    CWalkRecordReader& operator=(const CWalkRecordReader&) = delete;

    // "-" is standard input. 0 or the system's error code.
    int Open(const std::string& name);
    // The next step; false at the end of the records or at a problem.
    bool Next(WalkStep& step);
    // Why the records were not read to their end, naming them; empty when they were.
    const std::string& Problem() const { return problem_; }

private:
    // The next field into text; false at the end of the input (partial then tells whether a
    // part of a field came before it) or at a problem.
    bool Field(std::string& text, bool& partial);
    bool Fail(const std::string& why);

    std::string name_;
    std::FILE* file_ = nullptr;
    size_t record_ = 0;
    std::string problem_;
};
