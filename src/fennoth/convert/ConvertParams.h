#pragma once
// The export parameters the DDS export dialog hands to the converter, and how
// a conversion ended.

#include <cstdint>
#include <filesystem>

namespace directxtex {

enum class ConvertResult : uint32_t {
    None = 0,                  // no conversion has run
    Completed = 1,             // the tool ran to its end with exit code 0
    InvalidFormat = 2,         // the format has no name on the tool's command line; nothing was run
    CreateDirectoryFailed = 3, // the missing output folder could not be created; nothing was run
    Failed = 4,                // not found, not started, non-zero exit, stopped, the input not written, or the
                               // output not put in place
};

struct ConvertParams {
    uint64_t width = 0;  // 0 keeps the input's width
    uint64_t height = 0; // 0 keeps the input's height
    bool generateMips = false;
    uint64_t mipLevels = 1; // the tool gets at least 1
    uint32_t format = 2;    // DXGI value (R32G32B32A32_FLOAT)
    int32_t filter = 18;    // 0-17 an index into the filter names, 18 no filter option
    int32_t srgbMode = 0;   // 0 none, 1 input, 2 output, 3 both
    int32_t wrapMode = 0;   // 0 clamp, 1 wrap, 2 mirror
    uint8_t flip = 0;       // 2 horizontally, 4 vertically
    bool separateAlpha = false;
    int32_t alphaMode = 0; // 0 none, 1 premultiplied, 2 straight
    bool normalMap = false;
    int32_t normalMapChannel = 0; // 0 red, 1 green, 2 blue, 3 alpha, 4 luminance
    uint8_t normalMapFlags = 0;   // 2 mirror U, 4 mirror V, 8 invert sign, 16 compute occlusion
    float normalMapAmplitude = 1.0f;
    int32_t adapter = 0;
    int32_t featureLevel = 6; // 0-8 for "9.1" ... "12.1"
    std::filesystem::path outputFolder;
    bool forcePow2 = false;
    bool x2Bias = false;
    bool expandLuminance = false;
    bool useGpu = true;
    bool multipleThreads = true;
    int32_t compressionWeighting = 1; // 0 uniform, 1 perceptual
    bool dither = false;
    int32_t bc7Mode = 0; // 0 default, 1 maximum quality, 2 quick
    float alphaWeight = 1.0f;
    bool badTails = false;
    // The user agreed to replace the file already at the export's place
    // (exportPathFor); without it such a file is never touched.
    bool replaceExisting = false;
};

} // namespace directxtex
