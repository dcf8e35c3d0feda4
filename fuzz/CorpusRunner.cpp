// The main() of a fuzz target built without libFuzzer: runs the target once
// over each file it is given, and over the files of each folder it is given
// (in name order, sub-folders left out, as libFuzzer reads a corpus folder).
// CTest runs every target so over its corpus, so an input that once crashed
// a reader keeps being tried by the sanitizer build.
//   <target> PATH...   exit 0 after every input ran; 1 when a path cannot be
//                      read or no input was found (an empty or mistyped corpus)

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// The inputs an argument names: itself when it is a file, else the regular
// files directly in it.
bool collect(const fs::path& argument, std::vector<fs::path>& inputs) {
    std::error_code error;
    if (fs::is_regular_file(argument, error)) {
        inputs.push_back(argument);
        return true;
    }
    if (!fs::is_directory(argument, error)) {
        std::fprintf(stderr, "%s: no such file or folder\n", argument.c_str());
        return false;
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(argument, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) {
            files.push_back(it->path());
        }
    }
    if (error) {
        std::fprintf(stderr, "%s: %s\n", argument.c_str(), error.message().c_str());
        return false;
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return true;
}

// Each input goes to the target in an allocation of exactly its size, as
// libFuzzer hands it over, so the sanitizer sees a read one byte past its end.
bool run(const fs::path& input) {
    std::ifstream in(input, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
        return false;
    }
    const std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    // Named before the run, so the input of a crash is the last one shown.
    std::fprintf(stderr, "Running %s (%zu bytes)\n", input.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    bool readable = true;
    for (int i = 1; i < argc; ++i) {
        readable = collect(argv[i], inputs) && readable;
    }
    if (!readable) {
        return 1;
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "No input found: give the corpus files or folders to run\n");
        return 1;
    }
    for (const fs::path& input : inputs) {
        if (!run(input)) {
            return 1;
        }
    }
    std::fprintf(stderr, "Ran %zu inputs\n", inputs.size());
    return 0;
}
