#pragma once
// The list of display adapters, in the shape the adapter enumeration of the
// engine and the graphics layer expect: adapter i with its description text,
// PCI vendor id and PCI device id, or a gap where a description cannot be read.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct AdapterDescription {
    std::string description; // UTF-8, for example "NVIDIA GeForce GTX 1080"
    uint32_t vendorId = 0;   // PCI vendor id; 0 for the software rasteriser
    uint32_t deviceId = 0;   // PCI device id; 0 for the software rasteriser
};

// Adapter i sits at index i; an empty slot is an adapter whose description
// could not be read (the index still counts it).
using AdapterSlots = std::vector<std::optional<AdapterDescription>>;

// Where adapters come from. The engine asks on every enumeration; tests
// substitute their own source.
class AdapterSource {
public:
    virtual ~AdapterSource() = default;
    // A fresh snapshot of the adapters, or nullopt when the source cannot be
    // read at the moment (the caller may try again later).
    virtual std::optional<AdapterSlots> enumerate() = 0;
};

// The description given to the software rasteriser, which stands in as the
// only adapter when the machine has no display-class PCI device.
inline constexpr const char* softwareAdapterDescription = "Software Rasterizer";

// Where the PCI source looks; tests point it at a made-up tree.
struct PciSourcePaths {
    std::filesystem::path devices = "/sys/bus/pci/devices";
    // PCI name databases, the first readable one is used.
    std::vector<std::filesystem::path> nameDatabases = {
        "/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids", "/usr/share/pci.ids"};
};

// Lists the display-class (0x03xxxx) PCI devices in bus-address order. The
// description is "<vendor> <model>" from the PCI name database when it knows
// the device, else "PCI vvvv:dddd (driver)" with the bound kernel driver, else
// "PCI vvvv:dddd". Without any display device the software rasteriser is the
// one adapter. A device folder that cannot be listed makes the source
// unavailable (nullopt).
std::unique_ptr<AdapterSource> makePciAdapterSource(PciSourcePaths paths = {});

} // namespace platform
