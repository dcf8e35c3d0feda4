#pragma once
// The format-independent form of one texel: four components red, green, blue,
// alpha in the number type that the format's channels need.

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>

namespace pixtype {

template <typename T>
using Vec4 = std::array<T, 4>;

// Alternative order is fixed: 0 float (normalized, scaled, sRGB, 16/32-bit and
// packed float, every compressed format), 1 int32 and 2 uint32 (SINT and UINT
// of up to 32 bits), 3 double, 4 int64, 5 uint64 (64-bit channels). A channel
// that the format lacks reads 0, a missing alpha 1.
using WideSample = std::variant<Vec4<float>, Vec4<int32_t>, Vec4<uint32_t>, Vec4<double>, Vec4<int64_t>,
                                Vec4<uint64_t>>;

inline constexpr std::size_t kWideFloat = 0;
inline constexpr std::size_t kWideInt32 = 1;
inline constexpr std::size_t kWideUint32 = 2;
inline constexpr std::size_t kWideDouble = 3;
inline constexpr std::size_t kWideInt64 = 4;
inline constexpr std::size_t kWideUint64 = 5;

} // namespace pixtype
