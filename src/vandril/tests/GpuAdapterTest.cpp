/*
 * Checks enumerateGpuAdapters. It asks an AdapterSource for a list of optional adapter
 * descriptions and turns each present one into a GpuAdapterInfo. Each entry carries its slot
 * index, the gpuVendors row chosen by PCI vendor ID, the device ID and a model string cut from the
 * description. A gmock source feeds controlled slots. Parameterized cases trace how the model is
 * cut, and separate tests cover empty slots, an unavailable source, an uninstalled locale and the
 * host's own source.
 */
#include "vandril/core/GpuAdapter.h"

#include "platform/pcidevices/AdapterSource.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace {

using platform::AdapterDescription;
using platform::AdapterSlots;
using testing::Return;

// Returns whatever each test scripts; a std::nullopt result is the case where the source cannot
// enumerate at all.
class MockAdapterSource : public platform::AdapterSource {
public:
    MOCK_METHOD(std::optional<AdapterSlots>, enumerate, (), (override));
};

// The table order and the zero ID of the Unknown row are both part of what is checked here.
TEST(GpuAdapterTest, VendorTableHasTheKnownVendorsInPreferenceOrder) {
    ASSERT_EQ(gpuVendors.size(), 4u);
    const GpuVendor kinds[] = {GpuVendor::Nvidia, GpuVendor::AMD, GpuVendor::Intel, GpuVendor::Unknown};
    const char* names[] = {"Nvidia", "AMD", "Intel", "Unknown"};
    const uint32_t ids[] = {0x10DE, 0x1002, 0x8086, 0};
    for (size_t i = 0; i < gpuVendors.size(); ++i) {
        EXPECT_EQ(gpuVendors[i].vendor, kinds[i]);
        EXPECT_EQ(gpuVendors[i].name, names[i]);
        EXPECT_EQ(gpuVendors[i].pciVendorId, ids[i]);
    }
}

struct AdapterCase {
    const char* name;
    const char* description;
    uint32_t vendorId;
    GpuVendor vendor;
    uint32_t recordedVendorId;
    const char* model;
};

class GpuAdapterCaseTest : public testing::TestWithParam<AdapterCase> {};

// Every case uses a single slot with device ID 0x1B80, so only the description and vendor ID vary.
TEST_P(GpuAdapterCaseTest, DerivesVendorAndModel) {
    const AdapterCase& c = GetParam();
    MockAdapterSource source;
    EXPECT_CALL(source, enumerate())
        .WillOnce(Return(AdapterSlots{AdapterDescription{c.description, c.vendorId, 0x1B80}}));
    const auto adapters = enumerateGpuAdapters(source);
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].adapterIndex, 0u);
    EXPECT_EQ(adapters[0].vendor.vendor, c.vendor);
    EXPECT_EQ(adapters[0].vendor.pciVendorId, c.recordedVendorId);
    EXPECT_EQ(adapters[0].deviceId, 0x1B80u);
    EXPECT_EQ(adapters[0].model, c.model);
}

// The model is the description with everything removed up to and including the first
// case-insensitive match of the vendor's table name, then the spaces and tabs directly after it;
// trailing blanks stay. No match leaves the text whole. An unlisted ID such as 0x1414 falls to the
// Unknown row and records ID 0, and that row's name "Unknown" is what gets searched for, as the
// vendor-zero case shows.
const AdapterCase adapterCases[] = {
    {"NameMatchesWithoutCase", "NVIDIA GeForce GTX 1080", 0x10DE, GpuVendor::Nvidia, 0x10DE, "GeForce GTX 1080"},
    {"OnlyBlanksAfterNameRemoved", "Intel(R) UHD Graphics 630", 0x8086, GpuVendor::Intel, 0x8086,
     "(R) UHD Graphics 630"},
    {"TabsAfterNameRemovedTrailingBlanksKept", "AMD\t \tRadeon RX 580  ", 0x1002, GpuVendor::AMD, 0x1002,
     "Radeon RX 580  "},
    {"TextUpToNameInTheMiddleDropped", "Mobile nvidia Quadro", 0x10DE, GpuVendor::Nvidia, 0x10DE, "Quadro"},
    {"DescriptionWithoutNameKeptWhole", "Radeon RX 580 Series", 0x1002, GpuVendor::AMD, 0x1002,
     "Radeon RX 580 Series"},
    {"DescriptionShorterThanNameKeptWhole", "Int", 0x8086, GpuVendor::Intel, 0x8086, "Int"},
    {"UnlistedVendorGetsUnknownRowAndWholeText", "Microsoft Basic Render Driver", 0x1414, GpuVendor::Unknown, 0,
     "Microsoft Basic Render Driver"},
    {"VendorZeroSearchesForUnknown", "Unknown Software Rasterizer", 0, GpuVendor::Unknown, 0,
     "Software Rasterizer"},
    {"NameFollowedOnlyByBlanksGivesEmptyModel", "Nvidia  \t ", 0x10DE, GpuVendor::Nvidia, 0x10DE, ""},
    {"EmptyDescriptionStaysEmpty", "", 0x10DE, GpuVendor::Nvidia, 0x10DE, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, GpuAdapterCaseTest, testing::ValuesIn(adapterCases),
                         [](const testing::TestParamInfo<AdapterCase>& info) { return info.param.name; });

// The null second slot produces no entry, yet the third adapter keeps index 2, so adapterIndex is
// the slot position rather than the output position.
TEST(GpuAdapterTest, SkipsAnAdapterWithoutDescriptionButKeepsTheIndexGap) {
    MockAdapterSource source;
    EXPECT_CALL(source, enumerate())
        .WillOnce(Return(AdapterSlots{AdapterDescription{"Intel(R) Iris", 0x8086, 1}, std::nullopt,
                                      AdapterDescription{"NVIDIA RTX", 0x10DE, 3}}));
    const auto adapters = enumerateGpuAdapters(source);
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].adapterIndex, 0u);
    EXPECT_EQ(adapters[1].adapterIndex, 2u);
    EXPECT_EQ(adapters[1].model, "RTX");
}

// Three scripted calls check that a failed enumeration yields an empty list and is not remembered:
// each call goes back to the source.
TEST(GpuAdapterTest, UnavailableSourceGivesEmptyListAndIsAskedAgain) {
    MockAdapterSource source;
    EXPECT_CALL(source, enumerate())
        .WillOnce(Return(std::nullopt))
        .WillOnce(Return(std::nullopt))
        .WillOnce(Return(AdapterSlots{AdapterDescription{"Intel HD", 0x8086, 7}}));
    EXPECT_TRUE(enumerateGpuAdapters(source).empty());
    EXPECT_TRUE(enumerateGpuAdapters(source).empty());
    const auto adapters = enumerateGpuAdapters(source);
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].model, "HD");
}

// Restores one environment variable when it goes out of scope.
class ScopedEnv {
public:
    // Copies any prior value before setenv overwrites it, since the pointer returned by getenv
    // need not stay valid afterwards.
    ScopedEnv(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name)) {
            saved = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    // Points at the caller's string, which must outlive this object; the tests pass string
    // literals.
    const char* name;
    std::optional<std::string> saved;
};

// Sets LC_ALL to a locale name that is not installed. Enumeration must not throw and must still
// cut the model case-insensitively.
TEST(GpuAdapterTest, UninstalledUserLocaleFallsBackInsteadOfFailing) {
    ScopedEnv lcAll("LC_ALL", "xx_YY.UTF-8");
    MockAdapterSource source;
    EXPECT_CALL(source, enumerate())
        .WillOnce(Return(AdapterSlots{AdapterDescription{"NVIDIA GeForce", 0x10DE, 1}}));
    std::vector<GpuAdapterInfo> adapters;
    EXPECT_NO_THROW(adapters = enumerateGpuAdapters(source));
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].model, "GeForce");
}

// Uses the default source, so the result depends on the host exposing at least one adapter.
TEST(GpuAdapterTest, ThisMachineListsAtLeastOneAdapter) {
    EXPECT_FALSE(enumerateGpuAdapters().empty());
}

} // namespace
