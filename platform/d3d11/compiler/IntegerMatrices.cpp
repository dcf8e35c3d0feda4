#include "platform/d3d11/compiler/IntegerMatrices.h"

#include "platform/d3d11/compiler/ArgumentTypes.h"

#include "platform/d3d11/compiler/StringHelpers.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace d3d11gl::rewriting {

namespace {

// The length of a vector swizzle ("y", "xy", "rgb"), or 0.
size_t vectorSwizzle(const std::string& name)
{
    if (name.empty() || name.size() > 4)
        return 0;
    bool xyzw = name.find_first_not_of("xyzw") == npos;
    bool rgba = name.find_first_not_of("rgba") == npos;
    return xyzw || rgba ? name.size() : 0;
}

class IntegerMatrixStep {
public:
    IntegerMatrixStep(const std::vector<Token>& t, const NameTable& names, const SourceFacts& facts)
        : t_(t), names_(names), facts_(facts)
    {
    }

    std::vector<Edit> run()
    {
        for (size_t i = 0; i < t_.size(); ++i)
            access(i);
        return std::move(edits_);
    }

private:
    // The integer matrix the name at `i` is, when it is one.
    std::optional<IntegerMatrix> matrixAt(size_t i) const
    {
        auto fromDeclared = [this](const DeclaredName* d) -> std::optional<IntegerMatrix> {
            IntegerMatrix m;
            if (!d || !integerMatrixType(names_.resolved(d->type), m))
                return std::nullopt;
            m.arrayDimensions = uint32_t(d->dims.size());
            return m;
        };
        bool member = i > 0 && isPunct(t_, i - 1, ".");
        // What the scan of the preprocessed program says of the name: an
        // integer matrix wherever it is declared (a macro for its type
        // included), or nothing.
        const auto& known = member ? facts_.integerMatrixMembers : facts_.integerMatrices;
        auto found = known.find(t_[i].text);
        std::optional<IntegerMatrix> scanned;
        if (found != known.end())
            scanned = found->second;
        // The declaration the table of names finds where the name stands;
        // one of another type that the program always declares as an
        // integer matrix has a macro for its type.
        const DeclaredName* declared = nullptr;
        if (member && i >= 2) {
            // The member of the structure the expression before the "." is.
            size_t start = postfixStart(t_, i - 2);
            if (start != npos)
                if (auto base = names_.typeOf(t_, start, i - 2); base && base->dims.empty())
                    declared = names_.member(names_.resolved(base->type), t_[i].text);
        } else if (!member) {
            declared = names_.variable(t_[i].text, i);
        }
        if (declared)
            if (auto m = fromDeclared(declared); m || !scanned)
                return m;
        return scanned;
    }

    void access(size_t i)
    {
        if (wholeCompoundStore(i))
            return;
        // An element, a row or a swizzle of a matrix (or of an array of
        // them) follows its name.
        if (t_[i].kind != Token::Ident || !(isPunct(t_, i + 1, "[") || isPunct(t_, i + 1, ".")))
            return;
        if (names_.declares(i))
            return; // the name a declaration gives, as the table of names read it
        std::optional<IntegerMatrix> found = matrixAt(i);
        if (!found)
            return;
        const IntegerMatrix& m = *found;
        size_t at = i + 1;
        for (uint32_t d = 0; d < m.arrayDimensions; ++d) {
            if (!isPunct(t_, at, "["))
                return; // the whole array
            at = matching(t_, at);
            if (at == npos)
                return;
            ++at;
        }
        size_t last = npos;
        size_t width = 0;
        bool row = false;
        if (isPunct(t_, at, "[")) {
            last = matching(t_, at);
            width = m.columns; // a row
            row = true;
            if (last != npos && isPunct(t_, last + 1, "[")) {
                last = matching(t_, last + 1);
                width = 1;
                row = false;
            }
        } else if (isPunct(t_, at, ".") && at + 1 < t_.size() && t_[at + 1].kind == Token::Ident) {
            width = matrixElementCount(t_[at + 1].text);
            last = at + 1;
        }
        if (last == npos || width == 0)
            return; // the whole matrix
        size_t start = postfixStart(t_, i);
        if (start == npos)
            return;
        // What is written to may be the row's elements: m[1].y, m[1].xy.
        size_t target = last, targetWidth = width;
        if (row && isPunct(t_, last + 1, ".") && last + 2 < t_.size() && t_[last + 2].kind == Token::Ident
            && vectorSwizzle(t_[last + 2].text) > 0) {
            target = last + 2;
            targetWidth = vectorSwizzle(t_[last + 2].text);
        }
        auto typeOfWidth = [&m](size_t n) { return m.element + (n > 1 ? std::to_string(n) : std::string()); };
        if (isStore(start, target)) {
            compoundStore(start, target, typeOfWidth(targetWidth));
            return;
        }
        if (outputArgument(start, target, typeOfWidth(targetWidth)) != Output::None)
            return;
        const std::string type = typeOfWidth(width);
        edits_.push_back({t_[start].begin, 0, type + "("});
        edits_.push_back({t_[last].end, 0, ")"});
    }

    // `m op= e` of a whole integer matrix (a variable, a member, or an
    // element of an array of them, `a[1] <<= 2`) becomes `m = T(m) op (e)`,
    // as compoundStore writes it. True where the name at `i` is one so
    // stored.
    bool wholeCompoundStore(size_t i)
    {
        if (t_[i].kind != Token::Ident || names_.declares(i))
            return false;
        std::optional<IntegerMatrix> m = matrixAt(i);
        if (!m || m->element == "bool")
            return false;
        // The array's indices, down to one matrix.
        size_t last = i;
        for (uint32_t d = 0; d < m->arrayDimensions; ++d) {
            if (!isPunct(t_, last + 1, "["))
                return false;
            last = matching(t_, last + 1);
            if (last == npos)
                return false;
        }
        size_t opEnd = 0;
        if (compoundOperator(last + 1, opEnd).empty())
            return false;
        const size_t start = postfixStart(t_, i);
        if (start == npos)
            return false;
        compoundStore(start, last, m->element + std::to_string(m->rows) + "x" + std::to_string(m->columns));
        return true;
    }

    // True when the expression from `start` to `last` is written to.
    bool isStore(size_t start, size_t last) const
    {
        if (start > 0 && (isPunct(t_, start - 1, "++") || isPunct(t_, start - 1, "--")))
            return true;
        static const char* const stores[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "++", "--"};
        for (const char* op : stores)
            if (isPunct(t_, last + 1, op))
                return true;
        // <<= and >>= are lexed as a shift and "=".
        return (isPunct(t_, last + 1, "<<") || isPunct(t_, last + 1, ">>")) && isPunct(t_, last + 2, "=")
            && t_[last + 2].begin == t_[last + 1].end;
    }

    // `x op= e` on an integer matrix, its row or its element becomes
    // `x = type(x) op (e)`, the operation HLSL defines it as: on integers
    // integer arithmetic (a shift or bit operation on the stand-in would
    // not compile), with a float e (a whole number too: `m *= 2.0`) the
    // float operation whose value the store converts. Left alone where x
    // has side effects or e has no clear end.
    void compoundStore(size_t start, size_t last, const std::string& type)
    {
        const auto& t = t_;
        const size_t op = last + 1;
        size_t opEnd = op;
        const std::string binary = compoundOperator(op, opEnd);
        if (binary.empty())
            return;
        if (hasEffects(start, last))
            return;
        size_t end = opEnd + 1;
        for (; end < t.size(); ++end) {
            if (t[end].kind == Token::Punct && (t[end].text == "(" || t[end].text == "[" || t[end].text == "{")) {
                end = matching(t, end);
                if (end == npos)
                    return;
                continue;
            }
            if (isPunct(t, end, ";") || isPunct(t, end, ",") || isPunct(t, end, ")") || isPunct(t, end, "]")
                || isPunct(t, end, "}"))
                break;
        }
        if (end >= t.size() || end == opEnd + 1)
            return;
        // A bool added or multiplied stays the store's own conversion of it
        // (`m + b` of a bool takes no operator).
        if (binary == "+" || binary == "-" || binary == "*")
            if (auto value = typeOfArgument(t, names_, opEnd + 1, end); value && value->rfind("bool", 0) == 0)
                return;
        edits_.push_back({t[op].begin, t[opEnd].end - t[op].begin,
            "= " + type + "(" + joined(t, start, last + 1) + ") " + binary + " ("});
        // Not ")": a read of an integer matrix that ends `e` closes its own
        // conversion at the same place, and one edit asked twice is made
        // once.
        edits_.push_back({t[end - 1].end, 0, " )"});
    }

    // The binary operator of the compound assignment whose operator starts
    // at `op` ("*" of "*="), its last token at `opEnd`; empty for another
    // token.
    std::string compoundOperator(size_t op, size_t& opEnd) const
    {
        static const char* const operators[] = {"/=", "%=", "&=", "|=", "^=", "*=", "+=", "-="};
        opEnd = op;
        for (const char* o : operators)
            if (isPunct(t_, op, o))
                return std::string(o, 1);
        // <<= and >>= are lexed as a shift and "=".
        if ((isPunct(t_, op, "<<") || isPunct(t_, op, ">>")) && isPunct(t_, op + 1, "=")
            && t_[op + 1].begin == t_[op].end) {
            opEnd = op + 1;
            return t_[op].text;
        }
        return std::string();
    }

    // True when evaluating [start, last] again could change something.
    bool hasEffects(size_t start, size_t last) const
    {
        for (size_t k = start; k <= last; ++k)
            if (isPunct(t_, k, "++") || isPunct(t_, k, "--") || isPunct(t_, k, "(") || isPunct(t_, k, "="))
                return true;
        return false;
    }

    // An element or row [start, last] of an integer matrix handed to an
    // `out` or `inout` parameter: the statement that holds the call gets an
    // integer temporary of `type` in its place, read from the matrix before
    // the statement and written back after it. Where no statement can take
    // the temporary (the call is part of a condition, or the element's index
    // has effects), the argument is left as written, and glslang refuses it
    // with a message: read through a conversion, it would crash glslang.
    enum class Output { None, Placed, Unplaced };
    Output outputArgument(size_t start, size_t last, const std::string& type)
    {
        if (start == 0 || !(isPunct(t_, start - 1, "(") || isPunct(t_, start - 1, ","))
            || !(isPunct(t_, last + 1, ")") || isPunct(t_, last + 1, ",")))
            return Output::None;
        // The call's "(" and the argument's index in it.
        const size_t open = enclosingOpening(t_, start);
        if (open == npos || open == 0 || !isPunct(t_, open, "(") || t_[open - 1].kind != Token::Ident
            || (open >= 2 && isPunct(t_, open - 2, ".")))
            return Output::None;
        const auto args = arguments(t_, open);
        const auto argument = std::find_if(args.begin(), args.end(), [start](const auto& a) { return a.first == start; });
        if (argument == args.end())
            return Output::None;
        const size_t index = size_t(argument - args.begin());
        const auto* declarations = names_.function(t_[open - 1].text);
        if (!declarations || declarations->empty())
            return Output::None;
        for (const auto& parameters : *declarations)
            if (index >= parameters.size() || !parameters[index].output)
                return Output::None;
        if (hasEffects(start, last))
            return Output::Unplaced;
        // The statement: from after the ";", "{" or "}" before the call to
        // its ";". One that is the body of an if, else, for or while is put
        // in braces with the temporary; one inside a condition is left.
        auto isControl = [this](size_t o) {
            return o > 0 && t_[o - 1].kind == Token::Ident
                && (t_[o - 1].text == "if" || t_[o - 1].text == "for" || t_[o - 1].text == "while");
        };
        size_t begin = open - 1;
        while (begin > 0) {
            const size_t b = begin - 1;
            if (isPunct(t_, b, ";") || isPunct(t_, b, "{") || isPunct(t_, b, "}")
                || (t_[b].kind == Token::Ident && (t_[b].text == "else" || t_[b].text == "do")))
                break;
            if (isPunct(t_, b, "]") || isPunct(t_, b, ")")) {
                size_t o = opening(t_, b);
                if (o == npos)
                    return Output::Unplaced;
                if (isPunct(t_, b, ")") && isControl(o))
                    break; // the body of an if, for or while
                begin = o;
                continue;
            }
            if (isPunct(t_, b, "(") && isControl(b))
                return conditionArgument(open, start, last, type, b - 1);
            if (isPunct(t_, b, "(") && b != open)
                return Output::Unplaced; // a call or a group around the call
            if (isPunct(t_, b, ","))
                return Output::Unplaced;
            if (isPunct(t_, b, ":") && isCaseLabel(b))
                break; // the statement after a case label
            --begin;
        }
        // A ";" inside a for's parentheses ends no statement of a block.
        for (size_t k = begin; k-- > 0 && !isPunct(t_, k, "{") && !isPunct(t_, k, "}");) {
            if (isPunct(t_, k, ")")) {
                k = opening(t_, k);
                if (k == npos)
                    return Output::Unplaced;
            } else if (isPunct(t_, k, "(")) {
                return Output::Unplaced;
            }
        }
        bool braces = begin > 0 && !isPunct(t_, begin - 1, ";") && !isPunct(t_, begin - 1, "{")
            && !isPunct(t_, begin - 1, "}");
        const size_t end = nextOutsideGroups(t_, open, {";"});
        if (end == npos)
            return Output::Unplaced;
        // A call with a result writes the argument back as it returns, before
        // the rest of the statement reads it.
        if (const std::string result = names_.resultType(t_[open - 1].text); !result.empty() && result != "void")
            return writtenBackAtTheCall(open, start, last, type, result, begin, braces ? end : npos);
        const std::string value = joined(t_, start, last + 1);
        const std::string temporary = "d3d11gl_argument" + std::to_string(temporaries_++);
        edits_.push_back({t_[begin].begin, 0,
            std::string(braces ? "{ " : "") + type + " " + temporary + " = " + type + "(" + value + "); "});
        edits_.push_back({t_[start].begin, t_[last].end - t_[start].begin, temporary});
        edits_.push_back({t_[end].end, 0, " " + value + " = " + temporary + ";" + (braces ? " }" : "")});
        return Output::Placed;
    }

    // True when the ":" at `colon` ends a case or default label.
    bool isCaseLabel(size_t colon) const
    {
        for (size_t k = colon; k-- > 0;) {
            if (t_[k].kind == Token::Ident && (t_[k].text == "case" || t_[k].text == "default"))
                return true;
            if (isPunct(t_, k, ";") || isPunct(t_, k, "{") || isPunct(t_, k, "}") || isPunct(t_, k, "?"))
                return false;
        }
        return false;
    }

    // The call whose "(" is at `open`, in the statement that starts at
    // `begin`, hands [start, last] to an output parameter: the temporaries
    // are declared before the statement, and the call becomes
    // `(t = type(value), r = call(t), value = t, r)`. A statement that is the
    // body of another, ending at `bodyEnd`, is put in braces with them.
    Output writtenBackAtTheCall(size_t open, size_t start, size_t last, const std::string& type,
        const std::string& result, size_t begin, size_t bodyEnd)
    {
        const size_t name = open - 1;
        const size_t close = matching(t_, open);
        if (close == npos)
            return Output::Unplaced;
        const std::string value = joined(t_, start, last + 1);
        const std::string n = std::to_string(temporaries_++);
        const std::string temporary = "d3d11gl_argument" + n, returned = "d3d11gl_result" + n;
        edits_.push_back({t_[begin].begin, 0,
            std::string(bodyEnd != npos ? "{ " : "") + type + " " + temporary + "; " + result + " " + returned + "; "});
        edits_.push_back({t_[name].begin, 0, "(" + temporary + " = " + type + "(" + value + "), " + returned + " = "});
        edits_.push_back({t_[start].begin, t_[last].end - t_[start].begin, temporary});
        edits_.push_back({t_[close].end, 0, ", " + value + " = " + temporary + ", " + returned + ")"});
        if (bodyEnd != npos)
            edits_.push_back({t_[bodyEnd].end, 0, " }"});
        return Output::Placed;
    }

    // The call whose "(" is at `open`, in the condition of the if or while
    // at `control`, hands [start, last] to an output parameter. The
    // temporaries are declared before the statement, and the call becomes
    // `(t = type(value), r = call(t), value = t, r)`, so that a loop's
    // condition writes back each time it is evaluated.
    Output conditionArgument(size_t open, size_t start, size_t last, const std::string& type, size_t control)
    {
        const size_t name = open - 1;
        const size_t close = matching(t_, open);
        const std::string result = names_.resultType(t_[name].text);
        if (close == npos || result.empty() || result == "void")
            return Output::Unplaced;
        // Only a statement of a block, not the body of another statement
        // nor the while of a do, can have declarations put before it.
        if (control > 0 && !isPunct(t_, control - 1, ";") && !isPunct(t_, control - 1, "{")
            && !isPunct(t_, control - 1, "}"))
            return Output::Unplaced;
        if (control > 0 && isPunct(t_, control - 1, "}")) {
            size_t body = opening(t_, control - 1);
            if (body == npos || (body > 0 && t_[body - 1].text == "do"))
                return Output::Unplaced;
        }
        const std::string value = joined(t_, start, last + 1);
        const std::string n = std::to_string(temporaries_++);
        const std::string temporary = "d3d11gl_argument" + n, returned = "d3d11gl_result" + n;
        edits_.push_back({t_[control].begin, 0, type + " " + temporary + "; " + result + " " + returned + "; "});
        edits_.push_back({t_[name].begin, 0, "(" + temporary + " = " + type + "(" + value + "), " + returned + " = "});
        edits_.push_back({t_[start].begin, t_[last].end - t_[start].begin, temporary});
        edits_.push_back({t_[close].end, 0, ", " + value + " = " + temporary + ", " + returned + ")"});
        return Output::Placed;
    }

    const std::vector<Token>& t_;
    const NameTable& names_;
    const SourceFacts& facts_;
    std::vector<Edit> edits_;
    int temporaries_ = 0;
};

} // namespace

std::vector<Edit> integerMatrixEdits(const FileContext& file)
{
    return IntegerMatrixStep(file.tokens, file.names, file.facts).run();
}

} // namespace d3d11gl::rewriting
