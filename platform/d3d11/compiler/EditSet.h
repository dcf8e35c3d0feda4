#pragma once
// The edits of every rewrite step to one text, made at once. Edits that
// change the same code cannot both be made: such a conflict is reported,
// never settled by dropping one. An edit to code that another edit blanks
// (a prototype the entry point's rewrite leaves out, say) is moot and goes
// with the code. Internal to the compiler helper.

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <string>
#include <vector>

namespace d3d11gl::rewriting {

class EditSet {
public:
    explicit EditSet(const std::string& text) : text_(text) {}

    void add(const std::vector<Edit>& edits) { edits_.insert(edits_.end(), edits.begin(), edits.end()); }
    bool empty() const { return edits_.empty(); }

    // The text with every edit made. `conflict` is the offset where two
    // edits change the same code, or npos; the text is then not to be used.
    std::string result(size_t& conflict) const;

private:
    const std::string& text_;
    std::vector<Edit> edits_;
};

} // namespace d3d11gl::rewriting
