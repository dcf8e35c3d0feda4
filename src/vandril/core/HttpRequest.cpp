#include "vandril/core/HttpRequest.h"

namespace {

HttpRequest::Error errorOf(platform::HttpsFailure failure) {
    switch (failure) {
    case platform::HttpsFailure::InvalidUrl:
        return HttpRequest::Error::InvalidUrl;
    case platform::HttpsFailure::UnsupportedScheme:
        return HttpRequest::Error::UnrecognizedScheme;
    case platform::HttpsFailure::Stopped:
        return HttpRequest::Error::Stopped;
    default:
        return HttpRequest::Error::RequestFailed;
    }
}

} // namespace

HttpRequest::HttpRequest(std::string_view host, std::string_view userAgent)
    : HttpRequest(host, userAgent, platform::HttpsOptions{}) {}

HttpRequest::HttpRequest(std::string_view host, std::string_view userAgent, platform::HttpsOptions options)
    : HttpRequest(host, std::make_unique<platform::HttpsClient>(userAgent, std::move(options))) {}

HttpRequest::HttpRequest(std::string_view host, std::unique_ptr<platform::HttpsClient> session)
    : host(host), session(std::move(session)) {}

std::expected<std::string, HttpRequest::Error> HttpRequest::get(std::string_view path, std::stop_token stop) {
    if (!session || !session->isOpen()) {
        return std::unexpected(Error::NoSession);
    }
    auto response = session->get(host, path, std::move(stop));
    if (!response) {
        return std::unexpected(errorOf(response.error()));
    }
    // An error page is not the document asked for: the caller would otherwise
    // try to read a 404 or 500 page as the update document.
    if (response->status < 200 || response->status > 299) {
        return std::unexpected(Error::RequestFailed);
    }
    return std::move(response->body);
}
