#pragma once
// The GPU adapters of this machine, each with its vendor, PCI device id and a
// short model name, and the table of known GPU vendors that the engine, both
// programs and the graphics plug-in share.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class AdapterSource;
}

enum class GpuVendor : uint8_t { Nvidia = 0, AMD = 1, Intel = 2, Unknown = 3 };

struct GpuVendorInfo {
    GpuVendor vendor;
    std::string name;     // display name, also the text cut from adapter descriptions
    uint32_t pciVendorId;
};

// Known vendors in order of preference when the plug-in picks an adapter. The
// last row also stands for every vendor id not listed.
inline const std::array<GpuVendorInfo, 4> gpuVendors{{
    {GpuVendor::Nvidia, "Nvidia", 0x10DE},
    {GpuVendor::AMD, "AMD", 0x1002},
    {GpuVendor::Intel, "Intel", 0x8086},
    {GpuVendor::Unknown, "Unknown", 0},
}};

struct GpuAdapterInfo {
    uint32_t adapterIndex; // index in the adapter source's enumeration
    GpuVendorInfo vendor;  // a copy of the vendor table row
    uint32_t deviceId;     // PCI device id
    std::string model;     // UTF-8 model name derived from the description
};

// Lists the adapters of this machine in enumeration order. Reports no failure:
// an adapter whose description cannot be read is left out (its index stays
// unused), and an unavailable source gives an empty list and is asked again on
// the next call. Meant for one thread at a time (the main thread at start-up).
std::vector<GpuAdapterInfo> enumerateGpuAdapters();

// The same over a given source (the graphics layer and tests pass their own).
std::vector<GpuAdapterInfo> enumerateGpuAdapters(platform::AdapterSource& source);

// The model name for a description of an adapter of `vendor`: the text after
// the first occurrence of the vendor's name (compared without letter case),
// with the blanks and tabs right after it removed; the whole description when
// the name does not occur.
std::string gpuModelName(std::string_view description, const GpuVendorInfo& vendor);
