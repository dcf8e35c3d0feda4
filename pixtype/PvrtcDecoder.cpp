// PVRTC1 as its format definition describes it: 64-bit words in Morton order,
// each with two colours and a modulation field for an 8x4 (2 bpp) or 4x4
// (4 bpp) area; the colour images are upscaled bilinearly from the word grid
// with wrap-around, and texels blend between them by their modulation weight.
#include "pixtype/PvrtcDecoder.h"

#include <bit>
#include <cstring>
#include <vector>

namespace pixtype {
namespace {

struct Colour {
    int32_t r, g, b, a;
};

struct Word {
    uint32_t modulation;
    uint32_t colour;
};

Word readWord(const uint8_t* data, uint32_t index) {
    Word w;
    uint8_t bytes[8];
    std::memcpy(bytes, data + size_t(index) * 8, 8);
    w.modulation = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    w.colour = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
    return w;
}

uint32_t field(uint32_t v, int lo, int count) { return (v >> lo) & ((1u << count) - 1); }
int32_t widen4(uint32_t v) { return int32_t((v << 1) | (v >> 3)); }

// Colour A (low half) or B (high half), widened to 5-bit RGB and 4-bit alpha.
Colour colourOf(uint32_t colourField, bool colourB) {
    const uint32_t half = colourB ? colourField >> 16 : colourField & 0xFFFF;
    if (half & 0x8000) {
        const int32_t blue = colourB ? int32_t(field(half, 0, 5)) : widen4(field(half, 1, 4));
        return {int32_t(field(half, 10, 5)), int32_t(field(half, 5, 5)), blue, 15};
    }
    const int32_t blue = colourB ? widen4(field(half, 0, 4))
                                 : int32_t((field(half, 1, 3) << 2) | (field(half, 1, 3) >> 1));
    return {widen4(field(half, 8, 4)), widen4(field(half, 4, 4)), blue, int32_t(field(half, 12, 3) << 1)};
}

// Morton order of the word grid; the longer side's remaining bits sit above the interleaved ones.
uint32_t twiddle(uint32_t x, uint32_t y, uint32_t numX, uint32_t numY) {
    const uint32_t m = numY < numX ? numY : numX;
    const uint32_t r = numY < numX ? x : y;
    uint32_t index = 0;
    uint32_t n = 0;
    for (uint32_t k = 0; (1u << k) < m; ++k, ++n) {
        index |= ((y >> k) & 1) << (2 * k);
        index |= ((x >> k) & 1) << (2 * k + 1);
    }
    return index | ((r >> n) << (2 * n));
}

struct Layout {
    bool twoBpp;
    uint32_t wordWidth;
    uint32_t paddedWidth;
    uint32_t paddedHeight;
    uint32_t numX;
    uint32_t numY;
};

// Modulation weights (0..8) of every texel of the padded surface, with punch-through flags.
class ModulationMap {
public:
    ModulationMap(const Layout& layout, const uint8_t* data)
        : layout_(layout), weights_(size_t(layout.paddedWidth) * layout.paddedHeight),
          punch_(weights_.size()), mode_(weights_.size()) {
        for (uint32_t wy = 0; wy < layout.numY; ++wy) {
            for (uint32_t wx = 0; wx < layout.numX; ++wx) {
                const Word w = readWord(data, twiddle(wx, wy, layout.numX, layout.numY));
                storeWord(wx, wy, w);
            }
        }
        if (layout.twoBpp) {
            fillInterpolated();
        }
    }

    uint8_t weight(uint32_t x, uint32_t y) const { return weights_[y * layout_.paddedWidth + x]; }
    bool punchThrough(uint32_t x, uint32_t y) const { return punch_[y * layout_.paddedWidth + x] != 0; }

private:
    // Per-texel interpolation kind for 2 bpp mode 1: 0 stored, 1 both, 2 horizontal, 3 vertical.
    enum : uint8_t { kStored = 0, kBoth = 1, kHorizontal = 2, kVertical = 3 };
    static constexpr uint8_t kWeights[4] = {0, 3, 5, 8};

    void set(uint32_t x, uint32_t y, uint8_t weight, bool punch, uint8_t mode) {
        const size_t i = size_t(y) * layout_.paddedWidth + x;
        weights_[i] = weight;
        punch_[i] = punch;
        mode_[i] = mode;
    }

    void storeWord(uint32_t wx, uint32_t wy, const Word& w) {
        const uint32_t x0 = wx * layout_.wordWidth;
        const uint32_t y0 = wy * 4;
        const bool mode1 = (w.colour & 1) != 0;
        if (!layout_.twoBpp) {
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 4; ++x) {
                    const uint32_t v = field(w.modulation, int(2 * (4 * y + x)), 2);
                    static constexpr uint8_t kMode0[4] = {0, 3, 5, 8};
                    static constexpr uint8_t kMode1[4] = {0, 4, 4, 8};
                    set(x0 + x, y0 + y, mode1 ? kMode1[v] : kMode0[v], mode1 && v == 2, kStored);
                }
            }
            return;
        }
        if (!mode1) {
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 8; ++x) {
                    set(x0 + x, y0 + y, field(w.modulation, int(8 * y + x), 1) ? 8 : 0, false, kStored);
                }
            }
            return;
        }
        uint32_t mod = w.modulation;
        uint8_t kind = kBoth;
        if (mod & 1) {
            kind = (mod & (1u << 20)) ? kVertical : kHorizontal;
            mod = (mod & ~(1u << 20)) | (((mod >> 21) & 1) << 20);
        }
        mod = (mod & ~1u) | ((mod >> 1) & 1);
        uint32_t stored = 0;
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                if ((x + y) % 2 == 0) {
                    set(x0 + x, y0 + y, kWeights[field(mod, int(2 * stored), 2)], false, kStored);
                    ++stored;
                } else {
                    set(x0 + x, y0 + y, 0, false, kind);
                }
            }
        }
    }

    // Odd texels of 2 bpp mode-1 words take their neighbours' weights, wrapping at the edges.
    void fillInterpolated() {
        const uint32_t w = layout_.paddedWidth;
        const uint32_t h = layout_.paddedHeight;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t kind = mode_[size_t(y) * w + x];
                if (kind == kStored) {
                    continue;
                }
                const int left = weight((x + w - 1) % w, y);
                const int right = weight((x + 1) % w, y);
                const int up = weight(x, (y + h - 1) % h);
                const int down = weight(x, (y + 1) % h);
                int value = 0;
                if (kind == kBoth) {
                    value = (left + right + up + down + 2) / 4;
                } else if (kind == kHorizontal) {
                    value = (left + right + 1) / 2;
                } else {
                    value = (up + down + 1) / 2;
                }
                weights_[size_t(y) * w + x] = uint8_t(value);
            }
        }
    }

    Layout layout_;
    std::vector<uint8_t> weights_;
    std::vector<uint8_t> punch_;
    std::vector<uint8_t> mode_;
};

int32_t to8(int32_t v, bool twoBpp, bool alpha) {
    if (twoBpp) {
        return alpha ? (v >> 5) + (v >> 1) : (v >> 7) + (v >> 2);
    }
    return alpha ? v + (v >> 4) : (v >> 6) + (v >> 1);
}

// Decodes the quad of four words whose top-left word is (px, py) into the padded surface.
void decodeQuad(const Layout& l, const uint8_t* data, const ModulationMap& mod, uint32_t px, uint32_t py,
                uint8_t* surface) {
    const uint32_t qx[2] = {px, (px + 1) % l.numX};
    const uint32_t qy[2] = {py, (py + 1) % l.numY};
    Colour a[4];
    Colour b[4];
    for (int i = 0; i < 4; ++i) {
        const Word w = readWord(data, twiddle(qx[i & 1], qy[i >> 1], l.numX, l.numY));
        a[i] = colourOf(w.colour, false);
        b[i] = colourOf(w.colour, true);
    }
    const int32_t W = int32_t(l.wordWidth);
    for (int32_t j = 0; j < 4; ++j) {
        for (int32_t i = 0; i < W; ++i) {
            const int32_t fp = (W - i) * (4 - j), fq = i * (4 - j), fr = (W - i) * j, fs = i * j;
            auto blend = [&](const Colour* c, int32_t Colour::* channel, bool alpha) {
                const int32_t v = c[0].*channel * fp + c[1].*channel * fq + c[2].*channel * fr + c[3].*channel * fs;
                return to8(v, l.twoBpp, alpha);
            };
            const uint32_t x = (px * l.wordWidth + l.wordWidth / 2 + uint32_t(i)) % l.paddedWidth;
            const uint32_t y = (py * 4 + 2 + uint32_t(j)) % l.paddedHeight;
            const int32_t m = mod.weight(x, y);
            uint8_t* texel = surface + (size_t(y) * l.paddedWidth + x) * 4;
            texel[0] = uint8_t((blend(a, &Colour::r, false) * (8 - m) + blend(b, &Colour::r, false) * m) / 8);
            texel[1] = uint8_t((blend(a, &Colour::g, false) * (8 - m) + blend(b, &Colour::g, false) * m) / 8);
            texel[2] = uint8_t((blend(a, &Colour::b, false) * (8 - m) + blend(b, &Colour::b, false) * m) / 8);
            const int32_t alpha = (blend(a, &Colour::a, true) * (8 - m) + blend(b, &Colour::a, true) * m) / 8;
            texel[3] = mod.punchThrough(x, y) ? 0 : uint8_t(alpha);
        }
    }
}

} // namespace

uint32_t decompressPvrtc(std::span<const uint8_t> data, uint32_t is2bpp, uint32_t width, uint32_t height,
                         uint8_t* out) {
    Layout l;
    l.twoBpp = is2bpp == 1;
    l.wordWidth = l.twoBpp ? 8 : 4;
    l.paddedWidth = width > (l.twoBpp ? 16u : 8u) ? width : (l.twoBpp ? 16u : 8u);
    l.paddedHeight = height > 8u ? height : 8u;
    // Word numbers stay inside the grid only for power-of-two sizes, and the
    // data must hold every word of the padded surface.
    if (!std::has_single_bit(l.paddedWidth) || !std::has_single_bit(l.paddedHeight) || l.paddedWidth > 65536 ||
        l.paddedHeight > 65536) {
        return 0;
    }
    l.numX = l.paddedWidth / l.wordWidth;
    l.numY = l.paddedHeight / 4;
    const uint64_t bytes = uint64_t(l.numX) * l.numY * 8;
    if (data.size() < bytes) {
        return 0;
    }

    const bool padded = l.paddedWidth != width || l.paddedHeight != height;
    std::vector<uint8_t> work;
    uint8_t* surface = out;
    if (padded) {
        work.resize(size_t(l.paddedWidth) * l.paddedHeight * 4);
        surface = work.data();
    }
    const ModulationMap modulation(l, data.data());
    for (uint32_t py = 0; py < l.numY; ++py) {
        for (uint32_t px = 0; px < l.numX; ++px) {
            decodeQuad(l, data.data(), modulation, px, py, surface);
        }
    }
    if (padded) {
        for (uint32_t y = 0; y < height; ++y) {
            std::memcpy(out + size_t(y) * width * 4, surface + size_t(y) * l.paddedWidth * 4, size_t(width) * 4);
        }
    }
    return uint32_t(bytes);
}

} // namespace pixtype
