// Direct3D's compiler keeps a variable declared in a `for` statement's
// initializer in scope after the loop, to the end of the enclosing block, as
// C compilers once did: `for (int i = 0; i < n; ++i) ...; for (i = 0; ...)`.
// glslang 12 ends its scope with the loop ("'i' : unknown variable"). Where
// such a name is used after its loop, the declaration is moved before the
// `for` (and its attributes), on the same line. The table of names says
// which declaration a name after the loop is: one that a nested block or a
// later statement of the block declares again (another loop's own counter,
// say) is another variable, and leaves the loop's where it is. The loop ends
// where the statement it holds ends, which may itself be a loop or an `if`.

#include "platform/d3d11/compiler/ConstructRewrites.h"
#include "platform/d3d11/compiler/NameTable.h"

namespace d3d11gl {

using namespace rewriting;

namespace {

// True when a name that token `declared` declares is read or written in
// (from, to): the table of names finds that declaration where the name
// stands, not a local of a nested block, nor a later declaration of the name.
bool usedAfter(const std::vector<Token>& t, const NameTable& names, const std::string& name, size_t declared,
    size_t from, size_t to)
{
    for (size_t k = from + 1; k < to; ++k)
        if (t[k].kind == Token::Ident && t[k].text == name && !isPunct(t, k - 1, ".")
            && names.localDeclaration(name, k) == declared)
            return true;
    return false;
}

void loopVariables(
    const std::string& text, const std::vector<Token>& t, const NameTable& names, std::vector<Edit>& edits)
{
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || t[i].text != "for" || !isPunct(t, i + 1, "("))
            continue;
        const size_t close = matching(t, i + 1);
        const size_t semicolon = nextOutsideGroups(t, i + 2, {";"});
        if (close == std::string::npos || semicolon == std::string::npos || semicolon > close)
            continue;
        // The names the first part declares, as the table of names read them.
        const auto declared = names.localsDeclaredIn(i + 2, semicolon);
        const size_t end = statementEnd(t, close + 1);
        // The block the loop stands in, to its end, as the table of names knows it.
        const size_t blockEnd = names.blockEnd(i);
        if (declared.empty() || end == std::string::npos || blockEnd == std::string::npos)
            continue;
        bool used = false;
        for (const auto& [name, at] : declared)
            used = used || usedAfter(t, names, name, at, end, blockEnd);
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
