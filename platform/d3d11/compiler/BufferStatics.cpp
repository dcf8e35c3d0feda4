#include "platform/d3d11/compiler/BufferStatics.h"

#include <map>

namespace d3d11gl::rewriting {

std::vector<Edit> bufferStaticEdits(const std::string& text, const std::vector<Token>& t, const NameTable& names)
{
    std::vector<Edit> edits;
    std::map<size_t, std::string> moved; // by the buffer's "}"
    for (const BufferMember& m : names.bufferMembers()) {
        if (!m.isStatic || m.close == std::string::npos || m.last >= t.size())
            continue;
        moved[m.close] += ' ' + joined(t, m.first, m.last + 1);
        edits.push_back(blankEdit(text, t[m.first].begin, t[m.last].end));
    }
    for (const auto& [close, declarations] : moved) {
        size_t after = isPunct(t, close + 1, ";") ? close + 1 : close;
        edits.push_back({t[after].end, 0, declarations});
    }
    return edits;
}

} // namespace d3d11gl::rewriting
