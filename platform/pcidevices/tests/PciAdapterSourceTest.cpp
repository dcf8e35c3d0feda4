#include "platform/pcidevices/AdapterSource.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::AdapterDescription;

constexpr const char* nameDatabase =
    "# comment line\n"
    "10de  NVIDIA Corporation\n"
    "\t1b80  GP104 [GeForce GTX 1080]\n"
    "\t\t10de 119e  Subsystem line that must be ignored\n"
    "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
    "\t67df  Ellesmere [Radeon RX 470/480/570/570X/580/580X/590]\n"
    "8086  Intel Corporation\n"
    "\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n"
    "\t1234  Plain Device Name\n"
    "C 03  Display controller\n";

// A made-up sysfs PCI tree and name database in a temporary folder.
class PciAdapterSourceTest : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("pci-source-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "devices");
        std::ofstream(root / "pci.ids") << nameDatabase;
        paths.devices = root / "devices";
        paths.nameDatabases = {root / "missing.ids", root / "pci.ids"};
    }
    void TearDown() override { fs::remove_all(root); }

    void addDevice(const std::string& address, const char* pciClass, const char* vendor, const char* device) {
        const fs::path dir = root / "devices" / address;
        fs::create_directories(dir);
        write(dir / "class", pciClass);
        write(dir / "vendor", vendor);
        write(dir / "device", device);
    }
    static void write(const fs::path& file, const char* text) {
        if (text) {
            std::ofstream(file) << text << "\n";
        }
    }
    std::optional<platform::AdapterSlots> enumerate() { return platform::makePciAdapterSource(paths)->enumerate(); }

    fs::path root;
    platform::PciSourcePaths paths;
};

MATCHER_P3(IsAdapter, description, vendorId, deviceId, "") {
    return arg.has_value() && arg->description == description && arg->vendorId == unsigned(vendorId) &&
           arg->deviceId == unsigned(deviceId);
}

TEST_F(PciAdapterSourceTest, ListsDisplayDevicesInBusOrderWithNamesFromTheDatabase) {
    addDevice("0000:02:00.0", "0x030000", "0x10de", "0x1b80");
    addDevice("0000:00:02.0", "0x030000", "0x8086", "0x3e92");
    addDevice("0000:00:1f.0", "0x060100", "0x8086", "0xa305"); // bridge: not an adapter
    addDevice("0000:03:00.0", "0x038000", "0x1002", "0x67df");
    const auto slots = enumerate();
    ASSERT_TRUE(slots.has_value());
    ASSERT_EQ(slots->size(), 3u);
    EXPECT_THAT((*slots)[0], IsAdapter("Intel UHD Graphics 630", 0x8086, 0x3e92));
    EXPECT_THAT((*slots)[1], IsAdapter("NVIDIA GeForce GTX 1080", 0x10de, 0x1b80));
    EXPECT_THAT((*slots)[2], IsAdapter("AMD Radeon RX 470/480/570/570X/580/580X/590", 0x1002, 0x67df));
}

TEST_F(PciAdapterSourceTest, FallsBackToDriverNameThenToIds) {
    addDevice("0000:00:02.0", "0x030000", "0x8086", "0x1234");
    addDevice("0000:00:03.0", "0x030000", "0x8086", "0xbeef");
    addDevice("0000:00:04.0", "0x030000", "0x1af4", "0x1050");
    fs::create_directories(root / "drivers" / "virtio-pci");
    fs::create_directory_symlink(root / "drivers" / "virtio-pci", root / "devices" / "0000:00:04.0" / "driver");
    const auto slots = enumerate();
    ASSERT_TRUE(slots.has_value());
    ASSERT_EQ(slots->size(), 3u);
    EXPECT_THAT((*slots)[0], IsAdapter("Intel Plain Device Name", 0x8086, 0x1234));
    EXPECT_THAT((*slots)[1], IsAdapter("PCI 8086:beef", 0x8086, 0xbeef));
    EXPECT_THAT((*slots)[2], IsAdapter("PCI 1af4:1050 (virtio-pci)", 0x1af4, 0x1050));

    paths.nameDatabases = {root / "missing.ids"};
    EXPECT_THAT((*enumerate())[0], IsAdapter("PCI 8086:1234", 0x8086, 0x1234));
}

TEST_F(PciAdapterSourceTest, KeepsTheSlotOfADeviceWhoseIdsCannotBeRead) {
    addDevice("0000:00:02.0", "0x030000", nullptr, "0x3e92");
    addDevice("0000:00:03.0", "0x030000", "0x10de", "garbage");
    addDevice("0000:00:04.0", "0x030000", "0x10de", "0x1b80");
    const auto slots = enumerate();
    ASSERT_TRUE(slots.has_value());
    ASSERT_EQ(slots->size(), 3u);
    EXPECT_FALSE((*slots)[0].has_value());
    EXPECT_FALSE((*slots)[1].has_value());
    EXPECT_THAT((*slots)[2], IsAdapter("NVIDIA GeForce GTX 1080", 0x10de, 0x1b80));
}

TEST_F(PciAdapterSourceTest, OffersTheSoftwareRasteriserWithoutDisplayDevices) {
    addDevice("0000:00:1f.0", "0x060100", "0x8086", "0xa305");
    const AdapterDescription software{platform::softwareAdapterDescription, 0, 0};
    for (bool pciBusExists : {true, false}) {
        if (!pciBusExists) {
            fs::remove_all(root / "devices");
        }
        const auto slots = enumerate();
        ASSERT_TRUE(slots.has_value());
        ASSERT_EQ(slots->size(), 1u);
        EXPECT_THAT((*slots)[0], IsAdapter(software.description, 0, 0));
    }
}

TEST_F(PciAdapterSourceTest, IsUnavailableWhenTheDeviceFolderCannotBeListed) {
    fs::remove_all(root / "devices");
    std::ofstream(root / "devices") << "not a folder";
    EXPECT_FALSE(enumerate().has_value());
}

TEST(PciAdapterSourceSystemTest, ReadsThisMachineWithoutFailing) {
    // Whatever this machine holds, the real tree yields at least one adapter.
    const auto slots = platform::makePciAdapterSource()->enumerate();
    ASSERT_TRUE(slots.has_value());
    EXPECT_FALSE(slots->empty());
}

} // namespace
