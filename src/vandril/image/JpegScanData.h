#pragma once
// What a JPEG stream's markers say before it is decoded: the first frame's
// size and sampling factors and the bytes of entropy-coded data in its scans.
// The JPEG reader compares the two before it makes a texture: a Huffman-coded
// block costs at least one bit of scan data, so a header that claims more
// blocks than the data can hold is refused without allocating for it.
// It also bounds the blocks that the scans decode together, each scan
// counted, by the bytes they hold: arithmetic-coded scans have no least cost
// per block, and progressive scans may skip thousands of blocks in a byte.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct JpegComponentSampling {
    uint8_t id = 0; // the component identifier that scan headers name
    uint8_t horizontal = 0, vertical = 0;
};

struct JpegScanData {
    bool hasFrame = false;
    bool huffman = false; // the frame's entropy coding; arithmetic coding has no per-block minimum
    uint8_t frameCode = 0; // the first frame's marker code, 0xC0 to 0xCF
    uint8_t precision = 0; // bits per sample of the first frame
    uint32_t width = 0, height = 0;
    std::vector<JpegComponentSampling> components;
    uint64_t scanBytes = 0; // every byte between a scan header and the marker that ends its data
    // The blocks each scan of the first frame decodes, summed over its scans:
    // every block of each component a scan names, without padding.
    uint64_t scanBlocks = 0;
    // Where in the file the colour transform code of each Adobe segment
    // (APP14, "Adobe", at least 12 bytes) before the first scan lies, the
    // code being the segment's twelfth byte; libjpeg takes the last one.
    std::vector<size_t> adobeTransformAt;

    // The 8x8 blocks of every component that the image covers, without the
    // padding of interleaved scans; 0 when the sampling factors are out of range.
    uint64_t blocks() const;
    // The blocks of component `index` alone; 0 when the sampling factors of
    // any component are out of range.
    uint64_t componentBlocks(size_t index) const;
    // The first frame is lossless (SOF3, 7, 11, 15) or hierarchical (SOF5-7, 13-15).
    bool lossless() const;
    bool hierarchical() const;
    // "2x1, 1x1, 1x1": the sampling factors of the components.
    std::string samplingText() const;
};

// Walks the markers of `file` from its start. Bytes between markers that are
// not a marker are skipped, as the decoder skips them.
JpegScanData walkJpegScans(std::span<const uint8_t> file);
