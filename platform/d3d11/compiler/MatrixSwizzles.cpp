#include "platform/d3d11/compiler/MatrixSwizzles.h"

#include "platform/d3d11/compiler/ConstructRewrites.h"
#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/VectorMatrices.h"

#include <algorithm>

namespace d3d11gl::rewriting {

namespace {

bool isPlainAccess(const std::vector<Token>& t, size_t from, size_t to)
{
    for (size_t k = from; k < to; ++k) {
        if (t[k].kind != Token::Punct)
            continue;
        static const char* const plain[] = {".", "[", "]", "+", "-", "*", "/"};
        bool ok = false;
        for (const char* p : plain)
            ok = ok || t[k].text == p;
        if (!ok)
            return false;
    }
    return true;
}

// "float" of "float4x4"; empty for a type that is no matrix.
std::string matrixElementType(const std::string& type)
{
    size_t x = type.size() >= 3 ? type.size() - 2 : 0;
    if (type.size() < 4 || type[x] != 'x' || type[x - 1] < '1' || type[x - 1] > '4' || type[x + 1] < '1'
        || type[x + 1] > '4')
        return std::string();
    return type.substr(0, x - 1);
}

bool isAssignment(const std::vector<Token>& t, size_t i)
{
    for (const char* op : {"=", "+=", "-=", "*=", "/="})
        if (isPunct(t, i, op))
            return true;
    return false;
}

// `M._m00_m11 = e;` (or +=, -=, *=, /=) as a statement: the value goes to a
// temporary of the elements' type, and each element is assigned from its
// component, as glslang 12 takes no swizzle of a matrix as an l-value.
void store(const FileContext& file, std::vector<Edit>& edits, size_t start, size_t dot,
    const std::vector<std::pair<int, int>>& elements)
{
    const std::vector<Token>& t = file.tokens;
    const size_t op = dot + 2;
    bool statement = start == 0 || isPunct(t, start - 1, ";") || isPunct(t, start - 1, "{")
        || isPunct(t, start - 1, "}") || isPunct(t, start - 1, ")")
        || (t[start - 1].kind == Token::Ident && t[start - 1].text == "else");
    if (!statement)
        return;
    const size_t end = nextOutsideGroups(t, op + 1, {";"});
    auto type = file.names.typeOf(t, start, dot - 1);
    if (end == std::string::npos || !type || !type->dims.empty())
        return;
    std::string element = matrixElementType(file.names.resolved(type->type));
    if (element.empty())
        return;
    const std::string base = joined(t, start, dot);
    const std::string temporary = "d3d11gl_swizzled";
    std::string head = "{ " + element + std::to_string(elements.size()) + " " + temporary + " = (";
    edits.push_back({t[start].begin, t[op].end - t[start].begin,
        keepingLines(file.text, t[start].begin, t[op].end, head)});
    edits.push_back({t[end].begin, 0, ")"});
    std::string tail;
    for (size_t k = 0; k < elements.size(); ++k)
        tail += " " + base + "._m" + std::to_string(elements[k].first) + std::to_string(elements[k].second) + " "
            + t[op].text + " " + temporary + "." + "xyzw"[k] + ";";
    edits.push_back({t[end].end, 0, tail + " }"});
}

void swizzle(const FileContext& file, std::vector<Edit>& edits, size_t i, bool inDefine)
{
    const std::vector<Token>& t = file.tokens;
    if (i == 0 || !isPunct(t, i, ".") || i + 1 >= t.size() || t[i + 1].kind != Token::Ident)
        return;
    auto elements = matrixSwizzle(t[i + 1].text);
    if (elements.empty())
        return;
    size_t start = postfixStart(t, i - 1);
    if (start == std::string::npos)
        return;
    // A matrix of one row or column is a vector: its own step picks components.
    if (vectorMatrixOf(file, start, i - 1))
        return;
    if (isAssignment(t, i + 2)) {
        if (!inDefine)
            store(file, edits, start, i, elements);
        return;
    }
    std::string base = joined(t, start, i);
    size_t begin = t[start].begin, end = t[i + 1].end;
    size_t lines = size_t(std::count(file.text.begin() + long(begin), file.text.begin() + long(end), '\n'));
    // A matrix that takes work or changes something to get goes to a
    // function once; matrixSwizzleFunctions defines it for each matrix type.
    if (inDefine || !isPlainAccess(t, start, i)) {
        std::string text = swizzleFunction(swizzleName(elements)) + "(" + base + ")";
        edits.push_back({begin, end - begin, text.append(lines, '\n')});
        return;
    }
    // Each element splatted to the result's width; a constant mask picks
    // the element of each component. The element type stays the matrix's.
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
    std::string text = "(" + out + ")";
    text.append(lines, '\n');
    edits.push_back({begin, end - begin, text});
}

} // namespace

std::vector<Edit> matrixSwizzleEdits(const FileContext& file, bool inDefine)
{
    std::vector<Edit> edits;
    for (size_t i = 0; i < file.tokens.size(); ++i)
        swizzle(file, edits, i, inDefine);
    return edits;
}

namespace {

// The template `vector<T, N>` of a scalar type T between `at` and its ">"
// as "TN", else empty. glslang 12 reads the template of some element types
// only (`vector<min10float, 3>` is a syntax error to it).
std::string vectorTemplate(const std::vector<Token>& t, size_t at)
{
    if (t[at].kind != Token::Ident || t[at].text != "vector" || at + 5 >= t.size() || !isPunct(t, at + 1, "<")
        || t[at + 2].kind != Token::Ident || !isPunct(t, at + 3, ",") || t[at + 4].kind != Token::Number
        || !isPunct(t, at + 5, ">"))
        return std::string();
    const std::string& element = t[at + 2].text;
    const std::string& count = t[at + 4].text;
    if (!isScalarTypeName(element) || element.back() == '1' || count.size() != 1 || count[0] < '1' || count[0] > '4')
        return std::string();
    return element + count;
}

} // namespace

std::vector<Edit> matrixTemplateEdits(const std::vector<Token>& t)
{
    std::vector<Edit> edits;
    for (size_t i = 0; i < t.size(); ++i) {
        std::string name = matrixTemplate(t, i);
        if (!name.empty()) {
            edits.push_back({t[i].begin, t[i + 7].end - t[i].begin, name});
            i += 7;
        } else if (name = vectorTemplate(t, i); !name.empty()) {
            edits.push_back({t[i].begin, t[i + 5].end - t[i].begin, name});
            i += 5;
        }
    }
    return edits;
}

} // namespace d3d11gl::rewriting
