#include "platform/d3d11/compiler/ReturnPaths.h"

#include "platform/d3d11/compiler/RefusalLines.h"
#include "platform/d3d11/compiler/StringHelpers.h"

#include <cstdlib>

namespace d3d11gl {

namespace {

using rewriting::Token;

// What a statement does to the paths through it: `returns` when every path
// through it returns, `unsure` when a path returns where this reader does
// not follow it (a loop, a switch). `end` is the token after it.
struct Flow {
    size_t end = none;
    bool returns = false;
    bool unsure = false;
};

class PathReader {
public:
    explicit PathReader(const std::vector<Token>& t) : t_(t) {}

    // The statement that begins at `i`; npos in `end` where it cannot be read.
    Flow statement(size_t i, size_t limit) const
    {
        // Attributes of a statement: [unroll], [branch], [loop(4)]...
        while (i < limit && rewriting::isPunct(t_, i, "[")) {
            i = rewriting::matching(t_, i);
            if (i == none)
                return {};
            ++i;
        }
        if (i >= limit)
            return {};
        if (rewriting::isPunct(t_, i, "{"))
            return block(i);
        const std::string& word = t_[i].kind == Token::Ident ? t_[i].text : std::string();
        // A label of a switch's case: the statement after it.
        if (word == "case" || (word == "default" && rewriting::isPunct(t_, i + 1, ":"))) {
            size_t colon = i + 1;
            while (colon < limit && !rewriting::isPunct(t_, colon, ":"))
                ++colon;
            return colon < limit ? statement(colon + 1, limit) : Flow{};
        }
        if (word == "return") {
            Flow f = simple(i, limit);
            f.returns = true;
            return f;
        }
        if (word == "if")
            return conditional(i, limit);
        if (word == "for" || word == "while" || word == "switch") {
            const size_t close = rewriting::isPunct(t_, i + 1, "(") ? rewriting::matching(t_, i + 1) : none;
            if (close == none)
                return {};
            Flow body = statement(close + 1, limit);
            return {body.end, false, body.returns || body.unsure};
        }
        if (word == "do") {
            Flow body = statement(i + 1, limit);
            if (body.end == none || body.end >= limit || t_[body.end].text != "while")
                return {};
            Flow rest = simple(body.end, limit);
            return {rest.end, false, body.returns || body.unsure};
        }
        return simple(i, limit);
    }

    // The block whose "{" is at `open`.
    Flow block(size_t open) const
    {
        const size_t close = rewriting::matching(t_, open);
        if (close == none)
            return {};
        Flow out{close + 1, false, false};
        for (size_t i = open + 1; i < close;) {
            Flow f = statement(i, close);
            if (f.end == none)
                return {};
            out.unsure = out.unsure || f.unsure;
            if (f.returns) {
                out.returns = true;
                break;
            }
            i = f.end;
        }
        return out;
    }

private:
    // A statement up to its ";" (the groups in it read whole).
    Flow simple(size_t i, size_t limit) const
    {
        for (; i < limit; ++i) {
            if (rewriting::isPunct(t_, i, ";"))
                return {i + 1, false, false};
            if (t_[i].kind == Token::Punct && (t_[i].text == "(" || t_[i].text == "[" || t_[i].text == "{")) {
                i = rewriting::matching(t_, i);
                if (i == none)
                    return {};
            } else if (rewriting::isPunct(t_, i, "}")) {
                return {};
            }
        }
        return {};
    }

    Flow conditional(size_t i, size_t limit) const
    {
        const size_t close = rewriting::isPunct(t_, i + 1, "(") ? rewriting::matching(t_, i + 1) : none;
        if (close == none)
            return {};
        Flow then = statement(close + 1, limit);
        if (then.end == none)
            return {};
        const Constant condition = constantCondition(i + 2, close);
        Flow otherwise{then.end, false, false};
        if (then.end < limit && t_[then.end].text == "else") {
            otherwise = statement(then.end + 1, limit);
            if (otherwise.end == none)
                return {};
        }
        // Direct3D's compiler folds a constant condition before it follows
        // the paths: `if (1) { return x; }` returns, `if (0) ...` takes the
        // other branch alone.
        if (condition == Constant::True)
            return {otherwise.end, then.returns, then.unsure};
        if (condition == Constant::False)
            return {otherwise.end, otherwise.returns, otherwise.unsure};
        const bool unsure = then.unsure || otherwise.unsure || condition == Constant::Unknown;
        return {otherwise.end, then.returns && otherwise.returns, unsure};
    }

    // A condition of a single literal is known; one of literals and
    // operators alone is a constant this reader does not fold (Unknown);
    // one that names anything is no constant.
    enum class Constant { None, True, False, Unknown };
    Constant constantCondition(size_t first, size_t close) const
    {
        if (first + 1 == close) {
            const Token& only = t_[first];
            if (only.kind == Token::Number)
                return std::strtod(only.text.c_str(), nullptr) != 0.0 ? Constant::True : Constant::False;
            if (only.kind == Token::Ident && (only.text == "true" || only.text == "false"))
                return only.text == "true" ? Constant::True : Constant::False;
        }
        for (size_t k = first; k < close; ++k)
            if (t_[k].kind == Token::Ident && t_[k].text != "true" && t_[k].text != "false")
                return Constant::None;
        return first < close ? Constant::Unknown : Constant::None;
    }

    const std::vector<Token>& t_;
};

// Whether the function's result type, the name before its own past
// attributes and modifiers, is void.
bool returnsVoid(const std::vector<Token>& t, const rewriting::FunctionSpan& f)
{
    return f.open >= 2 && t[f.open - 2].text == "void";
}

} // namespace

std::string returnPathsRefused(const std::vector<Token>& program, const rewriting::NameTable& names,
    const std::function<TokenPlace(const Token&)>& place)
{
    const PathReader reader(program);
    std::string out;
    for (const rewriting::FunctionSpan& f : names.functionSpans()) {
        if (f.body == none || f.open < 2 || returnsVoid(program, f))
            continue;
        const Flow body = reader.block(f.body);
        if (body.end == none || body.returns || body.unsure)
            continue;
        const TokenPlace at = place(program[f.open - 1]);
        out += logLine(at, "X3507: '" + program[f.open - 1].text + "': Not all control paths return a value");
    }
    return out;
}

} // namespace d3d11gl
