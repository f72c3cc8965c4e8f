#pragma once
// The crash question, asked once for the whole run: its answer covers every fault after it, so
// that faults of several engines at once do not each open a box. A fault that comes while the
// question is open waits for its answer and then asks nothing; its caller goes on as after any
// report.

#include <functional>

// Asks the question (support/ExceptionHardware.h's kCrashQuestionText) unless the run's answer
// is known, and on Yes runs report while other faults wait. True when this call asked.
//
// The thread that shows the prompt's boxes never waits: it would hold up the answer it waits
// for. A fault there while the question is open returns at once, covered by that question. A
// fault inside report itself, on the same thread, returns at once as well.
bool AskCrashQuestionOnce(const std::function<void()>& report);
