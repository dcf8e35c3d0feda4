// libFuzzer target: the TIFF reader over arbitrary bytes, as the registry runs
// it. Every texel of the textures it made is read back, so a strip or tile
// written short or past its surface shows up.

#include "vandril/image/TiffLoader.h"

#include "ReadEveryTexel.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    TiffLoader reader;
    if (reader.canLoad(stream)) {
        reader.load(stream, 0);
        readEveryTexel(reader);
    }
    return 0;
}
