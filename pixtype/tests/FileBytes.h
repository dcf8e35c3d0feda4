#pragma once
// Reading the tests' data files whole.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pixtype::test {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace pixtype::test
