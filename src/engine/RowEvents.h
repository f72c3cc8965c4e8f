#pragma once
// Where the rows of a job go instead of the results list, for an owner that writes them out as
// they come (the command line streams them to a pipe). Rows arrive in the order a serial run
// adds them, each as soon as it and every row before it are done; with several engines they
// come from the engines' threads, one call at a time.

struct PendingRow;

class CRowEvents {
public:
    virtual ~CRowEvents() = default;
    virtual void OnRow(const PendingRow& row) = 0;
};
