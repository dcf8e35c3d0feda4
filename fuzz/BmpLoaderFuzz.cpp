// libFuzzer target: one BMP reader over arbitrary bytes, as the registry runs
// it; odd and even input sizes take the two load flags, so both channel counts
// are reached from the same seeds.

#include "vandril/image/BmpLoader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t flags = (size & 1) != 0 ? kLoadFlagFourChannels : 0;
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    BmpLoader reader;
    if (reader.canLoad(stream)) {
        reader.load(stream, flags);
    }
    return 0;
}
