#include "platform/d3d11/compiler/NegatedComparisons.h"

#include "platform/d3d11/compiler/NameTable.h"

namespace d3d11gl::rewriting {

namespace {

// "bool", "bool3", "bool2x2".
bool isBoolTypeName(const std::string& name)
{
    if (name.compare(0, 4, "bool") != 0)
        return false;
    std::string rest = name.substr(4);
    auto dimension = [](char c) { return c >= '1' && c <= '4'; };
    return rest.empty() || (rest.size() == 1 && dimension(rest[0]))
        || (rest.size() == 3 && dimension(rest[0]) && rest[1] == 'x' && dimension(rest[2]));
}


// True when the token before `i` ends a cast `(type)`.
bool afterCast(const std::vector<Token>& t, size_t i)
{
    return i >= 3 && isPunct(t, i - 1, ")") && t[i - 2].kind == Token::Ident && isPunct(t, i - 3, "(")
        && isNumericTypeName(t[i - 2].text);
}

// The last token of the bool operand that starts at `at`: a comparison in
// parentheses, a cast to a bool type and what it casts, or a name (and
// members and elements of it) of a bool type; npos for anything else.
size_t boolOperandEnd(const FileContext& file, size_t at)
{
    const std::vector<Token>& t = file.tokens;
    if (isPunct(t, at, "(")) {
        size_t close = matching(t, at);
        if (close == std::string::npos)
            return std::string::npos;
        if (isBooleanGroup(t, at, close))
            return close;
        // A cast to bool of a postfix expression: `(bool)v.y`.
        if (close == at + 2 && isBoolTypeName(t[at + 1].text) && close + 1 < t.size()) {
            size_t end = close + 1;
            if (isPunct(t, end, "("))
                return matching(t, end);
            if (t[end].kind != Token::Ident && t[end].kind != Token::Number)
                return std::string::npos;
            while (end + 2 < t.size() && isPunct(t, end + 1, ".") && t[end + 2].kind == Token::Ident)
                end += 2;
            return end;
        }
        return std::string::npos;
    }
    if (at >= t.size() || t[at].kind != Token::Ident)
        return std::string::npos;
    if (t[at].text == "true" || t[at].text == "false")
        return at; // a literal: `-true` is -1
    size_t end = at;
    while (end + 1 < t.size()) {
        if (isPunct(t, end + 1, "[")) {
            size_t close = matching(t, end + 1);
            if (close == std::string::npos)
                return std::string::npos;
            end = close;
        } else if (isPunct(t, end + 1, ".") && end + 2 < t.size() && t[end + 2].kind == Token::Ident) {
            end += 2;
        } else {
            break;
        }
    }
    if (isPunct(t, end + 1, "("))
        return std::string::npos; // a call
    auto type = file.names.typeOf(t, at, end);
    if (!type || !type->dims.empty() || !isBoolTypeName(file.names.resolved(type->type)))
        return std::string::npos;
    return end;
}

void negation(const FileContext& file, std::vector<Edit>& edits, size_t i)
{
    const std::vector<Token>& t = file.tokens;
    bool minus = isPunct(t, i, "-") || (t[i].kind == Token::Ident && file.negating.count(t[i].text));
    if (!minus || (i > 0 && endsOperand(t[i - 1]) && !afterCast(t, i)))
        return;
    size_t end = boolOperandEnd(file, i + 1);
    if (end == std::string::npos)
        return;
    edits.push_back({t[i].begin, t[i].end - t[i].begin, "(0-"});
    edits.push_back({t[end].end, 0, ")"});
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
