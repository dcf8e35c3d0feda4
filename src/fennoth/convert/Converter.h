#pragma once
// The front end of the outside texture converter "texconv": finds the tool
// beside the program, asks it for its GPU adapters, turns the export
// parameters into its argument vector, writes the texture to a temporary DDS
// input when no file is given for the tool to read, runs the tool and reports
// how it ended.

#include "fennoth/convert/ChildProcess.h"
#include "fennoth/convert/ConvertParams.h"

#include "vandril/core/GpuAdapter.h"

#include "hostimg/TextureView.h"

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace directxtex {

// The tool's file name in the program's folder.
inline constexpr const char* kToolName = "texconv";

// The arguments for `params` (the tool's options in their fixed order, the
// input path last); InvalidFormat when the format has no name on the tool's
// command line. Touches nothing on disk.
std::expected<std::vector<std::string>, ConvertResult> convertArguments(const ConvertParams& params,
                                                                        const std::filesystem::path& input);

// The arguments joined by single blanks: the one-line form that every
// conversion logs (at info level) and keeps as commandLine().
std::string commandLineText(const std::vector<std::string>& arguments);

// The file the tool writes for `input`: "<input's stem>_output.dds" in the
// output folder (the "-sx _output" suffix and the DDS file type).
std::filesystem::path outputPathFor(const ConvertParams& params, const std::filesystem::path& input);

// The name of the temporary input for a document at `documentPath`: its
// file's stem with ".dds", so that the tool names the output after the
// document as it does for a file it reads itself; "Untitled.dds" for a
// document without a file.
std::filesystem::path temporaryInputName(const std::filesystem::path& documentPath);

// Where a conversion puts its output in `params.outputFolder`: outputPathFor
// the input the tool reads, `inputPath` when given, else the temporary input
// named after `documentPath`.
std::filesystem::path exportPathFor(const ConvertParams& params, const std::filesystem::path& inputPath,
                                    const std::filesystem::path& documentPath);

class Converter {
public:
    // Looks for the tool as `kToolName` in each folder in order (the program's
    // own folder); only an executable regular file counts. Runs nothing.
    explicit Converter(std::span<const std::filesystem::path> searchFolders,
                       platform::ProcessLauncher& launcher = platform::systemProcessLauncher());

    bool found() const { return !toolPath_.empty(); }
    // The absolute path of the tool; empty when not found.
    const std::filesystem::path& toolPath() const { return toolPath_; }

    // Runs the tool with "--help" (stopped after kHelpTimeLimit) and appends
    // the adapters it lists to `adapters`. For a worker thread; nothing else
    // may touch `adapters` until it returns. Nothing happens when not found.
    void findAdapters(std::stop_token stop = {});
    static constexpr std::chrono::seconds kHelpTimeLimit{10};

    // Appends the adapters listed after the last "<adapter>:\r\n" line.
    void parseAdapters(const std::string& helpOutput);

    // Runs one conversion of `view` (written to a fresh temporary folder of
    // its own as temporaryInputName(documentPath) when `inputPath` is empty,
    // else `inputPath` is the input) and sets result() and message(). The
    // tool writes into that private folder; its output is moved to
    // exportPathFor only when the tool ended with exit code 0 and wrote it,
    // replacing a file there only with `params.replaceExisting` (else the
    // run fails and leaves that file alone). A stopped or failed run leaves
    // the output folder as it was, and the private folder is removed in every
    // case. For a worker thread; at most one at a time.
    void convert(const hostimg::TextureView& view, const std::filesystem::path& inputPath,
                 const ConvertParams& params, const std::filesystem::path& documentPath = {});

    // Stops a running conversion (the tool and every process it started are
    // killed; what it had begun to write goes with its private folder); it
    // then ends as Failed. A conversion that has not started yet ends at once.
    // Any thread.
    void stop();
    bool stopRequested() const;
    // Readies the converter for another conversion after one has ended:
    // result None, no message or output, no stop request. The thread that
    // starts conversions, while none runs.
    void reset();

    // None until a conversion has ended. Any thread.
    ConvertResult result() const { return result_.load(std::memory_order_acquire); }
    // Why a conversion did not complete; read once result() is not None.
    const std::string& message() const { return message_; }
    // What the tool of the last conversion wrote so far. Any thread.
    std::string output() const;
    // The last conversion's arguments as one line (commandLineText); read once
    // result() is not None.
    const std::string& commandLine() const { return commandLine_; }

    std::vector<GpuAdapterInfo> adapters;

private:
    void finish(ConvertResult result, std::string message);
    ConvertResult run(const hostimg::TextureView& view, const std::filesystem::path& inputPath,
                      const ConvertParams& params, const std::filesystem::path& documentPath);
    // The run once the output folder exists.
    ConvertResult runInFolder(const hostimg::TextureView& view, const std::filesystem::path& inputPath,
                              const ConvertParams& params, const std::filesystem::path& documentPath);
    // Runs the tool on `input` with `params` (whose output folder is the
    // private one); `target` names the export in messages.
    ConvertResult runTool(const ConvertParams& params, const std::filesystem::path& input,
                          const std::filesystem::path& target);
    ConvertResult putInPlace(const std::filesystem::path& written, const std::filesystem::path& target,
                             bool replace);

    std::filesystem::path toolPath_;
    std::vector<std::filesystem::path> searchFolders_;
    platform::ProcessLauncher& launcher_;
    mutable std::mutex processMutex_;
    std::stop_source stop_;                 // guarded by processMutex_; replaced by reset
    std::shared_ptr<ChildProcess> process_; // guarded by processMutex_; replaced by the converting thread
    std::string message_;                   // written by the converting thread before result_
    std::string commandLine_;               // likewise
    std::atomic<ConvertResult> result_{ConvertResult::None};
};

} // namespace directxtex
