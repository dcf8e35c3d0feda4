#pragma once
// What the layer and its compiler helper process say to each other: one
// request per compilation on the helper's standard input, one response on
// its standard output, each a 4-byte little-endian length and the payload.
// While it compiles, a helper whose request asks for the caller's include
// handler sends include requests, each answered before it goes on; every
// message of the helper begins with its kind (HelperMessage).

#include "platform/d3d11/internal/ContentHash.h"

#include <chrono>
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
    // Who reads `#include`d files: nobody (every #include fails), the
    // helper from the file system, or the caller's handler over the socket.
    enum class Includes : uint32_t { None = 0, Files = 1, Caller = 2 };
    Includes includes = Includes::Files;
};

// One look for an #include'd file that the helper made from the file system
// (Includes::Files): the path it tried, and whether a file was there and
// what it held, so that a cached result can be checked against the files as
// they are now. A look through a folder for a name in another case lists
// that folder instead (`anyCase`).
struct IncludeProbe {
    std::string path;
    bool found = false;
    bool anyCase = false;
    ContentHash content; // of the file's bytes as read, when found
};

struct CompileResponse {
    int32_t result = 0;          // HRESULT
    std::vector<uint8_t> code;   // a ShaderCode blob on success
    std::string messages;        // diagnostics, one per line
    std::vector<IncludeProbe> includeProbes; // in the order they were made
};

// What a helper's message is: a response (the helper waits for the next
// request), an include request, or word that the helper ran out of the
// memory it may use and ends (it sends nothing after it).
enum class HelperMessage : uint32_t { Response = 0, Include = 1, OutOfMemory = 2 };

// An #include the helper asks the caller's handler for. `parent` is the id
// of the including file as the caller answered it, 0 for the stage source.
struct IncludeRequest {
    bool system = false; // <name> rather than "name"
    std::string name;
    uint32_t parent = 0;
};

// The caller's answer: the file's text and an id for its own includes
// (`found` false when the handler failed).
struct IncludeReply {
    bool found = false;
    uint32_t id = 0;
    std::string text;
};

std::vector<uint8_t> encodeRequest(const CompileRequest& request);
std::optional<CompileRequest> decodeRequest(std::span<const uint8_t> bytes);
std::vector<uint8_t> encodeResponse(const CompileResponse& response);
std::optional<CompileResponse> decodeResponse(std::span<const uint8_t> bytes);
std::vector<uint8_t> encodeIncludeRequest(const IncludeRequest& request);
std::optional<IncludeRequest> decodeIncludeRequest(std::span<const uint8_t> bytes);
std::vector<uint8_t> encodeIncludeReply(const IncludeReply& reply);
std::optional<IncludeReply> decodeIncludeReply(std::span<const uint8_t> bytes);
// The kind of a helper's message (its first four bytes); nothing when it is
// too short or of no known kind.
std::optional<HelperMessage> helperMessageKind(std::span<const uint8_t> bytes);

class ByteWriter;
class ByteReader;
void writeHash(ByteWriter& w, const ContentHash& hash);
bool readHash(ByteReader& r, ContentHash& hash);
// What a request asks to compile: its text, name, macros, entry point,
// target and flags (the fields a request and a cache key share).
void writeCompileInputs(ByteWriter& w, const CompileRequest& request);

// Whole-message I/O on a file descriptor; false on end of file, a short read
// or a message longer than maxMessageBytes.
inline constexpr uint32_t maxMessageBytes = 256u << 20;
bool writeMessage(int fd, std::span<const uint8_t> payload);
bool readMessage(int fd, std::vector<uint8_t>& payload);
// As readMessage, waiting at most until `deadline` for the whole message;
// `timedOut` says whether that is why it failed.
bool readMessageBy(int fd, std::vector<uint8_t>& payload, std::chrono::steady_clock::time_point deadline,
    bool& timedOut);

} // namespace d3d11gl
