// The gate on the surface view and the dispatcher that routes each compressed
// format to its codec family.

#include "hostimg/Decompression.h"
#include "hostimg/internal/DecompressRoutes.h"

#include <array>

namespace hostimg {

namespace {

constexpr std::array<std::string_view, kDecompressResultCount> kResultMessages{
    "decompressed",
    "refused: not a compressed source, or no destination texture of the required format",
    "the source surface is empty or holds fewer blocks than its extent needs",
    "the destination surface is smaller than the source needs",
    "the source is not decodable here (PVRTC2, or a PVRTC size that is not a power of two)",
};
static_assert(kResultMessages.size() == kDecompressResultCount);

internal::DecompressEntry routeOf(pixtype::Format format) {
    switch (pixtype::pixelFormatInfo(format).compression) {
    case pixtype::Compression::BC:
        return internal::bcEntry(format);
    case pixtype::Compression::ETC2:
    case pixtype::Compression::EAC:
        return internal::etcEntry(format);
    case pixtype::Compression::ASTC:
        return internal::astcEntry(format);
    case pixtype::Compression::PVRTC:
        return internal::pvrtcEntry(format);
    case pixtype::Compression::None:
        break;
    }
    return nullptr;
}

} // namespace

std::string_view decompressResultMessage(int32_t result) {
    if (result < 0 || result >= kDecompressResultCount) {
        return "unknown decompression result";
    }
    return kResultMessages[size_t(result)];
}

int32_t decompressSurface(pixtype::Format format, SurfaceView source, SurfaceSpan destination) {
    const internal::DecompressEntry entry = routeOf(format);
    return entry != nullptr ? entry(source, destination) : kDecompressRefused;
}

bool SurfaceView::decompressTo(SurfaceSpan destination) const {
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format());
    if (!info.isCompressed) {
        return false;
    }
    const pixtype::Format target = destination.format();
    if (target != info.decompressedFormat && target != info.decompressedRgbaFormat) {
        return false;
    }
    if (dimension() != destination.dimension() || extent() != destination.extent()) {
        return false;
    }
    return decompressSurface(format(), *this, destination) == kDecompressDone;
}

} // namespace hostimg
