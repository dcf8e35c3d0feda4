// The compiler helper process: reads compile requests on standard input and
// answers each on standard output until its input closes. Runs apart from the
// program so that a crash of the HLSL compiler cannot take the program down.

#include "platform/d3d11/compiler/GlslCheck.h"
#include "platform/d3d11/compiler/HlslFrontEnd.h"
#include "platform/d3d11/internal/CompileProtocol.h"

#include <sys/resource.h>
#include <unistd.h>

int main()
{
    // A crash here is an expected outcome (a compile error to the caller),
    // not something to leave a core file behind for.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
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
