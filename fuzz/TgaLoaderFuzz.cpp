// libFuzzer target: one Targa reader over arbitrary bytes, as the registry runs it.

#include "vandril/image/TgaLoader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    TargaLoader reader;
    if (reader.canLoad(stream)) {
        reader.load(stream, 0);
    }
    return 0;
}
