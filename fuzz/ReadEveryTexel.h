#pragma once
// Reads back every byte of every level of the textures a reader made, so that
// a row or strip written short or past its surface shows up under the
// sanitizers.

#include "vandril/image/ImageLoader.h"

#include "hostimg/TextureView.h"

#include <cstdint>

inline void readEveryTexel(const ImageLoader& reader) {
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
