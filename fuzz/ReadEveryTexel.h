#pragma once
// Reads back every byte of every surface (each layer, face and level) of the
// textures a reader made, so that a row or strip written short or past its
// surface shows up under the sanitizers. Only what the viewer would show is
// read: the textures of a load that succeeded or of a partial read. Those of
// a load the viewer refuses are dropped unread, so junk that leaves a large
// texture behind costs no walk over it.

#include "vandril/image/ImageLimits.h"
#include "vandril/image/ImageLoader.h"

#include "hostimg/TextureView.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

inline void readEveryTexel(const ImageLoader& reader) {
    if (!reader.hasShownResult()) {
        return;
    }
    volatile uint8_t sink = 0;
    for (const ImageLoader::LoadedTexture& entry : reader.textures) {
        if (entry.texture.empty()) {
            continue;
        }
        // A texture beyond the readers' limits would never reach the viewer:
        // a reader that made one skipped its checks, which is a finding.
        const hostimg::TextureParams& params = entry.texture.storage()->params;
        uint64_t bytes = 0;
        std::optional<ImageCheckFailure> over = checkImageParams(params);
        if (!over) {
            over = checkImageSize(params, bytes);
        }
        if (over) {
            std::fprintf(stderr, "The reader made a texture beyond the limits: %s\n", over->message.c_str());
            std::abort();
        }
        const hostimg::TextureView view(entry.texture);
        for (uint32_t layer = 0; layer < view.arraySize(); ++layer) {
            for (uint32_t face = 0; face < view.faces(); ++face) {
                for (uint32_t mip = 0; mip < view.mips(); ++mip) {
                    for (uint8_t b : entry.texture.surfaceData<uint8_t>(layer, face, mip)) {
                        sink = sink ^ b;
                    }
                }
            }
        }
    }
}
