#pragma once
// A loopback HTTPS server for tests: listens on 127.0.0.1 on a free port,
// serves one request per connection on its own thread with a certificate made
// for the tests, and answers as the test tells it. No traffic leaves the machine.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testing_support {

struct TlsTestReply {
    std::vector<std::string> pieces; // written in order, one TLS record each
    bool answer = true;              // false: read the request, then stay silent until the client leaves
};

class TlsTestServer {
public:
    enum class Certificate { Trusted, WrongName, SelfSigned };
    enum class Handshake { Complete, Stall }; // Stall: accept the connection but never speak TLS

    // `port` 0 lets the system pick a free one.
    explicit TlsTestServer(Certificate certificate = Certificate::Trusted, Handshake handshake = Handshake::Complete,
                           uint16_t port = 0);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    uint16_t port() const { return boundPort; }

    // Chooses the reply to each request head ("GET /x HTTP/1.1\r\n...").
    void onRequest(std::function<TlsTestReply(const std::string& head)> handler);

    // The request heads received so far, in arrival order.
    std::vector<std::string> requests() const;

    // Stops serving at once from any thread: the connection being served is
    // closed and no other is taken. What the destructor does first.
    void stop();

    // The PEM file of the test authority that signed the Trusted and WrongName certificates.
    static std::string caFile();

    // A whole HTTP/1.1 response with Content-Length and "Connection: close".
    static std::string response(int status, std::string_view reason, std::string_view body);

private:
    void serve();
    void handle(int client);
    bool waitForStopOrPeer(int client);

    void* context = nullptr; // SSL_CTX
    Handshake handshake;
    int listener = -1;
    int wake[2] = {-1, -1};
    uint16_t boundPort = 0;
    mutable std::mutex mutex; // guards handler and heads, shared with the server thread
    std::function<TlsTestReply(const std::string&)> handler;
    std::vector<std::string> heads;
    std::thread thread;
};

} // namespace testing_support
