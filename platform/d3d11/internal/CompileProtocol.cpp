#include "platform/d3d11/internal/CompileProtocol.h"

#include "platform/d3d11/internal/ShaderCode.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace d3d11gl {

namespace {

// A helper's message, of any kind, begins with the kind.
ByteWriter helperMessage(HelperMessage kind)
{
    ByteWriter w;
    w.u32(uint32_t(kind));
    return w;
}

// Whether `r` begins with a helper's message of kind `kind` (and reads past the kind).
bool readHelperMessage(ByteReader& r, HelperMessage kind)
{
    uint32_t read = 0;
    return r.u32(read) && read == uint32_t(kind);
}

// A flag goes as 0 or 1; any other number is refused.
void writeFlag(ByteWriter& w, bool flag) { w.u32(flag ? 1 : 0); }

bool readFlag(ByteReader& r, bool& flag)
{
    uint32_t read = 0;
    if (!r.u32(read) || read > 1)
        return false;
    flag = read != 0;
    return true;
}

} // namespace

void writeHash(ByteWriter& w, const ContentHash& hash)
{
    w.u32(uint32_t(hash.high >> 32));
    w.u32(uint32_t(hash.high));
    w.u32(uint32_t(hash.low >> 32));
    w.u32(uint32_t(hash.low));
}

bool readHash(ByteReader& r, ContentHash& hash)
{
    uint32_t parts[4];
    for (uint32_t& part : parts)
        if (!r.u32(part))
            return false;
    hash.high = (uint64_t(parts[0]) << 32) | parts[1];
    hash.low = (uint64_t(parts[2]) << 32) | parts[3];
    return true;
}

void writeCompileInputs(ByteWriter& w, const CompileRequest& request)
{
    w.str(request.source);
    w.str(request.sourceName);
    w.u32(uint32_t(request.macros.size()));
    for (const auto& [name, value] : request.macros) {
        w.str(name);
        w.str(value);
    }
    w.str(request.entryPoint);
    w.str(request.target);
    w.u32(request.flags);
}

std::vector<uint8_t> encodeRequest(const CompileRequest& request)
{
    ByteWriter w;
    writeCompileInputs(w, request);
    w.str(request.currentDirectory);
    w.u32(uint32_t(request.includes));
    return std::move(w.data());
}

std::optional<CompileRequest> decodeRequest(std::span<const uint8_t> bytes)
{
    ByteReader r(bytes);
    CompileRequest request;
    uint32_t macroCount = 0;
    if (!r.str(request.source) || !r.str(request.sourceName) || !r.u32(macroCount) || macroCount > 65536)
        return std::nullopt;
    for (uint32_t i = 0; i < macroCount; ++i) {
        std::string name, value;
        if (!r.str(name) || !r.str(value))
            return std::nullopt;
        request.macros.emplace_back(std::move(name), std::move(value));
    }
    uint32_t includes = 0;
    if (!r.str(request.entryPoint) || !r.str(request.target) || !r.u32(request.flags)
        || !r.str(request.currentDirectory) || !r.u32(includes) || includes > 2 || !r.atEnd())
        return std::nullopt;
    request.includes = CompileRequest::Includes(includes);
    return request;
}

std::vector<uint8_t> encodeResponse(const CompileResponse& response)
{
    ByteWriter w = helperMessage(HelperMessage::Response);
    w.u32(uint32_t(response.result));
    w.bytes(response.code);
    w.str(response.messages);
    w.u32(uint32_t(response.includeProbes.size()));
    for (const IncludeProbe& probe : response.includeProbes) {
        w.str(probe.path);
        writeFlag(w, probe.found);
        writeFlag(w, probe.anyCase);
        writeHash(w, probe.content);
    }
    return std::move(w.data());
}

std::optional<CompileResponse> decodeResponse(std::span<const uint8_t> bytes)
{
    ByteReader r(bytes);
    CompileResponse response;
    uint32_t result = 0;
    if (!readHelperMessage(r, HelperMessage::Response) || !r.u32(result) || !r.bytes(response.code)
        || !r.str(response.messages))
        return std::nullopt;
    uint32_t probes = 0;
    if (!r.u32(probes))
        return std::nullopt;
    for (uint32_t i = 0; i < probes; ++i) {
        IncludeProbe probe;
        if (!r.str(probe.path) || !readFlag(r, probe.found) || !readFlag(r, probe.anyCase)
            || !readHash(r, probe.content))
            return std::nullopt;
        response.includeProbes.push_back(std::move(probe));
    }
    if (!r.atEnd())
        return std::nullopt;
    response.result = int32_t(result);
    return response;
}

std::vector<uint8_t> encodeIncludeRequest(const IncludeRequest& request)
{
    ByteWriter w = helperMessage(HelperMessage::Include);
    writeFlag(w, request.system);
    w.str(request.name);
    w.u32(request.parent);
    return std::move(w.data());
}

std::optional<IncludeRequest> decodeIncludeRequest(std::span<const uint8_t> bytes)
{
    ByteReader r(bytes);
    IncludeRequest request;
    if (!readHelperMessage(r, HelperMessage::Include) || !readFlag(r, request.system) || !r.str(request.name)
        || !r.u32(request.parent) || !r.atEnd())
        return std::nullopt;
    return request;
}

std::vector<uint8_t> encodeIncludeReply(const IncludeReply& reply)
{
    ByteWriter w;
    writeFlag(w, reply.found);
    w.u32(reply.id);
    w.str(reply.text);
    return std::move(w.data());
}

std::optional<IncludeReply> decodeIncludeReply(std::span<const uint8_t> bytes)
{
    ByteReader r(bytes);
    IncludeReply reply;
    if (!readFlag(r, reply.found) || !r.u32(reply.id) || !r.str(reply.text) || !r.atEnd())
        return std::nullopt;
    return reply;
}

std::optional<HelperMessage> helperMessageKind(std::span<const uint8_t> bytes)
{
    ByteReader r(bytes);
    uint32_t kind = 0;
    if (!r.u32(kind) || kind > uint32_t(HelperMessage::OutOfMemory))
        return std::nullopt;
    return HelperMessage(kind);
}

namespace {

// Repeats `step` (one read or write of at most the bytes left) until all
// `size` bytes have moved, also after partial transfers and interruptions;
// false on end of file or an error.
template <class Byte, class Step>
bool transferAll(Byte* data, size_t size, Step step)
{
    while (size > 0) {
        const ssize_t n = step(data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    return transferAll(data, size, [fd](const uint8_t* p, size_t n) {
        // send() with MSG_NOSIGNAL: a helper that died must not end the
        // program with SIGPIPE; plain write() for descriptors that are no socket.
        const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        return sent < 0 && errno == ENOTSOCK ? ::write(fd, p, n) : sent;
    });
}

bool readAll(int fd, uint8_t* data, size_t size)
{
    return transferAll(data, size, [fd](uint8_t* p, size_t n) { return ::read(fd, p, n); });
}

// readAll that waits for each part at most until `deadline`.
bool readAllBy(int fd, uint8_t* data, size_t size, std::chrono::steady_clock::time_point deadline, bool& timedOut)
{
    return transferAll(data, size, [&](uint8_t* p, size_t n) -> ssize_t {
        using namespace std::chrono;
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        pollfd wait{fd, POLLIN, 0};
        const int ready = left > 0 ? ::poll(&wait, 1, int(std::min<long long>(left, 1 << 30))) : 0;
        if (ready < 0)
            return -1; // EINTR is tried again
        if (ready == 0) {
            timedOut = true;
            return 0;
        }
        return ::read(fd, p, n);
    });
}

} // namespace

bool writeMessage(int fd, std::span<const uint8_t> payload)
{
    if (payload.size() > maxMessageBytes)
        return false;
    uint8_t header[4];
    for (int i = 0; i < 4; ++i)
        header[i] = uint8_t(payload.size() >> (8 * i));
    return writeAll(fd, header, 4) && writeAll(fd, payload.data(), payload.size());
}

bool readMessage(int fd, std::vector<uint8_t>& payload)
{
    uint8_t header[4];
    if (!readAll(fd, header, 4))
        return false;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
        size |= uint32_t(header[i]) << (8 * i);
    if (size > maxMessageBytes)
        return false;
    payload.resize(size);
    return readAll(fd, payload.data(), size);
}

bool readMessageBy(int fd, std::vector<uint8_t>& payload, std::chrono::steady_clock::time_point deadline,
    bool& timedOut)
{
    timedOut = false;
    uint8_t header[4];
    if (!readAllBy(fd, header, 4, deadline, timedOut))
        return false;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
        size |= uint32_t(header[i]) << (8 * i);
    if (size > maxMessageBytes)
        return false;
    payload.resize(size);
    return readAllBy(fd, payload.data(), size, deadline, timedOut);
}

} // namespace d3d11gl
