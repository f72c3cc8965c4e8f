/*
 * Converts walk steps to NUL-terminated fields and back. After Open, a caller repeats Next until
 * it returns false, then asks Problem() whether that was the end or a failure. The first problem
 * sticks: Next reads nothing further once one is set.
 */
#include "cli/WalkRecords.h"

#include <cerrno>
#include <cstring>

std::string FormatWalkRecord(const WalkStep& step)
{
    // The message alone decides the kind. Base "/a/" and path "/a/b" without one give F, NUL, /a/,
    // NUL, /a/b, NUL: 11 bytes.
    std::string record = step.message.empty() ? "F" : "M";
    record += '\0';
    for (const std::string* field : {&step.baseDirectory, &step.path}) {
        record += *field;
        record += '\0';
    }
    if (!step.message.empty()) {
        record += step.message;
        record += '\0';
    }
    return record;
}

CWalkRecordReader::~CWalkRecordReader()
{
    if (file_ && file_ != stdin)
        std::fclose(file_);
}

int CWalkRecordReader::Open(const std::string& name)
{
    name_ = name;
    file_ = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    return file_ ? 0 : errno;
}

bool CWalkRecordReader::Next(WalkStep& step)
{
    if (!file_ || !problem_.empty())
        return false;
    ++record_;
    std::string kind;
    bool partial = false;
    // Input may end only here, before a record's first byte; "F" without its NUL sets partial and
    // is a problem.
    if (!Field(kind, partial)) {
        if (problem_.empty() && partial)
            Fail("it ends inside a record");
        return false;
    }
    if (kind != "F" && kind != "M")
        return Fail("it is not a walk record (F or M)");
    const bool message = kind == "M";
    step.message.clear();
    // Field may already have told a more exact reason, which is kept.
    if (!Field(step.baseDirectory, partial) || !Field(step.path, partial) || (message && !Field(step.message, partial)))
        return problem_.empty() ? Fail("it ends inside a record") : false;
    // An empty base passes. An M record without text would otherwise look like a file, since an
    // empty message means one.
    if (step.path.empty() || (message && step.message.empty()))
        return Fail(message ? "it has an empty path or message" : "it has an empty path");
    return true;
}

bool CWalkRecordReader::Field(std::string& text, bool& partial)
{
    text.clear();
    partial = false;
    // An int keeps the byte 0xFF apart from EOF.
    for (int c; (c = getc_unlocked(file_)) != EOF;) {
        if (c == '\0')
            return true;
        // Tested before appending: exactly 1048576 bytes still pass if a NUL follows.
        if (text.size() >= kMaxFieldBytes)
            return Fail("it holds a field of more than " + std::to_string(kMaxFieldBytes) + " bytes");
        text += static_cast<char>(c);
        partial = true;
    }
    if (std::ferror(file_))
        return Fail(std::strerror(errno));
    return false;
}

bool CWalkRecordReader::Fail(const std::string& why)
{
    problem_ = "cannot read the walk records " + (name_ == "-" ? std::string("on standard input") : name_) +
               ": record " + std::to_string(record_) + ": " + why;
    return false;
}
