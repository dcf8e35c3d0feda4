#include "platform/d3d11/compiler/MatrixSwizzles.h"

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

std::vector<Edit> matrixTemplateEdits(const std::vector<Token>& t)
{
    std::vector<Edit> edits;
    for (size_t i = 0; i < t.size(); ++i) {
        std::string name = matrixTemplate(t, i);
        if (name.empty())
            continue;
        edits.push_back({t[i].begin, t[i + 7].end - t[i].begin, name});
        i += 7;
    }
    return edits;
}

} // namespace d3d11gl::rewriting
