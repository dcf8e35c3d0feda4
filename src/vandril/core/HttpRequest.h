#pragma once
// Fetches documents from one web host over HTTPS, synchronously, each response
// body whole. The update checker makes one on a task worker, gets
// "latest.json" with it and drops it. One thread at a time.

#include "platform/http/HttpsClient.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

class HttpRequest {
public:
    enum class Error : int32_t {
        NoSession = 0,          // the session could not be made
        InvalidUrl = 1,         // the host or path cannot form a URL
        UnrecognizedScheme = 2, // a scheme other than https was asked for (a redirect to http)
        RequestFailed = 3,      // every other failure, a status outside 2xx included
        Stopped = 4,            // the caller's stop token asked the request to end
    };

    // `host` is UTF-8. When the session cannot be made the object still is, and
    // every get fails with NoSession.
    HttpRequest(std::string_view host, std::string_view userAgent);
    // The same with the transfer settings given (port, trusted authorities,
    // time-outs); tests point it at a loopback server.
    HttpRequest(std::string_view host, std::string_view userAgent, platform::HttpsOptions options);
    // Over a given session; a null session gives NoSession on every get.
    HttpRequest(std::string_view host, std::unique_ptr<platform::HttpsClient> session);

    // GETs `path` (UTF-8, the object name on the host, "latest.json") over
    // https on port 443 and returns the body byte for byte. The connection is
    // kept for later calls; a failed connect is tried again on the next call.
    // A stop requested through `stop`, from any thread, ends the request at
    // once with Stopped, however long the server keeps silent.
    std::expected<std::string, Error> get(std::string_view path, std::stop_token stop = {});

private:
    std::string host;
    std::unique_ptr<platform::HttpsClient> session;
};
