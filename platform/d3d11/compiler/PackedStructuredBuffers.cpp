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

// "float2" -> 'f', 2; false for anything but a 32-bit scalar or vector.
bool wordType(const std::string& type, char& kind, int& components)
{
    static const struct {
        const char* base;
        char kind;
    } bases[] = {{"float", 'f'}, {"int", 'i'}, {"uint", 'u'}, {"dword", 'u'}};
    for (const auto& b : bases) {
        std::string base = b.base;
        if (type.compare(0, base.size(), base) != 0)
            continue;
        std::string rest = type.substr(base.size());
        if (rest.empty() || (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4')) {
            kind = b.kind;
            components = rest.empty() ? 1 : rest[0] - '0';
            return true;
        }
    }
    return false;
}

// The element's members at Direct3D's offsets, when all are word types;
// true when std430 would place one of them or the stride otherwise.
bool layout(const std::vector<StructField>& fields, PackedBuffer& out, bool& needsWords)
{
    uint32_t word = 0, largest = 1;
    needsWords = false;
    for (const StructField& f : fields) {
        PackedMember m;
        if (!f.dims.empty() || !wordType(f.typeName, m.kind, m.components))
            return false;
        m.name = f.name;
        m.word = word;
        uint32_t align = m.components == 1 ? 1 : m.components == 2 ? 2 : 4;
        largest = std::max(largest, align);
        needsWords = needsWords || word % align != 0;
        word += uint32_t(m.components);
        out.members.push_back(m);
    }
    out.words = word;
    needsWords = needsWords || word % largest != 0;
    return word > 0;
}

// The declaration `StructuredBuffer < S > name` at `i`, not an array.
bool declarationAt(const std::vector<Token>& t, size_t i)
{
    return i + 5 < t.size() && t[i].kind == Token::Ident && t[i].text == "StructuredBuffer" && isPunct(t, i + 1, "<")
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
    for (const PackedMember& m : b.members) {
        std::string value;
        for (int k = 0; k < m.components; ++k)
            value += std::string(k ? ", " : "") + "d3d11gl_b[d3d11gl_at + " + std::to_string(m.word + uint32_t(k))
                + "]";
        if (m.components > 1)
            value = "uint" + std::to_string(m.components) + "(" + value + ")";
        if (m.kind != 'u')
            value = std::string(m.kind == 'f' ? "asfloat(" : "asint(") + value + ")";
        out += " d3d11gl_e." + m.name + " = " + value + ";";
    }
    out += " return d3d11gl_e; }";
    out += " void " + dimensionsFunction(b.element)
        + "(StructuredBuffer<uint> d3d11gl_b, out uint n, out uint stride) { d3d11gl_b.GetDimensions(n, stride); n /= "
        + words + "; stride = " + std::to_string(b.words * 4) + "; }";
    return out;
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
            if (b.element == element)
                return &b;
        return nullptr;
    };
    if (const DeclaredName* declared = names.variable(t[i].text, i))
        return declared->dims.empty() ? ofElement(bufferElement(declared->type)) : nullptr;
    for (const PackedBuffer& b : buffers)
        if (b.name == t[i].text)
            return &b;
    return nullptr;
}

} // namespace

std::vector<PackedBuffer> tightlyPackedBuffers(const std::string& preprocessed, const ProgramShapes& shapes)
{
    if (preprocessed.find("StructuredBuffer") == std::string::npos)
        return {};
    const std::vector<Token> t = lex(preprocessed).code;
    return tightlyPackedBuffers(t, NameTable(t), shapes);
}

std::vector<PackedBuffer> tightlyPackedBuffers(
    const std::vector<Token>& t, const NameTable& names, const ProgramShapes& shapes)
{
    std::vector<PackedBuffer> out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (!declarationAt(t, i) || !names.declaresGlobal(i + 4))
            continue;
        auto element = shapes.structs.find(t[i + 2].text);
        if (element == shapes.structs.end())
            continue;
        PackedBuffer b;
        b.name = t[i + 4].text;
        b.element = t[i + 2].text;
        bool needsWords = false;
        if (layout(element->second, b, needsWords) && needsWords)
            out.push_back(std::move(b));
    }
    return out;
}

std::string writablePackedBuffersRefused(const std::vector<Token>& t, const NameTable& names,
    const ProgramShapes& shapes, const std::function<TokenPlace(const Token&)>& place)
{
    static const std::set<std::string> writable
        = {"RWStructuredBuffer", "AppendStructuredBuffer", "ConsumeStructuredBuffer"};
    for (size_t i = 0; i + 4 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || writable.count(t[i].text) == 0 || !isPunct(t, i + 1, "<")
            || t[i + 2].kind != Token::Ident || !isPunct(t, i + 3, ">") || t[i + 4].kind != Token::Ident
            || !names.declaresGlobal(i + 4))
            continue;
        auto element = shapes.structs.find(t[i + 2].text);
        if (element == shapes.structs.end())
            continue;
        PackedBuffer b;
        b.element = t[i + 2].text;
        bool needsWords = false;
        if (!layout(element->second, b, needsWords) || !needsWords)
            continue;
        // The first member std430 would place elsewhere. An element whose
        // members all keep their places (only its stride differs) is left
        // to the GLSL back end, which takes it.
        for (const PackedMember& m : b.members) {
            const uint32_t align = m.components == 1 ? 1 : m.components == 2 ? 2 : 4;
            if (m.word % align == 0)
                continue;
            return logLine(place(t[i + 4]), "'" + t[i + 4].text + "': the " + t[i].text + " cannot be written: member '"
                    + m.name + "' of its element '" + b.element + "' is packed at byte " + std::to_string(m.word * 4)
                    + ", where this compiler can place it only at a multiple of " + std::to_string(align * 4)
                    + "; a read-only StructuredBuffer of it is supported");
        }
    }
    return {};
}

std::vector<Edit> packedBufferEdits(const FileContext& file, const std::vector<PackedBuffer>& buffers)
{
    const std::vector<Token>& t = file.tokens;
    const NameTable& names = file.names;
    std::vector<Edit> edits;
    auto packedElement = [&buffers](const std::string& element) -> const PackedBuffer* {
        for (const PackedBuffer& b : buffers)
            if (b.element == element)
                return &b;
        return nullptr;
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
        if (t[i].kind != Token::Ident || (i > 0 && isPunct(t, i - 1, ".")))
            continue;
        // A declaration (of something else of that name, `float4 name[2]`),
        // as the table of names read it.
        if (names.declares(i))
            continue;
        const PackedBuffer* b = bufferAt(t, i, names, buffers);
        if (!b)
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
