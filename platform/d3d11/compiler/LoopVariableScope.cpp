// Direct3D's compiler keeps a variable declared in a `for` statement's
// initializer in scope after the loop, to the end of the enclosing block, as
// C compilers once did: `for (int i = 0; i < n; ++i) ...; for (i = 0; ...)`.
// glslang 12 ends its scope with the loop ("'i' : unknown variable"). Where
// such a name is used after its loop, the declaration is moved before the
// `for` (and its attributes), on the same line; a name that the block
// declares again after the loop, as another loop's own counter, stays where
// it is.

#include "platform/d3d11/compiler/ConstructRewrites.h"
#include "platform/d3d11/compiler/NameTable.h"

namespace d3d11gl {

using namespace rewriting;

namespace {

// Words that stand before a name that is used, not declared.
bool precedesAUse(const Token& t)
{
    static const std::set<std::string> words = {"return", "else", "case", "do"};
    return t.kind != Token::Ident || words.count(t.text) != 0;
}

// The last token of the statement that starts at `at`: a block, or a simple
// statement up to its ";"; npos for another statement (if, for, while ...).
size_t statementEnd(const std::vector<Token>& t, size_t at)
{
    if (at >= t.size())
        return std::string::npos;
    if (isPunct(t, at, "{"))
        return matching(t, at);
    static const std::set<std::string> compound = {"if", "for", "while", "do", "switch"};
    if (t[at].kind == Token::Ident && compound.count(t[at].text))
        return std::string::npos;
    int depth = 0;
    for (size_t k = at; k < t.size(); ++k) {
        trackNestingDepth(t, k, depth);
        if (depth == 0 && isPunct(t, k, ";"))
            return k;
        if (depth < 0)
            return std::string::npos;
    }
    return std::string::npos;
}

// True when `name` is read or written in (from, to) before the block
// declares it again.
bool usedAfter(const std::vector<Token>& t, const std::string& name, size_t from, size_t to)
{
    for (size_t k = from + 1; k < to; ++k) {
        if (t[k].kind != Token::Ident || t[k].text != name || isPunct(t, k - 1, "."))
            continue;
        return precedesAUse(t[k - 1]);
    }
    return false;
}

void loopVariables(
    const std::string& text, const std::vector<Token>& t, const NameTable& names, std::vector<Edit>& edits)
{
    for (size_t i = 0; i + 4 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || t[i].text != "for" || !isPunct(t, i + 1, "("))
            continue;
        // `for ( type name = ...` or `for ( type name ;`
        if (t[i + 2].kind != Token::Ident || t[i + 3].kind != Token::Ident
            || !(isPunct(t, i + 4, "=") || isPunct(t, i + 4, ",") || isPunct(t, i + 4, ";")))
            continue;
        size_t close = matching(t, i + 1);
        if (close == std::string::npos)
            continue;
        size_t semicolon = i + 4;
        for (int depth = 0; semicolon < close; ++semicolon) {
            trackNestingDepth(t, semicolon, depth);
            if (depth == 0 && isPunct(t, semicolon, ";"))
                break;
        }
        size_t end = statementEnd(t, close + 1);
        // The block the loop stands in, to its end, as the table of names knows it.
        const size_t blockEnd = names.blockEnd(i);
        if (semicolon >= close || end == std::string::npos || blockEnd == std::string::npos)
            continue;
        // The names declared: the first, and each after a comma at the top level.
        bool used = usedAfter(t, t[i + 3].text, end, blockEnd);
        for (size_t k = i + 4, depth = 0; k < semicolon; ++k) {
            if (isPunct(t, k, "(") || isPunct(t, k, "[") || isPunct(t, k, "{"))
                ++depth;
            else if (isPunct(t, k, ")") || isPunct(t, k, "]") || isPunct(t, k, "}"))
                --depth;
            else if (depth == 0 && isPunct(t, k, ",") && t[k + 1].kind == Token::Ident)
                used = used || usedAfter(t, t[k + 1].text, end, blockEnd);
        }
        // The statement begins at the `for` or at its attributes.
        size_t start = i;
        while (start > 0 && isPunct(t, start - 1, "]") && opening(t, start - 1) != std::string::npos)
            start = opening(t, start - 1);
        bool statementStart = start > 0
            && (isPunct(t, start - 1, ";") || isPunct(t, start - 1, "{") || isPunct(t, start - 1, "}"));
        if (!used || !statementStart)
            continue;
        std::string declaration;
        for (size_t k = i + 2; k <= semicolon; ++k)
            declaration += t[k].text + " ";
        edits.push_back({t[start].begin, 0, declaration});
        edits.push_back(blankEdit(text, t[i + 2].begin, t[semicolon].begin));
    }
}

} // namespace

std::vector<Edit> loopVariableEdits(const std::string& text, const std::vector<Token>& t, const NameTable& names)
{
    std::vector<Edit> edits;
    loopVariables(text, t, names, edits);
    return edits;
}

} // namespace d3d11gl
