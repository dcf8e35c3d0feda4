// libFuzzer target: one KTX reader over arbitrary bytes, as the registry runs it.

#include "vandril/image/KtxLoader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    KtxLoader reader;
    if (reader.canLoad(stream)) {
        reader.load(stream, 0);
        for (const KtxLoader::KeyValuePair& pair : reader.keyValuePairs) {
            // Touch every byte the pairs expose, so a pair outside the block shows up.
            volatile uint8_t sink = 0;
            for (uint8_t b : pair.key) sink = sink ^ b;
            for (uint8_t b : pair.value) sink = sink ^ b;
        }
    }
    return 0;
}
