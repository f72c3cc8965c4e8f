/*
 * Runs one blocking GET through the platform's client and keeps the outcome in the object's
 * fields. Fetch clears the previous outcome, completes the address, copies the limits into the
 * request and sorts the result into no answer, a wrong status or a body. FailureText reads those
 * fields afterwards, so it must be asked before the next Fetch on the same object.
 */
#include "app/about/HttpGet.h"

#include "platform/HttpClient.h"
#include "support/Text.h"

#include <cstdio>

namespace {

// The failure text lived in a buffer of 512 characters.
constexpr std::size_t kFailureCharacters = 511;

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const std::string_view wanted(prefix);
    return text.size() >= wanted.size() && text::EqualsNoCase(std::string_view(text).substr(0, wanted.size()), wanted);
}

// "1 MiB", "64 KiB", else the count of bytes.
std::string SizeText(std::size_t bytes)
{
    // The largest unit that divides evenly is used: 1048576 gives "1 MiB", 1572864 gives "1536
    // KiB" and 1500 gives "1500 bytes".
    if (bytes >= (std::size_t(1) << 20) && bytes % (std::size_t(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

std::string CompleteUpdateUrl(const std::string& url)
{
    if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"))
        return url;
    return "https://" + url;
}

int CHttpGet::Fetch(const std::string& url, std::string& data)
{
    status = 0;
    statusError = 0;
    lastError = 0;
    cancelled = false;
    tooLarge = false;
    errorDetail.clear();
    data.clear();
    platform::HttpRequest request;
    request.url = CompleteUpdateUrl(url);
    // Judged from the completed address, so a bare host counts as secure.
    secure = StartsWithNoCase(request.url, "https://") ? 1 : 0;
    request.userAgent = kUpdateUserAgent;
    request.accept = "*/*";
    request.connectTimeoutMs = connectTimeoutMs;
    request.totalTimeoutMs = totalTimeoutMs;
    request.lowSpeedBytesPerSecond = lowSpeedBytesPerSecond;
    request.lowSpeedSeconds = lowSpeedSeconds;
    request.maxBodyBytes = maxBodyBytes;
    request.cancel = cancel;
    platform::HttpResponse response = platform::HttpGet(request);
    // Without an answer status and statusError keep the 0 set above, which leads FailureText on to
    // the size cap or the code.
    if (!response.answered) {
        lastError = response.error;
        cancelled = response.cancelled;
        tooLarge = response.bodyTooLarge;
        errorDetail = response.errorDetail;
        return 0;
    }
    status = static_cast<uint32_t>(response.status);
    // Any status but 200 fails, other successes such as 204 included. lastError stays 0 here.
    if (status != 200) {
        statusError = 1;
        return 0;
    }
    data = std::move(response.body);
    return 1;
}

std::string CHttpGet::FailureText(uint32_t code) const
{
    std::string text;
    // The flags come before the code, because a status error leaves the code at 0 and would
    // otherwise read as unknown.
    if (statusError) {
        text = "HTTP protocol error " + std::to_string(status);
    } else if (tooLarge) {
        text = "The update information file is larger than " + SizeText(maxBodyBytes);
    } else if (code == 0) {
        text = "Unknown HTTP error";
    } else {
        text = platform::HttpErrorText(code);
        if (text.empty()) {
            char fallback[32];
            // Code 28 would give "Error 0x0000001C"; the longest result is 18 characters and fits
            // the buffer.
            std::snprintf(fallback, sizeof fallback, "Error 0x%08X\r\n", code);
            text = fallback;
        }
    }
    if (text.empty())
        text = "Unknown HTTP error";
    return std::string(text::CutToCharacters(text, kFailureCharacters));
}

void CHttpGet::ReportFailure(PromptOwner owner, uint32_t code) const
{
    CPrompt::Current().MessageBox(owner, FailureText(code), "Error", MessageError);
}
