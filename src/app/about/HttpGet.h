#pragma once
// CHttpGet: the download of the update information, one GET through the platform's HTTP
// client, with the user agent and accepted types the update check has always sent, and the
// account of a failure that the user is shown.

#include "support/Prompt.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr const char* kUpdateUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:106.0) Gecko/20100101 Firefox/106.0";

// The address as it is fetched: one that starts with "http://" or "https://" (either case)
// stays; anything else is taken as a host and path and reached over https.
std::string CompleteUpdateUrl(const std::string& url);

class CHttpGet {
public:
    // 1 when the address is an https one.
    int secure = 0;
    // 1 when the server answered with a status other than 200.
    int statusError = 0;
    // The HTTP library's code of the failure, 0 when it had none (a status error).
    uint32_t lastError = 0;
    uint32_t status = 0;
    // The transfer was ended through `cancel`, not by a failure.
    bool cancelled = false;
    // The body was longer than maxBodyBytes; the transfer was ended there.
    bool tooLarge = false;
    // The library's own account of a failure, as "Operation too slow. ..." (not shown).
    std::string errorDetail;

    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    long lowSpeedBytesPerSecond = 0;
    long lowSpeedSeconds = 0;
    std::size_t maxBodyBytes = std::size_t(1) << 20;
    // Ends the download early when it becomes true; may be null.
    const std::atomic<bool>* cancel = nullptr;

    // Downloads url (see CompleteUpdateUrl): 1 with data holding the whole body, whether the
    // server announced its length, sent it in chunks or just closed the connection after it.
    // 0 on failure (a body shorter than its announced length, or longer than maxBodyBytes,
    // included), data then empty.
    int Fetch(const std::string& url, std::string& data);

    // What ReportFailure shows: "HTTP protocol error <status>" after a status error, "The update
    // information file is larger than <cap>" for a body past the cap, else the library's text
    // for code, "Error 0x%08X\r\n" for a code it has no text for, and "Unknown HTTP error" for
    // code 0.
    std::string FailureText(uint32_t code) const;
    // The box: title "Error", the error icon, over owner.
    void ReportFailure(PromptOwner owner, uint32_t code) const;
};
