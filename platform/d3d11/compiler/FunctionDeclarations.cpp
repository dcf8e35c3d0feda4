#include "platform/d3d11/compiler/FunctionDeclarations.h"

namespace d3d11gl {

using rewriting::Token;

namespace {

// The number of arguments of the call or parameter list whose "(" is at `open`.
std::optional<size_t> argumentCount(const std::vector<Token>& t, size_t open)
{
    if (rewriting::isPunct(t, open + 1, ")"))
        return 0;
    std::vector<std::pair<size_t, size_t>> arguments = rewriting::arguments(t, open);
    if (arguments.empty())
        return std::nullopt;
    return arguments.size();
}

} // namespace

FunctionDeclarations::FunctionDeclarations(const std::vector<Token>& program)
{
    int depth = 0;
    for (size_t k = 0; k < program.size(); ++k) {
        rewriting::trackBraceDepth(program, k, depth);
        if (depth != 0 || k == 0 || program[k].kind != Token::Ident || !rewriting::isPunct(program, k + 1, "(")
            || !(program[k - 1].kind == Token::Ident || rewriting::isPunct(program, k - 1, ">")))
            continue;
        firstLines_.emplace(program[k].text, program[k].line);
        std::vector<std::pair<size_t, size_t>> parameters = rewriting::arguments(program, k + 1);
        size_t most = parameters.size();
        if (most == 1 && parameters[0].second == parameters[0].first + 1 && program[parameters[0].first].text == "void")
            most = 0;
        size_t least = most;
        for (const auto& [begin, end] : parameters)
            for (size_t i = begin; i < end; ++i)
                if (rewriting::isPunct(program, i, "=")) {
                    --least;
                    break;
                }
        counts_[program[k].text].emplace_back(least, most);
    }
}

std::optional<int> FunctionDeclarations::firstLine(const std::string& name) const
{
    auto found = firstLines_.find(name);
    if (found == firstLines_.end())
        return std::nullopt;
    return found->second;
}

bool FunctionDeclarations::takes(const std::string& name, size_t count) const
{
    auto found = counts_.find(name);
    if (found == counts_.end())
        return true;
    for (const auto& [least, most] : found->second)
        if (least <= count && count <= most)
            return true;
    return false;
}

std::optional<size_t> argumentsOfCallOnLine(const std::string& text, int line, const std::string& name, bool method)
{
    size_t start = 0;
    for (int n = 1; n < line && start != std::string::npos; ++n) {
        start = text.find('\n', start);
        start = start == std::string::npos ? start : start + 1;
    }
    if (line < 1 || start == std::string::npos)
        return std::nullopt;
    const std::vector<Token> t = rewriting::lex(text.substr(start, text.find('\n', start) - start)).code;
    for (size_t k = 0; k + 1 < t.size(); ++k)
        if (t[k].kind == Token::Ident && t[k].text == name && rewriting::isPunct(t, k + 1, "(")
            && (k > 0 && rewriting::isPunct(t, k - 1, ".")) == method)
            return argumentCount(t, k + 1);
    return std::nullopt;
}

} // namespace d3d11gl
