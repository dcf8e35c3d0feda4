// Linked into the test programs that start SDL's video subsystem. SDL 2.26
// opens a D-Bus connection for its desktop integration and, by design, never
// calls dbus_shutdown (another user of the library might still need it), so
// libdbus keeps its connection buffers to process exit. That memory belongs
// to libdbus alone; leaks of the code under test are still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
