#pragma once
// What happens when the connection to the X display breaks (the server ended,
// crashed or was logged out of). Xlib's own answer is to call exit(), whose
// exit handlers and static destructors then tear down windows over the dead
// connection and wait there for replies that never come. Instead the process
// ends at once: the handler given here runs, then _exit.

namespace platform {

// Runs on the thread whose X request found the connection gone (the main
// thread, which makes every request), with the display's name; it may log and
// save what must not be lost, but must make no request of that display and
// must not exit itself.
using DisplayLostHandler = void (*)(const char* displayName);

// From now on a broken connection to any X display of this process calls
// `handler` and then ends the process with `exitCode`, without exit handlers
// and static destructors. Installs Xlib's I/O error handler for the whole
// process and ignores SIGPIPE, so that a write to the dead connection reaches
// that handler too; a later call replaces the earlier one. Harmless when no X
// display is ever opened.
void endProcessOnDisplayLoss(DisplayLostHandler handler, int exitCode);

} // namespace platform
