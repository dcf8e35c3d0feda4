#include "platform/d3d11/internal/CompileProtocol.h"

#include "platform/d3d11/internal/ShaderCode.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace d3d11gl {

std::vector<uint8_t> encodeRequest(const CompileRequest& request)
{
    ByteWriter w;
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
    w.str(request.currentDirectory);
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
    if (!r.str(request.entryPoint) || !r.str(request.target) || !r.u32(request.flags)
        || !r.str(request.currentDirectory) || !r.atEnd())
        return std::nullopt;
    return request;
}

std::vector<uint8_t> encodeResponse(const CompileResponse& response)
{
    ByteWriter w;
    w.u32(uint32_t(response.result));
    w.bytes(response.code);
    w.str(response.messages);
    return std::move(w.data());
}

std::optional<CompileResponse> decodeResponse(std::span<const uint8_t> bytes)
{
    ByteReader r(bytes);
    CompileResponse response;
    uint32_t result = 0;
    if (!r.u32(result) || !r.bytes(response.code) || !r.str(response.messages) || !r.atEnd())
        return std::nullopt;
    response.result = int32_t(result);
    return response;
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

} // namespace d3d11gl
