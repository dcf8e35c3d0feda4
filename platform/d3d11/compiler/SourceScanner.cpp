#include "platform/d3d11/compiler/SourceScanner.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

namespace d3d11gl {

namespace {

struct Token {
    enum Kind { Ident, Number, Punct, End } kind = End;
    std::string text;
};

std::vector<Token> tokenize(const std::string& src)
{
    std::vector<Token> out;
    size_t i = 0;
    const size_t n = src.size();
    while (i < n) {
        char c = src[i];
        if (c == '#' && (i == 0 || src[i - 1] == '\n')) { // preprocessor leftovers (#line, #pragma)
            while (i < n && src[i] != '\n')
                ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            while (i < n && src[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            size_t end = src.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == '"') {
            size_t end = src.find('"', i + 1);
            i = end == std::string::npos ? n : end + 1;
            out.push_back({Token::Punct, "\"\""});
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t s = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(src[i])) || src[i] == '_'))
                ++i;
            out.push_back({Token::Ident, src.substr(s, i - s)});
        } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(src[i + 1])))) {
            size_t s = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(src[i])) || src[i] == '.'
                       || ((src[i] == '+' || src[i] == '-') && (src[i - 1] == 'e' || src[i - 1] == 'E'))))
                ++i;
            out.push_back({Token::Number, src.substr(s, i - s)});
        } else {
            out.push_back({Token::Punct, std::string(1, c)});
            ++i;
        }
    }
    out.push_back({Token::End, ""});
    return out;
}

bool parseNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::string hex = text;
        while (!hex.empty() && (hex.back() == 'u' || hex.back() == 'U' || hex.back() == 'l' || hex.back() == 'L'))
            hex.pop_back();
        value = double(std::strtoull(hex.c_str(), &end, 16));
        return hex.size() > 2 && end == hex.c_str() + hex.size();
    }
    std::string t = text;
    while (!t.empty() && (t.back() == 'f' || t.back() == 'F' || t.back() == 'h' || t.back() == 'H'
               || t.back() == 'u' || t.back() == 'U' || t.back() == 'l' || t.back() == 'L'))
        t.pop_back();
    if (t.empty())
        return false;
    value = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size();
}

// A constructor is a numeric type name: float, int3, min16float2x2, ...
bool isNumericType(const std::string& name)
{
    static const char* const bases[] = {"min16float", "min10float", "min16int", "min12int", "min16uint", "float", "int",
        "uint", "bool", "double", "half", "dword"};
    for (const char* base : bases) {
        size_t n = std::strlen(base);
        if (name.compare(0, n, base) == 0)
            return name.find_first_not_of("1234x", n) == std::string::npos;
    }
    return false;
}

class Scanner {
public:
    explicit Scanner(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    SourceFacts run()
    {
        collectSemantics();
        while (peek().kind != Token::End)
            topLevelStatement();
        return std::move(facts_);
    }

private:
    const Token& peek(size_t ahead = 0) const
    {
        return t_[std::min(pos_ + ahead, t_.size() - 1)];
    }
    Token next() { return pos_ < t_.size() - 1 ? t_[pos_++] : t_.back(); }
    bool isPunct(const char* p, size_t ahead = 0) const
    {
        return peek(ahead).kind == Token::Punct && peek(ahead).text == p;
    }

    void collectSemantics()
    {
        for (size_t i = 0; i + 1 < t_.size(); ++i) {
            if (t_[i].kind == Token::Punct && t_[i].text == ":" && t_[i + 1].kind == Token::Ident) {
                std::string written = t_[i + 1].text;
                while (!written.empty() && std::isdigit(static_cast<unsigned char>(written.back())))
                    written.pop_back();
                std::string upper = written;
                for (char& ch : upper)
                    ch = char(std::toupper(static_cast<unsigned char>(ch)));
                facts_.semanticSpelling.emplace(upper, written);
            }
        }
    }

    // Skips a balanced group opened by the current token.
    void skipGroup(const char* open, const char* close)
    {
        int depth = 0;
        while (peek().kind != Token::End) {
            Token tk = next();
            if (tk.kind == Token::Punct && tk.text == open)
                ++depth;
            else if (tk.kind == Token::Punct && tk.text == close && --depth == 0)
                return;
        }
    }

    void skipStatement()
    {
        while (peek().kind != Token::End && !isPunct(";")) {
            if (isPunct("{"))
                skipGroup("{", "}");
            else if (isPunct("("))
                skipGroup("(", ")");
            else
                next();
        }
        next();
    }

    void topLevelStatement()
    {
        if (isPunct("[")) { // attributes before a function
            skipGroup("[", "]");
            return;
        }
        if (isPunct(";")) {
            next();
            return;
        }
        const Token& first = peek();
        if (first.kind == Token::Ident && (first.text == "cbuffer" || first.text == "tbuffer")) {
            while (peek().kind != Token::End && !isPunct("{"))
                next();
            next();
            while (peek().kind != Token::End && !isPunct("}"))
                declarationOrSkip();
            next();
            if (isPunct(";"))
                next();
            return;
        }
        if (first.kind == Token::Ident && first.text == "struct") {
            next();
            structure(peek().kind == Token::Ident && !isPunct("{") ? next().text : std::string());
            skipStatement();
            return;
        }
        if (first.kind == Token::Ident && (first.text == "typedef" || first.text == "namespace")) {
            while (peek().kind != Token::End && !isPunct("{") && !isPunct(";"))
                next();
            if (isPunct("{"))
                skipGroup("{", "}");
            skipStatement();
            return;
        }
        declarationOrSkip();
    }

    // type declarator [, declarator]* ; or a function, which is skipped.
    void declarationOrSkip()
    {
        bool isStatic = false;
        static const std::set<std::string> modifiers = {"static", "const", "uniform", "extern", "row_major",
            "column_major", "precise", "nointerpolation", "groupshared", "volatile", "shared", "inline"};
        while (peek().kind == Token::Ident && modifiers.count(peek().text)) {
            isStatic = isStatic || peek().text == "static";
            next();
        }
        if (peek().kind != Token::Ident) {
            skipStatement();
            return;
        }
        std::string typeName = next().text;
        if (isPunct("<")) {
            typeName += "<>";
            skipGroup("<", ">");
        }
        while (true) {
            if (peek().kind != Token::Ident) {
                skipStatement();
                return;
            }
            std::string name = next().text;
            if (isPunct("(")) { // a function: note its parameters, skip its body or prototype
                facts_.functions[name].push_back(parameters());
                while (peek().kind != Token::End && !isPunct("{") && !isPunct(";"))
                    next();
                if (isPunct("{"))
                    skipGroup("{", "}");
                else
                    next();
                return;
            }
            DeclaredVariable var;
            var.typeName = typeName;
            var.isStatic = isStatic;
            while (isPunct("["))
                skipGroup("[", "]");
            while (isPunct(":")) { // semantic, register or packoffset
                next();
                // packoffset(c1.y) in a cbuffer, register(c1) on a global.
                bool packoffset = peek().kind == Token::Ident && (peek().text == "packoffset" || peek().text == "register");
                if (peek().kind == Token::Ident)
                    next();
                if (packoffset && isPunct("("))
                    var.packOffset = packOffset();
                if (isPunct("("))
                    skipGroup("(", ")");
            }
            if (isPunct("<")) // annotations, before the initializer
                skipGroup("<", ">");
            if (isPunct("{")) // annotations or a state block
                skipGroup("{", "}");
            if (isPunct("=")) {
                next();
                var.hasInitializer = initializer(var.values);
            }
            facts_.variables[name] = std::move(var);
            if (isPunct(",")) {
                next();
                continue;
            }
            if (isPunct(";"))
                next();
            else
                skipStatement();
            return;
        }
    }

    // The members of a structure from its "{" (when there is one) to its "}":
    // their declared types go to structMembers; member functions are skipped.
    void structure(const std::string& name)
    {
        while (peek().kind != Token::End && !isPunct("{") && !isPunct(";"))
            next();
        if (!isPunct("{"))
            return;
        next();
        std::map<std::string, DeclaredVariable> globals = std::move(facts_.variables);
        auto functions = std::move(facts_.functions);
        facts_.variables.clear();
        facts_.functions.clear();
        while (peek().kind != Token::End && !isPunct("}"))
            declarationOrSkip();
        next();
        if (!name.empty())
            for (const auto& [member, declared] : facts_.variables)
                facts_.structMembers[name][member] = declared.typeName;
        facts_.variables = std::move(globals);
        facts_.functions = std::move(functions);
    }

    // The parameter list at the current "(", consumed with its ")".
    std::vector<DeclaredParameter> parameters()
    {
        static const std::set<std::string> modifiers = {"in", "out", "inout", "uniform", "const", "precise", "linear",
            "centroid", "nointerpolation", "noperspective", "sample", "point", "line", "triangle", "lineadj",
            "triangleadj", "row_major", "column_major", "snorm", "unorm"};
        std::vector<DeclaredParameter> out;
        next();
        if (isPunct(")")) {
            next();
            return out;
        }
        while (peek().kind != Token::End) {
            DeclaredParameter p;
            while (peek().kind == Token::Ident && modifiers.count(peek().text)) {
                p.isOutput = p.isOutput || peek().text == "out" || peek().text == "inout";
                next();
            }
            if (peek().kind == Token::Ident) {
                p.typeName = next().text;
                if (isPunct("<")) {
                    p.typeName += "<>";
                    skipGroup("<", ">");
                }
            }
            // The name, array sizes, semantic and default value, up to the next parameter.
            while (peek().kind != Token::End && !isPunct(",") && !isPunct(")")) {
                if (isPunct("="))
                    p.hasDefault = true;
                if (isPunct("("))
                    skipGroup("(", ")");
                else if (isPunct("["))
                    skipGroup("[", "]");
                else if (isPunct("{"))
                    skipGroup("{", "}");
                else
                    next();
            }
            out.push_back(std::move(p));
            if (next().text != ",")
                break;
        }
        return out;
    }

    // "(c<register>[.<component>])" at the current "(": the byte offset, or
    // -1 when it is written otherwise (a t, s or b register of a resource). Leaves the group for the caller to skip.
    int32_t packOffset() const
    {
        const Token& reg = peek(1);
        if (reg.kind != Token::Ident || reg.text.size() < 2 || (reg.text[0] != 'c' && reg.text[0] != 'C')
            || reg.text.find_first_not_of("0123456789", 1) != std::string::npos || reg.text.size() > 6)
            return -1;
        int32_t offset = std::atoi(reg.text.c_str() + 1) * 16;
        if (isPunct(")", 2))
            return offset;
        const Token& component = peek(3);
        if (!isPunct(".", 2) || component.kind != Token::Ident || component.text.size() != 1 || !isPunct(")", 4))
            return -1;
        static const char components[] = "xyzwrgba";
        const char* at = std::strchr(components, component.text[0]);
        return at == nullptr ? -1 : offset + int32_t((at - components) % 4) * 4;
    }

    // Literal, -literal, constructor(args) or { list }; anything else ends
    // the initializer without a value.
    bool initializer(std::vector<double>& values)
    {
        bool ok = expression(values);
        while (peek().kind != Token::End && !isPunct(",") && !isPunct(";")) {
            ok = false;
            if (isPunct("("))
                skipGroup("(", ")");
            else if (isPunct("{"))
                skipGroup("{", "}");
            else
                next();
        }
        return ok;
    }

    bool expression(std::vector<double>& values)
    {
        double sign = 1.0;
        while (isPunct("-") || isPunct("+")) {
            if (next().text == "-")
                sign = -sign;
        }
        const Token& tk = peek();
        if (tk.kind == Token::Number) {
            double v = 0;
            if (!parseNumber(next().text, v))
                return false;
            values.push_back(sign * v);
            return true;
        }
        if (tk.kind == Token::Ident && (tk.text == "true" || tk.text == "false")) {
            values.push_back(next().text == "true" ? 1.0 : 0.0);
            return true;
        }
        if (isPunct("{") || (tk.kind == Token::Ident && isNumericType(tk.text) && isPunct("(", 1))) {
            const char* close = "}";
            if (tk.kind == Token::Ident) {
                next();
                close = ")";
            }
            next();
            if (isPunct(close)) {
                next();
                return true;
            }
            while (true) {
                if (!expression(values))
                    return false;
                if (isPunct(",")) {
                    next();
                    if (isPunct(close)) { // a trailing comma in a brace list
                        next();
                        return true;
                    }
                    continue;
                }
                if (isPunct(close)) {
                    next();
                    return sign > 0 || values.empty() ? true : false;
                }
                return false;
            }
        }
        if (isPunct("(")) {
            next();
            bool ok = expression(values);
            if (!isPunct(")"))
                return false;
            next();
            if (ok && sign < 0 && !values.empty())
                values.back() = -values.back();
            return ok;
        }
        return false;
    }

    std::vector<Token> t_;
    size_t pos_ = 0;
    SourceFacts facts_;
};

} // namespace

SourceFacts scanHlslSource(const std::string& preprocessed)
{
    return Scanner(tokenize(preprocessed)).run();
}

} // namespace d3d11gl
