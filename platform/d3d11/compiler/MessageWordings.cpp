#include "platform/d3d11/compiler/MessageWordings.h"

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <cstdlib>
#include <vector>

namespace d3d11gl {

namespace {

using rewriting::Token;

// The function of `tokens` whose body holds line `line`, with its result
// type as written; none at the top level.
struct Enclosing {
    std::string name;
    std::string result;
};

std::optional<Enclosing> functionAround(
    const std::vector<Token>& tokens, const rewriting::NameTable& names, int line)
{
    for (const rewriting::FunctionSpan& f : names.functionSpans()) {
        if (f.body == std::string::npos || tokens[f.body].line > line || tokens[f.end].line < line || f.open == 0)
            continue;
        // The result type is the name before the function's, past its
        // attributes and modifiers.
        const size_t name = f.open - 1;
        size_t type = name;
        while (type > f.start && tokens[type - 1].kind != Token::Ident && !rewriting::isPunct(tokens, type - 1, ">"))
            --type;
        std::string result;
        if (type > f.start && rewriting::isPunct(tokens, name - 1, ">")) {
            const size_t open = rewriting::opening(tokens, name - 1);
            result = rewriting::joined(tokens, open == std::string::npos ? name - 1 : open - 1, name);
        } else if (name > f.start) {
            result = tokens[name - 1].text;
        }
        return Enclosing{tokens[name].text, result};
    }
    return std::nullopt;
}

// The type of the value `return name;` on line `line` returns, when it is
// a variable's; else empty.
std::string returnedVariableType(const std::vector<Token>& tokens, const rewriting::NameTable& names, int line)
{
    for (size_t k = 0; k + 2 < tokens.size(); ++k) {
        if (tokens[k].line != line || tokens[k].text != "return" || tokens[k + 1].kind != Token::Ident
            || !rewriting::isPunct(tokens, k + 2, ";"))
            continue;
        const rewriting::DeclaredName* variable = names.variable(tokens[k + 1].text, k + 1);
        if (!variable)
            return {};
        std::string type = variable->type;
        for (int dim : variable->dims)
            type += dim < 0 ? "[]" : "[" + std::to_string(dim) + "]";
        return type;
    }
    return {};
}

// `'what' :  rest` -> rest, when the message's quoted name is `what`.
std::optional<std::string> after(const std::string& text, const std::string& what)
{
    const std::string prefix = "'" + what + "' : ";
    if (text.rfind(prefix, 0) != 0)
        return std::nullopt;
    size_t rest = prefix.size();
    while (rest < text.size() && text[rest] == ' ')
        ++rest;
    return text.substr(rest);
}

} // namespace

std::optional<std::string> inDirect3DsTerms(const std::string& text, const std::string& source, int line)
{
    // "'=' :  cannot convert from 'float4' to 'V'": of an initialisation, an
    // assignment and an operator's operands alike.
    if (size_t from = text.find(" cannot convert from '"); from != std::string::npos && text[0] == '\''
        && text.find("' : ") != std::string::npos && text.find("' : ") < from)
        return "X3017: cannot implicitly convert from '"
            + text.substr(text.find_first_not_of(' ', from + 22)); // glslang's ' const string'
    static const std::string noValue = "'' : function does not return a value: ";
    if (text.rfind(noValue, 0) == 0) {
        std::string name = text.substr(noValue.size());
        if (!name.empty() && name[0] == '@') // glslang's name of the entry point's own body
            name.erase(0, 1);
        return "X3080: '" + name + "': function must return a value";
    }
    if (auto rest = after(text, "assign")) {
        if (*rest == "l-value required (can't modify a const)")
            return "X3025: l-value specifies const object";
        if (rest->rfind("l-value required \"", 0) == 0 && rest->find("(can't modify a uniform)") != std::string::npos)
            return "X3025: global variables are implicitly constant, enable compatibility mode to allow modification";
        if (*rest == "l-value required")
            return "cannot assign to this expression: it is not a variable, a member or an element of one";
    }
    if (auto rest = after(text, "["); rest && rest->rfind("array index out of range", 0) == 0)
        return "X3504: array index out of bounds";
    const bool voidReturn = text == "'return' : void function cannot return a value";
    const bool returnType = text == "'return' : type does not match, or is not convertible to, the function's return type";
    const bool argument = text.rfind("'' : cannot convert input argument, argument ", 0) == 0;
    if (!voidReturn && !returnType && !argument)
        return std::nullopt;
    const std::vector<Token> tokens = rewriting::lex(source).code;
    const rewriting::NameTable names(tokens);
    const std::optional<Enclosing> function = functionAround(tokens, names, line);
    if (voidReturn)
        return function ? "X3079: '" + function->name + "': void functions cannot return a value"
                        : "a void function cannot return a value";
    if (argument) {
        const std::string number = text.substr(text.rfind(' ') + 1);
        const int index = std::atoi(number.c_str()) + 1;
        return "argument " + std::to_string(index) + " of the call cannot be converted to its parameter's type";
    }
    const std::string returned = returnedVariableType(tokens, names, line);
    if (function && !returned.empty() && !function->result.empty())
        return "X3017: cannot implicitly convert from '" + returned + "' to '" + function->result + "'";
    if (function && !function->result.empty())
        return "'" + function->name + "': the value returned cannot be converted to the function's return type '"
            + function->result + "'";
    return "the value returned cannot be converted to the function's return type";
}

} // namespace d3d11gl
