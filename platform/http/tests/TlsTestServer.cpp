#include "TlsTestServer.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {
namespace {

std::string certificateBase(TlsTestServer::Certificate certificate) {
    switch (certificate) {
    case TlsTestServer::Certificate::Trusted: return std::string(TEST_CERT_DIR) + "/server";
    case TlsTestServer::Certificate::WrongName: return std::string(TEST_CERT_DIR) + "/wrongname";
    case TlsTestServer::Certificate::SelfSigned: return std::string(TEST_CERT_DIR) + "/selfsigned";
    }
    return {};
}

} // namespace

TlsTestServer::TlsTestServer(Certificate certificate, Handshake handshake, uint16_t port) : handshake(handshake) {
    // A client that gives up mid-write must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    const std::string base = certificateBase(certificate);
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, (base + ".pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, (base + ".key").c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(ctx);
        throw std::runtime_error("test server: cannot load " + base + ".pem/.key");
    }
    context = ctx;

    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    const int reuse = 1;
    if (listener < 0 || ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake, O_CLOEXEC) != 0) {
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    boundPort = ntohs(address.sin_port);
    onRequest([](const std::string&) { return TlsTestReply{{response(200, "OK", "")}}; });
    thread = std::thread([this] { serve(); });
}

TlsTestServer::~TlsTestServer() {
    stop();
    thread.join();
    ::close(wake[0]);
    ::close(wake[1]);
    ::close(listener);
    SSL_CTX_free(static_cast<SSL_CTX*>(context));
}

void TlsTestServer::stop() {
    // The byte stays in the pipe, so every later wait sees it too.
    const char byte = 's';
    (void)!::write(wake[1], &byte, 1);
}

void TlsTestServer::onRequest(std::function<TlsTestReply(const std::string&)> next) {
    std::lock_guard lock(mutex);
    handler = std::move(next);
}

std::vector<std::string> TlsTestServer::requests() const {
    std::lock_guard lock(mutex);
    return heads;
}

std::string TlsTestServer::caFile() { return std::string(TEST_CERT_DIR) + "/ca.pem"; }

std::string TlsTestServer::response(int status, std::string_view reason, std::string_view body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

void TlsTestServer::serve() {
    for (;;) {
        pollfd fds[2] = {{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[0].revents) {
            return;
        }
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        // Bounds every blocking TLS read, so a misbehaving client cannot wedge the server.
        const timeval limit{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        handle(client);
        ::close(client);
    }
}

// Waits, reading and dropping whatever the client sends, until the client
// closes its end (true) or the server is being stopped (false).
bool TlsTestServer::waitForStopOrPeer(int client) {
    for (;;) {
        pollfd fds[2] = {{wake[0], POLLIN, 0}, {client, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[0].revents) {
            return false;
        }
        char buffer[512];
        if (::recv(client, buffer, sizeof buffer, 0) <= 0) {
            return true;
        }
    }
}

void TlsTestServer::handle(int client) {
    if (handshake == Handshake::Stall) {
        waitForStopOrPeer(client);
        return;
    }
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context));
    SSL_set_fd(ssl, client);
    std::string head;
    if (SSL_accept(ssl) == 1) {
        char buffer[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            head.append(buffer, size_t(n));
        }
    }
    if (head.find("\r\n\r\n") != std::string::npos) {
        TlsTestReply reply;
        {
            std::lock_guard lock(mutex);
            heads.push_back(head);
            reply = handler(head);
        }
        if (!reply.answer) {
            waitForStopOrPeer(client);
        } else {
            for (const std::string& piece : reply.pieces) {
                if (SSL_write(ssl, piece.data(), int(piece.size())) <= 0) {
                    break;
                }
            }
            SSL_shutdown(ssl);
        }
    }
    ERR_clear_error();
    SSL_free(ssl);
}

} // namespace testing_support
