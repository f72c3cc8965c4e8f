#pragma once
// One HTTP or HTTPS GET, through libcurl: the proxy settings of the environment (http_proxy,
// https_proxy, no_proxy), redirects followed within HTTP and HTTPS, certificates checked against
// the system's store. It blocks the calling thread, so callers run it off the interface thread.
// A body is read up to a cap and no further, and a transfer that crawls is given up, so that
// neither a huge or endless answer nor a server that drips it can hold the caller for long.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct HttpRequest {
    std::string url;
    std::string userAgent;
    std::string accept = "*/*";
    // Zero means no limit.
    long connectTimeoutMs = 0;
    long totalTimeoutMs = 0;
    // Given up when fewer than lowSpeedBytesPerSecond arrive on average for lowSpeedSeconds;
    // zero for either means no such rule.
    long lowSpeedBytesPerSecond = 0;
    long lowSpeedSeconds = 0;
    // The most body bytes taken; a longer body fails the transfer (bodyTooLarge).
    std::size_t maxBodyBytes = std::size_t(1) << 20;
    // Ends the transfer early when it becomes true; may be null.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse {
    // The server answered with a complete response, whatever its status.
    bool answered = false;
    long status = 0;
    std::string body;
    // Why there was no complete answer: the library's code (0 when it had none to give), its
    // text for that code, and its own account of what happened.
    uint32_t error = 0;
    std::string errorText;
    std::string errorDetail;
    bool cancelled = false;
    // The body was longer than the request's maxBodyBytes, announced or as it arrived.
    bool bodyTooLarge = false;
};

HttpResponse HttpGet(const HttpRequest& request);

// The library's text for one of its codes, empty for a code it does not know.
std::string HttpErrorText(uint32_t code);

} // namespace platform
