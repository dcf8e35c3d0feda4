#include "platform/d3d11/compiler/StageRegisters.h"

#include "platform/d3d11/compiler/ConstantExpression.h"
#include "platform/d3d11/compiler/SourceScanner.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace d3d11gl {

bool validRegisterProfile(const std::string& name)
{
    static const char* const stages[] = {"vs", "ps", "gs", "hs", "ds", "cs"};
    static const char* const versions[] = {"", "_4_0", "_4_1", "_5_0", "_4_0_level_9_1", "_4_0_level_9_2",
        "_4_0_level_9_3"};
    for (const char* stage : stages)
        for (const char* version : versions)
            if (name == std::string(stage) + version)
                return true;
    return false;
}

bool isRegisterProfile(const std::string& name)
{
    std::string lowered = rewriting::lowerCase(name);
    static const char* const stages[] = {"vs", "ps", "gs", "hs", "ds", "cs"};
    for (const char* stage : stages)
        if (lowered.rfind(stage, 0) == 0 && (lowered.size() == 2 || lowered[2] == '_'))
            return true;
    return false;
}

namespace {

// A register's offset: a constant expression of literals, `true` and
// `false`: + - * / and parentheses, computed as Direct3D's compiler folds it
// (integers as integers, in floating point once a float literal takes part)
// and taken toward zero (`c0[0.6 + 0.6]` is c1); nothing when it is anything
// else, or when an integer overflows on the way.
struct OffsetValue {
    long long integer = 0;
    double real = 0;
    bool isFloat = false;
    double asReal() const { return isFloat ? real : double(integer); }
};

OffsetValue ofReal(double r)
{
    return OffsetValue{0, r, true};
}

// `op` of two values: in floating point when either is a float.
std::optional<OffsetValue> offsetOperation(const std::string& op, const OffsetValue& a, const OffsetValue& b)
{
    if (a.isFloat || b.isFloat) {
        const double x = a.asReal(), y = b.asReal();
        if (op == "+")
            return ofReal(x + y);
        if (op == "-")
            return ofReal(x - y);
        if (op == "*")
            return ofReal(x * y);
        return y != 0 ? std::optional<OffsetValue>(ofReal(x / y)) : std::nullopt;
    }
    const long long x = a.integer, y = b.integer;
    long long v = 0;
    if (op == "*")
        return std::llabs(x) < (1ll << 30) && std::llabs(y) < (1ll << 30) ? std::optional<OffsetValue>(OffsetValue{x * y})
                                                                           : std::nullopt;
    if (op == "/")
        return y != 0 && !(x == LLONG_MIN && y == -1) ? std::optional<OffsetValue>(OffsetValue{x / y}) : std::nullopt;
    if (op == "+" ? __builtin_add_overflow(x, y, &v) : __builtin_sub_overflow(x, y, &v))
        return std::nullopt;
    return OffsetValue{v};
}

std::optional<OffsetValue> offsetNegation(const OffsetValue& v)
{
    return offsetOperation("-", OffsetValue{0}, v);
}

// `true`, `false`, a decimal integer of up to nine digits, or a float
// literal: digits with a point or an exponent, and an f or h suffix or none.
std::optional<OffsetValue> offsetLiteral(const std::string& text)
{
    if (text == "true")
        return OffsetValue{1};
    if (text == "false")
        return OffsetValue{0};
    if (!text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos)
        return OffsetValue{std::stoll(text)};
    std::string tk = text;
    if (!tk.empty() && (tk.back() == 'f' || tk.back() == 'F' || tk.back() == 'h' || tk.back() == 'H'))
        tk.pop_back();
    if (tk.empty() || (!std::isdigit(static_cast<unsigned char>(tk[0])) && tk[0] != '.')
        || tk.find_first_of(".eE") == std::string::npos || tk.find_first_of("xX") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double r = std::strtod(tk.c_str(), &end);
    if (end != tk.c_str() + tk.size())
        return std::nullopt;
    return ofReal(r);
}

const ConstantExpressionRules<OffsetValue> registerOffset{
    {{"+", "-"}, {"*", "/"}}, offsetOperation, offsetNegation, offsetLiteral};

// The offset `texts` spell, taken toward zero; none when they spell none or
// its value is past any register's.
std::optional<long long> offsetValue(const std::vector<std::string>& texts)
{
    std::optional<OffsetValue> v = constantExpressionValue(texts, registerOffset);
    if (!v)
        return std::nullopt;
    if (!v->isFloat)
        return v->integer;
    if (!(std::fabs(v->real) < 1e9))
        return std::nullopt;
    return static_cast<long long>(std::trunc(v->real));
}

} // namespace

std::string registerOperand(const std::vector<std::string>& texts)
{
    if (texts.empty() || texts[0].empty())
        return std::string();
    const std::string& tk = texts[0];
    const char registerClass = char(std::tolower(static_cast<unsigned char>(tk[0])));
    if (!std::strchr("tsbuc", registerClass))
        return std::string();
    size_t digits = tk.find_first_not_of("0123456789", 1);
    if (digits == std::string::npos)
        digits = tk.size();
    // Letters after the class need a number between them ("samply" is none).
    if (digits > 7 || (digits < tk.size() && (registerClass == 'b' || digits == 1)))
        return std::string();
    for (size_t k = digits; k < tk.size(); ++k)
        if (!std::isalnum(static_cast<unsigned char>(tk[k])) && tk[k] != '_')
            return std::string();
    long long index = digits > 1 ? std::stoll(tk.substr(1, digits - 1)) : 0;
    size_t end = texts.size();
    if (size_t comma = std::find(texts.begin(), texts.end(), ",") - texts.begin(); comma < texts.size()) {
        // "t1, space0": the space is Shader Model 5.1's and left aside.
        if (comma + 2 != texts.size() || texts[comma + 1].rfind("space", 0) != 0)
            return std::string();
        end = comma;
    }
    if (end > 1) {
        if (texts[1] != "[" || texts[end - 1] != "]")
            return std::string();
        std::vector<std::string> offset(texts.begin() + 2, texts.begin() + long(end) - 1);
        std::optional<long long> added = offsetValue(offset);
        if (!added)
            return std::string();
        index += *added;
    }
    if (index < 0 || index > 999999)
        return std::string();
    return std::string(1, registerClass) + std::to_string(index);
}

int registerProfileFit(const std::string& profile, const std::string& target)
{
    if (profile.empty())
        return 0;
    std::string lowered = rewriting::lowerCase(profile);
    std::string wanted = rewriting::lowerCase(target);
    if (lowered == wanted)
        return 2;
    // Direct3D's compiler applies a stage's 4_0 profile to the later
    // targets of that stage too (ps_4_0 to ps_4_1 and ps_5_0), as it applies
    // the stage alone; 4_1 applies to no other target.
    if (lowered.size() == 6 && lowered.compare(2, 4, "_4_0") == 0 && wanted.compare(0, 2, lowered, 0, 2) == 0
        && (wanted.compare(2, 4, "_4_1") == 0 || wanted.compare(2, 4, "_5_0") == 0))
        return 1;
    return lowered.size() == 2 && wanted.compare(0, 2, lowered) == 0 ? 1 : -1;
}

namespace rewriting {

namespace {

struct Clause {
    size_t colon = 0;   // token index of the `:` (of `register` when it has none)
    size_t close = 0;   // of the `)`
    size_t profile = 0; // of the profile; 0 when none
    size_t operand = 0; // of the register's first token
    char registerClass = 0;
    int fit = 0;
};

// `register ( ... )` at token `reg`, or nothing.
bool registerAt(const std::vector<Token>& t, size_t reg, const std::string& target, Clause& out)
{
    if (reg + 1 >= t.size() || t[reg].kind != Token::Ident || t[reg].text != "register" || !isPunct(t, reg + 1, "("))
        return false;
    size_t close = matching(t, reg + 1);
    if (close == std::string::npos)
        return false;
    out = Clause{reg, close, 0, 0, 0, 0};
    size_t first = reg + 2;
    if (first + 1 < close && t[first].kind == Token::Ident && isPunct(t, first + 1, ",")
        && isRegisterProfile(t[first].text)) {
        out.profile = first;
        out.fit = registerProfileFit(t[first].text, target);
        first += 2;
    } else if (first + 1 < close && t[first].kind == Token::Ident && isPunct(t, first + 1, "[")
               && validRegisterProfile(t[first].text)) {
        // A profile with an offset in brackets (`register(ps[5], c1)`):
        // Direct3D's compiler takes it and applies the register to no target.
        size_t bracket = matching(t, first + 1);
        if (bracket != std::string::npos && bracket + 1 < close && isPunct(t, bracket + 1, ",")) {
            out.profile = first;
            out.fit = -1;
            first = bracket + 2;
        }
    }
    if (first < close && t[first].kind == Token::Ident && !t[first].text.empty())
        out.registerClass = char(std::tolower(static_cast<unsigned char>(t[first].text[0])));
    out.operand = first;
    return true;
}

// The register of `c` as glslang reads it, where it is written in a form of
// Direct3D's that glslang refuses ("c[1 + 1]", "t0[2]", "c1manymanyletters",
// "c"): a class letter and its number.
void plainOperand(const std::string& text, const std::vector<Token>& t, const Clause& c, std::vector<Edit>& edits)
{
    if (c.operand >= c.close)
        return;
    std::vector<std::string> texts;
    for (size_t k = c.operand; k < c.close; ++k)
        texts.push_back(t[k].text);
    std::string plain = registerOperand(texts);
    if (plain.empty() || (c.operand + 1 == c.close && lowerCase(t[c.operand].text) == plain))
        return;
    if (plain[0] != 'c' && plain[0] != 'b' && plain[0] != 't' && plain[0] != 's' && plain[0] != 'u')
        return;
    if (size_t comma = std::find(texts.begin(), texts.end(), ",") - texts.begin(); comma < texts.size())
        return; // "t1, space0" is glslang's own form
    Edit e = blankEdit(text, t[c.operand].begin, t[c.close - 1].end);
    e.text.replace(0, plain.size(), plain);
    edits.push_back(std::move(e));
}

// Whether Direct3D's compiler drops the register of `c` on a variable of a
// number type: a b register written in a form that names none
// ("banana", "b0manymanyletters"), which it takes from any global of numbers
// and places nothing by (a constant buffer refuses it).
bool droppedOnNumbers(const std::vector<Token>& t, const Clause& c)
{
    if (c.registerClass != 'b' || c.operand >= c.close)
        return false;
    std::vector<std::string> texts;
    for (size_t k = c.operand; k < c.close; ++k)
        texts.push_back(t[k].text);
    return registerOperand(texts).empty();
}

// The name declared before the `:` at `colon` (`a` of `float a[2] :`), or
// an empty string.
std::string declaredName(const std::vector<Token>& t, size_t colon)
{
    size_t k = colon;
    while (k > 0 && isPunct(t, k - 1, "]")) {
        size_t open = opening(t, k - 1);
        if (open == std::string::npos)
            return std::string();
        k = open;
    }
    return k > 0 && t[k - 1].kind == Token::Ident ? t[k - 1].text : std::string();
}

// `: register ( ... )` at token `colon`, or nothing.
bool clauseAt(const std::vector<Token>& t, size_t colon, const std::string& target, Clause& out)
{
    if (!isPunct(t, colon, ":") || !registerAt(t, colon + 1, target, out))
        return false;
    out.colon = colon;
    return true;
}

} // namespace

std::vector<Edit> stageRegisterEdits(
    const std::string& text, const std::vector<Token>& t, const std::string& target, const SourceFacts* facts)
{
    std::vector<Edit> edits;
    for (size_t i = 0; i < t.size(); ++i) {
        // A macro's `register(ps, x)` whose colon stands where it is used:
        // the profile goes where it applies; where it does not, the register
        // stays for glslang, and the declaration scan leaves it out.
        if (Clause bare; (i == 0 || !isPunct(t, i - 1, ":")) && registerAt(t, i, target, bare)) {
            if (bare.profile != 0 && bare.fit >= 0)
                edits.push_back(blankEdit(text, t[bare.profile].begin, t[bare.profile + 1].end));
            plainOperand(text, t, bare, edits);
            continue;
        }
        std::vector<Clause> run;
        for (Clause c; clauseAt(t, i, target, c); i = c.close + 1)
            run.push_back(c);
        if (run.empty())
            continue;
        --i; // at the last `)` of the run
        bool numbers = false; // whether the declaration is of a variable of a number type
        if (facts != nullptr) {
            auto declared = facts->variables.find(declaredName(t, run.front().colon));
            numbers = declared != facts->variables.end() && isNumericTypeName(declared->second.typeName);
        }
        // A clause that stays: its register as glslang reads it, or none
        // where Direct3D drops it.
        auto keep = [&](const Clause& c) {
            if (numbers && droppedOnNumbers(t, c))
                edits.push_back(blankEdit(text, t[c.colon].begin, t[c.close].end));
            else
                plainOperand(text, t, c, edits);
        };
        bool profiled = false;
        std::map<char, int> best; // register class -> best fit
        for (const Clause& c : run) {
            profiled = profiled || c.profile != 0;
            auto [at, added] = best.emplace(c.registerClass, c.fit);
            if (!added && c.fit > at->second)
                at->second = c.fit;
        }
        if (!profiled) {
            for (const Clause& c : run)
                keep(c);
            continue;
        }
        std::map<char, size_t> last; // of the best fit, the last clause stays
        for (size_t k = 0; k < run.size(); ++k)
            if (run[k].fit >= 0 && run[k].fit == best[run[k].registerClass])
                last[run[k].registerClass] = k;
        for (size_t k = 0; k < run.size(); ++k) {
            const Clause& c = run[k];
            int wanted = best[c.registerClass];
            if (c.fit < 0 || c.fit < wanted || last[c.registerClass] != k) {
                edits.push_back(blankEdit(text, t[c.colon].begin, t[c.close].end));
                continue;
            }
            if (numbers && droppedOnNumbers(t, c)) {
                edits.push_back(blankEdit(text, t[c.colon].begin, t[c.close].end));
                continue;
            }
            if (c.profile != 0)
                edits.push_back(blankEdit(text, t[c.profile].begin, t[c.profile + 1].end));
            plainOperand(text, t, c, edits);
        }
    }
    return edits;
}

} // namespace rewriting

} // namespace d3d11gl
