#pragma once
// What the layer and its compiler helper process say to each other: one
// request per compilation on the helper's standard input, one response on
// its standard output, each a 4-byte little-endian length and the payload.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace d3d11gl {

struct CompileRequest {
    std::string source;
    std::string sourceName;      // may be empty
    std::vector<std::pair<std::string, std::string>> macros;
    std::string entryPoint;
    std::string target;          // "vs_5_0" ...
    uint32_t flags = 0;
    std::string currentDirectory; // where includes are looked for last
};

struct CompileResponse {
    int32_t result = 0;          // HRESULT
    std::vector<uint8_t> code;   // a ShaderCode blob on success
    std::string messages;        // diagnostics, one per line
};

std::vector<uint8_t> encodeRequest(const CompileRequest& request);
std::optional<CompileRequest> decodeRequest(std::span<const uint8_t> bytes);
std::vector<uint8_t> encodeResponse(const CompileResponse& response);
std::optional<CompileResponse> decodeResponse(std::span<const uint8_t> bytes);

// Whole-message I/O on a file descriptor; false on end of file, a short read
// or a message longer than maxMessageBytes.
inline constexpr uint32_t maxMessageBytes = 256u << 20;
bool writeMessage(int fd, std::span<const uint8_t> payload);
bool readMessage(int fd, std::vector<uint8_t>& payload);

} // namespace d3d11gl
