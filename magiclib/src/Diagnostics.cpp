#include "Diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace lm64 {
namespace {

constexpr size_t kMaxLines = 8;

// Redirects one standard stream to fd for the scope's life.
class Redirect {
public:
    Redirect(std::FILE* stream, int fd) : stream_(stream), target_(fileno(stream))
    {
        // Text already buffered belongs to the old target and must leave before the switch.
        std::fflush(stream_);
        saved_ = dup(target_);
        // If the switch fails, saved_ returns to -1 and the destructor has nothing to restore.
        if (saved_ >= 0 && fd >= 0 && dup2(fd, target_) < 0) {
            close(saved_);
            saved_ = -1;
        }
    }
    ~Redirect()
    {
        // What the call left buffered is flushed while the stream still leads to the new target.
        std::fflush(stream_);
        if (saved_ >= 0) {
            dup2(saved_, target_);
            close(saved_);
        }
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    std::FILE* stream_;
    int target_;
    int saved_ = -1;
};

// libmagic's check also dumps every entry on standard error; only its complaints are reasons.
bool IsComplaint(const std::string& line)
{
    return (line.find("Warning: ") != std::string::npos || line.find("rror") != std::string::npos) &&
           line.find("using regular magic file") == std::string::npos;
}

std::string FirstLines(std::FILE* file)
{
    std::string text;
    // The redirected stream shared this file's offset and left it behind the written text.
    std::rewind(file);
    char buffer[1024];
    // Only complaints advance n. A line longer than 1023 characters arrives in pieces, each judged
    // separately.
    for (size_t n = 0; n < kMaxLines && std::fgets(buffer, sizeof buffer, file);) {
        const std::string line = buffer;
        if (!IsComplaint(line))
            continue;
        text += line;
        ++n;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

std::mutex& StandardStreamsLock()
{
    static std::mutex lock;
    return lock;
}

int RunCapturingDiagnostics(const std::function<int()>& call, std::string& diagnostics)
{
    std::lock_guard<std::mutex> guard(StandardStreamsLock());
    diagnostics.clear();
    std::FILE* caught = std::tmpfile();
    const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int rc = -1;
    {
        Redirect out(stdout, discard);
        Redirect err(stderr, caught ? fileno(caught) : discard);
        rc = call();
    }
    if (discard >= 0)
        close(discard);
    if (caught) {
        diagnostics = FirstLines(caught);
        std::fclose(caught);
    }
    return rc;
}

} // namespace lm64
