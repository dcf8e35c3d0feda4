// libFuzzer target: the OpenEXR reader over arbitrary bytes, as the registry
// runs it. Every texel of every texture it made is read back, so a slice that
// pointed outside its surface shows up.

#include "vandril/image/ExrLoader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    OpenExrLoader reader;
    if (reader.canLoad(stream)) {
        reader.load(stream, 0);
        volatile uint8_t sink = 0;
        for (const ImageLoader::LoadedTexture& entry : reader.textures) {
            const hostimg::TextureView view(entry.texture);
            for (uint32_t mip = 0; mip < view.mips(); ++mip) {
                for (uint8_t b : entry.texture.surfaceData<uint8_t>(0, 0, mip)) {
                    sink = sink ^ b;
                }
            }
        }
    }
    return 0;
}
