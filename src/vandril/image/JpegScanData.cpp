#include "vandril/image/JpegScanData.h"

#include <fmt/format.h>

#include <algorithm>

// Marker codes and segment layouts as ITU-T T.81 (the JPEG standard), Annex B
// gives them: a marker is 0xFF followed by a code; all but SOI, EOI, RSTm and
// TEM are followed by a two-byte big-endian length that counts itself.
namespace {

constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kTem = 0x01;
constexpr uint8_t kDht = 0xC4, kJpg = 0xC8, kDac = 0xCC;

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
    out.precision = segment[0];
    out.height = bigEndian16(&segment[1]);
    out.width = bigEndian16(&segment[3]);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t factors = segment[6 + 3 * i + 1];
        out.components.push_back({uint8_t(factors >> 4), uint8_t(factors & 0x0F)});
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

} // namespace

uint64_t JpegScanData::blocks() const {
    uint32_t hMax = 0, vMax = 0;
    for (const JpegComponentSampling& c : components) {
        if (c.horizontal < 1 || c.horizontal > 4 || c.vertical < 1 || c.vertical > 4) {
            return 0;
        }
        hMax = std::max<uint32_t>(hMax, c.horizontal);
        vMax = std::max<uint32_t>(vMax, c.vertical);
    }
    uint64_t total = 0;
    for (const JpegComponentSampling& c : components) {
        // A component's extent is the image's scaled by its factor over the
        // largest, rounded up (T.81, A.1.1).
        const uint64_t w = ceilDivide(uint64_t(width) * c.horizontal, hMax);
        const uint64_t h = ceilDivide(uint64_t(height) * c.vertical, vMax);
        total += ceilDivide(w, 8) * ceilDivide(h, 8);
    }
    return total;
}

std::string JpegScanData::samplingText() const {
    std::string text;
    for (const JpegComponentSampling& c : components) {
        text += fmt::format("{}{}x{}", text.empty() ? "" : ", ", c.horizontal, c.vertical);
    }
    return text;
}

JpegScanData walkJpegScans(std::span<const uint8_t> file) {
    JpegScanData out;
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
        if (length < 2 || at + length > file.size()) {
            break;
        }
        const std::span<const uint8_t> segment = file.subspan(at + 2, length - 2);
        at += length;
        if (isFrame(code) && !out.hasFrame) {
            readFrame(segment, code, out);
        } else if (code == kSos) {
            out.scanBytes += scanDataBytes(file, at);
        }
    }
    return out;
}
