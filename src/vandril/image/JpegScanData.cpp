#include "vandril/image/JpegScanData.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

// Marker codes and segment layouts as ITU-T T.81 (the JPEG standard), Annex B
// gives them: a marker is 0xFF followed by a code; all but SOI, EOI, RSTm and
// TEM are followed by a two-byte big-endian length that counts itself.
namespace {

constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kTem = 0x01;
constexpr uint8_t kDht = 0xC4, kJpg = 0xC8, kDac = 0xCC, kApp14 = 0xEE;

bool isRestart(uint8_t code) { return code >= 0xD0 && code <= 0xD7; }
bool isFrame(uint8_t code) { return code >= 0xC0 && code <= 0xCF && code != kDht && code != kJpg && code != kDac; }
// SOF0-SOF3 and SOF5-SOF7 are Huffman-coded, SOF9 and above arithmetic-coded.
bool isHuffmanFrame(uint8_t code) { return code < 0xC8; }

uint32_t bigEndian16(const uint8_t* bytes) { return uint32_t(bytes[0]) << 8 | bytes[1]; }

void readFrame(std::span<const uint8_t> segment, uint8_t code, JpegScanData& out) {
    // precision, height, width, component count, then 3 bytes per component
    if (segment.size() < 6) {
        return;
    }
    const size_t count = segment[5];
    if (segment.size() < 6 + 3 * count) {
        return;
    }
    out.hasFrame = true;
    out.huffman = isHuffmanFrame(code);
    out.frameCode = code;
    out.precision = segment[0];
    out.height = bigEndian16(&segment[1]);
    out.width = bigEndian16(&segment[3]);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t factors = segment[6 + 3 * i + 1];
        out.components.push_back({segment[6 + 3 * i], uint8_t(factors >> 4), uint8_t(factors & 0x0F)});
    }
}

// The entropy-coded bytes from `at` to the next marker that is not a restart
// marker; `at` ends on that marker's 0xFF.
uint64_t scanDataBytes(std::span<const uint8_t> file, size_t& at) {
    uint64_t count = 0;
    while (at < file.size()) {
        if (file[at] != 0xFF) {
            ++count;
            ++at;
            continue;
        }
        if (at + 1 >= file.size()) {
            break;
        }
        const uint8_t next = file[at + 1];
        if (next == 0x00) { // a stuffed 0xFF data byte
            ++count;
            at += 2;
        } else if (isRestart(next)) {
            at += 2;
        } else if (next == 0xFF) { // fill byte before a marker
            ++at;
        } else {
            break;
        }
    }
    return count;
}

uint64_t ceilDivide(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The blocks the scan whose header is `segment` decodes: those of each
// component it names (component count, then two bytes per component, the
// first its identifier), from the frame's blocks per identifier.
uint64_t blocksOfScan(std::span<const uint8_t> segment, const std::array<uint64_t, 256>& blocksById) {
    if (segment.empty() || segment.size() < 1 + 2 * size_t(segment[0])) {
        return 0;
    }
    uint64_t total = 0;
    for (size_t i = 0; i < segment[0]; ++i) {
        total += blocksById[segment[1 + 2 * i]];
    }
    return total;
}

} // namespace

uint64_t JpegScanData::componentBlocks(size_t index) const {
    uint32_t hMax = 0, vMax = 0;
    for (const JpegComponentSampling& c : components) {
        if (c.horizontal < 1 || c.horizontal > 4 || c.vertical < 1 || c.vertical > 4) {
            return 0;
        }
        hMax = std::max<uint32_t>(hMax, c.horizontal);
        vMax = std::max<uint32_t>(vMax, c.vertical);
    }
    // A component's extent is the image's scaled by its factor over the
    // largest, rounded up (T.81, A.1.1).
    const JpegComponentSampling& c = components[index];
    const uint64_t w = ceilDivide(uint64_t(width) * c.horizontal, hMax);
    const uint64_t h = ceilDivide(uint64_t(height) * c.vertical, vMax);
    return ceilDivide(w, 8) * ceilDivide(h, 8);
}

uint64_t JpegScanData::blocks() const {
    uint64_t total = 0;
    for (size_t i = 0; i < components.size(); ++i) {
        total += componentBlocks(i);
    }
    return total;
}

// The low two bits of a frame code give the process: 3 is lossless; codes
// 0xC5-0xC7 and 0xCD-0xCF are the differential frames of hierarchical
// coding (T.81, Table B.1).
bool JpegScanData::lossless() const { return hasFrame && (frameCode & 0x03) == 0x03; }

bool JpegScanData::hierarchical() const { return hasFrame && (frameCode & 0x07) >= 0x05; }

std::string JpegScanData::samplingText() const {
    std::string text;
    for (const JpegComponentSampling& c : components) {
        text += fmt::format("{}{}x{}", text.empty() ? "" : ", ", c.horizontal, c.vertical);
    }
    return text;
}

JpegScanData walkJpegScans(std::span<const uint8_t> file) {
    JpegScanData out;
    std::array<uint64_t, 256> blocksById{}; // of the first frame; 0 for identifiers it lacks
    constexpr std::array<uint8_t, 5> kAdobe = {'A', 'd', 'o', 'b', 'e'};
    bool sawScan = false;
    size_t at = 0;
    while (at + 1 < file.size()) {
        if (file[at] != 0xFF || file[at + 1] == 0xFF || file[at + 1] == 0x00) {
            ++at; // bytes that are no marker, and fill bytes
            continue;
        }
        const uint8_t code = file[at + 1];
        at += 2;
        if (code == kEoi) {
            break;
        }
        if (code == kSoi || code == kTem || isRestart(code)) {
            continue;
        }
        if (at + 2 > file.size()) {
            break;
        }
        const uint32_t length = bigEndian16(&file[at]);
        if (length < 2) {
            // libjpeg skips an unknown or application segment by its length
            // less the two length bytes, and goes on after those two bytes
            // when that is not positive (jdmarker.c, skip_variable); the
            // walk follows it, so that it reaches the frame libjpeg decodes.
            at += 2;
            continue;
        }
        if (at + length > file.size()) {
            break;
        }
        const std::span<const uint8_t> segment = file.subspan(at + 2, length - 2);
        if (code == kApp14 && !sawScan && segment.size() >= 12 && std::ranges::equal(segment.first(5), kAdobe)) {
            out.adobeTransformAt.push_back(at + 2 + 11);
        }
        at += length;
        if (isFrame(code) && !out.hasFrame) {
            readFrame(segment, code, out);
            for (size_t c = out.components.size(); c-- > 0;) { // the first of a repeated identifier counts
                blocksById[out.components[c].id] = out.componentBlocks(c);
            }
        } else if (code == kSos) {
            sawScan = true;
            out.scanBlocks += blocksOfScan(segment, blocksById);
            out.scanBytes += scanDataBytes(file, at);
        }
    }
    return out;
}
