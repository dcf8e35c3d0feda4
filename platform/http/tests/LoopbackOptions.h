#pragma once
// Client options that reach a TlsTestServer: its port, trust in the test
// authority only, no proxy from the environment, and bounded waits; a test of
// a silent server passes a short `transferTimeout`.

#include "TlsTestServer.h"
#include "platform/http/HttpsClient.h"

#include <chrono>

namespace testing_support {

inline platform::HttpsOptions
loopbackOptions(const TlsTestServer& server,
                std::chrono::milliseconds transferTimeout = std::chrono::seconds(10)) {
    platform::HttpsOptions options;
    options.port = server.port();
    options.caFile = TlsTestServer::caFile();
    options.proxyFromEnvironment = false;
    options.connectTimeout = std::chrono::seconds(5);
    options.transferTimeout = transferTimeout;
    return options;
}

} // namespace testing_support
