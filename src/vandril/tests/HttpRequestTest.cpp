#include "vandril/core/HttpRequest.h"

#include "LoopbackOptions.h"
#include "TlsTestServer.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::loopbackOptions;
using testing_support::TlsTestReply;
using testing_support::TlsTestServer;

// Short, so that the test of a server that never answers ends quickly.
constexpr auto kTransferTimeout = 500ms;

TEST(HttpRequestTest, FailsWithNoSessionWithoutTouchingTheNetwork) {
    HttpRequest request("127.0.0.1", std::unique_ptr<platform::HttpsClient>());
    EXPECT_EQ(request.get("latest.json"), std::unexpected(HttpRequest::Error::NoSession));
}

struct ResponseCase {
    const char* name;
    std::vector<std::string> pieces; // the server's reply, written piece by piece
    std::expected<std::string, HttpRequest::Error> result;
};

class HttpRequestResponseTest : public testing::TestWithParam<ResponseCase> {};

TEST_P(HttpRequestResponseTest, TurnsTheReplyIntoTheResult) {
    TlsTestServer server;
    server.onRequest([&](const std::string&) { return TlsTestReply{GetParam().pieces}; });
    HttpRequest request("127.0.0.1", "Oskeld/1.0", loopbackOptions(server, kTransferTimeout));
    EXPECT_EQ(request.get("latest.json"), GetParam().result);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests()[0].starts_with("GET /latest.json HTTP/1.1\r\n"));
    EXPECT_NE(server.requests()[0].find("\r\nUser-Agent: Oskeld/1.0\r\n"), std::string::npos);
}

const std::string doc = R"({"url":"https://example.test/get","year":"2026","month":"1","day":"2"})";

const ResponseCase responseCases[] = {
    {"GoodDocument", {TlsTestServer::response(200, "OK", doc)}, doc},
    {"EmptyBody", {TlsTestServer::response(204, "No Content", "")}, ""},
    {"BodyInPiecesJoined",
     {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\n", "abc", "def", "ghi"},
     "abcdefghi"},
    {"NotFoundPageIsAFailure", {TlsTestServer::response(404, "Not Found", "<h1>404</h1>")},
     std::unexpected(HttpRequest::Error::RequestFailed)},
    {"ServerErrorIsAFailure", {TlsTestServer::response(500, "Oops", "trace")},
     std::unexpected(HttpRequest::Error::RequestFailed)},
    {"CutShortBodyIsAFailure", {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\nConnection: close\r\n\r\nshort"},
     std::unexpected(HttpRequest::Error::RequestFailed)},
};

INSTANTIATE_TEST_SUITE_P(Cases, HttpRequestResponseTest, testing::ValuesIn(responseCases),
                         [](const testing::TestParamInfo<ResponseCase>& info) { return info.param.name; });

TEST(HttpRequestTest, RefusesAnUntrustedCertificate) {
    TlsTestServer server(TlsTestServer::Certificate::SelfSigned);
    HttpRequest request("127.0.0.1", "Oskeld/1.0", loopbackOptions(server, kTransferTimeout));
    EXPECT_EQ(request.get("latest.json"), std::unexpected(HttpRequest::Error::RequestFailed));
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpRequestTest, EndsInATimeOutWhenTheServerNeverAnswers) {
    TlsTestServer server;
    server.onRequest([](const std::string&) { return TlsTestReply{{}, false}; });
    HttpRequest request("127.0.0.1", "Oskeld/1.0", loopbackOptions(server, kTransferTimeout));
    EXPECT_EQ(request.get("latest.json"), std::unexpected(HttpRequest::Error::RequestFailed));
}

TEST(HttpRequestTest, MapsABadHostToInvalidUrlAndTriesAgainNextTime) {
    platform::HttpsOptions options;
    options.proxyFromEnvironment = false;
    HttpRequest request("bad host/", "Oskeld/1.0", options);
    EXPECT_EQ(request.get("latest.json"), std::unexpected(HttpRequest::Error::InvalidUrl));
    EXPECT_EQ(request.get("latest.json"), std::unexpected(HttpRequest::Error::InvalidUrl));
}

TEST(HttpRequestTest, ConnectsAgainOnTheNextGetAfterAFailedConnect) {
    auto first = std::make_unique<TlsTestServer>();
    const uint16_t port = first->port();
    HttpRequest request("127.0.0.1", "Oskeld/1.0", loopbackOptions(*first, kTransferTimeout));
    first.reset(); // nothing listens on the port now
    EXPECT_EQ(request.get("latest.json"), std::unexpected(HttpRequest::Error::RequestFailed));

    TlsTestServer second(TlsTestServer::Certificate::Trusted, TlsTestServer::Handshake::Complete, port);
    second.onRequest([](const std::string&) { return TlsTestReply{{TlsTestServer::response(200, "OK", "back")}}; });
    EXPECT_EQ(request.get("latest.json"), "back");
}

TEST(HttpRequestTest, RefusesARedirectToPlainHttp) {
    TlsTestServer server;
    server.onRequest([](const std::string&) {
        return TlsTestReply{{"HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.1:1/latest.json\r\n"
                             "Content-Length: 0\r\nConnection: close\r\n\r\n"}};
    });
    HttpRequest request("127.0.0.1", "Oskeld/1.0", loopbackOptions(server, kTransferTimeout));
    EXPECT_EQ(request.get("latest.json"), std::unexpected(HttpRequest::Error::UnrecognizedScheme));
}

} // namespace
