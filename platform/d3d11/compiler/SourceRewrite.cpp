#include "platform/d3d11/compiler/SourceRewrite.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

namespace d3d11gl {

namespace {

struct Token {
    enum Kind { Ident, Number, Punct } kind = Punct;
    std::string text;
    size_t begin = 0;
    size_t end = 0;
    int line = 1;
};

// The code of one text: the tokens outside preprocessor directives, and the
// replacement list of each #define on its own (a rewrite never reaches from
// one into another).
struct Tokens {
    std::vector<Token> code;
    std::vector<std::vector<Token>> defines;
    std::set<std::string> negatingMacros;
};

bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

class Lexer {
public:
    explicit Lexer(const std::string& text) : s_(text) {}

    Tokens run()
    {
        Tokens out;
        bool lineStart = true;
        while (i_ < s_.size()) {
            if (skipSpaceAndComments(true, lineStart))
                continue;
            if (lineStart && s_[i_] == '#') {
                directive(out);
                lineStart = true;
                continue;
            }
            lineStart = false;
            out.code.push_back(token());
        }
        return out;
    }

private:
    // Skips one run of blanks, a comment or a line continuation; true when
    // something was skipped. A newline is skipped only when `newlines`.
    bool skipSpaceAndComments(bool newlines, bool& lineStart)
    {
        char c = s_[i_];
        if (c == '\n') {
            if (!newlines)
                return false;
            ++line_;
            ++i_;
            lineStart = true;
            return true;
        }
        if (c == '\\' && i_ + 1 < s_.size() && (s_[i_ + 1] == '\n' || s_[i_ + 1] == '\r')) {
            i_ += s_[i_ + 1] == '\r' && i_ + 2 < s_.size() && s_[i_ + 2] == '\n' ? 3 : 2;
            ++line_;
            return true;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i_;
            return true;
        }
        if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
            while (i_ < s_.size() && s_[i_] != '\n')
                ++i_;
            return true;
        }
        if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
            size_t close = s_.find("*/", i_ + 2);
            size_t stop = close == std::string::npos ? s_.size() : close + 2;
            line_ += int(std::count(s_.begin() + long(i_), s_.begin() + long(stop), '\n'));
            i_ = stop;
            return true;
        }
        return false;
    }

    Token token()
    {
        Token t;
        t.begin = i_;
        t.line = line_;
        char c = s_[i_];
        if (isIdentStart(c)) {
            t.kind = Token::Ident;
            while (i_ < s_.size() && isIdentChar(s_[i_]))
                ++i_;
        } else if (std::isdigit(static_cast<unsigned char>(c))
            || (c == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
            t.kind = Token::Number;
            while (i_ < s_.size()
                && (isIdentChar(s_[i_]) || s_[i_] == '.'
                    || ((s_[i_] == '+' || s_[i_] == '-') && (s_[i_ - 1] == 'e' || s_[i_ - 1] == 'E'))))
                ++i_;
        } else if (c == '"' || c == '\'') {
            ++i_;
            while (i_ < s_.size() && s_[i_] != c && s_[i_] != '\n')
                i_ += s_[i_] == '\\' ? 2 : 1;
            i_ = std::min(i_ + 1, s_.size());
        } else {
            static const char* const twoChar[] = {"--", "++", "-=", "+=", "<<", ">>", "<=", ">=", "==", "!=", "&&",
                "||", "*=", "/=", "%=", "&=", "|=", "^=", "::", "->"};
            i_ += 1;
            for (const char* op : twoChar) {
                if (i_ < s_.size() && c == op[0] && s_[i_] == op[1]) {
                    i_ += 1;
                    break;
                }
            }
        }
        t.end = i_;
        t.text = s_.substr(t.begin, t.end - t.begin);
        return t;
    }

    // A directive line: a #define's replacement list is kept as code of its
    // own; every other directive is skipped.
    void directive(Tokens& out)
    {
        ++i_;
        std::vector<Token> line;
        bool lineStart = false;
        while (i_ < s_.size()) {
            if (skipSpaceAndComments(false, lineStart))
                continue;
            if (s_[i_] == '\n')
                break;
            line.push_back(token());
        }
        if (line.size() < 2 || line[0].text != "define" || line[1].kind != Token::Ident)
            return;
        size_t body = 2;
        // A function-like macro's parameter list starts right after the name.
        if (line.size() > 2 && line[2].text == "(" && line[2].begin == line[1].end) {
            while (body < line.size() && line[body].text != ")")
                ++body;
            ++body;
        } else if (line.size() == 3 && line[2].text == "-") {
            out.negatingMacros.insert(line[1].text);
        }
        if (body < line.size())
            out.defines.emplace_back(line.begin() + long(body), line.end());
    }

    const std::string& s_;
    size_t i_ = 0;
    int line_ = 1;
};

struct Edit {
    size_t at = 0;
    size_t length = 0; // of the text replaced; 0 inserts
    std::string text;
};

bool isPunct(const std::vector<Token>& t, size_t i, const char* p)
{
    return i < t.size() && t[i].kind == Token::Punct && t[i].text == p;
}

// The index of the token that closes the group opened at `open`, or npos.
size_t matching(const std::vector<Token>& t, size_t open)
{
    const std::string& o = t[open].text;
    const char* close = o == "(" ? ")" : o == "[" ? "]" : o == "{" ? "}" : nullptr;
    if (!close)
        return std::string::npos;
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (t[i].kind != Token::Punct)
            continue;
        if (t[i].text == o)
            ++depth;
        else if (t[i].text == close && --depth == 0)
            return i;
    }
    return std::string::npos;
}

// The index of the token that opens the group closed at `close`, or npos.
size_t opening(const std::vector<Token>& t, size_t close)
{
    const std::string& c = t[close].text;
    const char* open = c == ")" ? "(" : c == "]" ? "[" : c == "}" ? "{" : nullptr;
    if (!open)
        return std::string::npos;
    int depth = 0;
    for (size_t i = close + 1; i-- > 0;) {
        if (t[i].kind != Token::Punct)
            continue;
        if (t[i].text == c)
            ++depth;
        else if (t[i].text == open && --depth == 0)
            return i;
    }
    return std::string::npos;
}

std::string joined(const std::vector<Token>& t, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (!out.empty())
            out += ' ';
        out += t[i].text;
    }
    return out;
}

// Ends of the comma-separated arguments of the call whose "(" is at `open`:
// each argument is [begin, end) in tokens. Empty for an unbalanced call.
std::vector<std::pair<size_t, size_t>> arguments(const std::vector<Token>& t, size_t open)
{
    std::vector<std::pair<size_t, size_t>> out;
    size_t close = matching(t, open);
    if (close == std::string::npos || close == open + 1)
        return out;
    size_t begin = open + 1;
    for (size_t i = begin; i < close; ++i) {
        if (t[i].kind == Token::Punct && (t[i].text == "(" || t[i].text == "[" || t[i].text == "{")) {
            i = matching(t, i);
            if (i == std::string::npos)
                return {};
        } else if (isPunct(t, i, ",")) {
            out.emplace_back(begin, i);
            begin = i + 1;
        }
    }
    out.emplace_back(begin, close);
    return out;
}

// A token after which a minus is binary: the end of an operand.
bool endsOperand(const Token& t)
{
    if (t.kind == Token::Number)
        return true;
    if (t.kind == Token::Ident)
        return t.text != "return" && t.text != "case";
    return t.text == ")" || t.text == "]" || t.text == "++" || t.text == "--";
}

// True when the group between `open` and its `close` is a comparison or a
// logical operation, whose value is a bool (or a vector of them).
bool isBooleanGroup(const std::vector<Token>& t, size_t open, size_t close)
{
    if (isPunct(t, open + 1, "!"))
        return true;
    bool compares = false;
    for (size_t i = open + 1; i < close; ++i) {
        if (t[i].kind == Token::Punct && (t[i].text == "(" || t[i].text == "[" || t[i].text == "{")) {
            i = matching(t, i);
            if (i == std::string::npos || i > close)
                return false;
            continue;
        }
        if (t[i].kind != Token::Punct)
            continue;
        static const char* const comparisons[] = {"<", ">", "<=", ">=", "==", "!=", "&&", "||"};
        for (const char* op : comparisons)
            compares = compares || t[i].text == op;
        // A conditional, an assignment or a comma makes some other value.
        if (t[i].text == "?" || t[i].text == "," || (t[i].text.back() == '=' && t[i].text.size() <= 2
                && t[i].text != "<=" && t[i].text != ">=" && t[i].text != "==" && t[i].text != "!="))
            return false;
    }
    return compares;
}

// `_m01_m12` -> {{0,1},{1,2}}; `_12_23` -> {{0,1},{1,2}}; empty when the name
// is no matrix swizzle of two to four elements.
std::vector<std::pair<int, int>> matrixSwizzle(const std::string& name)
{
    std::vector<std::pair<int, int>> out;
    bool zeroBased = name.size() > 1 && name[1] == 'm';
    size_t step = zeroBased ? 4 : 3;
    if (name.size() % step != 0)
        return {};
    for (size_t at = 0; at < name.size(); at += step) {
        if (name[at] != '_' || (zeroBased && name[at + 1] != 'm'))
            return {};
        char r = name[at + step - 2], c = name[at + step - 1];
        char low = zeroBased ? '0' : '1', high = zeroBased ? '3' : '4';
        if (r < low || r > high || c < low || c > high)
            return {};
        out.emplace_back(r - low, c - low);
    }
    if (out.size() < 2 || out.size() > 4)
        return {};
    return out;
}

// The first token of the postfix expression that ends at `last` (a name, a
// call, an index, a parenthesised expression and member accesses of them), or npos.
size_t postfixStart(const std::vector<Token>& t, size_t last)
{
    size_t i = last;
    while (true) {
        if (isPunct(t, i, "]")) {
            size_t open = opening(t, i);
            if (open == std::string::npos || open == 0)
                return std::string::npos;
            i = open - 1;
            continue;
        }
        if (isPunct(t, i, ")")) {
            size_t open = opening(t, i);
            if (open == std::string::npos)
                return std::string::npos;
            if (open > 0 && t[open - 1].kind == Token::Ident)
                i = open - 1; // a call or a constructor
            else
                return open;
        }
        if (t[i].kind == Token::Number)
            return i;
        if (t[i].kind != Token::Ident)
            return std::string::npos;
        if (i >= 2 && isPunct(t, i - 1, ".")) {
            i -= 2;
            continue;
        }
        return i;
    }
}

bool isScalarTypeName(const std::string& name)
{
    static const char* const scalars[] = {"float", "half", "double", "int", "uint", "bool", "dword", "min16float",
        "min10float", "min16int", "min12int", "min16uint"};
    for (const char* s : scalars) {
        size_t n = std::strlen(s);
        if (name.compare(0, n, s) == 0 && (name.size() == n || (name.size() == n + 1 && name[n] == '1')))
            return true;
    }
    return false;
}

// The number of elements `_m01`, `_12`, `_m00_m11` or `_11_22_33` picks
// from a matrix, or 0 for a name that is no matrix swizzle.
size_t matrixElementCount(const std::string& name)
{
    if (name.size() == 4 && name[0] == '_' && name[1] == 'm' && std::isdigit(static_cast<unsigned char>(name[2]))
        && std::isdigit(static_cast<unsigned char>(name[3])))
        return 1;
    if (name.size() == 3 && name[0] == '_' && std::isdigit(static_cast<unsigned char>(name[1]))
        && std::isdigit(static_cast<unsigned char>(name[2])))
        return 1;
    return matrixSwizzle(name).size();
}

// The template `matrix<T, R, C>` between `at` and its ">" as "TRxC", or
// empty when it is written otherwise (a macro for R or C, say).
std::string matrixTemplate(const std::vector<Token>& t, size_t at)
{
    if (t[at].kind != Token::Ident || t[at].text != "matrix" || at + 6 >= t.size() || !isPunct(t, at + 1, "<")
        || t[at + 2].kind != Token::Ident || !isPunct(t, at + 3, ",") || t[at + 4].kind != Token::Number
        || !isPunct(t, at + 5, ",") || t[at + 6].kind != Token::Number || !isPunct(t, at + 7, ">"))
        return std::string();
    const std::string& rows = t[at + 4].text;
    const std::string& columns = t[at + 6].text;
    if (rows.size() != 1 || columns.size() != 1 || rows[0] < '1' || rows[0] > '4' || columns[0] < '1' || columns[0] > '4')
        return std::string();
    return t[at + 2].text + rows + "x" + columns;
}

class Rewrite {
public:
    Rewrite(const std::string& text, const std::set<std::string>& negating, const std::set<std::string>& texture1D,
        const SourceFacts& facts)
        : text_(text), negating_(negating), texture1D_(texture1D), facts_(facts)
    {
    }

    // matrix<T, R, C> becomes TRxC, so that integer and boolean matrices
    // written either way compile as the same stand-in.
    void matrixTemplates(const std::vector<Token>& t)
    {
        for (size_t i = 0; i < t.size(); ++i) {
            std::string name = matrixTemplate(t, i);
            if (name.empty())
                continue;
            edits_.push_back({t[i].begin, t[i + 7].end - t[i].begin, name});
            i += 7;
        }
    }

    // GLSL has no integer or boolean matrices: they are float matrices of
    // the same values in the GLSL (see the front end's stand-ins). Each
    // element, row or swizzle read from one is converted back to its integer
    // (or boolean) type, so that the arithmetic on it is the integer
    // arithmetic Direct3D does: 7 / 2 is 3, and shifts and bit operations
    // take it. Stores into a matrix stay as they are.
    void integerMatrixReads(const std::vector<Token>& t)
    {
        for (size_t i = 0; i < t.size(); ++i)
            integerMatrixRead(t, i);
    }

    void expressions(const std::vector<Token>& t)
    {
        for (size_t i = 0; i < t.size(); ++i) {
            negation(t, i);
            swizzle(t, i);
            load1D(t, i);
        }
    }

    void staticsInBuffers(const std::vector<Token>& t)
    {
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (t[i].kind != Token::Ident || (t[i].text != "cbuffer" && t[i].text != "tbuffer"))
                continue;
            size_t open = i + 1;
            while (open < t.size() && !isPunct(t, open, "{") && !isPunct(t, open, ";"))
                ++open;
            if (!isPunct(t, open, "{"))
                continue;
            size_t close = matching(t, open);
            if (close == std::string::npos)
                return;
            std::string moved;
            for (size_t s = open + 1; s < close;) {
                size_t e = s;
                bool isStatic = false;
                for (size_t m = s; m < close && t[m].kind == Token::Ident; ++m)
                    isStatic = isStatic || t[m].text == "static";
                while (e < close && !isPunct(t, e, ";")) {
                    size_t skip = t[e].kind == Token::Punct ? matching(t, e) : std::string::npos;
                    e = skip != std::string::npos && skip < close ? skip + 1 : e + 1;
                }
                if (isStatic && e < close) {
                    moved += ' ' + joined(t, s, e + 1);
                    blank(t[s].begin, t[e].end);
                }
                s = e + 1;
            }
            if (!moved.empty()) {
                size_t after = isPunct(t, close + 1, ";") ? close + 1 : close;
                edits_.push_back({t[after].end, 0, moved});
            }
            i = close;
        }
    }

    void castArguments(const std::vector<Token>& t, int line, const std::string& function,
        const std::vector<DeclaredParameter>& parameters)
    {
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (t[i].line != line || t[i].kind != Token::Ident || t[i].text != function || !isPunct(t, i + 1, "("))
                continue;
            if (i > 0 && isPunct(t, i - 1, "."))
                continue;
            auto args = arguments(t, i + 1);
            for (size_t a = 0; a < args.size() && a < parameters.size(); ++a) {
                const DeclaredParameter& p = parameters[a];
                if (p.isOutput || !isScalarTypeName(p.typeName) || args[a].first == args[a].second)
                    continue;
                edits_.push_back({t[args[a].first].begin, 0, "(" + p.typeName + ")("});
                edits_.push_back({t[args[a].second - 1].end, 0, ")"});
            }
        }
    }

    std::string result()
    {
        // An edit inside a range that another replaces goes with the range.
        std::vector<Edit> kept;
        for (const Edit& e : edits_) {
            bool inside = false;
            for (const Edit& r : edits_)
                inside = inside || (r.length > 0 && &r != &e
                    && (e.length == 0 ? e.at > r.at && e.at < r.at + r.length
                                      : e.at >= r.at && e.at + e.length <= r.at + r.length && e.length < r.length));
            if (!inside)
                kept.push_back(e);
        }
        // Last first, so that earlier offsets stay valid; at one offset a
        // replacement goes before what is inserted in front of it.
        std::stable_sort(kept.begin(), kept.end(), [](const Edit& a, const Edit& b) {
            return a.at != b.at ? a.at > b.at : a.length > b.length;
        });
        std::string out = text_;
        for (const Edit& e : kept)
            out.replace(e.at, e.length, e.text);
        return out;
    }

    // GLSL has no arrays of separate samplers: `SamplerState s[2]` is
    // declared as samplers s_element0 and s_element1, and s[1] reads
    // s_element1. An index that is no literal stays, and the compile says
    // so. `arrays` holds the element count of each array of samplers.
    void samplerArrays(const std::vector<Token>& t, const std::map<std::string, uint32_t>& arrays)
    {
        if (arrays.empty())
            return;
        for (size_t i = 0; i + 3 < t.size(); ++i) {
            auto found = arrays.find(t[i].text);
            if (t[i].kind != Token::Ident || found == arrays.end() || (i > 0 && isPunct(t, i - 1, "."))
                || !isPunct(t, i + 1, "[") || t[i + 2].kind != Token::Number || !isPunct(t, i + 3, "]"))
                continue;
            std::string text;
            if (i > 0 && t[i - 1].kind == Token::Ident && t[i - 1].text.rfind("Sampler", 0) == 0) {
                for (uint32_t k = 0; k < found->second; ++k)
                    text += (k ? ", " : "") + t[i].text + samplerElementInfix + std::to_string(k);
            } else {
                unsigned long k = std::strtoul(t[i + 2].text.c_str(), nullptr, 0);
                if (k >= found->second)
                    continue;
                text = t[i].text + samplerElementInfix + std::to_string(k);
            }
            edits_.push_back({t[i].begin, t[i + 3].end - t[i].begin, text});
            i += 3;
        }
    }

private:
    // Blanks [begin, end) but keeps its line breaks.
    void blank(size_t begin, size_t end)
    {
        std::string spaces = text_.substr(begin, end - begin);
        for (char& c : spaces)
            if (c != '\n')
                c = ' ';
        edits_.push_back({begin, end - begin, spaces});
    }

    void negation(const std::vector<Token>& t, size_t i)
    {
        bool minus = isPunct(t, i, "-") || (t[i].kind == Token::Ident && negating_.count(t[i].text));
        if (!minus || !isPunct(t, i + 1, "(") || (i > 0 && endsOperand(t[i - 1])))
            return;
        size_t close = matching(t, i + 1);
        if (close == std::string::npos || !isBooleanGroup(t, i + 1, close))
            return;
        edits_.push_back({t[i].begin, t[i].end - t[i].begin, "(0-"});
        edits_.push_back({t[close].end, 0, ")"});
    }

    void swizzle(const std::vector<Token>& t, size_t i)
    {
        if (i == 0 || !isPunct(t, i, ".") || i + 1 >= t.size() || t[i + 1].kind != Token::Ident)
            return;
        auto elements = matrixSwizzle(t[i + 1].text);
        if (elements.empty())
            return;
        size_t start = postfixStart(t, i - 1);
        if (start == std::string::npos)
            return;
        // Each element splatted to the result's width; a constant mask picks
        // the element of each component. The element type stays the matrix's.
        std::string base = joined(t, start, i);
        size_t n = elements.size();
        std::string splat(n, 'x');
        std::string out;
        for (size_t k = 0; k < n; ++k) {
            std::string element = base + "._m" + std::to_string(elements[k].first)
                + std::to_string(elements[k].second) + "." + splat;
            if (k + 1 == n) {
                out += element;
                break;
            }
            std::string mask = "bool" + std::to_string(n) + "(";
            for (size_t c = 0; c < n; ++c)
                mask += std::string(c ? "," : "") + (c == k ? "true" : "false");
            mask += ")";
            out += "(" + mask + ") ? " + element + " : ";
        }
        size_t begin = t[start].begin, end = t[i + 1].end;
        std::string text = "(" + out + ")";
        text.append(size_t(std::count(text_.begin() + long(begin), text_.begin() + long(end), '\n')), '\n');
        edits_.push_back({begin, end - begin, text});
    }

    void load1D(const std::vector<Token>& t, size_t i)
    {
        if (t[i].kind != Token::Ident || !texture1D_.count(t[i].text) || (i > 0 && isPunct(t, i - 1, ".")))
            return;
        size_t at = i + 1;
        while (isPunct(t, at, "[")) {
            at = matching(t, at);
            if (at == std::string::npos)
                return;
            ++at;
        }
        if (!isPunct(t, at, ".") || at + 2 >= t.size() || t[at + 1].text != "Load" || !isPunct(t, at + 2, "("))
            return;
        auto args = arguments(t, at + 2);
        if (args.empty() || args[0].first == args[0].second)
            return;
        edits_.push_back({t[args[0].first].begin, 0, "(int2)("});
        edits_.push_back({t[args[0].second - 1].end, 0, ")"});
    }

    void integerMatrixRead(const std::vector<Token>& t, size_t i)
    {
        if (t[i].kind != Token::Ident)
            return;
        bool member = i > 0 && isPunct(t, i - 1, ".");
        const auto& known = member ? facts_.integerMatrixMembers : facts_.integerMatrices;
        auto found = known.find(t[i].text);
        if (found == known.end() || (!member && declares(t, i)))
            return;
        const IntegerMatrix& m = found->second;
        size_t at = i + 1;
        for (uint32_t d = 0; d < m.arrayDimensions; ++d) {
            if (!isPunct(t, at, "["))
                return; // the whole array
            at = matching(t, at);
            if (at == std::string::npos)
                return;
            ++at;
        }
        size_t last = std::string::npos;
        size_t width = 0;
        if (isPunct(t, at, "[")) {
            last = matching(t, at);
            width = m.columns; // a row
            if (last != std::string::npos && isPunct(t, last + 1, "[")) {
                last = matching(t, last + 1);
                width = 1;
            }
        } else if (isPunct(t, at, ".") && at + 1 < t.size() && t[at + 1].kind == Token::Ident) {
            width = matrixElementCount(t[at + 1].text);
            last = at + 1;
        }
        if (last == std::string::npos || width == 0)
            return; // the whole matrix
        size_t start = postfixStart(t, i);
        if (start == std::string::npos)
            return;
        const std::string type = m.element + (width > 1 ? std::to_string(width) : std::string());
        if (isStore(t, start, last)) {
            compoundStore(t, start, last, type);
            return;
        }
        edits_.push_back({t[start].begin, 0, type + "("});
        edits_.push_back({t[last].end, 0, ")"});
    }

    // `x op= e` on an element of an integer matrix becomes
    // `x = type(x) op (e)`, so that the operation is integer arithmetic (a
    // shift or bit operation on the float stand-in would not compile). Left
    // alone where x has side effects or e has no clear end.
    void compoundStore(const std::vector<Token>& t, size_t start, size_t last, const std::string& type)
    {
        static const char* const operators[] = {"/=", "%=", "&=", "|=", "^=", "*=", "+=", "-="};
        size_t op = last + 1;
        std::string binary;
        for (const char* o : operators)
            if (isPunct(t, op, o))
                binary = std::string(o, 1);
        size_t opEnd = op;
        if (binary.empty() && (isPunct(t, op, "<<") || isPunct(t, op, ">>")) && isPunct(t, op + 1, "=")
            && t[op + 1].begin == t[op].end) {
            binary = t[op].text;
            opEnd = op + 1;
        }
        if (binary.empty() || binary == "*" || binary == "+" || binary == "-")
            return; // exact in floats as long as the values are
        for (size_t k = start; k <= last; ++k)
            if (isPunct(t, k, "++") || isPunct(t, k, "--") || isPunct(t, k, "(") || isPunct(t, k, "="))
                return;
        size_t end = opEnd + 1;
        for (; end < t.size(); ++end) {
            if (t[end].kind == Token::Punct && (t[end].text == "(" || t[end].text == "[" || t[end].text == "{")) {
                end = matching(t, end);
                if (end == std::string::npos)
                    return;
                continue;
            }
            if (isPunct(t, end, ";") || isPunct(t, end, ",") || isPunct(t, end, ")") || isPunct(t, end, "]")
                || isPunct(t, end, "}"))
                break;
        }
        if (end >= t.size() || end == opEnd + 1)
            return;
        edits_.push_back({t[op].begin, t[opEnd].end - t[op].begin,
            "= " + type + "(" + joined(t, start, last + 1) + ") " + binary + " ("});
        edits_.push_back({t[end - 1].end, 0, ")"});
    }

    // True when the name at `i` is the one a declaration declares: a type
    // name (or a template's ">") stands before it.
    bool declares(const std::vector<Token>& t, size_t i) const
    {
        if (i == 0)
            return false;
        const Token& before = t[i - 1];
        if (before.kind == Token::Ident)
            return before.text != "return" && before.text != "case" && before.text != "else"
                && !negating_.count(before.text);
        if (isPunct(t, i - 1, ">")) {
            size_t open = i - 1;
            while (open > 0 && i - open < 10 && !isPunct(t, open, "<"))
                --open;
            return isPunct(t, open, "<") && open > 0 && t[open - 1].kind == Token::Ident
                && (t[open - 1].text == "matrix" || t[open - 1].text == "vector");
        }
        return false;
    }

    // True when the expression from `start` to `last` is written to.
    static bool isStore(const std::vector<Token>& t, size_t start, size_t last)
    {
        if (start > 0 && (isPunct(t, start - 1, "++") || isPunct(t, start - 1, "--")))
            return true;
        static const char* const stores[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "++", "--"};
        for (const char* op : stores)
            if (isPunct(t, last + 1, op))
                return true;
        // <<= and >>= are lexed as a shift and "=".
        return (isPunct(t, last + 1, "<<") || isPunct(t, last + 1, ">>")) && isPunct(t, last + 2, "=")
            && t[last + 2].begin == t[last + 1].end;
    }

    const std::string& text_;
    const std::set<std::string>& negating_;
    const std::set<std::string>& texture1D_;
    const SourceFacts& facts_;
    std::vector<Edit> edits_;
};

} // namespace

std::set<std::string> negatingMacros(const std::string& text)
{
    return Lexer(text).run().negatingMacros;
}

SourceRewriter::SourceRewriter(const SourceFacts& facts, std::set<std::string> negating)
    : facts_(facts), negating_(std::move(negating))
{
    for (const auto& [name, variable] : facts.variables) {
        if (variable.typeName == "Texture1D" || variable.typeName == "Texture1D<>")
            texture1D_.insert(name);
        if ((variable.typeName == "SamplerState" || variable.typeName == "SamplerComparisonState")
            && variable.elements > 0)
            samplerArrays_[name] = variable.elements;
    }
}

std::string SourceRewriter::rewrite(const std::string& original, const std::string& file) const
{
    const std::string text = withoutBufferMemberInitializers(withoutFunctions(original, droppedFunctions_));
    // Statics leave their buffers first, so that the expressions they take
    // along are rewritten where they land.
    std::string hoisted;
    {
        Tokens tokens = Lexer(text).run();
        Rewrite rewrite(text, negating_, texture1D_, facts_);
        rewrite.staticsInBuffers(tokens.code);
        hoisted = rewrite.result();
    }
    Tokens tokens = Lexer(hoisted).run();
    Rewrite rewrite(hoisted, negating_, texture1D_, facts_);
    rewrite.expressions(tokens.code);
    rewrite.matrixTemplates(tokens.code);
    for (const auto& define : tokens.defines)
        rewrite.matrixTemplates(define);
    rewrite.integerMatrixReads(tokens.code);
    rewrite.samplerArrays(tokens.code, samplerArrays_);
    for (const auto& define : tokens.defines)
        rewrite.expressions(define);
    for (const Cast& cast : casts_) {
        if (cast.file != file)
            continue;
        // castScalarArguments made sure of a single declaration.
        rewrite.castArguments(tokens.code, cast.line, cast.function, facts_.functions.at(cast.function).front());
    }
    return withoutSemicolonsAt(rewrite.result(), file, emptyDeclarations_);
}

bool SourceRewriter::dropEmptyDeclaration(const TextPosition& at)
{
    for (const TextPosition& p : emptyDeclarations_)
        if (p.file == at.file && p.line == at.line && p.column == at.column)
            return false;
    emptyDeclarations_.push_back(at);
    return true;
}

bool SourceRewriter::castScalarArguments(const std::string& file, int line, const std::string& function)
{
    for (const Cast& cast : casts_)
        if (cast.file == file && cast.line == line && cast.function == function)
            return false;
    auto found = facts_.functions.find(function);
    if (found == facts_.functions.end() || found->second.empty())
        return false;
    // A prototype and its definition declare the same parameters; overloads
    // would leave the choice open.
    const auto& declarations = found->second;
    auto sameTypes = [](const std::vector<DeclaredParameter>& a, const std::vector<DeclaredParameter>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].typeName != b[i].typeName || a[i].isOutput != b[i].isOutput)
                return false;
        return true;
    };
    for (const auto& d : declarations)
        if (!sameTypes(d, declarations.front()))
            return false;
    bool anyScalar = false;
    for (const DeclaredParameter& p : declarations.front())
        anyScalar = anyScalar || (!p.isOutput && isScalarTypeName(p.typeName));
    if (!anyScalar)
        return false;
    casts_.push_back({file, line, function});
    return true;
}

} // namespace d3d11gl
