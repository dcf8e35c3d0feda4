#include "platform/d3d11/compiler/SourceScanner.h"

#include "platform/d3d11/compiler/ConstantExpression.h"
#include "platform/d3d11/compiler/RewriteTokens.h"
#include "platform/d3d11/compiler/StageRegisters.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <strings.h>
#include <vector>

namespace d3d11gl {

namespace {

struct ScanToken {
    enum Kind { Ident, Number, Punct, End } kind = End;
    std::string text;
    size_t begin = 0; // byte offset in the preprocessed program
};

// The front end's tokens of `src` as the scanner reads them: operators one
// character each (a template's closing ">>" is two), a string as one token
// "\"\"", and an end token after the last.
std::vector<ScanToken> tokenize(const std::vector<rewriting::Token>& tokens)
{
    std::vector<ScanToken> out;
    for (const rewriting::Token& t : tokens) {
        if (t.kind == rewriting::Token::Ident)
            out.push_back({ScanToken::Ident, t.text, t.begin});
        else if (t.kind == rewriting::Token::Number)
            out.push_back({ScanToken::Number, t.text, t.begin});
        else if (t.text.front() == '"' || t.text.front() == '\'')
            out.push_back({ScanToken::Punct, "\"\"", t.begin});
        else
            for (size_t k = 0; k < t.text.size(); ++k)
                out.push_back({ScanToken::Punct, std::string(1, t.text[k]), t.begin + k});
    }
    out.push_back({ScanToken::End, "", tokens.empty() ? 0 : tokens.back().end});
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
// A type that takes a template argument list: every other name before a
// "<" is an operand of a comparison.
bool isTemplateType(const std::string& name)
{
    static const char* const prefixes[] = {"matrix", "vector", "Texture", "RWTexture", "Buffer", "RWBuffer",
        "StructuredBuffer", "RWStructuredBuffer", "AppendStructuredBuffer", "ConsumeStructuredBuffer", "InputPatch",
        "OutputPatch", "PointStream", "LineStream", "TriangleStream", "RasterizerOrdered"};
    for (const char* p : prefixes)
        if (name.rfind(p, 0) == 0)
            return true;
    return false;
}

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
    Scanner(std::vector<ScanToken> tokens, std::string target, std::vector<MatrixPackingPragma> pragmas)
        : t_(std::move(tokens)), target_(std::move(target)), pragmas_(std::move(pragmas))
    {
    }

    SourceFacts run()
    {
        collectSemantics();
        collectTypes();
        while (peek().kind != ScanToken::End)
            topLevelStatement();
        return std::move(facts_);
    }

private:
    const ScanToken& peek(size_t ahead = 0) const
    {
        return t_[std::min(pos_ + ahead, t_.size() - 1)];
    }
    ScanToken next() { return pos_ < t_.size() - 1 ? t_[pos_++] : t_.back(); }
    bool isPunct(const char* p, size_t ahead = 0) const
    {
        return peek(ahead).kind == ScanToken::Punct && peek(ahead).text == p;
    }

    void collectSemantics()
    {
        for (size_t i = 0; i + 1 < t_.size(); ++i) {
            if (t_[i].kind == ScanToken::Punct && t_[i].text == ":" && t_[i + 1].kind == ScanToken::Ident) {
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

    // The value of the array size in the brackets that open at the cursor:
    // a literal or a constant expression of literals; none for any other.
    std::optional<long long> bracketedSize() const
    {
        std::vector<std::string> texts;
        int depth = 0;
        for (size_t k = 1; peek(k).kind != ScanToken::End && (depth > 0 || !isPunct("]", k)); ++k) {
            depth += isPunct("(", k) || isPunct("[", k) ? 1 : isPunct(")", k) || isPunct("]", k) ? -1 : 0;
            texts.push_back(peek(k).text);
        }
        return constantExpressionValue(texts, arraySizeRules());
    }

    // Skips a balanced group opened by the current token.
    void skipGroup(const char* open, const char* close)
    {
        int depth = 0;
        while (peek().kind != ScanToken::End) {
            ScanToken tk = next();
            if (tk.kind == ScanToken::Punct && tk.text == open)
                ++depth;
            else if (tk.kind == ScanToken::Punct && tk.text == close && --depth == 0)
                return;
        }
    }

    void skipStatement()
    {
        while (peek().kind != ScanToken::End && !isPunct(";")) {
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
        const ScanToken& first = peek();
        if (first.kind == ScanToken::Ident && (first.text == "cbuffer" || first.text == "tbuffer")) {
            bufferHeader();
            next();
            inBuffer_ = true;
            while (peek().kind != ScanToken::End && !isPunct("}")) {
                // A structure may be defined inside the buffer, with a member of its type.
                if (peek().kind == ScanToken::Ident && peek().text == "struct")
                    structDeclaration();
                else
                    declarationOrSkip();
            }
            inBuffer_ = false;
            next();
            if (isPunct(";"))
                next();
            return;
        }
        if (first.kind == ScanToken::Ident && first.text == "struct") {
            structDeclaration();
            return;
        }
        if (first.kind == ScanToken::Ident && first.text == "typedef") {
            // Read by collectTypes; nothing here is a variable.
            skipStatement();
            return;
        }
        if (first.kind == ScanToken::Ident && first.text == "namespace") {
            while (peek().kind != ScanToken::End && !isPunct("{") && !isPunct(";"))
                next();
            if (isPunct("{"))
                skipGroup("{", "}");
            skipStatement();
            return;
        }
        declarationOrSkip();
    }

    // "struct [S] { ... } [declarators] ;" at "struct".
    void structDeclaration()
    {
        next();
        std::string name = peek().kind == ScanToken::Ident && !isPunct("{") ? next().text : std::string();
        structure(name);
        // `struct S { ... } s : register(c2);` declares s too.
        if (peek().kind == ScanToken::Ident) {
            declarators(name, false, packingAt(peek().begin));
            return;
        }
        skipStatement();
    }

    // type declarator [, declarator]* ; or a function, which is skipped.
    void declarationOrSkip()
    {
        bool isStatic = false;
        static const std::set<std::string> modifiers = {"static", "const", "uniform", "extern", "row_major",
            "column_major", "precise", "nointerpolation", "groupshared", "volatile", "shared", "inline"};
        bool rowMajor = packingAt(peek().begin);
        declaringConstant_ = false;
        while (peek().kind == ScanToken::Ident && modifiers.count(peek().text)) {
            isStatic = isStatic || peek().text == "static";
            declaringConstant_ = declaringConstant_ || peek().text == "const";
            rowMajor = peek().text == "row_major" || (rowMajor && peek().text != "column_major");
            next();
        }
        rowMajor = typedefPacking(peek().text, rowMajor);
        if (peek().kind != ScanToken::Ident) {
            skipStatement();
            return;
        }
        uint32_t samples = 0;
        std::string element;
        std::string typeName = typeAt(pos_, &samples, &element);
        declarators(typeName, isStatic, rowMajor, samples, element);
    }

    // "declarator [, declarator]* ;" of a declaration of type `typeName`, or
    // a function of that result type, which is skipped.
    void declarators(const std::string& typeName, bool isStatic, bool rowMajor, uint32_t samples = 0,
        const std::string& element = {})
    {
        while (true) {
            if (peek().kind != ScanToken::Ident) {
                skipStatement();
                return;
            }
            std::string name = next().text;
            if (isPunct("(")) { // a function: note its parameters, skip its body or prototype
                std::vector<DeclaredSemantic> semantics(1);
                semantics[0].typeName = typeName;
                semantics[0].rowMajor = rowMajor;
                facts_.functions[name].push_back(parameters(semantics));
                while (peek().kind != ScanToken::End && !isPunct("{") && !isPunct(";")) {
                    if (std::string semantic = semanticAt(); !semantic.empty())
                        semantics.front().semantic = semantic;
                    next();
                }
                facts_.semantics[name].push_back(std::move(semantics));
                if (isPunct("{"))
                    skipGroup("{", "}");
                else
                    next();
                return;
            }
            DeclaredVariable var;
            var.typeName = typeName;
            var.element = element;
            var.sampleCount = samples;
            var.isStatic = isStatic;
            var.rowMajor = rowMajor;
            uint32_t elements = 1, dimensions = 0;
            bool literal = isPunct("[");
            while (isPunct("[")) {
                ++dimensions;
                std::optional<long long> size = bracketedSize();
                literal = literal && size && *size > 0 && *size <= 4096;
                elements = literal ? elements * uint32_t(*size) : 0;
                skipGroup("[", "]");
            }
            var.elements = literal && elements <= 4096 && dimensions == 1 ? elements : 0;
            var.registers = literal && elements <= 4096 && dimensions > 0 ? elements : 1;
            var.isArray = dimensions > 0;
            int offsetFit = -1, registerFit = -1; // of the register that stands, per StageRegisters.h
            std::map<char, int> classFit;         // of the register of each class that stands
            std::map<char, std::string> targetRegisters, stageRegisters; // by class, given for the target and its stage
            std::map<std::string, std::string> profileRegisters; // by profile and class, as given
            while (isPunct(":")) { // semantic, register or packoffset
                next();
                const bool refusedBefore = !var.placementError.empty();
                const size_t placementAt = peek().begin;
                // packoffset(c1.y) in a cbuffer, register(c1) or register(ps, c1) on a global.
                bool packoffset = peek().kind == ScanToken::Ident && (peek().text == "packoffset" || peek().text == "register");
                bool isRegister = peek().kind == ScanToken::Ident && peek().text == "register";
                if (!packoffset && peek().kind == ScanToken::Ident && var.semantic.empty())
                    var.semantic = peek().text;
                if (peek().kind == ScanToken::Ident)
                    next();
                size_t first = 1;
                int fit = 0;
                if (isRegister && isPunct("(") && peek(1).kind == ScanToken::Ident && isRegisterProfile(peek(1).text)
                    && isPunct(")", 2) && var.placementError.empty())
                    var.placementError = "X3530: register(" + peek(1).text + ") of '" + name + "' names no register";
                if (isRegister && isPunct("(") && peek(1).kind == ScanToken::Ident && isPunct(",", 2)
                    && isRegisterProfile(peek(1).text)) {
                    fit = registerProfileFit(peek(1).text, target_);
                    first = 3;
                    if (!validRegisterProfile(peek(1).text) && var.placementError.empty())
                        var.placementError = "X3530: invalid register profile '" + peek(1).text + "' of '" + name + "'";
                } else if (isRegister && isPunct("(") && peek(1).kind == ScanToken::Ident && isPunct(",", 2)
                           && registerAt(1).empty() && var.placementError.empty()) {
                    var.placementError = "X3530: invalid register profile '" + peek(1).text + "' of '" + name + "'";
                }
                // register(c<n>) places a global of $Globals only; inside a
                // cbuffer Direct3D ignores it. Of two packoffsets the last stands.
                if (isRegister && inBuffer_)
                    packoffset = false;
                if (packoffset && isPunct("(") && (fit > offsetFit || (!isRegister && fit == offsetFit))) {
                    int32_t offset = packOffset(first, isRegister);
                    if (offset >= 0 || !isRegister) {
                        var.packOffset = offset;
                        offsetFit = fit;
                    }
                }
                if (isRegister && isPunct("(") && fit >= 0) {
                    std::string given = registerAt(first);
                    // A register for the target itself beside another for
                    // its stage is a conflict to Direct3D's compiler.
                    if (!given.empty() && fit > 0) {
                        std::string& other = (fit == 2 ? stageRegisters : targetRegisters)[given[0]];
                        if (!other.empty() && other != given && var.placementError.empty())
                            var.placementError = "X3530: conflicting register semantics of '" + name + "': "
                                + other + " and " + given;
                        (fit == 2 ? targetRegisters : stageRegisters)[given[0]] = given;
                    }
                    if (!given.empty() && std::string("tsu").find(given[0]) != std::string::npos
                        && var.objectRegisters.find(given[0]) == std::string::npos)
                        var.objectRegisters += given[0];
                    if (!given.empty() && fit >= registerFit) {
                        var.registerName = given;
                        registerFit = fit;
                    }
                    if (!given.empty()) {
                        auto [standing, fresh] = classFit.try_emplace(given[0], fit);
                        if (fresh || fit >= standing->second) {
                            var.classRegisters[given[0]] = given;
                            standing->second = fit;
                        }
                    }
                }
                // Two registers of a class for one profile, whichever the target.
                if (isRegister && isPunct("(") && first == 3) {
                    std::string given = registerAt(first);
                    if (!given.empty()) {
                        std::string& other = profileRegisters[peek(1).text + given[0]];
                        if (!other.empty() && other != given && var.placementError.empty())
                            var.placementError = "X3530: conflicting register semantics of '" + name + "' for "
                                + peek(1).text + ": " + other + " and " + given;
                        other = given;
                    }
                }
                if (!refusedBefore && !var.placementError.empty())
                    var.placementAt = placementAt;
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
            var.order = declarations_++;
            if (isStatic && declaringConstant_)
                constants_.insert(name);
            else
                constants_.erase(name);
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
        while (peek().kind != ScanToken::End && !isPunct("{") && !isPunct(";"))
            next();
        if (!isPunct("{"))
            return;
        next();
        std::map<std::string, DeclaredVariable> globals = std::move(facts_.variables);
        auto functions = std::move(facts_.functions);
        auto semantics = std::move(facts_.semantics);
        facts_.variables.clear();
        facts_.functions.clear();
        facts_.semantics.clear();
        while (peek().kind != ScanToken::End && !isPunct("}"))
            declarationOrSkip();
        next();
        if (!name.empty()) {
            std::vector<std::pair<uint32_t, std::string>> ordered;
            for (const auto& [member, declared] : facts_.variables)
                ordered.emplace_back(declared.order, member);
            std::sort(ordered.begin(), ordered.end());
            auto& inOrder = facts_.structMemberOrder[name];
            inOrder.clear();
            for (const auto& [order, member] : ordered)
                inOrder.push_back(member);
        }
        if (!name.empty())
            for (const auto& [member, declared] : facts_.variables) {
                facts_.structMembers[name][member] = declared.typeName;
                if (declared.isArray)
                    facts_.structArrayMembers[name][member] = declared.registers > 1 || declared.elements == 1
                        ? declared.registers : 0;
                if (declared.rowMajor)
                    facts_.rowMajorMembers[name].insert(member);
                if (!declared.semantic.empty() || facts_.structsWithSemantics.count(declared.typeName))
                    facts_.structsWithSemantics.insert(name);
                if (!declared.semantic.empty())
                    facts_.memberSemantics[name].insert(semanticBase(declared.semantic));
            }
        facts_.variables = std::move(globals);
        facts_.functions = std::move(functions);
        facts_.semantics = std::move(semantics);
    }

    // The parameter list at the current "(", consumed with its ")".
    std::vector<DeclaredParameter> parameters(std::vector<DeclaredSemantic>& semantics)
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
        while (peek().kind != ScanToken::End) {
            DeclaredParameter p;
            bool rowMajor = packingAt(peek().begin);
            while (peek().kind == ScanToken::Ident && modifiers.count(peek().text)) {
                p.isOutput = p.isOutput || peek().text == "out" || peek().text == "inout";
                rowMajor = peek().text == "row_major" || (rowMajor && peek().text != "column_major");
                next();
            }
            rowMajor = typedefPacking(peek().text, rowMajor);
            std::string element;
            uint32_t samples = 0;
            if (peek().kind == ScanToken::Ident)
                p.typeName = typeAt(pos_, &samples, &element);
            DeclaredSemantic declared;
            declared.typeName = p.typeName;
            declared.rowMajor = rowMajor;
            declared.element = element;
            declared.sampleCount = samples;
            if (peek().kind == ScanToken::Ident)
                declared.name = next().text;
            // The array sizes, semantic, registers and default value, up to
            // the next parameter.
            bool literal = true;
            std::map<char, int> classFit; // of the register of each class that stands
            while (peek().kind != ScanToken::End && !isPunct(",") && !isPunct(")")) {
                if (isPunct("="))
                    p.hasDefault = true;
                if (!p.hasDefault && peek().kind == ScanToken::Ident && peek().text == "register" && isPunct("(", 1))
                    parameterRegister(declared, classFit);
                if (std::string semantic = semanticAt(); !semantic.empty() && !p.hasDefault)
                    declared.semantic = semantic;
                if (isPunct("[") && !p.hasDefault) {
                    std::optional<long long> size = bracketedSize();
                    literal = literal && size && *size > 0 && *size <= 4096
                        && uint64_t(declared.registers) * uint64_t(*size) <= 4096;
                    declared.registers = literal ? declared.registers * uint32_t(*size) : 0;
                    ++declared.dimensions;
                }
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
            semantics.push_back(std::move(declared));
            if (next().text != ",")
                break;
        }
        return out;
    }

    // Whether matrices declared at byte `at` of the program are row_major
    // when the declaration does not say: the last packing pragma before it
    // (one at 0 is the packing the compile flags set, before everything).
    bool packingAt(size_t at) const
    {
        bool rowMajor = false;
        for (const MatrixPackingPragma& p : pragmas_)
            if (p.at < at || p.fromFlags)
                rowMajor = p.rowMajor;
        return rowMajor;
    }

    // The majority the program's last pack_matrix pragma before byte `at`
    // sets; none before the first (the flags' packing is no pragma of it).
    std::optional<bool> pragmaBefore(size_t at) const
    {
        std::optional<bool> rowMajor;
        for (const MatrixPackingPragma& p : pragmas_)
            if (!p.fromFlags && p.at < at)
                rowMajor = p.rowMajor;
        return rowMajor;
    }

    // The packing of a declaration of type `type`: that of its typedef
    // where the typedef gives one, else `otherwise`.
    bool typedefPacking(const std::string& type, bool otherwise) const
    {
        auto packed = typedefPacking_.find(type);
        return packed == typedefPacking_.end() ? otherwise : packed->second;
    }

    static std::string semanticBase(std::string semantic)
    {
        while (!semantic.empty() && std::isdigit(static_cast<unsigned char>(semantic.back())))
            semantic.pop_back();
        for (char& ch : semantic)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return semantic;
    }

    // The semantic of `: SEMANTIC` at the current token, as written, or empty
    // (also for a register or a packoffset).
    std::string semanticAt() const
    {
        if (!isPunct(":") || peek(1).kind != ScanToken::Ident || peek(1).text == "register" || peek(1).text == "packoffset")
            return std::string();
        return peek(1).text;
    }

    // "(c<register>[.<component>])" at the current "(", the register at its
    // token `first`: the byte offset, or -1 when it is written otherwise (a
    // t, s or b register of a resource). Leaves the group for the caller to skip.
    int32_t packOffset(size_t first, bool isRegister) const
    {
        const ScanToken& reg = peek(first);
        if (isRegister) {
            std::string name = registerAt(first);
            return name.size() > 1 && name[0] == 'c' ? std::atoi(name.c_str() + 1) * 16 : -1;
        }
        if (reg.kind != ScanToken::Ident || reg.text.size() < 2 || (reg.text[0] != 'c' && reg.text[0] != 'C')
            || reg.text.find_first_not_of("0123456789", 1) != std::string::npos || reg.text.size() > 6)
            return -1;
        int32_t offset = std::atoi(reg.text.c_str() + 1) * 16;
        if (isPunct(")", first + 1))
            return offset;
        const ScanToken& component = peek(first + 2);
        if (!isPunct(".", first + 1) || component.kind != ScanToken::Ident || component.text.size() != 1
            || !isPunct(")", first + 3))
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
        while (peek().kind != ScanToken::End && !isPunct(",") && !isPunct(";")) {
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
        const ScanToken& tk = peek();
        if (tk.kind == ScanToken::Number) {
            double v = 0;
            if (!parseNumber(next().text, v))
                return false;
            values.push_back(sign * v);
            return true;
        }
        if (tk.kind == ScanToken::Ident && (tk.text == "true" || tk.text == "false")) {
            values.push_back(next().text == "true" ? 1.0 : 0.0);
            return true;
        }
        if (isPunct("{") || (tk.kind == ScanToken::Ident && isNumericType(tk.text) && isPunct("(", 1))) {
            const char* close = "}";
            if (tk.kind == ScanToken::Ident) {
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
        if (tk.kind == ScanToken::Ident) {
            std::vector<double> read;
            if (!constantRead(read))
                return false;
            for (double v : read)
                values.push_back(sign * v);
            return true;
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

    // A read of a static const global of numbers declared before, whose
    // initializer gave all its values: an element of an array of one
    // dimension (its index a literal or such a constant), then swizzles of a
    // vector or a matrix (`_m21_m01`, `_32`), as Direct3D's compiler folds
    // them in a default value. Its scalars go to `out`; false for another
    // expression.
    bool constantRead(std::vector<double>& out)
    {
        auto found = facts_.variables.find(peek().text);
        if (found == facts_.variables.end() || !constants_.count(peek().text) || !found->second.hasInitializer)
            return false;
        const DeclaredVariable& var = found->second;
        next();
        int rows = 1, columns = 1;
        bool matrix = false;
        const std::string& type = var.typeName;
        size_t shape = type.find_first_of("1234");
        if (shape != std::string::npos) {
            std::string dims = type.substr(shape);
            if (dims.size() == 1) {
                columns = dims[0] - '0';
            } else if (dims.size() == 3 && dims[1] == 'x') {
                rows = dims[0] - '0';
                columns = dims[2] - '0';
                matrix = true;
            } else {
                return false;
            }
        }
        if (!isNumericType(type) || type.rfind("double", 0) == 0)
            return false;
        const size_t components = size_t(rows * columns);
        const size_t elements = var.elements > 0 ? var.elements : 1;
        if (var.values.size() != elements * components || (var.elements == 0 && var.registers != 1))
            return false;
        // The values as written: taken where they are the constant's own
        // (whole numbers for an integer or a boolean), as no conversion is
        // made here.
        const bool integer = type.find("int") != std::string::npos || type.rfind("bool", 0) == 0
            || type.rfind("dword", 0) == 0;
        for (double value : var.values)
            if (integer && (value != double(int64_t(value)) || (type.rfind("bool", 0) == 0 && value != 0 && value != 1)
                               || (type.find("uint") != std::string::npos && value < 0)))
                return false;
        std::vector<double> v = var.values;
        if (isPunct("[")) {
            if (var.elements == 0)
                return false;
            next();
            std::vector<double> index;
            if (peek().kind == ScanToken::Number) {
                double d = 0;
                if (!parseNumber(next().text, d))
                    return false;
                index.push_back(d);
            } else if (peek().kind != ScanToken::Ident || !constantRead(index)) {
                return false;
            }
            if (index.size() != 1 || !isPunct("]") || index[0] < 0 || index[0] >= double(elements)
                || index[0] != double(size_t(index[0])))
                return false;
            next();
            v.assign(var.values.begin() + long(size_t(index[0]) * components),
                var.values.begin() + long((size_t(index[0]) + 1) * components));
        } else if (var.elements > 0) {
            return false;
        }
        while (isPunct(".") && peek(1).kind == ScanToken::Ident) {
            const std::string swizzle = peek(1).text;
            std::vector<double> picked;
            if (matrix && swizzle.size() > 1 && swizzle[0] == '_') {
                // `_m<row><column>` from 0, or `_<row><column>` from 1, up to four.
                size_t at = 0;
                while (at < swizzle.size() && picked.size() < 5) {
                    const bool zeroBased = swizzle.compare(at, 2, "_m") == 0;
                    const size_t digits = at + (zeroBased ? 2 : 1);
                    if (swizzle[at] != '_' || digits + 2 > swizzle.size() || !std::isdigit(uint8_t(swizzle[digits]))
                        || !std::isdigit(uint8_t(swizzle[digits + 1])))
                        return false;
                    const int r = swizzle[digits] - '0' - (zeroBased ? 0 : 1);
                    const int c = swizzle[digits + 1] - '0' - (zeroBased ? 0 : 1);
                    if (r < 0 || c < 0 || r >= rows || c >= columns)
                        return false;
                    picked.push_back(v[size_t(r * columns + c)]);
                    at = digits + 2;
                }
            } else if (!matrix && !swizzle.empty() && swizzle.size() <= 4) {
                const bool xyzw = swizzle.find_first_not_of("xyzw") == std::string::npos;
                const bool rgba = swizzle.find_first_not_of("rgba") == std::string::npos;
                if (!xyzw && !rgba)
                    return false;
                for (char c : swizzle) {
                    const size_t k = size_t(std::strchr(xyzw ? "xyzw" : "rgba", c) - (xyzw ? "xyzw" : "rgba"));
                    if (k >= v.size())
                        return false;
                    picked.push_back(v[k]);
                }
            } else {
                return false;
            }
            if (picked.empty() || picked.size() > 4)
                return false;
            v = std::move(picked);
            matrix = false; // a swizzle gives a vector
            next();
            next();
        }
        // A whole matrix read here would need its packing: only its elements are taken.
        if (matrix)
            return false;
        out.insert(out.end(), v.begin(), v.end());
        return true;
    }

    // The type named at token `at` (an identifier, perhaps with a template
    // argument list), through the typedefs; `at` moves past it.
    // matrix<int, 2, 3> is "int2x3" and vector<uint, 2> "uint2", as HLSL
    // spells them otherwise; other templates read as "Name<>". `samples`,
    // when given, takes a multisample texture's sample count (0 when none
    // is given as a literal).
    std::string typeAt(size_t& at, uint32_t* samples = nullptr, std::string* element = nullptr) const
    {
        if (samples)
            *samples = 0;
        const size_t last = t_.size() - 1;
        std::string name = t_[std::min(at, last)].text;
        at = std::min(at + 1, last);
        if (t_[at].kind == ScanToken::Punct && t_[at].text == "<") {
            auto is = [&](size_t k, ScanToken::Kind kind) { return at + k < last && t_[at + k].kind == kind; };
            bool matrix = name == "matrix" && is(1, ScanToken::Ident) && t_[at + 2].text == "," && is(3, ScanToken::Number)
                && t_[at + 4].text == "," && is(5, ScanToken::Number) && t_[at + 6].text == ">";
            bool vector = name == "vector" && is(1, ScanToken::Ident) && t_[at + 2].text == "," && is(3, ScanToken::Number)
                && t_[at + 4].text == ">";
            if (matrix) {
                name = resolve(t_[at + 1].text) + t_[at + 3].text + "x" + t_[at + 5].text;
                at += 7;
                return name;
            }
            if (vector) {
                name = resolve(t_[at + 1].text) + t_[at + 3].text;
                at += 5;
                return name;
            }
            const bool multisample = strcasecmp(name.c_str(), "Texture2DMS") == 0
                || strcasecmp(name.c_str(), "Texture2DMSArray") == 0;
            name += "<>";
            int depth = 0;
            bool first = true; // within the first argument
            for (; at < last; ++at) {
                if (depth == 1 && t_[at].kind == ScanToken::Punct && t_[at].text == ",")
                    first = false;
                else if (depth == 1 && first && element && !(t_[at].kind == ScanToken::Punct && t_[at].text == ">"))
                    *element += (element->empty() ? "" : " ") + resolve(t_[at].text);
                if (t_[at].kind == ScanToken::Punct && t_[at].text == "<")
                    ++depth;
                else if (t_[at].kind == ScanToken::Punct && t_[at].text == ">" && --depth == 0) {
                    if (multisample && samples && t_[at - 1].kind == ScanToken::Number && t_[at - 2].text == ",")
                        *samples = uint32_t(std::strtoul(t_[at - 1].text.c_str(), nullptr, 0));
                    ++at;
                    break;
                }
            }
            return name;
        }
        if (samples)
            if (auto found = typedefSamples_.find(name); found != typedefSamples_.end())
                *samples = found->second;
        return resolve(name);
    }

    std::string resolve(const std::string& name) const
    {
        auto found = typedefs_.find(name);
        return found == typedefs_.end() ? name : found->second;
    }

    // `register(t3)` or `register(ps_5_0, t3)` of a parameter at the
    // current token: the register of its class that stands for the target,
    // as a global's does.
    void parameterRegister(DeclaredSemantic& declared, std::map<char, int>& classFit)
    {
        int fit = 0;
        const std::string given = registerAt(registerOperandStart(fit));
        if (fit < 0 || given.empty())
            return;
        auto [standing, fresh] = classFit.try_emplace(given[0], fit);
        if (fresh || fit >= standing->second) {
            declared.classRegisters[given[0]] = given;
            standing->second = fit;
        }
    }

    // "(t3)" or "(s1, space0)" at the current "(", read from its token
    // `first` (3 past a profile): the register named, lower case, or empty.
    // Leaves the group for the caller.
    std::string registerAt(size_t first) const { return registerOperand(operandTexts(first)); }

    // `register(` at the current token, with or without a profile: the
    // token its register operand starts at (for registerAt), and in `fit`
    // how well its profile stands for the target (0 without one, below 0
    // for another stage).
    size_t registerOperandStart(int& fit) const
    {
        fit = 0;
        if (peek(2).kind == ScanToken::Ident && isPunct(",", 3) && isRegisterProfile(peek(2).text)) {
            fit = registerProfileFit(peek(2).text, target_);
            return 4;
        }
        return 2;
    }

    // `cbuffer name : register(b1)` up to its "{": the register that
    // stands for the target, as for variables (StageRegisters.h).
    void bufferHeader()
    {
        DeclaredBuffer buffer;
        buffer.keyword = peek().text;
        next();
        const std::string name = peek().kind == ScanToken::Ident ? peek().text : std::string();
        buffer.order = declarations_++;
        int registerFit = -1;
        while (peek().kind != ScanToken::End && !isPunct("{")) {
            if (peek().kind == ScanToken::Ident && peek().text == "register" && isPunct("(", 1)) {
                int fit = 0;
                const size_t first = registerOperandStart(fit);
                const std::string given = registerAt(first);
                if (fit >= 0 && !given.empty() && fit >= registerFit) {
                    buffer.registerName = given;
                    registerFit = fit;
                }
                const std::string& text = peek(first).text;
                if (fit >= 0 && given.empty() && peek(first).kind == ScanToken::Ident && text.size() > 2
                    && (text[0] == 'b' || text[0] == 'B') && std::isdigit(static_cast<unsigned char>(text[1])))
                    buffer.unreadRegister = true;
            }
            next();
        }
        if (!name.empty())
            facts_.buffers[name] = buffer;
    }

    // The texts of the tokens from `first` to the ")" that closes the
    // group at the current "(".
    std::vector<std::string> operandTexts(size_t first) const
    {
        std::vector<std::string> texts;
        for (int depth = 0; peek(first).kind != ScanToken::End && (depth > 0 || !isPunct(")", first)); ++first) {
            depth += isPunct("(", first) || isPunct("[", first) ? 1 : isPunct(")", first) || isPunct("]", first) ? -1 : 0;
            texts.push_back(peek(first).text);
        }
        return texts;
    }

    // Every typedef, and every name declared with an integer matrix type, in
    // one pass over the whole program: "T name" where T names a type.
    void collectTypes()
    {
        static const std::set<std::string> notTypes = {"return", "else", "case", "goto", "do", "typedef", "struct",
            "class", "interface", "cbuffer", "tbuffer", "namespace", "sizeof", "in", "out", "inout", "const", "static",
            "uniform", "extern", "row_major", "column_major", "precise", "nointerpolation", "linear", "centroid",
            "noperspective", "sample", "groupshared", "volatile", "shared", "inline", "point", "line", "triangle",
            "lineadj", "triangleadj", "unorm", "snorm", "unsigned", "signed", "true", "false", "discard", "break",
            "continue", "if", "for", "while", "switch", "register", "packoffset"};
        // What each name is declared as: its integer matrix, or none for any other type.
        std::map<std::string, std::vector<std::optional<IntegerMatrix>>> variables, members;
        // The brace depths at which structure bodies open.
        std::vector<int> structures;
        int depth = 0;
        bool structureNext = false;
        const size_t last = t_.size() - 1;
        for (size_t i = 0; i < last;) {
            const ScanToken& tk = t_[i];
            if (tk.kind == ScanToken::Punct) {
                if (tk.text == "{") {
                    ++depth;
                    if (structureNext)
                        structures.push_back(depth);
                    structureNext = false;
                } else if (tk.text == "}") {
                    if (!structures.empty() && structures.back() == depth)
                        structures.pop_back();
                    --depth;
                } else if (tk.text == ";") {
                    structureNext = false;
                }
                ++i;
                continue;
            }
            if (tk.kind != ScanToken::Ident || notTypes.count(tk.text) || (i > 0 && t_[i - 1].text == ".")) {
                structureNext = structureNext || tk.text == "struct";
                if (tk.text == "typedef")
                    i = typedefAt(i + 1);
                else
                    ++i;
                continue;
            }
            if (t_[i + 1].text == "<" && !isTemplateType(tk.text)) { // a comparison
                ++i;
                continue;
            }
            size_t at = i;
            std::string type = typeAt(at);
            if (at >= last || t_[at].kind != ScanToken::Ident || notTypes.count(t_[at].text)) {
                i = std::max(at, i + 1);
                continue;
            }
            const std::string& name = t_[at].text;
            std::optional<IntegerMatrix> matrix;
            if (IntegerMatrix m; integerMatrixType(type, m)) {
                for (size_t k = at + 1; k < last && t_[k].text == "[";) {
                    ++m.arrayDimensions;
                    int brackets = 0;
                    for (; k < last; ++k) {
                        if (t_[k].text == "[")
                            ++brackets;
                        else if (t_[k].text == "]" && --brackets == 0)
                            break;
                    }
                    ++k;
                }
                matrix = m;
            }
            bool member = !structures.empty() && structures.back() == depth;
            (member ? members : variables)[name].push_back(matrix);
            i = at;
        }
        auto keep = [](const std::map<std::string, std::vector<std::optional<IntegerMatrix>>>& declared,
                        std::map<std::string, IntegerMatrix>& out) {
            for (const auto& [name, all] : declared) {
                bool same = all.front().has_value();
                for (const auto& d : all)
                    same = same && d && d->element == all.front()->element && d->rows == all.front()->rows
                        && d->columns == all.front()->columns && d->arrayDimensions == all.front()->arrayDimensions;
                if (same)
                    out[name] = *all.front();
            }
        };
        keep(variables, facts_.integerMatrices);
        keep(members, facts_.integerMatrixMembers);
    }

    // "[modifiers] T alias [, alias]* ;" after a typedef at `at`: records
    // each alias; returns the index after the statement.
    size_t typedefAt(size_t at)
    {
        const size_t last = t_.size() - 1;
        static const std::set<std::string> modifiers = {"const", "row_major", "column_major", "unsigned"};
        std::optional<bool> rowMajor;
        while (at < last && t_[at].kind == ScanToken::Ident && modifiers.count(t_[at].text)) {
            if (t_[at].text == "row_major" || t_[at].text == "column_major")
                rowMajor = t_[at].text == "row_major";
            ++at;
        }
        if (at >= last || t_[at].kind != ScanToken::Ident || t_[at].text == "struct")
            return at;
        if (!rowMajor) // a typedef of a typedef keeps its packing
            if (auto packed = typedefPacking_.find(t_[at].text); packed != typedefPacking_.end())
                rowMajor = packed->second;
        if (!rowMajor)
            rowMajor = pragmaBefore(t_[at].begin);
        uint32_t samples = 0;
        std::string type = typeAt(at, &samples);
        while (at < last && t_[at].kind == ScanToken::Ident) {
            const std::string alias = t_[at].text;
            typedefs_[alias] = type;
            if (samples)
                typedefSamples_[alias] = samples;
            // An array type's matrices take the majority in force where it
            // is declared, as a structure's members do, with no pragma too:
            // only a typedef of a matrix itself waits for its use.
            std::optional<bool> packing = rowMajor;
            if (!packing && t_[at + 1].text == "[")
                packing = packingAt(t_[at].begin);
            if (packing)
                typedefPacking_[alias] = facts_.typedefRowMajor[alias] = *packing;
            ++at;
            while (at < last && t_[at].text == "[") {
                while (at < last && t_[at].text != "]")
                    ++at;
                if (at < last)
                    ++at;
            }
            if (at < last && t_[at].text == ",")
                ++at;
        }
        return at;
    }

    std::vector<ScanToken> t_;
    std::string target_; // the target compiled for, "ps_5_0"; chooses among registers given per profile
    std::vector<MatrixPackingPragma> pragmas_;
    bool inBuffer_ = false; // the declarations read are members of a cbuffer or tbuffer
    size_t pos_ = 0;
    SourceFacts facts_;
    bool declaringConstant_ = false;   // the declaration being read is const
    std::set<std::string> constants_; // the static const globals read
    std::map<std::string, std::string> typedefs_;
    std::map<std::string, uint32_t> typedefSamples_; // of a typedef of a multisample texture with a sample count
    std::map<std::string, bool> typedefPacking_; // of a typedef that says row_major or column_major
    uint32_t declarations_ = 0;
};

} // namespace

bool integerMatrixType(const std::string& typeName, IntegerMatrix& out)
{
    static const struct {
        const char* base;
        const char* element;
    } bases[] = {{"min16uint", "uint"}, {"min16int", "int"}, {"min12int", "int"}, {"uint", "uint"}, {"dword", "uint"},
        {"int", "int"}, {"bool", "bool"}};
    for (const auto& b : bases) {
        size_t n = std::strlen(b.base);
        if (typeName.size() != n + 3 || typeName.compare(0, n, b.base) != 0 || typeName[n + 1] != 'x')
            continue;
        char r = typeName[n], c = typeName[n + 2];
        if (r < '2' || r > '4' || c < '2' || c > '4')
            return false;
        out.element = b.element;
        out.rows = uint32_t(r - '0');
        out.columns = uint32_t(c - '0');
        out.arrayDimensions = 0;
        return true;
    }
    return false;
}

std::vector<MatrixPackingPragma> matrixPackingPragmas(const std::string& preprocessed)
{
    std::vector<MatrixPackingPragma> out;
    auto blanks = [&](size_t at) {
        while (at < preprocessed.size() && (preprocessed[at] == ' ' || preprocessed[at] == '\t'))
            ++at;
        return at;
    };
    auto word = [&](size_t& at, const char* w) {
        at = blanks(at);
        size_t n = std::strlen(w);
        if (preprocessed.compare(at, n, w) != 0)
            return false;
        at += n;
        return true;
    };
    for (size_t line = 0; line < preprocessed.size();) {
        size_t end = preprocessed.find('\n', line);
        if (end == std::string::npos)
            end = preprocessed.size();
        size_t at = line;
        bool row = false;
        if (word(at, "#") && word(at, "pragma") && word(at, "pack_matrix") && word(at, "(")
            && ((row = word(at, "row_major")) || word(at, "column_major")) && word(at, ")") && at <= end)
            out.push_back({line, row});
        line = end + 1;
    }
    return out;
}

SourceFacts scanHlslSource(const std::string& preprocessed, const std::string& target)
{
    return scanHlslSource(rewriting::lex(preprocessed).code, target, matrixPackingPragmas(preprocessed));
}

SourceFacts scanHlslSource(const std::vector<rewriting::Token>& preprocessed, const std::string& target,
    const std::vector<MatrixPackingPragma>& pragmas)
{
    return Scanner(tokenize(preprocessed), target, pragmas).run();
}

} // namespace d3d11gl
