#pragma once
// Moving a file over another, as the compilation needs it: a rename where one can be made, and
// across file systems a copy made in the target's folder, flushed to disk and renamed over the
// target, so that the target is never left half-written (platform/AtomicFile.h). The copy on
// the way carries a hidden temporary name and is removed whatever fails.

#include <string>

// 0 on success, else the errno of the failing step. The source is gone only after success.
int MoveFileReplacing(const std::string& from, const std::string& to);
