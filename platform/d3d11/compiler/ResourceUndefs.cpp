#include "platform/d3d11/compiler/ResourceUndefs.h"

#include "platform/d3d11/internal/GlslText.h"

#include <sstream>
#include <vector>

namespace d3d11gl {

namespace {

// The name a line "<type> _<n>;" declares, where the type is one of the
// separate texture or sampler types; empty for any other line.
std::string undefinedResource(const std::string& line)
{
    const size_t space = line.find(' ');
    if (space == std::string::npos || line.size() < space + 4 || line[space + 1] != '_' || line.back() != ';')
        return std::string();
    const std::string type = line.substr(0, space);
    const std::string name = line.substr(space + 1, line.size() - space - 2);
    if (name.find_first_not_of("0123456789", 1) != std::string::npos)
        return std::string();
    const std::string base = type[0] == 'i' || type[0] == 'u' ? type.substr(1) : type;
    const bool separate = base.rfind("texture", 0) == 0 || type == "sampler" || type == "samplerShadow";
    return separate ? name : std::string();
}

} // namespace

std::string withoutUnreadResourceUndefs(const std::string& glsl)
{
    std::string out;
    std::istringstream lines(glsl);
    bool changed = false;
    for (std::string line; std::getline(lines, line);) {
        const std::string name = undefinedResource(line);
        if (!name.empty() && wholeWordCount(glsl, name) == 1) {
            changed = true;
            continue;
        }
        out += line + "\n";
    }
    return changed ? out : glsl;
}

} // namespace d3d11gl
