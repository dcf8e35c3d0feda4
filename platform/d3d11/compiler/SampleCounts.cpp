#include "platform/d3d11/compiler/SampleCounts.h"

#include "platform/d3d11/compiler/ConstantExpression.h"

#include <map>
#include <optional>
#include <string>
#include <strings.h>

namespace d3d11gl {

namespace {

using rewriting::Token;

const char* const kIntegerTypes[] = {"int", "uint", "dword", "min16int", "min16uint", "min12int"};

// The value of tokens [from, to) of `t`: integer literals, operators and
// the names of `constants` (that no local hides there).
std::optional<long long> valueOf(const std::vector<Token>& t, size_t from, size_t to,
    const std::map<std::string, long long>& constants, const rewriting::NameTable& names)
{
    std::vector<std::string> texts;
    for (size_t k = from; k < to; ++k) {
        if (t[k].kind != Token::Ident) {
            texts.push_back(t[k].text);
            continue;
        }
        auto known = constants.find(t[k].text);
        if (known == constants.end() || names.localDeclaration(t[k].text, k) != std::string::npos)
            return std::nullopt;
        // A negative value goes in as a negation, which the rules read
        // (values lie within 2^32).
        const long long v = known->second;
        if (v < 0)
            texts.insert(texts.end(), {"(", "-", std::to_string(-v), ")"});
        else
            texts.push_back(std::to_string(v));
    }
    return constantExpressionValue(texts, arraySizeRules());
}

// The values of the global `static const` integers whose initializers are
// such expressions (of those declared before them), by name.
std::map<std::string, long long> integerConstants(const std::vector<Token>& t, const rewriting::NameTable& names)
{
    std::map<std::string, long long> constants;
    for (const rewriting::GlobalInitializer& init : names.initializers()) {
        if (!init.isStatic || init.inBuffer || init.assign + 1 >= init.end || init.end > t.size())
            continue;
        bool isConst = false;
        for (size_t k = init.statement; k < init.name; ++k)
            isConst = isConst || t[k].text == "const";
        const rewriting::DeclaredName* declared = names.variable(t[init.name].text, init.name);
        bool integer = false;
        for (const char* type : kIntegerTypes)
            integer = integer || (declared && declared->type == type);
        if (!isConst || !integer || !declared->dims.empty())
            continue;
        if (std::optional<long long> v = valueOf(t, init.assign + 1, init.end, constants, names))
            constants[t[init.name].text] = *v;
        else
            constants.erase(t[init.name].text);
    }
    return constants;
}

} // namespace

void sampleCountEdits(
    const std::vector<Token>& t, const rewriting::NameTable& names, std::vector<rewriting::Edit>& edits)
{
    std::map<std::string, long long> constants;
    bool read = false;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != Token::Ident
            || (strcasecmp(t[i].text.c_str(), "Texture2DMS") != 0 && strcasecmp(t[i].text.c_str(), "Texture2DMSArray") != 0)
            || !rewriting::isPunct(t, i + 1, "<"))
            continue;
        const size_t close = rewriting::angleClosing(t, i + 1);
        if (close == std::string::npos)
            continue;
        const size_t comma = rewriting::nextOutsideGroups(t, i + 2, {","});
        if (comma == std::string::npos || comma + 1 >= close || (comma + 2 == close && t[comma + 1].kind == Token::Number))
            continue; // no count, or a literal, which glslang takes
        if (!read) {
            constants = integerConstants(t, names);
            read = true;
        }
        const std::optional<long long> count = valueOf(t, comma + 1, close, constants, names);
        if (!count || *count < 1)
            continue;
        // The value, then blanks to the expression's length, and its line breaks.
        const size_t begin = t[comma + 1].begin, end = t[close - 1].end;
        std::string text = std::to_string(*count);
        const int breaks = t[close - 1].line - t[comma + 1].line;
        if (breaks == 0 && text.size() < end - begin)
            text.append(end - begin - text.size(), ' ');
        text.append(size_t(breaks), '\n');
        edits.push_back({begin, end - begin, text});
        i = close;
    }
}

} // namespace d3d11gl
