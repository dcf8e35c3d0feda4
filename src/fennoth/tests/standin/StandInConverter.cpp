// Stand-in for the outside texture converter, built as "texconv" beside the
// test programs. The environment chooses its behaviour:
//   TEXCONV_STANDIN_HELP          the whole "--help" text (default: two adapters after "<adapter>:")
//   TEXCONV_STANDIN_LOG           file that gets each conversion's argument vector as one JSON line
//   TEXCONV_STANDIN_EXIT          exit code of a conversion (default 0)
//   TEXCONV_STANDIN_DELAY_MS      wait before converting
//   TEXCONV_STANDIN_OUTPUT_BYTES  extra output, alternating between standard output and error
//   TEXCONV_STANDIN_HANG          when set, a conversion never ends; "partial": only after it has
//                                 written the first half of its output file
//   TEXCONV_STANDIN_NO_OUTPUT     when set, a conversion writes nothing and ends with its exit code
//   TEXCONV_STANDIN_FORK          when set, a forked copy does the conversion (as a wrapper's tool
//                                 would): the stand-in prints "stand-in: worker PID" and waits for it
// A conversion reads its input (the last argument) through our image loaders
// and writes the first texture to "<-o folder>/<stem>_output.dds".
#include "fennoth/dds/DDSWriter.h"

#include "vandril/image/ImageLoader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kDefaultHelp = "Usage: texconv <options> <files>\r\n"
                                     "\r\n"
                                     "   -gpu <adapter>      Select GPU for DirectCompute-based codecs\r\n"
                                     "\r\n"
                                     "   <adapter>:\r\n"
                                     "   0: VID:10DE, PID:1C82 - Stand-in Adapter Zero\r\n"
                                     "   1: VID:8086, PID:3E92 - Stand-in Adapter One\r\n";

long envNumber(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value ? std::atol(value) : fallback;
}

void writeBoth(const std::string& out, const std::string& err) {
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(err.c_str(), stderr);
    std::fflush(stderr);
}

[[noreturn]] void hangForever() {
    while (true) {
        pause();
    }
}

// Writes the first half of the DDS file for `texture` to `output` (a file
// cut short, as a tool stopped while writing leaves it), then hangs.
[[noreturn]] void writeHalfAndHang(const hostimg::TextureView& texture, const std::filesystem::path& output) {
    const std::filesystem::path whole = output.string() + ".whole";
    if (writeDdsFile(texture, whole)) {
        std::ifstream in(whole, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::ofstream(output, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        std::filesystem::remove(whole);
    }
    writeBoth("stand-in: writing " + output.string() + "\n", "");
    hangForever();
}

int convert(const std::vector<std::string>& args) {
    if (const char* log = std::getenv("TEXCONV_STANDIN_LOG")) {
        std::ofstream(log, std::ios::app) << nlohmann::json(args).dump() << '\n';
    }
    if (const long delay = envNumber("TEXCONV_STANDIN_DELAY_MS", 0); delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    writeBoth("stand-in: reading input\n", "stand-in: note on stderr\n");
    for (long left = envNumber("TEXCONV_STANDIN_OUTPUT_BYTES", 0), i = 0; left > 0; left -= 1000, ++i) {
        const std::string chunk(size_t(std::min(left, 1000L)), i % 2 ? 'e' : 'o');
        std::fwrite(chunk.data(), 1, chunk.size(), i % 2 ? stderr : stdout);
        std::fflush(i % 2 ? stderr : stdout);
    }
    const char* hang = std::getenv("TEXCONV_STANDIN_HANG");
    if (hang != nullptr && std::string_view(hang) != "partial") {
        hangForever();
    }
    if (std::getenv("TEXCONV_STANDIN_NO_OUTPUT")) {
        return int(envNumber("TEXCONV_STANDIN_EXIT", 0));
    }
    std::filesystem::path folder = ".";
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-o") {
            folder = args[i + 1];
        }
    }
    const std::filesystem::path input = args.back();
    auto loaded = ImageLoader::loadFile(input, {}, 0);
    if (!loaded || (*loaded)->textures.empty() || (*loaded)->textures[0].texture.empty()) {
        std::fprintf(stderr, "stand-in: cannot read %s\n", input.c_str());
        return 1;
    }
    const std::filesystem::path output = folder / (input.stem().string() + "_output.dds");
    if (hang != nullptr) {
        writeHalfAndHang(hostimg::TextureView((*loaded)->textures[0].texture), output);
    }
    if (!writeDdsFile(hostimg::TextureView((*loaded)->textures[0].texture), output)) {
        std::fprintf(stderr, "stand-in: cannot write %s\n", output.c_str());
        return 1;
    }
    writeBoth("stand-in: wrote " + output.string() + "\n", "");
    return int(envNumber("TEXCONV_STANDIN_EXIT", 0));
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--help") {
        const char* help = std::getenv("TEXCONV_STANDIN_HELP");
        std::fputs(help ? help : kDefaultHelp, stdout);
        return 0;
    }
    if (args.empty()) {
        return 1;
    }
    if (std::getenv("TEXCONV_STANDIN_FORK")) {
        const pid_t worker = fork();
        if (worker < 0) {
            return 1;
        }
        if (worker > 0) {
            writeBoth("stand-in: worker " + std::to_string(worker) + "\n", "");
            int status = 0;
            waitpid(worker, &status, 0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        }
    }
    return convert(args);
}
