#include "platform/d3d11/compiler/RewriteTokens.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace d3d11gl::rewriting {

namespace {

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
            static const char* const twoChar[] = {"##", "--", "++", "-=", "+=", "<<", ">>", "<=", ">=", "==", "!=", "&&",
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
        std::set<std::string> parameters;
        // A function-like macro's parameter list starts right after the name.
        const bool functionLike = line.size() > 2 && line[2].text == "(" && line[2].begin == line[1].end;
        if (functionLike) {
            while (body < line.size() && line[body].text != ")") {
                if (line[body].kind == Token::Ident)
                    parameters.insert(line[body].text);
                ++body;
            }
            ++body;
        } else if (line.size() == 3 && line[2].text == "-") {
            out.negatingMacros.insert(line[1].text);
        }
        if (body < line.size()) {
            out.defines.emplace_back(line.begin() + long(body), line.end());
            out.defineParameters.push_back(std::move(parameters));
            out.defineNames.push_back(line[1].text);
            out.defineIsFunctionLike.push_back(functionLike);
        }
    }

    const std::string& s_;
    size_t i_ = 0;
    int line_ = 1;
};

} // namespace

Tokens lex(const std::string& text) { return Lexer(text).run(); }

Edit blankEdit(const std::string& text, size_t begin, size_t end)
{
    std::string spaces = text.substr(begin, end - begin);
    for (char& c : spaces)
        if (c != '\n')
            c = ' ';
    return {begin, end - begin, spaces};
}

std::string applied(const std::string& text, std::vector<Edit> edits)
{
    // Last first, so that earlier offsets stay valid.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    std::string out = text;
    for (const Edit& e : edits)
        out.replace(e.at, e.length, e.text);
    return out;
}

std::string appliedToCodeAndMacros(const std::string& text, const Tokens& tokens,
    const std::function<void(const std::vector<Token>&, std::vector<Edit>&)>& step)
{
    std::vector<Edit> edits;
    step(tokens.code, edits);
    for (const auto& define : tokens.defines)
        step(define, edits);
    return applied(text, std::move(edits));
}

std::string lowerCase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool isNumericTypeName(const std::string& name)
{
    static const char* const bases[] = {"bool", "int", "uint", "dword", "half", "float", "double", "min16float",
        "min10float", "min16int", "min12int", "min16uint"};
    auto dimension = [](char c) { return c >= '1' && c <= '4'; };
    for (const char* base : bases) {
        std::string b = base;
        if (name.compare(0, b.size(), b) != 0)
            continue;
        std::string rest = name.substr(b.size());
        if (rest.empty() || (rest.size() == 1 && dimension(rest[0]))
            || (rest.size() == 3 && dimension(rest[0]) && rest[1] == 'x' && dimension(rest[2])))
            return true;
    }
    return false;
}

std::string lineOf(const std::string& text, int number)
{
    size_t start = 0;
    for (int n = 1; n < number; ++n) {
        start = text.find('\n', start);
        if (start == std::string::npos)
            return std::string();
        ++start;
    }
    size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool isPunct(const std::vector<Token>& t, size_t i, const char* p)
{
    return i < t.size() && t[i].kind == Token::Punct && t[i].text == p;
}

void trackBraceDepth(const std::vector<Token>& t, size_t i, int& depth)
{
    if (isPunct(t, i, "{"))
        ++depth;
    else if (isPunct(t, i, "}"))
        --depth;
}

size_t bufferBlockOpening(const std::vector<Token>& t, size_t i)
{
    if (i >= t.size() || t[i].kind != Token::Ident || (t[i].text != "cbuffer" && t[i].text != "tbuffer"))
        return std::string::npos;
    size_t open = i + 1;
    while (open < t.size() && !isPunct(t, open, "{") && !isPunct(t, open, ";"))
        ++open;
    return isPunct(t, open, "{") ? open : std::string::npos;
}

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

namespace {

bool opensGroup(const std::vector<Token>& t, size_t i)
{
    return isPunct(t, i, "(") || isPunct(t, i, "[") || isPunct(t, i, "{");
}

bool closesGroup(const std::vector<Token>& t, size_t i)
{
    return isPunct(t, i, ")") || isPunct(t, i, "]") || isPunct(t, i, "}");
}

bool isWord(const std::vector<Token>& t, size_t i, const char* word)
{
    return i < t.size() && t[i].kind == Token::Ident && t[i].text == word;
}

} // namespace

size_t enclosingOpening(const std::vector<Token>& t, size_t at)
{
    int depth = 0;
    for (size_t k = std::min(at, t.size()); k-- > 0;) {
        if (closesGroup(t, k))
            ++depth;
        else if (opensGroup(t, k) && depth-- == 0)
            return k;
    }
    return std::string::npos;
}

size_t nextOutsideGroups(const std::vector<Token>& t, size_t from, std::initializer_list<const char*> stops)
{
    for (size_t k = from; k < t.size(); ++k) {
        for (const char* stop : stops)
            if (isPunct(t, k, stop))
                return k;
        if (opensGroup(t, k)) {
            k = matching(t, k);
            if (k == std::string::npos)
                return k;
        } else if (closesGroup(t, k)) {
            return std::string::npos;
        }
    }
    return std::string::npos;
}

bool opensAttribute(const std::vector<Token>& t, size_t open)
{
    // Each step back moves to the "[" of an earlier attribute of the same run.
    while (isPunct(t, open, "[")) {
        if (open == 0)
            return true;
        const Token& before = t[open - 1];
        if (before.kind == Token::Number)
            return false;
        if (before.kind == Token::Ident)
            return before.text == "else" || before.text == "do";
        if (before.text == ")") {
            const size_t condition = opening(t, open - 1);
            if (condition == std::string::npos || condition == 0 || t[condition - 1].kind != Token::Ident)
                return false;
            const std::string& word = t[condition - 1].text;
            return word == "if" || word == "for" || word == "while" || word == "switch";
        }
        if (before.text != "]")
            return true;
        open = opening(t, open - 1);
    }
    return false;
}

size_t statementEnd(const std::vector<Token>& t, size_t at)
{
    constexpr size_t npos = std::string::npos;
    // What a statement holds in its last place (the body of a loop, an
    // else branch, what follows attributes) is read on in this loop; only a
    // then branch and the body of a `do` are read by a call of their own.
    while (at < t.size()) {
        if (isPunct(t, at, "[")) { // attributes
            size_t close = matching(t, at);
            if (close == npos)
                return npos;
            at = close + 1;
            continue;
        }
        if (isPunct(t, at, "{"))
            return matching(t, at);
        const bool headed = isWord(t, at, "for") || isWord(t, at, "while") || isWord(t, at, "switch");
        if ((headed || isWord(t, at, "if")) && isPunct(t, at + 1, "(")) {
            size_t close = matching(t, at + 1);
            if (close == npos)
                return npos;
            if (headed) {
                at = close + 1;
                continue;
            }
            size_t then = statementEnd(t, close + 1);
            if (then == npos || !isWord(t, then + 1, "else"))
                return then;
            at = then + 2;
            continue;
        }
        if (isWord(t, at, "do")) {
            size_t body = statementEnd(t, at + 1);
            if (body == npos || !isWord(t, body + 1, "while") || !isPunct(t, body + 2, "("))
                return npos;
            size_t close = matching(t, body + 2);
            return close != npos && isPunct(t, close + 1, ";") ? close + 1 : npos;
        }
        return nextOutsideGroups(t, at, {";"});
    }
    return npos;
}

size_t angleClosing(const std::vector<Token>& t, size_t open)
{
    int depth = 0;
    for (size_t k = open; k < t.size(); ++k) {
        if (isPunct(t, k, "<")) {
            ++depth;
        } else if (isPunct(t, k, ">") || isPunct(t, k, ">>")) {
            depth -= isPunct(t, k, ">") ? 1 : 2;
            if (depth <= 0)
                return k;
        } else if (opensGroup(t, k)) {
            k = matching(t, k);
            if (k == std::string::npos)
                return k;
        } else if (closesGroup(t, k)) {
            return std::string::npos;
        }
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

bool endsOperand(const Token& t)
{
    if (t.kind == Token::Number)
        return true;
    if (t.kind == Token::Ident)
        return t.text != "return" && t.text != "case";
    return t.text == ")" || t.text == "]" || t.text == "++" || t.text == "--";
}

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
            // A call or a constructor; after `return` (`return (c ? a : b)[0]`)
            // or another statement's word the parenthesis is the operand.
            static const std::set<std::string> statementWords = {"return", "else", "case", "do"};
            if (open > 0 && t[open - 1].kind == Token::Ident && !statementWords.count(t[open - 1].text))
                i = open - 1;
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

size_t postfixEnd(const std::vector<Token>& t, size_t first)
{
    if (first >= t.size() || (t[first].kind == Token::Punct && !isPunct(t, first, "(")))
        return std::string::npos;
    size_t end = isPunct(t, first, "(") ? matching(t, first) : first;
    while (end != std::string::npos && end + 1 < t.size()) {
        if ((isPunct(t, end + 1, "(") && t[end].kind == Token::Ident) || isPunct(t, end + 1, "["))
            end = matching(t, end + 1); // a call (of a function or a method) or an index
        else if (isPunct(t, end + 1, ".") && end + 2 < t.size() && t[end + 2].kind == Token::Ident)
            end += 2;
        else
            break;
    }
    return end;
}

size_t componentCount(const std::string& name)
{
    if (!isNumericTypeName(name))
        return 0;
    // No base type's name ends in a digit ("min16float"): the digits at the
    // end are the dimensions.
    const size_t n = name.size();
    if (n >= 3 && name[n - 2] == 'x')
        return size_t(name[n - 3] - '0') * size_t(name[n - 1] - '0');
    if (std::isdigit(static_cast<unsigned char>(name[n - 1])))
        return size_t(name[n - 1] - '0');
    return 1;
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

std::string swizzleName(const std::vector<std::pair<int, int>>& elements)
{
    std::string out;
    for (const auto& [r, c] : elements)
        out += "_m" + std::to_string(r) + std::to_string(c);
    return out;
}

std::string swizzleFunction(const std::string& name) { return "d3d11gl_matrix_swizzle" + name; }

} // namespace d3d11gl::rewriting
