#include "platform/d3d11/compiler/NegatedComparisons.h"

namespace d3d11gl::rewriting {

namespace {

void negation(const FileContext& file, std::vector<Edit>& edits, size_t i)
{
    const std::vector<Token>& t = file.tokens;
    bool minus = isPunct(t, i, "-") || (t[i].kind == Token::Ident && file.negating.count(t[i].text));
    if (!minus || !isPunct(t, i + 1, "(") || (i > 0 && endsOperand(t[i - 1])))
        return;
    size_t close = matching(t, i + 1);
    if (close == std::string::npos || !isBooleanGroup(t, i + 1, close))
        return;
    edits.push_back({t[i].begin, t[i].end - t[i].begin, "(0-"});
    edits.push_back({t[close].end, 0, ")"});
}

} // namespace

std::vector<Edit> negatedComparisonEdits(const FileContext& file)
{
    std::vector<Edit> edits;
    for (size_t i = 0; i < file.tokens.size(); ++i)
        negation(file, edits, i);
    return edits;
}

} // namespace d3d11gl::rewriting
