#pragma once
// The sizes the image readers accept, checked before a texture is created, so
// that a header of a few bytes never turns into a wrapped size or a request for
// gigabytes. The extent limit matches the BMP and PNG readers' 16384 per side.

#include "vandril/image/ImageLoader.h"

#include "hostimg/TextureParams.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr uint32_t kMaxImageExtent = 16384;     // width, height and depth
inline constexpr uint32_t kMaxImageArrayLayers = 2048; // array layers (cubes for a cube array)
inline constexpr uint32_t kMaxImageMips = 32;          // no 32-bit extent has a longer chain
inline constexpr uint64_t kMaxImageBytes = uint64_t(4) << 30; // texel bytes of one texture

// A texture whose data runs past the end of its file is still read partially,
// but only when the missing part is at most this large: memory stays bounded
// by the file's own size plus this slack.
inline constexpr uint64_t kMaxMissingImageBytes = uint64_t(64) << 20;

// The message for a size above one of this program's limits: the size, the
// limit, and that the limit is the program's, since the file itself may be
// valid. `size` reads "Image width of 65535 pixels", `limit` "width of 16384
// pixels".
std::string overLimitMessage(std::string_view size, std::string_view limit);

struct ImageCheckFailure {
    ImageLoader::Error error;
    std::string message;
};

// Checks counts and extents against the limits (code 8, with the value and the
// limit in the message) and refuses zero width, height or depth where the
// dimension needs them and a mip count of 0 (code 7). Params as the readers
// fill them, before normalisation.
std::optional<ImageCheckFailure> checkImageParams(const hostimg::TextureParams& params);

// The texel bytes the storage will hold for `params` (surfaces padded to the
// alignment), as hostimg lays the texture out, into `dataSize`. Refuses
// params hostimg cannot lay out (code 7) and textures above kMaxImageBytes or
// beyond what hostimg creates (code 8); `dataSize` is then left unchanged.
std::optional<ImageCheckFailure> checkImageSize(const hostimg::TextureParams& params, uint64_t& dataSize);
