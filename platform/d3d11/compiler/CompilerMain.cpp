// The compiler helper process: reads compile requests on standard input and
// answers each on standard output until its input closes. Runs apart from the
// program so that a crash of the HLSL compiler cannot take the program down.
//
// `--address-space-limit=BYTES` bounds the helper's address space: a
// compile that needs more ends the helper, which says so first.

#include "platform/d3d11/compiler/GlslCheck.h"
#include "platform/d3d11/compiler/HlslFrontEnd.h"
#include "platform/d3d11/internal/CompileProtocol.h"

#include <cstdlib>
#include <malloc.h>
#include <cstring>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Called when an allocation fails under the address-space limit: says so
// to the caller and ends, without allocating (the compile's state cannot
// be trusted after a failed allocation anyway).
[[noreturn]] void outOfMemory()
{
    static const uint8_t message[] = {4, 0, 0, 0, uint8_t(d3d11gl::HelperMessage::OutOfMemory), 0, 0, 0};
    size_t done = 0;
    while (done < sizeof message) {
        const ssize_t n = ::write(STDOUT_FILENO, message + done, sizeof message - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    _exit(3);
}

void limitAddressSpace(int argc, char** argv)
{
    static const char option[] = "--address-space-limit=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], option, sizeof option - 1) != 0)
            continue;
        const unsigned long long bytes = std::strtoull(argv[i] + sizeof option - 1, nullptr, 10);
        if (bytes == 0)
            continue;
        // glibc gives each thread that allocates an arena of 64 MiB of
        // address space; the OpenGL driver's threads (one per core) would
        // take a gigabyte of the limit that way without using it.
        mallopt(M_ARENA_MAX, 2);
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        setrlimit(RLIMIT_AS, &limit);
        std::set_new_handler(outOfMemory);
    }
}

// Asks the caller's include handler for a file, in the middle of a compile.
std::optional<d3d11gl::IncludeReply> askCaller(const d3d11gl::IncludeRequest& request)
{
    std::vector<uint8_t> answer;
    if (!d3d11gl::writeMessage(STDOUT_FILENO, d3d11gl::encodeIncludeRequest(request))
        || !d3d11gl::readMessage(STDIN_FILENO, answer))
        _exit(1); // the caller is gone
    return d3d11gl::decodeIncludeReply(answer);
}

} // namespace

int main(int argc, char** argv)
{
    // A crash here is an expected outcome (a compile error to the caller),
    // not something to leave a core file behind for.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    limitAddressSpace(argc, argv);
    d3d11gl::callerIncludes() = askCaller;
    // Ready while the first request is read and translated.
    d3d11gl::startGlslCheckContext();
    std::vector<uint8_t> message;
    while (d3d11gl::readMessage(STDIN_FILENO, message)) {
        d3d11gl::CompileResponse response;
        if (auto request = d3d11gl::decodeRequest(message)) {
            response = d3d11gl::compileHlsl(*request);
        } else {
            response.result = int32_t(0x80070057u);
            response.messages = "(1,1): error: malformed compile request\n";
        }
        if (!d3d11gl::writeMessage(STDOUT_FILENO, d3d11gl::encodeResponse(response)))
            _exit(1);
    }
    // Ends without running static destructors: the check context may still
    // be in the making on its own thread, inside the OpenGL driver and the
    // code generator that thread loaded, and their destructors would tear
    // them down under it (the helper then spun in the code generator's start
    // for up to a minute while the program waited for it). Nothing is left
    // to flush: replies are written straight to the socket.
    _exit(0);
}
