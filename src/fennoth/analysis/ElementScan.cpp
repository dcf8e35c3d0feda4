#include "fennoth/analysis/ElementScan.h"

#include "fennoth/texel/TexelLayout.h"

#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// Keys are signed integers that order elements as their samples order, kept
// in 32 bits (64 for 64-bit elements) so that 16-byte vectors hold four (two).
template <typename Raw> using KeyOf = std::conditional_t<(sizeof(Raw) > 4), int64_t, int32_t>;

// GCC vector extensions: one 16-byte register of keys, and the raw elements
// that widen into it. (An alias template drops the attribute; a member
// typedef keeps it.)
template <typename T, size_t Bytes> struct VectorOf { typedef T Type __attribute__((vector_size(Bytes))); };
template <typename Key> using KeyVector = typename VectorOf<Key, 16>::Type;
template <typename Raw, typename Key>
using RawVector = typename VectorOf<Raw, 16 / sizeof(Key) * sizeof(Raw)>::Type;

template <typename Raw, typename Key> RawVector<Raw, Key> loadRaw(const uint8_t* p) {
    RawVector<Raw, Key> raw;
    std::memcpy(&raw, p, sizeof raw);
    return raw;
}

// Unsigned codes (UNORM, sRGB, USCALED, UINT): narrow ones widen with zeros;
// those as wide as the key get their top bit flipped, so that a signed
// compare orders them.
template <typename R> struct UnsignedKeys {
    using Raw = R;
    using Key = KeyOf<Raw>;
    using Vector = KeyVector<Key>;
    static constexpr Raw kFlip = sizeof(Raw) == sizeof(Key) ? Raw(Raw(1) << (8 * sizeof(Raw) - 1)) : Raw(0);
    static constexpr bool kHasNan = false;
    static Key key(Raw r) { return Key(std::make_signed_t<Raw>(Raw(r ^ kFlip))); }
    static Raw raw(Key k) { return Raw(Raw(k) ^ kFlip); }
    static Vector keys(const uint8_t* p, Vector&) {
        const auto raw = loadRaw<Raw, Key>(p);
        if constexpr (sizeof(Raw) < sizeof(Key)) {
            using Unsigned = std::make_unsigned_t<Key>;
            return Vector(__builtin_convertvector(raw, KeyVector<Unsigned>));
        } else {
            return Vector(raw ^ kFlip);
        }
    }
};

// Narrow unsigned keys are the zero-extended code, not the flipped one.
template <> inline int32_t UnsignedKeys<uint16_t>::key(uint16_t r) {
    return r;
}

// Two's complement codes (SNORM, SSCALED, SINT).
template <typename R> struct SignedKeys {
    using Raw = R;
    using Key = KeyOf<Raw>;
    using Vector = KeyVector<Key>;
    static constexpr bool kHasNan = false;
    static Key key(Raw r) { return Key(std::make_signed_t<Raw>(r)); }
    static Raw raw(Key k) { return Raw(k); }
    static Vector keys(const uint8_t* p, Vector&) {
        using Signed = std::make_signed_t<Raw>;
        return __builtin_convertvector((RawVector<Signed, Key>)loadRaw<Raw, Key>(p), Vector);
    }
};

// IEEE binary floats of the width of Raw: a negative value's magnitude bits
// are inverted, which orders every non-NaN value, -0 below +0, as a signed
// integer. NaNs (all-ones exponent, non-zero mantissa) are told apart. A half
// is sign-extended first, which leaves its order as it is.
template <typename R, R ExponentMask> struct FloatKeys {
    using Raw = R;
    using Key = KeyOf<Raw>;
    using Vector = KeyVector<Key>;
    static constexpr Raw kMagnitude = Raw(Raw(~Raw(0)) >> 1); // narrow types promote to int
    static constexpr bool kHasNan = true;
    static constexpr Key order(Key s) { return s ^ ((s >> (8 * sizeof(Key) - 1)) & Key(kMagnitude)); }
    // The infinities are the all-ones exponent with a zero mantissa.
    static constexpr Key kInfinityKey = Key(ExponentMask);
    static constexpr Key kNegativeInfinityKey =
        order(Key(std::make_signed_t<Raw>(Raw(ExponentMask | ~kMagnitude))));
    static Key key(Raw r) { return order(Key(std::make_signed_t<Raw>(r))); }
    static Raw raw(Key k) { return Raw(order(k)); }
    static bool isNan(Raw r) { return Raw(r & kMagnitude) > ExponentMask; }
    static Vector keys(const uint8_t* p, Vector& nan) {
        using Signed = std::make_signed_t<Raw>;
        const auto raw = loadRaw<Raw, Key>(p);
        const Vector s = __builtin_convertvector((RawVector<Signed, Key>)raw, Vector);
        const Vector magnitude = s & Key(kMagnitude);
        nan = magnitude > Key(ExponentMask); // all ones where NaN
        return s ^ ((s >> (8 * sizeof(Key) - 1)) & Key(kMagnitude));
    }
};

// The scans read far more than the processor's out-of-order window holds in
// flight; reading 3 KiB ahead keeps the memory busy (on the 256 MiB RGBA32F
// benchmark it halved the time of one thread). A hint: past the end of the
// data it reads nothing.
constexpr uint64_t kPrefetchDistance = 3072;

// Calls lane(v, l) for every lane l of vector v (of a step of Vectors vectors
// of Lanes lanes) that holds element `e` of `elements`-element texels.
template <int Vectors, int Lanes, typename F> void forLanesOf(uint32_t e, uint32_t elements, F lane) {
    for (int v = 0; v < Vectors; ++v) {
        for (int l = 0; l < Lanes; ++l) {
            if (uint32_t(v * Lanes + l) % elements == e) {
                lane(v, l);
            }
        }
    }
}

// One vector of keys into the running extremes; a NaN proposes the neutral
// key. Selects, no branches.
template <typename Vector, typename Key>
void update(Vector& lowest, Vector& highest, Vector& nan, Vector& any, Vector key, Vector isNan) {
    const Vector low = isNan != 0 ? Vector{} + std::numeric_limits<Key>::max() : key;
    const Vector high = isNan != 0 ? Vector{} + std::numeric_limits<Key>::min() : key;
    lowest = low < lowest ? low : lowest;
    highest = high > highest ? high : highest;
    nan |= isNan;
    any |= ~isNan;
}

using Float32Keys = FloatKeys<uint32_t, 0x7F800000u>;

// Element i of a row (texel i / E, element i % E). Steps of 12 elements, a
// multiple of every element count, keep each vector lane on one element.
template <typename Keys> struct Scan {
    using Key = typename Keys::Key;
    using Raw = typename Keys::Raw;
    using Vector = typename Keys::Vector;
    static constexpr int kLanes = 16 / sizeof(Key);
    static constexpr int kVectors = 12 / kLanes;
    static constexpr Key kHighest = std::numeric_limits<Key>::max();
    static constexpr Key kLowest = std::numeric_limits<Key>::min();

    Vector lowest[kVectors];
    Vector highest[kVectors];
    Vector nan[kVectors];
    Vector any[kVectors];
    // Elements after the last whole step, by element index.
    Key tailLowest[4] = {kHighest, kHighest, kHighest, kHighest};
    Key tailHighest[4] = {kLowest, kLowest, kLowest, kLowest};
    bool tailNan[4] = {};
    bool tailAny[4] = {};

    Scan() {
        for (int v = 0; v < kVectors; ++v) {
            lowest[v] = Vector{} + kHighest;
            highest[v] = Vector{} + kLowest;
            nan[v] = Vector{};
            any[v] = Vector{};
        }
    }

    // Elements [0, count) at `p`; count is a multiple of the element count.
    void run(const uint8_t* p, uint64_t count, uint32_t elements) {
        const uint64_t steps = count / 12 * 12;
        if (steps != 0) {
            runSteps(p, steps);
        }
        for (uint64_t i = steps; i < count; ++i) {
            Raw r;
            std::memcpy(&r, p + i * sizeof(Raw), sizeof r);
            const uint32_t e = uint32_t(i % elements);
            bool isNan = false;
            if constexpr (Keys::kHasNan) {
                isNan = Keys::isNan(r);
            }
            tailNan[e] = tailNan[e] || isNan;
            if (!isNan) {
                const Key k = Keys::key(r);
                tailLowest[e] = k < tailLowest[e] ? k : tailLowest[e];
                tailHighest[e] = k > tailHighest[e] ? k : tailHighest[e];
                tailAny[e] = true;
            }
        }
    }

    // Whole steps, first without looking for NaNs: a NaN's key lies beyond
    // the key of the infinity of its sign, so extremes inside the infinities
    // prove there was none. Only then are the steps scanned again, NaNs set
    // apart. Integer codes have no NaN.
    void runSteps(const uint8_t* p, uint64_t count) {
        Vector low[kVectors];
        Vector high[kVectors];
        for (int v = 0; v < kVectors; ++v) {
            low[v] = Vector{} + kHighest;
            high[v] = Vector{} + kLowest;
        }
        for (uint64_t i = 0; i < count; i += 12) {
            __builtin_prefetch(p + i * sizeof(Raw) + kPrefetchDistance);
            for (int v = 0; v < kVectors; ++v) {
                Vector unused{};
                const Vector k = Keys::keys(p + (i + uint64_t(v) * kLanes) * sizeof(Raw), unused);
                low[v] = k < low[v] ? k : low[v];
                high[v] = k > high[v] ? k : high[v];
            }
        }
        if (Keys::kHasNan && beyondInfinities(low, high)) {
            for (uint64_t i = 0; i < count; i += 12) {
                for (int v = 0; v < kVectors; ++v) {
                    Vector isNan{};
                    const Vector k = Keys::keys(p + (i + uint64_t(v) * kLanes) * sizeof(Raw), isNan);
                    update<Vector, Key>(lowest[v], highest[v], nan[v], any[v], k, isNan);
                }
            }
            return;
        }
        for (int v = 0; v < kVectors; ++v) {
            lowest[v] = low[v] < lowest[v] ? low[v] : lowest[v];
            highest[v] = high[v] > highest[v] ? high[v] : highest[v];
            any[v] = Vector{} - 1;
        }
    }

    static bool beyondInfinities(const Vector* low, const Vector* high) {
        if constexpr (Keys::kHasNan) {
            bool beyond = false;
            for (int v = 0; v < kVectors; ++v) {
                for (int l = 0; l < kLanes; ++l) {
                    beyond =
                        beyond || low[v][l] < Keys::kNegativeInfinityKey || high[v][l] > Keys::kInfinityKey;
                }
            }
            return beyond;
        } else {
            return false;
        }
    }

    ElementExtremes result(uint32_t elements) const {
        ElementExtremes out;
        for (uint32_t e = 0; e < elements; ++e) {
            Key low = tailLowest[e];
            Key high = tailHighest[e];
            bool any = tailAny[e];
            bool nan = tailNan[e];
            forLanesOf<kVectors, kLanes>(e, elements, [&](int v, int l) {
                low = lowest[v][l] < low ? lowest[v][l] : low;
                high = highest[v][l] > high ? highest[v][l] : high;
                any = any || this->any[v][l] != 0;
                nan = nan || this->nan[v][l] != 0;
            });
            out.any[e] = any;
            out.nan[e] = nan;
            out.lowest[e] = any ? uint64_t(Keys::raw(low)) : 0;
            out.highest[e] = any ? uint64_t(Keys::raw(high)) : 0;
        }
        return out;
    }
};

// 32- and 64-bit float elements compared as floats: a compare-and-select of
// this form is the processor's own minimum and maximum, and a NaN, which
// compares false, never enters them. Zeros compare equal whatever their sign,
// so whether each sign was met is kept apart, and settles a zero extreme.
template <typename T> struct FloatValueScan {
    using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    using Vector = KeyVector<T>;
    using BitVector = KeyVector<std::make_signed_t<Bits>>;
    static constexpr int kLanes = 16 / sizeof(T);
    static constexpr int kVectors = 12 / kLanes;
    static constexpr T kInfinity = std::numeric_limits<T>::infinity();
    static constexpr Bits kSign = Bits(1) << (8 * sizeof(T) - 1);

    Vector lowest[kVectors];
    Vector highest[kVectors];
    BitVector nan[kVectors];
    BitVector negativeZero[kVectors];
    BitVector positiveZero[kVectors];
    // Elements after the last whole step, by element index.
    T tailLowest[4] = {kInfinity, kInfinity, kInfinity, kInfinity};
    T tailHighest[4] = {-kInfinity, -kInfinity, -kInfinity, -kInfinity};
    bool tailNan[4] = {};
    bool tailNegativeZero[4] = {};
    bool tailPositiveZero[4] = {};

    FloatValueScan() {
        for (int v = 0; v < kVectors; ++v) {
            lowest[v] = Vector{} + kInfinity;
            highest[v] = Vector{} - kInfinity;
            nan[v] = negativeZero[v] = positiveZero[v] = BitVector{};
        }
    }

    void run(const uint8_t* p, uint64_t count, uint32_t elements) {
        uint64_t i = 0;
        for (; i + 12 <= count; i += 12) {
            __builtin_prefetch(p + i * sizeof(T) + kPrefetchDistance);
            for (int v = 0; v < kVectors; ++v) {
                Vector x;
                std::memcpy(&x, p + (i + uint64_t(v) * kLanes) * sizeof(T), sizeof x);
                const BitVector bits = BitVector(x);
                lowest[v] = x < lowest[v] ? x : lowest[v];
                highest[v] = x > highest[v] ? x : highest[v];
                nan[v] |= x != x;
                negativeZero[v] |= bits == std::make_signed_t<Bits>(kSign);
                positiveZero[v] |= bits == 0;
            }
        }
        for (; i < count; ++i) {
            T x;
            std::memcpy(&x, p + i * sizeof(T), sizeof x);
            const uint32_t e = uint32_t(i % elements);
            const Bits bits = std::bit_cast<Bits>(x);
            tailLowest[e] = x < tailLowest[e] ? x : tailLowest[e];
            tailHighest[e] = x > tailHighest[e] ? x : tailHighest[e];
            tailNan[e] = tailNan[e] || x != x;
            tailNegativeZero[e] = tailNegativeZero[e] || bits == kSign;
            tailPositiveZero[e] = tailPositiveZero[e] || bits == 0;
        }
    }

    ElementExtremes result(uint32_t elements) const {
        ElementExtremes out;
        for (uint32_t e = 0; e < elements; ++e) {
            T low = tailLowest[e];
            T high = tailHighest[e];
            bool isNan = tailNan[e];
            bool negative = tailNegativeZero[e];
            bool positive = tailPositiveZero[e];
            forLanesOf<kVectors, kLanes>(e, elements, [&](int v, int l) {
                low = lowest[v][l] < low ? lowest[v][l] : low;
                high = highest[v][l] > high ? highest[v][l] : high;
                isNan = isNan || nan[v][l] != 0;
                negative = negative || negativeZero[v][l] != 0;
                positive = positive || positiveZero[v][l] != 0;
            });
            // -0 counts below +0: a zero minimum is -0 when one was met.
            if (low == 0) {
                low = negative ? -T(0) : T(0);
            }
            if (high == 0) {
                high = positive ? T(0) : -T(0);
            }
            out.any[e] = low <= high;
            out.nan[e] = isNan;
            out.lowest[e] = out.any[e] ? std::bit_cast<Bits>(low) : 0;
            out.highest[e] = out.any[e] ? std::bit_cast<Bits>(high) : 0;
        }
        return out;
    }
};

// 8-bit elements compared as bytes, sixteen to a vector (the processor's
// unsigned byte minimum and maximum); two's complement codes get their top
// bit flipped first, which orders them as unsigned bytes. Steps of 48 bytes,
// a multiple of every element count.
template <bool Signed> struct ByteScan {
    using Vector = typename VectorOf<uint8_t, 16>::Type;
    static constexpr uint8_t kFlip = Signed ? 0x80 : 0x00;

    Vector lowest[3];
    Vector highest[3];
    uint8_t tailLowest[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t tailHighest[4] = {};
    bool any = false;

    ByteScan() {
        for (int v = 0; v < 3; ++v) {
            lowest[v] = Vector{} + uint8_t(0xFF);
            highest[v] = Vector{};
        }
    }

    void run(const uint8_t* p, uint64_t count, uint32_t elements) {
        any = any || count != 0;
        uint64_t i = 0;
        for (; i + 48 <= count; i += 48) {
            __builtin_prefetch(p + i + kPrefetchDistance);
            for (int v = 0; v < 3; ++v) {
                Vector x;
                std::memcpy(&x, p + i + 16 * v, sizeof x);
                x ^= kFlip;
                lowest[v] = x < lowest[v] ? x : lowest[v];
                highest[v] = x > highest[v] ? x : highest[v];
            }
        }
        for (; i < count; ++i) {
            const uint8_t x = uint8_t(p[i] ^ kFlip);
            const uint32_t e = uint32_t(i % elements);
            tailLowest[e] = x < tailLowest[e] ? x : tailLowest[e];
            tailHighest[e] = x > tailHighest[e] ? x : tailHighest[e];
        }
    }

    ElementExtremes result(uint32_t elements) const {
        ElementExtremes out;
        for (uint32_t e = 0; e < elements; ++e) {
            uint8_t low = tailLowest[e];
            uint8_t high = tailHighest[e];
            forLanesOf<3, 16>(e, elements, [&](int v, int l) {
                low = lowest[v][l] < low ? uint8_t(lowest[v][l]) : low;
                high = highest[v][l] > high ? uint8_t(highest[v][l]) : high;
            });
            out.any[e] = any;
            out.lowest[e] = any ? uint8_t(low ^ kFlip) : 0;
            out.highest[e] = any ? uint8_t(high ^ kFlip) : 0;
        }
        return out;
    }
};

// Scanner: Scan<Keys> or FloatValueScan<T>, elements of ElementBytes bytes.
template <typename Scanner, uint32_t ElementBytes>
ElementExtremes scanRows(uint32_t elements, const uint8_t* rows, uint64_t rowBytes, uint32_t width,
                         uint32_t rowCount) {
    Scanner scan;
    const uint64_t rowElements = uint64_t(width) * elements;
    if (rowElements * ElementBytes == rowBytes) {
        scan.run(rows, rowElements * rowCount, elements); // whole rows lie back to back
    } else {
        for (uint32_t row = 0; row < rowCount; ++row) {
            scan.run(rows + row * rowBytes, rowElements, elements);
        }
    }
    return scan.result(elements);
}

template <typename Raw, typename FloatScanner>
ElementExtremes scanKind(const pixtype::FormatInfo& info, uint32_t elements, const uint8_t* rows,
                         uint64_t rowBytes, uint32_t width, uint32_t rowCount) {
    if (info.isFloat) {
        return scanRows<FloatScanner, sizeof(Raw)>(elements, rows, rowBytes, width, rowCount);
    }
    if (info.isSigned) {
        return scanRows<Scan<SignedKeys<Raw>>, sizeof(Raw)>(elements, rows, rowBytes, width, rowCount);
    }
    return scanRows<Scan<UnsignedKeys<Raw>>, sizeof(Raw)>(elements, rows, rowBytes, width, rowCount);
}

} // namespace

FloatTexelScan::FloatTexelScan() {
    lowest_.fill(std::numeric_limits<int32_t>::max());
    highest_.fill(std::numeric_limits<int32_t>::min());
}

void FloatTexelScan::add(const float* rgba, uint32_t texels) {
    using Vector = Float32Keys::Vector;
    Vector lowest, highest, nan, any;
    std::memcpy(&lowest, lowest_.data(), sizeof lowest);
    std::memcpy(&highest, highest_.data(), sizeof highest);
    std::memcpy(&nan, nan_.data(), sizeof nan);
    std::memcpy(&any, any_.data(), sizeof any);
    for (uint32_t t = 0; t < texels; ++t) {
        Vector isNan{};
        const Vector k = Float32Keys::keys(reinterpret_cast<const uint8_t*>(rgba + 4 * size_t(t)), isNan);
        update<Vector, int32_t>(lowest, highest, nan, any, k, isNan);
    }
    std::memcpy(lowest_.data(), &lowest, sizeof lowest);
    std::memcpy(highest_.data(), &highest, sizeof highest);
    std::memcpy(nan_.data(), &nan, sizeof nan);
    std::memcpy(any_.data(), &any, sizeof any);
}

ElementExtremes FloatTexelScan::result() const {
    ElementExtremes out;
    for (uint32_t c = 0; c < 4; ++c) {
        out.any[c] = any_[c] != 0;
        out.nan[c] = nan_[c] != 0;
        out.lowest[c] = out.any[c] ? Float32Keys::raw(lowest_[c]) : 0;
        out.highest[c] = out.any[c] ? Float32Keys::raw(highest_[c]) : 0;
    }
    return out;
}

std::optional<ElementExtremes> scanElements(const pixtype::FormatInfo& info, const uint8_t* rows,
                                            uint64_t rowBytes, uint32_t width, uint32_t rowCount) {
    const uint32_t elements = elementCount(info);
    if (elements == 0 || elements > 4) {
        return std::nullopt;
    }
    switch (elementBytes(info)) {
    case 1: // no 8-bit float format exists
        return info.isSigned ? scanRows<ByteScan<true>, 1>(elements, rows, rowBytes, width, rowCount)
                             : scanRows<ByteScan<false>, 1>(elements, rows, rowBytes, width, rowCount);
    case 2:
        return scanKind<uint16_t, Scan<FloatKeys<uint16_t, 0x7C00>>>(info, elements, rows, rowBytes, width,
                                                                     rowCount);
    case 4:
        return scanKind<uint32_t, FloatValueScan<float>>(info, elements, rows, rowBytes, width, rowCount);
    case 8:
        return scanKind<uint64_t, FloatValueScan<double>>(info, elements, rows, rowBytes, width, rowCount);
    default:
        return std::nullopt;
    }
}
