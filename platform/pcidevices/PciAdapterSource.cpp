#include "platform/pcidevices/AdapterSource.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::optional<uint32_t> readHexFile(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text)) {
        return std::nullopt;
    }
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.erase(0, 2);
    }
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::string hex4(uint32_t value) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
    std::string text(buffer, end);
    return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
}

// The bracketed short name when there is one ("GP104 [GeForce GTX 1080]" gives
// "GeForce GTX 1080"), else the whole name.
std::string bracketedOrWhole(const std::string& name) {
    const size_t open = name.find('[');
    const size_t close = name.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close <= open + 1) {
        return name;
    }
    return name.substr(open + 1, close - open - 1);
}

// The short vendor name: "Advanced Micro Devices, Inc. [AMD/ATI]" gives "AMD",
// "NVIDIA Corporation" gives "NVIDIA".
std::string shortVendorName(const std::string& name) {
    if (name.find('[') != std::string::npos) {
        const std::string inside = bracketedOrWhole(name);
        return inside.substr(0, inside.find('/'));
    }
    return name.substr(0, name.find(' '));
}

// Parses one "hhhh  name" entry of the name database.
bool parseEntry(std::string_view line, uint32_t& id, std::string& name) {
    if (line.size() < 7 || line.substr(4, 2) != "  ") {
        return false;
    }
    const auto [end, error] = std::from_chars(line.data(), line.data() + 4, id, 16);
    if (error != std::errc() || end != line.data() + 4) {
        return false;
    }
    name = std::string(line.substr(6));
    return true;
}

// Looks a device up in a pci.ids file: vendor lines start in column 0, their
// device lines with one tab, subsystem lines with two.
std::optional<std::string> lookUpName(std::istream& in, uint32_t vendorId, uint32_t deviceId) {
    std::string line;
    std::string vendorName;
    bool inVendor = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        uint32_t id = 0;
        std::string name;
        if (line[0] != '\t') {
            if (inVendor) {
                return std::nullopt;
            }
            inVendor = parseEntry(line, id, name) && id == vendorId;
            vendorName = name;
        } else if (inVendor && line.size() > 1 && line[1] != '\t' &&
                   parseEntry(std::string_view(line).substr(1), id, name) && id == deviceId) {
            return shortVendorName(vendorName) + " " + bracketedOrWhole(name);
        }
    }
    return std::nullopt;
}

class PciAdapterSource final : public AdapterSource {
public:
    explicit PciAdapterSource(PciSourcePaths paths) : paths(std::move(paths)) {}

    std::optional<AdapterSlots> enumerate() override {
        const auto devices = displayDevices();
        if (!devices) {
            return std::nullopt;
        }
        AdapterSlots slots;
        for (const fs::path& device : *devices) {
            slots.push_back(describe(device));
        }
        if (slots.empty()) {
            slots.push_back(AdapterDescription{softwareAdapterDescription, 0, 0});
        }
        return slots;
    }

private:
    std::optional<std::vector<fs::path>> displayDevices() const {
        std::error_code error;
        fs::directory_iterator it(paths.devices, error);
        if (error) {
            // No PCI bus at all is a machine without display devices, not a failure.
            if (error == std::errc::no_such_file_or_directory) {
                return std::vector<fs::path>{};
            }
            return std::nullopt;
        }
        std::vector<fs::path> found;
        for (; it != fs::directory_iterator(); it.increment(error)) {
            const auto pciClass = readHexFile(it->path() / "class");
            if (pciClass && (*pciClass >> 16) == 0x03) {
                found.push_back(it->path());
            }
        }
        if (error) {
            return std::nullopt;
        }
        // Bus addresses are fixed-width hex, so text order is bus order.
        std::sort(found.begin(), found.end());
        return found;
    }

    std::optional<AdapterDescription> describe(const fs::path& device) const {
        const auto vendorId = readHexFile(device / "vendor");
        const auto deviceId = readHexFile(device / "device");
        if (!vendorId || !deviceId) {
            return std::nullopt;
        }
        return AdapterDescription{describeText(device, *vendorId, *deviceId), *vendorId, *deviceId};
    }

    std::string describeText(const fs::path& device, uint32_t vendorId, uint32_t deviceId) const {
        for (const fs::path& database : paths.nameDatabases) {
            std::ifstream in(database);
            if (!in) {
                continue;
            }
            if (auto name = lookUpName(in, vendorId, deviceId)) {
                return *name;
            }
            break;
        }
        std::string text = "PCI " + hex4(vendorId) + ":" + hex4(deviceId);
        std::error_code error;
        const fs::path driver = fs::read_symlink(device / "driver", error);
        if (!error && !driver.filename().empty()) {
            text += " (" + driver.filename().string() + ")";
        }
        return text;
    }

    PciSourcePaths paths;
};

} // namespace

std::unique_ptr<AdapterSource> makePciAdapterSource(PciSourcePaths paths) {
    return std::make_unique<PciAdapterSource>(std::move(paths));
}

} // namespace platform
