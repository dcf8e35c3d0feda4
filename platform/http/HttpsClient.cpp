#include "platform/http/HttpsClient.h"

#include <algorithm>
#include <curl/curl.h>
#include <mutex>
#include <optional>

namespace platform {
namespace {

// The longest wait for the network in one round; libcurl's own time-outs and
// a stop end it sooner.
constexpr int kPollMilliseconds = 1000;

struct BodySink {
    std::string body;
    size_t limit = 0;
    bool overflowed = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    if (bytes > sink->limit - sink->body.size()) {
        sink->overflowed = true;
        return 0; // makes libcurl stop with CURLE_WRITE_ERROR
    }
    sink->body.append(data, bytes);
    return bytes;
}

// A host is a DNS name or an IPv4 address here: anything that could end the
// authority part early ('/', '?', '#', '@', ':', '\', blanks, controls) is refused.
bool isPlainHost(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    for (const unsigned char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c >= 0x80;
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool isPlainPath(std::string_view path) {
    for (const unsigned char c : path) {
        if (c <= ' ' || c == 0x7F) {
            return false;
        }
    }
    return true;
}

HttpsFailure failureOf(CURLcode code, bool overflowed) {
    switch (code) {
    case CURLE_URL_MALFORMAT:
        return HttpsFailure::InvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpsFailure::UnsupportedScheme;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpsFailure::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return HttpsFailure::Certificate;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return HttpsFailure::Connect;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpsFailure::BodyTooLarge;
    case CURLE_WRITE_ERROR:
        return overflowed ? HttpsFailure::BodyTooLarge : HttpsFailure::Other;
    default:
        return HttpsFailure::Other;
    }
}

// Runs one transfer on `multi` until it ends (its result) or a stop is
// requested (nothing). A stop wakes the wait for the network at once, however
// long the server stays silent; removing the unfinished transfer closes its
// connection.
std::optional<CURLcode> perform(CURLM* multi, CURL* curl, const std::stop_token& stop) {
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    std::optional<CURLcode> result;
    {
        // curl_multi_wakeup is the one call libcurl allows from another thread.
        std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        while (!result && !stop.stop_requested()) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                    result = message->data.result;
                }
            }
            if (!result && running == 0) {
                result = CURLE_FAILED_INIT; // ended without telling how
            }
            if (!result && !stop.stop_requested() &&
                curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
            }
        }
    }
    curl_multi_remove_handle(multi, curl);
    return result;
}

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

HttpsClient::HttpsClient(std::string_view userAgent, HttpsOptions options)
    : options(std::move(options)), userAgent(userAgent) {
    initialiseCurlOnce();
    CURL* curl = curl_easy_init();
    CURLM* runner = curl_multi_init();
    if (!curl || !runner) {
        curl_easy_cleanup(curl);
        curl_multi_cleanup(runner);
        return;
    }
    handle = curl;
    multi = runner;
    curl_easy_setopt(curl, CURLOPT_USERAGENT, this->userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // used on worker threads
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!this->options.caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, this->options.caFile.c_str());
    }
    if (!this->options.proxyFromEnvironment) {
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(this->options.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(this->options.transferTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     long(std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(this->options.lowSpeedTime).count())));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(this->options.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
}

HttpsClient::~HttpsClient() {
    if (handle) {
        curl_easy_cleanup(static_cast<CURL*>(handle));
    }
    if (multi) {
        curl_multi_cleanup(static_cast<CURLM*>(multi));
    }
}

std::expected<HttpsResponse, HttpsFailure> HttpsClient::get(std::string_view host, std::string_view path,
                                                            std::stop_token stop) {
    if (!isOpen()) {
        return std::unexpected(HttpsFailure::Other);
    }
    if (stop.stop_requested()) {
        return std::unexpected(HttpsFailure::Stopped);
    }
    if (!isPlainHost(host) || !isPlainPath(path)) {
        return std::unexpected(HttpsFailure::InvalidUrl);
    }
    CURL* curl = static_cast<CURL*>(handle);
    const std::string url =
        "https://" + std::string(host) + ":" + std::to_string(options.port) + (path.starts_with('/') ? "" : "/") +
        std::string(path);
    BodySink sink;
    sink.limit = options.maxBodyBytes;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const std::optional<CURLcode> code = perform(static_cast<CURLM*>(multi), curl, stop);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    if (!code) {
        return std::unexpected(HttpsFailure::Stopped);
    }
    if (*code != CURLE_OK) {
        return std::unexpected(failureOf(*code, sink.overflowed));
    }
    HttpsResponse response;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(sink.body);
    return response;
}

} // namespace platform
