#include "platform/d3d11/compiler/PackedStructuredBuffers.h"

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RefusalLines.h"
#include "platform/d3d11/compiler/RewriteStep.h"
#include "platform/d3d11/compiler/RewriteTokens.h"
#include "platform/d3d11/compiler/SourceRewrite.h"

#include <algorithm>
#include <set>

namespace d3d11gl {

using namespace rewriting;

namespace {

// "float2" -> 'f', 2 components; "float2x3" -> 'f', 2 rows of 3 columns;
// false for anything but a 32-bit scalar, vector or float matrix (half and
// the minimum precision types take 32 bits in a buffer, a bool a word of 0
// or 1).
bool wordType(const std::string& type, PackedMember& m)
{
    static const struct {
        const char* base;
        char kind;
    } bases[] = {{"float", 'f'}, {"half", 'f'}, {"min16float", 'f'}, {"min10float", 'f'}, {"int", 'i'},
        {"min16int", 'i'}, {"min12int", 'i'}, {"uint", 'u'}, {"dword", 'u'}, {"min16uint", 'u'}, {"bool", 'b'}};
    auto digit = [](char c) { return c >= '1' && c <= '4'; };
    for (const auto& b : bases) {
        std::string base = b.base;
        if (type.compare(0, base.size(), base) != 0)
            continue;
        std::string rest = type.substr(base.size());
        if (rest.empty() || (rest.size() == 1 && digit(rest[0]))) {
            m.kind = b.kind;
            m.components = rest.empty() ? 1 : rest[0] - '0';
            return true;
        }
        if (b.kind == 'f' && rest.size() == 3 && digit(rest[0]) && rest[1] == 'x' && digit(rest[2])) {
            m.kind = 'f';
            m.rows = rest[0] - '0';
            m.columns = rest[2] - '0';
            m.components = m.rows * m.columns;
            return true;
        }
    }
    return false;
}

// The word of component k of member `m` within its element: a vector's
// lanes in order, a matrix's element (r, c) (k = r * columns + c) by rows
// or by columns as its majority lays it.
uint32_t wordOf(const PackedMember& m, int k)
{
    if (m.columns == 0)
        return m.word + uint32_t(k);
    const int r = k / m.columns, c = k % m.columns;
    return m.word + uint32_t(m.rowMajor ? r * m.columns + c : c * m.rows + r);
}

// Component k of the value `value` of member `m`'s type.
std::string laneOf(const PackedMember& m, const std::string& value, int k)
{
    static const char* const lanes[] = {".x", ".y", ".z", ".w"};
    // A matrix of one row or column is read as the vector of its elements.
    if (m.columns != 0 && (m.rows == 1 || m.columns == 1))
        return "((float" + (m.components > 1 ? std::to_string(m.components) : std::string()) + ")" + value + ")"
            + (m.components > 1 ? lanes[k] : "");
    if (m.columns != 0)
        return value + "[" + std::to_string(k / m.columns) + "][" + std::to_string(k % m.columns) + "]";
    return m.components > 1 ? value + lanes[k] : value;
}

// The value of member `m` read from the words `words[...]` of an element
// starting at word `d3d11gl_at`.
std::string readValue(const PackedMember& m, const std::string& words)
{
    std::string value;
    for (int k = 0; k < m.components; ++k) {
        std::string word = words + "[d3d11gl_at + " + std::to_string(wordOf(m, k)) + "]";
        if (m.columns != 0)
            word = "asfloat(" + word + ")";
        value += std::string(k ? ", " : "") + word;
    }
    if (m.columns != 0)
        return "float" + std::to_string(m.rows) + "x" + std::to_string(m.columns) + "(" + value + ")";
    if (m.components > 1)
        value = "uint" + std::to_string(m.components) + "(" + value + ")";
    if (m.kind == 'b')
        return "(" + value + " != 0)";
    if (m.kind == 'f')
        return "asfloat(" + value + ")";
    if (m.kind == 'i')
        return "asint(" + value + ")";
    return value;
}

const std::set<std::string>& rowMajorOf(const RowMajorMembers* rowMajor, const std::string& element)
{
    static const std::set<std::string> none;
    if (!rowMajor)
        return none;
    auto found = rowMajor->find(element);
    return found == rowMajor->end() ? none : found->second;
}

uint32_t roundUp(uint32_t n, uint32_t to) { return (n + to - 1) / to * to; }

// Lays an element's scalars, vectors and matrices out as Direct3D packs a
// structured buffer's element (each at the next word, arrays and
// structures without padding) and as std430 would, through typedefs,
// arrays and structures, to tell whether the two differ.
class ElementPlacer {
public:
    ElementPlacer(const NameTable& names, const ProgramShapes& shapes, const RowMajorMembers* rowMajor)
        : names_(names), shapes_(shapes), rowMajor_(rowMajor)
    {
    }

    // The members of `b.element`; false when one is not made of word types
    // or has an array dimension that is no number. `needsWords` when std430
    // would place a member or the stride otherwise, or a matrix is held.
    bool place(PackedBuffer& b, bool& needsWords)
    {
        const std::string element = names_.resolved(b.element);
        auto fields = shapes_.structs.find(element);
        if (fields == shapes_.structs.end())
            return false;
        const std::set<std::string>& rowMajor = rowMajorOf(rowMajor_, element);
        for (const StructField& f : fields->second) {
            b.fields.push_back({f.name, f.typeName, f.dims});
            if (!place(f.name, std::string(), {f.typeName, f.dims}, rowMajor.count(f.name) > 0, 0))
                return false;
        }
        b.members = std::move(leaves_);
        b.words = word_;
        const uint32_t align = alignment({element, {}}, 0);
        needsWords = roundUp(std430_, std::max(align, 4u)) != word_ * 4;
        for (const PackedMember& m : b.members)
            needsWords = needsWords || m.columns != 0 || m.std430 != m.word * 4;
        return word_ > 0;
    }

private:
    // std430's alignment of `declared` in bytes; 0 where it holds what is
    // not a word type.
    uint32_t alignment(const DeclaredName& declared, int depth) const
    {
        const std::string type = names_.resolved(declared).type;
        if (depth > 8)
            return 0;
        if (auto fields = shapes_.structs.find(type); fields != shapes_.structs.end()) {
            uint32_t align = 4;
            for (const StructField& f : fields->second) {
                const uint32_t a = alignment({f.typeName, f.dims}, depth + 1);
                if (a == 0)
                    return 0;
                align = std::max(align, a);
            }
            return align;
        }
        PackedMember m;
        if (!wordType(type, m))
            return 0;
        return m.columns != 0 || m.components > 2 ? 16 : 4 * uint32_t(m.components);
    }

    bool place(const std::string& name, const std::string& path, const DeclaredName& given, bool rowMajor, int depth)
    {
        const DeclaredName declared = names_.resolved(given);
        const uint32_t align = alignment(declared, depth);
        if (align == 0)
            return false;
        std430_ = roundUp(std430_, align);
        if (!declared.dims.empty()) {
            const DeclaredName element{declared.type, {declared.dims.begin() + 1, declared.dims.end()}};
            const uint32_t start = std430_;
            uint32_t stride = 0;
            for (int e = 0; e < declared.dims[0]; ++e) {
                std430_ = start + uint32_t(e) * stride;
                if (!place(name, path + "[" + std::to_string(e) + "]", element, rowMajor, depth + 1))
                    return false;
                if (e == 0)
                    stride = roundUp(std430_ - start, align);
            }
            std430_ = start + uint32_t(std::max(declared.dims[0], 0)) * stride;
            return declared.dims[0] > 0;
        }
        if (auto fields = shapes_.structs.find(declared.type); fields != shapes_.structs.end()) {
            const std::set<std::string>& rowMajorMembers = rowMajorOf(rowMajor_, declared.type);
            for (const StructField& f : fields->second)
                if (!place(name, path + "." + f.name, {f.typeName, f.dims}, rowMajorMembers.count(f.name) > 0,
                        depth + 1))
                    return false;
            std430_ = roundUp(std430_, align);
            return true;
        }
        PackedMember m;
        wordType(declared.type, m);
        m.name = name;
        m.path = path;
        m.rowMajor = rowMajor;
        m.word = word_;
        m.std430 = std430_;
        word_ += uint32_t(m.components);
        std430_ += m.columns != 0 ? 16 * uint32_t(std::max(m.rows, m.columns)) : 4 * uint32_t(m.components);
        leaves_.push_back(m);
        return true;
    }

    const NameTable& names_;
    const ProgramShapes& shapes_;
    const RowMajorMembers* rowMajor_;
    std::vector<PackedMember> leaves_;
    uint32_t word_ = 0, std430_ = 0;
};

// The declaration `KIND < S > name` at `i` (KIND a structured buffer's
// kind), not an array.
bool declarationAt(const std::vector<Token>& t, size_t i, const char* kind = "StructuredBuffer")
{
    return i + 5 < t.size() && t[i].kind == Token::Ident && t[i].text == kind && isPunct(t, i + 1, "<")
        && t[i + 2].kind == Token::Ident && isPunct(t, i + 3, ">") && t[i + 4].kind == Token::Ident
        && (isPunct(t, i + 5, ":") || isPunct(t, i + 5, ";")) && (i == 0 || !isPunct(t, i - 1, "<"));
}

std::string readFunction(const std::string& element) { return "d3d11gl_read_" + element; }
std::string dimensionsFunction(const std::string& element) { return "d3d11gl_dimensions_" + element; }

// The functions that read an element of a buffer of `b`'s element type
// from its words, and its dimensions, for any such buffer passed to them.
std::string functions(const PackedBuffer& b)
{
    std::string words = std::to_string(b.words);
    std::string out = " " + b.element + " " + readFunction(b.element)
        + "(StructuredBuffer<uint> d3d11gl_b, uint i) { " + b.element + " d3d11gl_e; uint d3d11gl_at = i * " + words
        + ";";
    for (const PackedMember& m : b.members)
        out += " d3d11gl_e." + m.name + m.path + " = " + readValue(m, "d3d11gl_b") + ";";
    out += " return d3d11gl_e; }";
    out += " void " + dimensionsFunction(b.element)
        + "(StructuredBuffer<uint> d3d11gl_b, out uint n, out uint stride) { d3d11gl_b.GetDimensions(n, stride); n /= "
        + words + "; stride = " + std::to_string(b.words * 4) + "; }";
    return out;
}

std::string loadFunction(const PackedBuffer& b) { return "d3d11gl_load_" + b.name; }
std::string sizeFunction(const PackedBuffer& b) { return "d3d11gl_size_" + b.name; }

std::string appendFunction(const PackedBuffer& b) { return "d3d11gl_append_" + b.name; }
std::string consumeFunction(const PackedBuffer& b) { return "d3d11gl_consume_" + b.name; }

// The parameter `v` of the type of `m`, by its kind and shape.
std::string leafParameter(const PackedMember& m)
{
    const std::string base = m.kind == 'f' ? "float" : m.kind == 'i' ? "int" : m.kind == 'b' ? "bool" : "uint";
    if (m.columns != 0)
        return base + std::to_string(m.rows) + "x" + std::to_string(m.columns) + " v";
    return base + (m.components > 1 ? std::to_string(m.components) : std::string()) + " v";
}

// The parameter `v` of the type of the element's member `f`: a scalar,
// vector or matrix by its kind and shape, anything else as declared.
std::string memberParameter(const PackedBuffer& b, const PackedField& f)
{
    std::string dims;
    for (int d : f.dims)
        dims += "[" + std::to_string(d) + "]";
    for (const PackedMember& m : b.members)
        if (m.name == f.name && m.path.empty())
            return leafParameter(m);
    return f.type + " v" + dims;
}

std::string writeFunction(const PackedBuffer& b, const std::string& member = std::string())
{
    return "d3d11gl_write_" + b.name + (member.empty() ? std::string() : "_" + member);
}

std::string partFunction(const PackedBuffer& b, size_t part)
{
    return "d3d11gl_store" + std::to_string(part) + "_" + b.name;
}

// The statements that store `value` (of member `m`'s type) into the words
// of the global buffer `b` from word `d3d11gl_at + m.word` on.
std::string storedWords(const PackedBuffer& b, const PackedMember& m, const std::string& value)
{
    std::string out;
    for (int k = 0; k < m.components; ++k) {
        const std::string lane = laneOf(m, value, k);
        out += " " + b.name + "[d3d11gl_at + " + std::to_string(wordOf(m, k)) + "] = "
            + (m.kind == 'u' ? lane : (m.kind == 'b' ? "uint(" : "asuint(") + lane + ")") + ";";
    }
    return out;
}

// The function that writes each part of a member of `b` the program
// writes, from the part's first word, which each index moves by the words
// of the elements it steps over.
std::string partFunctions(const PackedBuffer& b)
{
    std::string out;
    for (size_t n = 0; n < b.parts.size(); ++n) {
        const PackedPart& p = b.parts[n];
        out += " void " + partFunction(b, n) + "(uint i, ";
        std::string at = " uint d3d11gl_at = i * " + std::to_string(b.words) + " + " + std::to_string(p.word);
        for (size_t k = 0; k < p.strides.size(); ++k) {
            out += "uint d3d11gl_k" + std::to_string(k) + ", ";
            at += " + d3d11gl_k" + std::to_string(k) + " * " + std::to_string(p.strides[k]);
        }
        out += p.parameter + ") {" + at + ";";
        for (const PackedMember& m : p.members)
            out += storedWords(b, m, "v" + m.path);
        out += " }";
    }
    return out;
}

// The functions of the global writable buffer `b` (of words): read an
// element, write an element, one member or a part of one, the dimensions,
// and of an append or consume buffer append or consume an element.
std::string writableFunctions(const PackedBuffer& b)
{
    const std::string words = std::to_string(b.words);
    const std::string at = " uint d3d11gl_at = i * " + words + ";";
    std::string out = " " + b.element + " " + loadFunction(b) + "(uint i) { " + b.element + " d3d11gl_e;" + at;
    for (const PackedMember& m : b.members)
        out += " d3d11gl_e." + m.name + m.path + " = " + readValue(m, b.name) + ";";
    out += " return d3d11gl_e; }";
    // The element is written member by member, each from a value of its
    // own type.
    for (const PackedField& f : b.fields) {
        out += " void " + writeFunction(b, f.name) + "(uint i, " + memberParameter(b, f) + ") {" + at;
        for (const PackedMember& m : b.members)
            if (m.name == f.name)
                out += storedWords(b, m, "v" + m.path);
        out += " }";
    }
    out += partFunctions(b);
    out += " void " + writeFunction(b) + "(uint i, " + b.element + " v) {";
    for (const PackedField& f : b.fields)
        out += " " + writeFunction(b, f.name) + "(i, v." + f.name + ");";
    out += " }";
    out += " void " + sizeFunction(b) + "(out uint n, out uint stride) { " + b.name
        + ".GetDimensions(n, stride); n /= " + words + "; stride = " + std::to_string(b.words * 4) + "; }";
    // An appended element goes where the counter stood before it is
    // incremented; a consumed one is read where it stands once decremented.
    if (b.kind == "AppendStructuredBuffer")
        out += " void " + appendFunction(b) + "(" + b.element + " v) { " + writeFunction(b) + "(" + b.name
            + ".IncrementCounter(), v); }";
    if (b.kind == "ConsumeStructuredBuffer")
        out += " " + b.element + " " + consumeFunction(b) + "() { return " + loadFunction(b) + "(" + b.name
            + ".DecrementCounter()); }";
    return out;
}

// What a use of a packed writable buffer's name at `i` does.
struct WritableUse {
    enum Kind { Read, Method, Element, Member, Part, Refused } kind = Read;
    size_t close = 0;  // the index's "]"
    size_t member = 0; // the member's name (Member, Part)
    size_t assign = 0; // the "=" (Element, Member, Part)
    size_t end = 0;    // the token the assigned value ends before
    std::string form;  // what is refused
    std::string path;  // of a Part, from the member, each index 0
    std::vector<size_t> indices; // of a Part, the "[" of each index on its path
};

// Whether `m` lies in the part of the element's member `member` at `path`
// (`path` itself or a member or element of it).
bool inPart(const PackedMember& m, const std::string& member, const std::string& path)
{
    return m.name == member && m.path.compare(0, path.size(), path) == 0
        && (m.path.size() == path.size() || m.path[path.size()] == '.' || m.path[path.size()] == '[');
}

// The first word of the part at `path` of `member`; npos where none.
size_t firstWord(const PackedBuffer& b, const std::string& member, const std::string& path)
{
    for (const PackedMember& m : b.members)
        if (inPart(m, member, path))
            return m.word;
    return std::string::npos;
}

bool statementStart(const std::vector<Token>& t, size_t i)
{
    if (i == 0)
        return true;
    const Token& p = t[i - 1];
    return (p.kind == Token::Punct && (p.text == ";" || p.text == "{" || p.text == "}" || p.text == ")" || p.text == ":"))
        || (p.kind == Token::Ident && (p.text == "else" || p.text == "do"));
}

WritableUse writableUse(const std::vector<Token>& t, size_t i, const PackedBuffer& b, const ProgramShapes* shapes)
{
    WritableUse use;
    if (isPunct(t, i + 1, ".")) {
        use.kind = WritableUse::Method;
        return use;
    }
    if (!isPunct(t, i + 1, "[") || (use.close = matching(t, i + 1)) == std::string::npos) {
        use.kind = WritableUse::Refused;
        use.form = "a use of the whole buffer";
        return use;
    }
    size_t j = use.close + 1;
    if (isPunct(t, j, ".") && j + 1 < t.size()
        && std::any_of(b.members.begin(), b.members.end(), [&](const PackedMember& m) { return m.name == t[j + 1].text; })) {
        use.member = j + 1;
        j += 2;
    }
    size_t k = j; // past the whole postfix chain
    while (k < t.size()) {
        if (isPunct(t, k, ".") && k + 1 < t.size() && t[k + 1].kind == Token::Ident)
            k += 2;
        else if (isPunct(t, k, "[") && matching(t, k) != std::string::npos)
            k = matching(t, k) + 1;
        else
            break;
    }
    static const std::set<std::string> compound = {"+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^="};
    auto refused = [&use](const std::string& form) {
        use.kind = WritableUse::Refused;
        use.form = form;
        return use;
    };
    if (i > 0 && (isPunct(t, i - 1, "++") || isPunct(t, i - 1, "--")))
        return refused("an increment or decrement");
    if (k < t.size() && (isPunct(t, k, "++") || isPunct(t, k, "--")))
        return refused("an increment or decrement");
    if (k < t.size() && t[k].kind == Token::Punct && compound.count(t[k].text))
        return refused("a compound assignment");
    if (isPunct(t, k, "=")) {
        // A part of a member is a member of a structure or an element of
        // an array in it, not a component of a vector or matrix.
        for (size_t s = j; use.member && s < k; s = isPunct(t, s, ".") ? s + 2 : matching(t, s) + 1) {
            if (isPunct(t, s, "["))
                use.indices.push_back(s);
            use.path += isPunct(t, s, ".") ? "." + t[s + 1].text : "[0]";
        }
        if (k != j && (!use.member || firstWord(b, t[use.member].text, use.path) == std::string::npos))
            return refused("a write to a part of a member");
        if (!statementStart(t, i))
            return refused("an assignment whose value is used");
        size_t e = k + 1;
        for (int depth = 0; e < t.size(); ++e) {
            if (isPunct(t, e, "(") || isPunct(t, e, "[") || isPunct(t, e, "{"))
                ++depth;
            else if (isPunct(t, e, ")") || isPunct(t, e, "]") || isPunct(t, e, "}")) {
                if (depth-- == 0)
                    break;
            } else if (depth == 0 && (isPunct(t, e, ";") || isPunct(t, e, ",")))
                break;
        }
        if (e >= t.size())
            return refused("an assignment");
        use.kind = k != j ? WritableUse::Part : use.member ? WritableUse::Member : WritableUse::Element;
        use.assign = k;
        use.end = e;
        return use;
    }
    // The destination of an Interlocked function, or an argument of a
    // function with out parameters.
    const size_t open = enclosingOpening(t, i);
    if (open != std::string::npos && open > 0 && isPunct(t, open, "(") && t[open - 1].kind == Token::Ident
        && (isPunct(t, i - 1, "(") || isPunct(t, i - 1, ",")) && (isPunct(t, k, ",") || isPunct(t, k, ")"))) {
        const std::string& called = t[open - 1].text;
        if (called.rfind("Interlocked", 0) == 0 && open + 1 == i)
            return refused("the destination of " + called);
        if (shapes) {
            auto f = shapes->functions.find(called);
            if (f != shapes->functions.end())
                for (const auto& d : f->second)
                    if (d.parameterTypes.find("out") != std::string::npos)
                        return refused("an argument of '" + called + "', which has out parameters");
        }
    }
    return use;
}

// The element type of a structured buffer's type as the table of names
// joins it ("StructuredBuffer < S >" -> "S"); empty for another type.
std::string bufferElement(const std::string& type)
{
    std::string compact;
    for (char c : type)
        if (c != ' ')
            compact += c;
    const std::string prefix = "StructuredBuffer<";
    if (compact.size() > prefix.size() + 1 && compact.compare(0, prefix.size(), prefix) == 0 && compact.back() == '>')
        return compact.substr(prefix.size(), compact.size() - prefix.size() - 1);
    return std::string();
}

// The packed element type of the buffer named at `i`: a global of
// `buffers`, or a parameter of a buffer type of such an element; null for
// anything else, a local or parameter of another type among them.
const PackedBuffer* bufferAt(
    const std::vector<Token>& t, size_t i, const NameTable& names, const std::vector<PackedBuffer>& buffers)
{
    auto ofElement = [&buffers](const std::string& element) -> const PackedBuffer* {
        for (const PackedBuffer& b : buffers)
            if (b.element == element && !b.writable)
                return &b;
        return nullptr;
    };
    if (const DeclaredName* declared = names.variable(t[i].text, i))
        return declared->dims.empty() ? ofElement(bufferElement(declared->type)) : nullptr;
    for (const PackedBuffer& b : buffers)
        if (b.name == t[i].text && !b.writable)
            return &b;
    return nullptr;
}

// The packed writable buffer of `buffers` that the name at `i` uses (not
// declares), where it is one.
// The writable buffer of `buffers` that the name at `i` stands for, if any.
const PackedBuffer* writableNamed(
    const std::vector<Token>& t, size_t i, const NameTable& names, const std::vector<PackedBuffer>& buffers)
{
    for (const PackedBuffer& b : buffers) {
        if (!b.writable || b.name != t[i].text)
            continue;
        const DeclaredName* declared = names.variable(t[i].text, i);
        return !declared || declared->type.find(b.kind) != std::string::npos ? &b : nullptr;
    }
    return nullptr;
}

const PackedBuffer* writableUsedAt(
    const std::vector<Token>& t, size_t i, const NameTable& names, const std::vector<PackedBuffer>& buffers)
{
    if (t[i].kind != Token::Ident || (i > 0 && isPunct(t, i - 1, ".")) || names.declares(i))
        return nullptr;
    return writableNamed(t, i, names, buffers);
}

// The part of `b`'s member `member` at `path` (each index 0; one that
// firstWord finds), its type followed along the path from the member's.
PackedPart partOf(const PackedBuffer& b, const std::string& member, const std::string& path, const NameTable& names,
    const ProgramShapes& shapes)
{
    PackedPart p{member, path, std::string(), uint32_t(firstWord(b, member, path)), {}, {}};
    DeclaredName type;
    for (const PackedField& f : b.fields)
        if (f.name == member)
            type = {f.type, f.dims};
    std::string prefix;
    for (size_t s = 0; s < path.size();) {
        const DeclaredName resolved = names.resolved(type);
        if (path[s] == '[') {
            const size_t second = firstWord(b, member, prefix + "[1]");
            p.strides.push_back(
                second == std::string::npos ? 0 : uint32_t(second - firstWord(b, member, prefix + "[0]")));
            type = {resolved.type, {}};
            if (!resolved.dims.empty())
                type.dims.assign(resolved.dims.begin() + 1, resolved.dims.end());
            prefix += "[0]";
            s += 3;
            continue;
        }
        const size_t end = std::min(path.find_first_of(".[", s + 1), path.size());
        const std::string field = path.substr(s + 1, end - s - 1);
        if (auto fields = shapes.structs.find(resolved.type); fields != shapes.structs.end())
            for (const StructField& f : fields->second)
                if (f.name == field)
                    type = {f.typeName, f.dims};
        prefix += "." + field;
        s = end;
    }
    std::string dims;
    for (int d : type.dims)
        dims += "[" + std::to_string(d) + "]";
    p.parameter = type.type + " v" + dims;
    for (const PackedMember& m : b.members) {
        if (!inPart(m, member, path))
            continue;
        if (m.path == path)
            p.parameter = leafParameter(m);
        PackedMember relative = m;
        relative.word -= p.word;
        relative.path = m.path.substr(path.size());
        p.members.push_back(relative);
    }
    return p;
}

// The parts of its members that the program writes, of each packed
// writable buffer of `buffers`.
void findWrittenParts(const std::vector<Token>& t, const NameTable& names, const ProgramShapes& shapes,
    std::vector<PackedBuffer>& buffers)
{
    for (size_t i = 0; i < t.size(); ++i) {
        const PackedBuffer* used = writableUsedAt(t, i, names, buffers);
        if (!used)
            continue;
        PackedBuffer& b = buffers[size_t(used - buffers.data())];
        const WritableUse use = writableUse(t, i, b, &shapes);
        if (use.kind != WritableUse::Part)
            continue;
        const std::string& member = t[use.member].text;
        if (std::none_of(b.parts.begin(), b.parts.end(),
                [&](const PackedPart& p) { return p.member == member && p.path == use.path; }))
            b.parts.push_back(partOf(b, member, use.path, names, shapes));
    }
}

} // namespace

std::vector<PackedBuffer> tightlyPackedBuffers(
    const std::string& preprocessed, const ProgramShapes& shapes, const RowMajorMembers* rowMajor)
{
    if (preprocessed.find("StructuredBuffer") == std::string::npos)
        return {};
    const std::vector<Token> t = lex(preprocessed).code;
    return tightlyPackedBuffers(t, NameTable(t), shapes, rowMajor);
}

std::vector<PackedBuffer> tightlyPackedBuffers(
    const std::vector<Token>& t, const NameTable& names, const ProgramShapes& shapes, const RowMajorMembers* rowMajor)
{
    static const char* const kinds[] = {
        "StructuredBuffer", "RWStructuredBuffer", "AppendStructuredBuffer", "ConsumeStructuredBuffer"};
    std::vector<PackedBuffer> out;
    for (size_t i = 0; i < t.size(); ++i) {
        const char* const* kind
            = std::find_if(std::begin(kinds), std::end(kinds), [&](const char* k) { return declarationAt(t, i, k); });
        if (kind == std::end(kinds) || !names.declaresGlobal(i + 4))
            continue;
        PackedBuffer b;
        b.name = t[i + 4].text;
        b.element = t[i + 2].text;
        b.kind = *kind;
        b.writable = kind != std::begin(kinds);
        bool needsWords = false;
        if (ElementPlacer(names, shapes, rowMajor).place(b, needsWords) && needsWords)
            out.push_back(std::move(b));
    }
    findWrittenParts(t, names, shapes, out);
    return out;
}

namespace {

// The first use of a packed buffer in the form the word view does not keep,
// in each function (npos: outside every function), with its message.
std::map<size_t, std::pair<size_t, std::string>> refusedPackedUses(const std::vector<Token>& t,
    const NameTable& names, const ProgramShapes& shapes, const RowMajorMembers* rowMajor)
{
    std::map<size_t, std::pair<size_t, std::string>> out;
    std::vector<PackedBuffer> writable = tightlyPackedBuffers(t, names, shapes, rowMajor);
    writable.erase(std::remove_if(writable.begin(), writable.end(), [](const PackedBuffer& b) { return !b.writable; }),
        writable.end());
    if (writable.empty())
        return out;
    const std::vector<FunctionSpan>& functions = names.functionSpans();
    for (size_t i = 0; i < t.size(); ++i) {
        const PackedBuffer* b = writableUsedAt(t, i, names, writable);
        if (!b)
            continue;
        const WritableUse use = writableUse(t, i, *b, &shapes);
        if (use.kind != WritableUse::Refused)
            continue;
        size_t function = std::string::npos;
        for (size_t f = 0; f < functions.size(); ++f)
            if (functions[f].start <= i && i <= functions[f].end)
                function = f;
        out.emplace(function, std::make_pair(i, "'" + b->name + "': " + use.form + " of this " + b->kind
                + " is not supported: its element '" + b->element + "' is packed tightly ("
                + std::to_string(b->words * 4) + " bytes), which this compiler keeps for reads and plain "
                "assignments only"));
    }
    return out;
}

} // namespace

std::set<std::string> unreachedFunctionsRefusingPackedUses(const std::vector<Token>& t, const NameTable& names,
    const ProgramShapes& shapes, const RowMajorMembers* rowMajor, const std::set<std::string>& reached)
{
    std::set<std::string> out;
    for (const auto& [function, use] : refusedPackedUses(t, names, shapes, rowMajor))
        if (function != std::string::npos && !reached.count(names.functionSpans()[function].name))
            out.insert(names.functionSpans()[function].name);
    return out;
}

std::string writablePackedBuffersRefused(const std::vector<Token>& t, const NameTable& names,
    const ProgramShapes& shapes, const std::function<TokenPlace(const Token&)>& place, const RowMajorMembers* rowMajor,
    const std::set<std::string>& dropped)
{
    std::pair<size_t, std::string> first{std::string::npos, std::string()};
    for (const auto& [function, use] : refusedPackedUses(t, names, shapes, rowMajor))
        if ((function == std::string::npos || !dropped.count(names.functionSpans()[function].name))
            && use.first < first.first)
            first = use;
    return first.second.empty() ? std::string() : logLine(place(t[first.first]), first.second);
}

std::vector<Edit> packedBufferEdits(const FileContext& file, const std::vector<PackedBuffer>& buffers)
{
    const std::vector<Token>& t = file.tokens;
    const NameTable& names = file.names;
    std::vector<Edit> edits;
    auto packedElement = [&buffers](const std::string& element) -> const PackedBuffer* {
        for (const PackedBuffer& b : buffers)
            if (b.element == element && !b.writable)
                return &b;
        return nullptr;
    };
    auto partIndex = [](const PackedBuffer& b, const std::string& member, const std::string& path) {
        size_t n = 0;
        while (n < b.parts.size() && !(b.parts[n].member == member && b.parts[n].path == path))
            ++n;
        return n;
    };
    std::set<std::string> defined;
    for (size_t i = 0; i < t.size(); ++i) {
        // After the element's structure, the functions that read it.
        if (t[i].kind == Token::Ident && t[i].text == "struct" && i + 2 < t.size() && isPunct(t, i + 2, "{")) {
            const PackedBuffer* b = packedElement(t[i + 1].text);
            size_t close = matching(t, i + 2);
            if (b && close != std::string::npos && isPunct(t, close + 1, ";") && defined.insert(b->element).second)
                edits.push_back({t[close + 1].end, 0, functions(*b)});
            continue;
        }
        // Every buffer of such an element, global or parameter, holds words.
        if (t[i].kind == Token::Ident && t[i].text == "StructuredBuffer" && i + 3 < t.size() && isPunct(t, i + 1, "<")
            && t[i + 2].kind == Token::Ident && isPunct(t, i + 3, ">") && packedElement(t[i + 2].text)) {
            edits.push_back({t[i + 2].begin, t[i + 2].end - t[i + 2].begin, "uint"});
            i += 3;
            continue;
        }
        // A writable one is declared a read-write buffer of words, its
        // functions after it.
        const bool bufferKind = t[i].kind == Token::Ident && i + 4 < t.size()
            && t[i].text.size() > 16 && t[i].text.compare(t[i].text.size() - 16, 16, "StructuredBuffer") == 0;
        const PackedBuffer* declared = bufferKind ? writableNamed(t, i + 4, names, buffers) : nullptr;
        if (declared && declarationAt(t, i, declared->kind.c_str()) && names.declaresGlobal(i + 4)) {
            const PackedBuffer* b = declared;
            size_t end = i + 5;
            while (end < t.size() && !isPunct(t, end, ";"))
                ++end;
            if (b->element == t[i + 2].text && end < t.size()) {
                if (b->kind != "RWStructuredBuffer")
                    edits.push_back({t[i].begin, t[i].end - t[i].begin, "RWStructuredBuffer"});
                edits.push_back({t[i + 2].begin, t[i + 2].end - t[i + 2].begin, "uint"});
                edits.push_back({t[end].end, 0, writableFunctions(*b)});
                i = end;
            }
            continue;
        }
        if (t[i].kind != Token::Ident || (i > 0 && isPunct(t, i - 1, ".")))
            continue;
        // A declaration (of something else of that name, `float4 name[2]`),
        // as the table of names read it.
        if (names.declares(i))
            continue;
        if (const PackedBuffer* w = writableNamed(t, i, names, buffers)) {
            const WritableUse use = writableUse(t, i, *w, nullptr);
            const size_t part
                = use.kind == WritableUse::Part ? partIndex(*w, t[use.member].text, use.path) : w->parts.size();
            if (use.kind == WritableUse::Element || use.kind == WritableUse::Member
                || (use.kind == WritableUse::Part && part < w->parts.size())) {
                const std::string function = use.kind == WritableUse::Part ? partFunction(*w, part)
                                                                            : writeFunction(*w,
                                                                                use.member ? t[use.member].text
                                                                                           : std::string());
                edits.push_back({t[i].begin, t[i + 1].end - t[i].begin, function + "("});
                edits.push_back({t[use.close].begin, 1, ","});
                // The path's words go; its indices stay, each an argument.
                for (size_t k = use.close + 1; k <= use.assign;) {
                    const bool index = std::find(use.indices.begin(), use.indices.end(), k) != use.indices.end();
                    const size_t close = index ? matching(t, k) : k;
                    edits.push_back({t[k].begin, t[k].end - t[k].begin, ""});
                    if (index)
                        edits.push_back({t[close].begin, 1, ","});
                    k = close + 1;
                }
                edits.push_back({t[use.end].begin, 0, ")"});
            } else if (use.kind == WritableUse::Read) {
                edits.push_back({t[i].begin, t[i + 1].end - t[i].begin, loadFunction(*w) + "("});
                edits.push_back({t[use.close].begin, 1, ")"});
            } else if (use.kind == WritableUse::Method && i + 3 < t.size() && isPunct(t, i + 3, "(")) {
                const std::string& method = t[i + 2].text;
                const std::string function = method == "Load" ? loadFunction(*w)
                    : method == "GetDimensions"                 ? sizeFunction(*w)
                    : method == "Append"                        ? appendFunction(*w)
                    : method == "Consume"                       ? consumeFunction(*w)
                                                                : std::string();
                if (!function.empty())
                    edits.push_back({t[i].begin, t[i + 3].end - t[i].begin, function + "("});
            }
            continue;
        }
        const PackedBuffer* b = bufferAt(t, i, names, buffers);
        if (!b || b->writable)
            continue;
        const std::string buffer = t[i].text;
        if (isPunct(t, i + 1, "[")) {
            size_t close = matching(t, i + 1);
            if (close == std::string::npos)
                continue;
            edits.push_back({t[i].begin, t[i + 1].end - t[i].begin, readFunction(b->element) + "(" + buffer + ", "});
            edits.push_back({t[close].begin, 1, ")"});
        } else if (i + 3 < t.size() && isPunct(t, i + 1, ".") && isPunct(t, i + 3, "(")
            && (t[i + 2].text == "Load" || t[i + 2].text == "GetDimensions")) {
            std::string function = t[i + 2].text == "Load" ? readFunction(b->element) : dimensionsFunction(b->element);
            edits.push_back({t[i].begin, t[i + 3].end - t[i].begin, function + "(" + buffer + ", "});
        }
    }
    return edits;
}

} // namespace d3d11gl
