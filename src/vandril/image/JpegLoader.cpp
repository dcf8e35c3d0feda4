#include "vandril/image/JpegLoader.h"

#include "vandril/core/Logger.h"
#include "vandril/core/PrintableText.h"
#include "vandril/image/ImageLimits.h"
#include "vandril/image/JpegScanData.h"
#include "vandril/image/internal/ReaderFileName.h"
#include "vandril/image/internal/StreamBytes.h"

#include <fmt/format.h>
#include <turbojpeg.h>

#include <algorithm>
#include <istream>
#include <string_view>
#include <vector>

namespace {

// A JPEG file of a texture we accept is far below this: 16384² pixels of
// 3 bytes even uncompressed, plus markers. Larger files are not read into memory.
constexpr uint64_t kMaxJpegFileBytes = uint64_t(1) << 30;

// The blocks that all scans decode together, each scan counted, are bounded
// by the bytes of scan data, so that decoding time grows with the file.
// Arithmetic coding gives no least cost per block: a scan's data may end
// early, as its trailing zero bytes are never written and the decoder
// supplies zeros up to the scan's end (T.81, D.2.6), so a few bytes may
// claim any number of blocks. Huffman-coded progressive scans of AC
// coefficients skip up to 32767 blocks with one end-of-band run of 15 bits
// (T.81, G.1.2.2), so a file of many such scans makes the decoder walk every
// block once per scan for a few bytes each. The bound is as many blocks per
// byte as a progressive picture of one value needs (about 24 with
// TurboJPEG's scans, whose DC scans cost a bit per block), plus 2^20 blocks
// (a grey 8192 x 8192 picture, 64 MiB of samples as the readers' slack for
// partial reads) that any file may claim. Large pictures of nearly one value
// that are arithmetic-coded, or progressive in many more scans than usual,
// are refused.
constexpr uint64_t kScanBlocksPerByte = 64;
constexpr uint64_t kFreeScanBlocks = uint64_t(1) << 20;

struct Decompressor {
    tjhandle handle = tjInitDecompress();
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    ~Decompressor() {
        if (handle) {
            tjDestroy(handle);
        }
    }
    // The handle's own message; the global one when the handle is missing.
    std::string error() const { return tjGetErrorStr2(handle); }
};

// TurboJPEG 2.1 reports a libjpeg warning only by its text, and reports a
// later error of the same call as a warning too. These warnings (libjpeg's
// JWRN_EXTRANEOUS_DATA, JWRN_JFIF_MAJOR, JWRN_JFIF_BADTHUMBNAILSIZE and
// JWRN_NOT_SEQUENTIAL) leave every scan decoded; any other one means that
// data was missing or damaged.
bool isHarmlessWarning(std::string_view text) {
    return (text.starts_with("Corrupt JPEG data: ") && text.find(" extraneous bytes before marker 0x") != text.npos) ||
           text.starts_with("Warning: unknown JFIF revision number") ||
           text.starts_with("Warning: thumbnail image size does not match data length") ||
           text.starts_with("Invalid SOS parameters for sequential JPEG");
}

// libjpeg reads three components under an Adobe segment whose colour
// transform code is neither 0 (RGB) nor 1 (YCbCr) as YCbCr, and warns
// ("Unknown Adobe color transform code 2"). TurboJPEG 2.1 keeps only the
// first warning of a decode, so that warning would hide any later one that
// tells of damaged or missing data. The file's own copy is given code 1,
// which libjpeg reads alike without a warning; the code is logged instead.
// JFIF files are YCbCr whatever the code says; other component counts are
// left alone (four components are refused as CMYK).
void readUnknownAdobeTransformAsYcbcr(std::vector<uint8_t>& file, const JpegScanData& scans,
                                      const std::wstring& path) {
    if (scans.components.size() != 3) {
        return;
    }
    for (const size_t at : scans.adobeTransformAt) {
        if (file[at] > 1) {
            if (consoleLogger) {
                consoleLogger->warn("JPEG {}: Adobe colour transform code {} read as YCbCr.",
                                    printableText(image_internal::readerFileName(path)), file[at]);
            }
            file[at] = 1;
        }
    }
}

} // namespace

bool JpegLoader::canLoad(std::istream& stream) {
    uint8_t soi[2];
    return image_internal::readBytes(stream, soi) && soi[0] == 0xFF && soi[1] == 0xD8;
}

void JpegLoader::load(std::istream& stream, uint32_t flags) {
    stream.clear();
    stream.seekg(0);
    const uint64_t size = image_internal::remainingBytes(stream);
    if (size == 0 || size > kMaxJpegFileBytes) {
        fail(Error::FailedToOpenFile, "Could not read the file.");
        return;
    }
    std::vector<uint8_t> file(size);
    if (!image_internal::readBytes(stream, file)) {
        fail(Error::FailedToOpenFile, "Could not read the file.");
        return;
    }
    Decompressor decompressor;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const JpegScanData scans = walkJpegScans(file);
    readUnknownAdobeTransformAsYcbcr(file, scans, path);
    // TurboJPEG 2.1 returns -1 for a warning while the header is read too,
    // with the header's values set: the decode below reports it again. The
    // handle keeps the warning and would call any later error a warning
    // too, so the decode gets a handle of its own.
    if (!decompressor.handle ||
        (tjDecompressHeader3(decompressor.handle, file.data(), (unsigned long)file.size(), &width, &height,
                             &subsampling, &colorspace) != 0 &&
         (tjGetErrorCode(decompressor.handle) != TJERR_WARNING || width <= 0))) {
        // TurboJPEG 2.1 decodes only the usual sampling factors (4:4:4,
        // 4:2:2, 4:2:0, 4:4:0, 4:1:1 and grey) and names no factor when
        // it refuses the others.
        if (decompressor.handle && scans.hasFrame && decompressor.error().find("subsampling") != std::string::npos) {
            fail(Error::UnsupportedFeature,
                 fmt::format("JPEG images with sampling factors {} are not read; only 4:4:4, 4:2:2, 4:2:0, "
                             "4:4:0, 4:1:1 and grey images are.",
                             scans.samplingText()));
            return;
        }
        // TurboJPEG 2.1 decodes sequential and progressive DCT frames only
        // ("Unsupported JPEG process: SOF type 0xc3").
        if (scans.hierarchical() || scans.lossless()) {
            fail(Error::UnsupportedFeature, fmt::format("{} JPEG images are not read.",
                                                        scans.hierarchical() ? "Hierarchical" : "Lossless"));
            return;
        }
        // TurboJPEG 2.1 decodes samples of 8 bits only ("Unsupported JPEG
        // data precision 12").
        if (scans.hasFrame && scans.precision != 8) {
            fail(Error::UnsupportedFeature,
                 fmt::format("JPEG images of {}-bit precision are not read.", scans.precision));
            return;
        }
        fail(Error::CouldNotReadHeader, decompressor.error());
        return;
    }
    // TurboJPEG 2.1 accepts a stream that ends before any frame header (its
    // source inserts an end-of-image) and reports a size of 0.
    if (width <= 0 || height <= 0) {
        fail(Error::CouldNotReadHeader, "The JPEG stream holds no frame header.");
        return;
    }
    // TurboJPEG decodes four-component (CMYK and YCCK) images only into CMYK
    // pixels, and refuses RGB output with its bare "Unsupported color
    // conversion request": say what the file is instead.
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        fail(Error::UnsupportedFeature, "CMYK JPEG images are not supported.");
        return;
    }
    const bool fourChannels = (flags & kLoadFlagFourChannels) != 0;
    hostimg::TextureParams params;
    params.format = fourChannels ? pixtype::Format::R8G8B8A8_UNORM : pixtype::Format::R8G8B8_UNORM;
    params.width = uint32_t(width);
    params.height = uint32_t(height);
    params.alignment = 4;
    if (!withinLimits(params)) {
        return;
    }
    // Every block of every component is coded in some scan, and a Huffman
    // code is at least one bit long: 8 blocks per byte of scan data at most.
    // A header that claims more is refused before the texture exists, unless
    // the whole texture is within the readers' slack for partial reads.
    const uint64_t textureBytes = uint64_t(width) * uint64_t(height) * (fourChannels ? 4 : 3);
    if (scans.huffman && scans.blocks() > scans.scanBytes * 8 && textureBytes > kMaxMissingImageBytes) {
        fail(Error::NotEnoughData,
             fmt::format("The {}x{} image has {} blocks to decode, but its scans hold {} bytes of data, "
                         "at most one block per bit.",
                         width, height, scans.blocks(), scans.scanBytes));
        return;
    }
    // The decoder also puts out every block of the picture, scanned or not:
    // a progressive file whose scans leave components out (no DC scan of
    // them) is decoded and converted whole all the same. So the picture's
    // own blocks are bounded alike.
    const uint64_t decodedBlocks = std::max(scans.scanBlocks, scans.blocks());
    if (decodedBlocks > scans.scanBytes * kScanBlocksPerByte + kFreeScanBlocks) {
        fail(Error::NotEnoughData,
             fmt::format("The {}x{} {} image decodes {} blocks over its scans, but they hold {} bytes of data; at "
                         "most {} blocks per byte are read beyond the first {}.",
                         width, height, scans.huffman ? "Huffman-coded" : "arithmetic-coded", decodedBlocks,
                         scans.scanBytes, kScanBlocksPerByte, kFreeScanBlocks));
        return;
    }
    hostimg::UniqueTexture& texture = addTexture(hostimg::UniqueTexture(params)).texture;
    const std::span<uint8_t> surface = texture.surfaceData<uint8_t>(0, 0, 0);
    const int pitch = width * (fourChannels ? 4 : 3);
    if (uint64_t(pitch) * uint64_t(height) > surface.size()) {
        fail(Error::UnknownError, "Could not create the texture.");
        return;
    }
    // TurboJPEG 2.1 also returns -1 after a warning, once it has decoded
    // what it could. A stream whose data ended early or was damaged is a
    // failure of the data, so that what was decoded is shown as partial;
    // the warnings that leave the whole picture decoded (extraneous bytes
    // before a marker, as some editors write) are logged and the picture
    // shown, as other viewers show it.
    Decompressor decoder;
    if (!decoder.handle) {
        fail(Error::UnknownError, decoder.error());
        return;
    }
    if (tjDecompress2(decoder.handle, file.data(), (unsigned long)file.size(), surface.data(), width, pitch,
                      height, fourChannels ? TJPF_RGBA : TJPF_RGB, 0) != 0) {
        const std::string text = decoder.error();
        if (tjGetErrorCode(decoder.handle) != TJERR_WARNING) {
            fail(Error::UnknownError, text);
        } else if (!isHarmlessWarning(text)) {
            fail(Error::InvalidData, text);
        } else if (consoleLogger) {
            consoleLogger->warn("JPEG {}: {}", printableText(image_internal::readerFileName(path)),
                                printableText(text));
        }
    }
}
