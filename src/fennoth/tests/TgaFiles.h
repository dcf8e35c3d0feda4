#pragma once
// Uncompressed Targa files written by the viewer's tests into a scratch
// folder: 8-bit grey (read as R8 unorm) or 32-bit BGRA (read as B8G8R8A8
// unorm), top row first.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace viewer_test {

class ScratchFiles {
public:
    ScratchFiles() {
        static std::atomic<int> counter = 0;
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("fennoth-") + info->test_suite_name() + "-" + info->name() + "-" +
                           std::to_string(getpid()) + "-" + std::to_string(counter++);
        for (char& c : name) {
            c = c == '/' ? '_' : c;
        }
        folder = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(folder);
    }
    ~ScratchFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;

    // `texels` holds width × height bytes (grey) or width × height × 4 (B, G, R, A).
    std::filesystem::path targa(const std::string& name, uint16_t width, uint16_t height, bool grey,
                                const std::vector<uint8_t>& texels) const {
        const uint8_t header[18] = {0,
                                    0,
                                    uint8_t(grey ? 3 : 2),
                                    0, 0, 0, 0, 0,
                                    0, 0, 0, 0,
                                    uint8_t(width & 0xFF), uint8_t(width >> 8),
                                    uint8_t(height & 0xFF), uint8_t(height >> 8),
                                    uint8_t(grey ? 8 : 32),
                                    uint8_t(grey ? 0x20 : 0x28)};
        return write(name, header, sizeof header, texels);
    }
    std::filesystem::path text(const std::string& name, const std::string& contents) const {
        return write(name, reinterpret_cast<const uint8_t*>(contents.data()), contents.size(), {});
    }

    std::filesystem::path folder;

private:
    std::filesystem::path write(const std::string& name, const uint8_t* head, size_t headSize,
                                const std::vector<uint8_t>& body) const {
        const std::filesystem::path path = folder / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head), std::streamsize(headSize));
        out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
        return path;
    }
};

} // namespace viewer_test
