#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <memory>

namespace platform {

namespace {

// curl_global_init is not thread-safe; every transfer goes through this once first.
bool InitialiseLibrary()
{
    // The language runs a static local's initialiser once, even with several threads arriving
    // together. A failure is kept as well and not tried again.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}

struct BodySink {
    std::string& body;
    std::size_t maxBytes;
    bool tooLarge = false;
};

// Taking less than was offered makes the library end the transfer with a write error.
size_t AppendBody(char* data, size_t size, size_t count, void* userData)
{
    auto* sink = static_cast<BodySink*>(userData);
    const std::size_t bytes = size * count;
    if (bytes > sink->maxBytes - sink->body.size()) {
        sink->tooLarge = true;
        return 0;
    }
    sink->body.append(data, bytes);
    return bytes;
}

// A nonzero result makes curl stop with CURLE_ABORTED_BY_CALLBACK, which Fail marks as cancelled.
// A null flag means that the request cannot be cancelled.
int CheckCancel(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(userData);
    return cancel && cancel->load() ? 1 : 0;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void Fail(HttpResponse& response, CURLcode code, const char* detail)
{
    response.answered = false;
    response.error = static_cast<uint32_t>(code);
    response.errorText = HttpErrorText(response.error);
    // curl may leave its error buffer empty; the general text for the code then stands in.
    response.errorDetail = detail && *detail ? detail : response.errorText;
    response.cancelled = code == CURLE_ABORTED_BY_CALLBACK;
    response.body.clear();
}

} // namespace

std::string HttpErrorText(uint32_t code)
{
    const char* text = curl_easy_strerror(static_cast<CURLcode>(code));
    // Codes past the library's table all get the same placeholder.
    if (!text || std::string(text) == "Unknown error")
        return std::string();
    return text;
}

HttpResponse HttpGet(const HttpRequest& request)
{
    HttpResponse response;
    if (!InitialiseLibrary()) {
        Fail(response, CURLE_FAILED_INIT, nullptr);
        return response;
    }
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        Fail(response, CURLE_FAILED_INIT, nullptr);
        return response;
    }
    char detail[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()));
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // Only what a web address may be, also after a redirect: no file:, no other protocol.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, request.lowSpeedSeconds);
    // A body announced longer than the cap is refused before any of it is read.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    // Timeouts by signal would reach whatever thread the process happens to run.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendBody);
    BodySink sink{response.body, request.maxBodyBytes};
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CheckCancel);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, request.cancel);
    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
        Fail(response, code, detail);
        response.bodyTooLarge = sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
        return response;
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    response.answered = true;
    return response;
}

} // namespace platform
