// A library for the module tests: one exported C function.

extern "C" int moduleSampleAnswer() {
    return 42;
}
