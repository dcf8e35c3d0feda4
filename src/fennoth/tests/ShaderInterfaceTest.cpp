// The viewer's compiled-in shaders hand whole numbers (the mip level, array
// layer and cube face of a surface) from the vertex to the pixel stage. An
// interpolated 5 can arrive as 4.9999, which int() turns into the
// neighbouring face or level, so every such stage variable, in both shader
// languages, must reach the pixel stage without interpolation.

#include "embedded/fennothShaderFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The variables between the stages that carry whole numbers.
bool carriesWholeNumbers(const std::string& name) {
    return name == "mipSliceFace" || name == "mip";
}

// Per file, the stage variables of whole numbers found and how many of them
// are passed without interpolation.
struct Found {
    int variables = 0;
    int flat = 0;
};

// The words of a line up to its first ';', comments left out.
std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line.substr(0, std::min(line.find(';'), line.find("//"))));
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// "layout(...) [flat] in|out type name;"
Found scanGlsl(const std::string& source) {
    Found found;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        const size_t layoutEnd = line.find(')');
        if (!line.starts_with("layout") || layoutEnd == std::string::npos) {
            continue;
        }
        std::vector<std::string> words = wordsOf(line.substr(layoutEnd + 1));
        const bool flat = !words.empty() && words[0] == "flat";
        if (flat) {
            words.erase(words.begin());
        }
        if (words.size() == 3 && (words[0] == "in" || words[0] == "out") && carriesWholeNumbers(words[2])) {
            ++found.variables;
            found.flat += flat ? 1 : 0;
        }
    }
    return found;
}

// "[nointerpolation] type name : TEXCOORDn;" among the members of the struct
// that the vertex stage returns and the pixel stage takes (PixelInput); the
// vertex stage's own inputs are not interpolated.
Found scanHlsl(const std::string& source) {
    Found found;
    bool inPixelInput = false;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("struct ")) {
            inPixelInput = line.find("PixelInput") != std::string::npos;
        }
        std::vector<std::string> words = wordsOf(line);
        const bool flat = !words.empty() && words[0] == "nointerpolation";
        if (flat) {
            words.erase(words.begin());
        }
        if (inPixelInput && words.size() == 4 && words[2] == ":" && words[3].starts_with("TEXCOORD") &&
            carriesWholeNumbers(words[1])) {
            ++found.variables;
            found.flat += flat ? 1 : 0;
        }
    }
    return found;
}

TEST(ShaderInterfaceTest, WholeNumbersReachThePixelStageWithoutInterpolation) {
    std::map<std::string, Found> byFile;
    for (const EmbeddedFile& file : fennothShaderTextFiles) {
        const std::string path = file.path->generic_string();
        const std::string source(reinterpret_cast<const char*>(file.data), size_t(file.size));
        byFile[path] = path.find("/hlsl/") != std::string::npos ? scanHlsl(source) : scanGlsl(source);
    }
    // The texture and background programs of both languages pass them on.
    for (const char* language : {"glsl", "hlsl"}) {
        for (const char* stage : {"Texture.vs", "Texture.ps", "DocumentBackground.vs", "DocumentBackground.ps"}) {
            const std::string path = std::string("src/fennoth/shaders/") + language + "/" + stage;
            ASSERT_TRUE(byFile.contains(path)) << path;
            EXPECT_GT(byFile[path].variables, 0) << path;
        }
    }
    for (const auto& [path, found] : byFile) {
        EXPECT_EQ(found.flat, found.variables) << path;
    }
}

} // namespace
