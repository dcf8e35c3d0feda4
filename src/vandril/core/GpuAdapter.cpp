#include "vandril/core/GpuAdapter.h"

#include "platform/pcidevices/AdapterSource.h"

#include <locale>
#include <memory>
#include <stdexcept>

namespace {

// The user's default locale lowers the bytes for the name search. A LANG or
// LC_ALL naming a locale that is not installed makes std::locale("") throw on
// Linux; only ASCII letters matter here, so the classic locale serves then.
std::locale defaultLocaleOrClassic() {
    try {
        return std::locale("");
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
}

const GpuVendorInfo& vendorRow(uint32_t pciVendorId) {
    for (const GpuVendorInfo& row : gpuVendors) {
        if (row.pciVendorId == pciVendorId) {
            return row;
        }
    }
    return gpuVendors.back();
}

size_t findWithoutCase(std::string_view text, std::string_view name, const std::ctype<char>& ctype) {
    if (text.size() < name.size()) {
        return std::string_view::npos;
    }
    for (size_t start = 0; start + name.size() <= text.size(); ++start) {
        size_t i = 0;
        while (i < name.size() && ctype.tolower(text[start + i]) == ctype.tolower(name[i])) {
            ++i;
        }
        if (i == name.size()) {
            return start;
        }
    }
    return std::string_view::npos;
}

std::string modelName(std::string_view description, const GpuVendorInfo& vendor, const std::locale& locale) {
    const auto& ctype = std::use_facet<std::ctype<char>>(locale);
    const size_t at = findWithoutCase(description, vendor.name, ctype);
    if (at == std::string_view::npos) {
        return std::string(description);
    }
    size_t start = at + vendor.name.size();
    while (start < description.size() && (description[start] == ' ' || description[start] == '\t')) {
        ++start;
    }
    return std::string(description.substr(start));
}

} // namespace

std::string gpuModelName(std::string_view description, const GpuVendorInfo& vendor) {
    return modelName(description, vendor, defaultLocaleOrClassic());
}

std::vector<GpuAdapterInfo> enumerateGpuAdapters(platform::AdapterSource& source) {
    const auto slots = source.enumerate();
    if (!slots) {
        return {};
    }
    const std::locale locale = defaultLocaleOrClassic();
    std::vector<GpuAdapterInfo> adapters;
    for (size_t i = 0; i < slots->size(); ++i) {
        const auto& slot = (*slots)[i];
        if (!slot) {
            continue;
        }
        // A vendor outside the table gets the Unknown row and keeps its whole
        // description; a listed vendor (Unknown's id 0 included) gets the cut name.
        const GpuVendorInfo& row = vendorRow(slot->vendorId);
        const bool listed = row.pciVendorId == slot->vendorId;
        adapters.push_back({uint32_t(i), row, slot->deviceId,
                            listed ? modelName(slot->description, row, locale) : slot->description});
    }
    return adapters;
}

std::vector<GpuAdapterInfo> enumerateGpuAdapters() {
    static const std::unique_ptr<platform::AdapterSource> source = platform::makePciAdapterSource();
    return enumerateGpuAdapters(*source);
}
