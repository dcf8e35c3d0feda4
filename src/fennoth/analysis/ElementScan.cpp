#include "fennoth/analysis/ElementScan.h"

#include "fennoth/texel/TexelLayout.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// Keys are signed integers that order elements as their samples order. The
// loops below keep them in at least 32 bits, which suits the vector units.
template <typename Raw> using KeyOf = std::conditional_t<(sizeof(Raw) > 4), int64_t, int32_t>;

// Unsigned codes (UNORM, sRGB, USCALED, UINT): the top bit flipped for the
// widths that fill the key, so that a signed compare orders them.
template <typename Raw> struct UnsignedKeys {
    using Key = KeyOf<Raw>;
    static constexpr Raw kFlip = sizeof(Raw) == sizeof(Key) ? Raw(Raw(1) << (8 * sizeof(Raw) - 1)) : Raw(0);
    static constexpr bool kHasNan = false;
    static Key key(Raw r) {
        if constexpr (sizeof(Raw) < sizeof(Key)) {
            return Key(r);
        } else {
            return Key(std::make_signed_t<Raw>(Raw(r ^ kFlip)));
        }
    }
    static Raw raw(Key k) { return Raw(Raw(k) ^ kFlip); }
    static bool isNan(Raw) { return false; }
};

// Two's complement codes (SNORM, SSCALED, SINT).
template <typename Raw> struct SignedKeys {
    using Key = KeyOf<Raw>;
    static constexpr bool kHasNan = false;
    static Key key(Raw r) { return Key(std::make_signed_t<Raw>(r)); }
    static Raw raw(Key k) { return Raw(k); }
    static bool isNan(Raw) { return false; }
};

// IEEE binary floats of the width of Raw: a negative value's magnitude bits
// are inverted, which orders every non-NaN value, -0 below +0, as a signed
// integer. NaNs (all-ones exponent, non-zero mantissa) are told apart.
template <typename Raw, Raw ExponentMask> struct FloatKeys {
    using Signed = std::make_signed_t<Raw>;
    using Key = KeyOf<Raw>;
    static constexpr Raw kMagnitude = Raw(Raw(~Raw(0)) >> 1); // narrow types promote to int
    static constexpr bool kHasNan = true;
    static Key key(Raw r) {
        const Signed s = Signed(r);
        return Key(Signed(s ^ Signed((s >> (8 * sizeof(Raw) - 1)) & Signed(kMagnitude))));
    }
    static Raw raw(Key k) {
        const Signed s = Signed(k);
        return Raw(s ^ Signed((s >> (8 * sizeof(Raw) - 1)) & Signed(kMagnitude)));
    }
    static bool isNan(Raw r) { return Raw(r & kMagnitude) > ExponentMask; }
};

template <typename Keys, int E>
ElementExtremes scanRows(const uint8_t* rows, uint64_t rowBytes, uint32_t width, uint32_t rowCount) {
    using Raw = decltype(Keys::raw(0));
    using Key = typename Keys::Key;
    std::array<Key, E> lowest;
    std::array<Key, E> highest;
    lowest.fill(std::numeric_limits<Key>::max());
    highest.fill(std::numeric_limits<Key>::min());
    std::array<uint32_t, E> nan{};
    std::array<uint32_t, E> any{};
    for (uint32_t row = 0; row < rowCount; ++row) {
        const uint8_t* texel = rows + row * rowBytes;
        for (uint32_t x = 0; x < width; ++x, texel += E * sizeof(Raw)) {
            for (int e = 0; e < E; ++e) {
                Raw r;
                std::memcpy(&r, texel + e * sizeof(Raw), sizeof r);
                const Key k = Keys::key(r);
                if constexpr (Keys::kHasNan) {
                    // Selects rather than branches: a NaN proposes the
                    // neutral key, so the loop stays branch-free.
                    const bool isNan = Keys::isNan(r);
                    const Key low = isNan ? std::numeric_limits<Key>::max() : k;
                    const Key high = isNan ? std::numeric_limits<Key>::min() : k;
                    lowest[e] = low < lowest[e] ? low : lowest[e];
                    highest[e] = high > highest[e] ? high : highest[e];
                    nan[e] |= uint32_t(isNan);
                    any[e] |= uint32_t(!isNan);
                } else {
                    lowest[e] = k < lowest[e] ? k : lowest[e];
                    highest[e] = k > highest[e] ? k : highest[e];
                }
            }
        }
    }
    ElementExtremes out;
    const bool someTexel = width != 0 && rowCount != 0;
    for (int e = 0; e < E; ++e) {
        out.any[e] = Keys::kHasNan ? any[e] != 0 : someTexel;
        out.nan[e] = nan[e] != 0;
        out.lowest[e] = out.any[e] ? uint64_t(Keys::raw(lowest[e])) : 0;
        out.highest[e] = out.any[e] ? uint64_t(Keys::raw(highest[e])) : 0;
    }
    return out;
}

template <typename Keys>
ElementExtremes scanCount(uint32_t elements, const uint8_t* rows, uint64_t rowBytes, uint32_t width,
                          uint32_t rowCount) {
    switch (elements) {
    case 1:
        return scanRows<Keys, 1>(rows, rowBytes, width, rowCount);
    case 2:
        return scanRows<Keys, 2>(rows, rowBytes, width, rowCount);
    case 3:
        return scanRows<Keys, 3>(rows, rowBytes, width, rowCount);
    default:
        return scanRows<Keys, 4>(rows, rowBytes, width, rowCount);
    }
}

template <typename Raw, typename FloatKind>
ElementExtremes scanKind(const pixtype::FormatInfo& info, uint32_t elements, const uint8_t* rows,
                         uint64_t rowBytes, uint32_t width, uint32_t rowCount) {
    if (info.isFloat) {
        return scanCount<FloatKind>(elements, rows, rowBytes, width, rowCount);
    }
    if (info.isSigned) {
        return scanCount<SignedKeys<Raw>>(elements, rows, rowBytes, width, rowCount);
    }
    return scanCount<UnsignedKeys<Raw>>(elements, rows, rowBytes, width, rowCount);
}

} // namespace

std::optional<ElementExtremes> scanElements(const pixtype::FormatInfo& info, const uint8_t* rows,
                                            uint64_t rowBytes, uint32_t width, uint32_t rowCount) {
    const uint32_t elements = elementCount(info);
    if (elements == 0 || elements > 4) {
        return std::nullopt;
    }
    switch (elementBytes(info)) {
    case 1: // no 8-bit float format exists; the float kind is never chosen
        return scanKind<uint8_t, UnsignedKeys<uint8_t>>(info, elements, rows, rowBytes, width, rowCount);
    case 2:
        return scanKind<uint16_t, FloatKeys<uint16_t, 0x7C00>>(info, elements, rows, rowBytes, width,
                                                               rowCount);
    case 4:
        return scanKind<uint32_t, FloatKeys<uint32_t, 0x7F800000u>>(info, elements, rows, rowBytes, width,
                                                                    rowCount);
    case 8:
        return scanKind<uint64_t, FloatKeys<uint64_t, 0x7FF0000000000000ull>>(info, elements, rows, rowBytes,
                                                                              width, rowCount);
    default:
        return std::nullopt;
    }
}
