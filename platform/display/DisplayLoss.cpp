#include "platform/display/DisplayLoss.h"

#include <X11/Xlib.h>

#include <csignal>
#include <unistd.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<DisplayLostHandler> lostHandler = nullptr;
std::atomic<int> lostExitCode = 1;

// Xlib calls this once it has marked the connection broken. Returning would
// hand over to Xlib's exit handler, which calls exit(); a connection marked
// so makes every later request return at once, and a request that waits for
// an event (a window's teardown does) then spins without end.
int onIoError(Display* display) {
    if (const DisplayLostHandler handler = lostHandler.load()) {
        const char* name = display != nullptr ? DisplayString(display) : nullptr;
        handler(name != nullptr ? name : "");
    }
    _exit(lostExitCode.load());
}

} // namespace

void endProcessOnDisplayLoss(DisplayLostHandler handler, int exitCode) {
    lostHandler = handler;
    lostExitCode = exitCode;
    XSetIOErrorHandler(onIoError);
    // A request written to a connection whose server is gone would otherwise
    // end the process with SIGPIPE before Xlib sees the failed write and calls
    // onIoError. Ignored, the write fails with EPIPE and Xlib reports it.
    // Children started through the process layer get the default back.
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace platform
