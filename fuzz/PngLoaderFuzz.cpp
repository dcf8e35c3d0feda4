// libFuzzer target: the PNG reader over arbitrary bytes, as the registry runs
// it; odd and even input sizes take the two load flags, so both channel counts
// are reached from the same seeds. Every texel of the texture it made is read
// back, so a row written short or past its surface shows up.

#include "vandril/image/PngLoader.h"

#include "ReadEveryTexel.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t flags = (size & 1) != 0 ? kLoadFlagFourChannels : 0;
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    PngLoader reader;
    if (reader.canLoad(stream)) {
        reader.load(stream, flags);
        readEveryTexel(reader);
    }
    return 0;
}
