#include "platform/d3d11/compiler/LineFixes.h"

#include "platform/d3d11/compiler/Diagnostics.h"
#include "platform/d3d11/compiler/RewriteStep.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <algorithm>
#include <sstream>

namespace d3d11gl {

using namespace rewriting;

namespace {

// `switch (x)` -> `switch (int(x))`.
void integerSelectors(const std::vector<Token>& t, int line, std::vector<Edit>& edits)
{
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].line != line || t[i].kind != Token::Ident || t[i].text != "switch" || !isPunct(t, i + 1, "("))
            continue;
        size_t close = matching(t, i + 1);
        if (close == std::string::npos || close == i + 2)
            continue;
        edits.push_back({t[i + 1].end, 0, "int("});
        edits.push_back({t[close].begin, 0, ")"});
    }
}

// The outputs GetDimensions gives on a texture of type `type` without a mip
// level (the form with one takes the level first and gives the level count
// last); 0 for a type not known.
size_t dimensionOutputs(std::string type)
{
    type = type.substr(0, type.find('<'));
    if (type.rfind("RW", 0) == 0)
        type.erase(0, 2);
    static const struct {
        const char* type;
        size_t outputs;
    } table[] = {{"Texture1D", 1}, {"Texture1DArray", 2}, {"Texture2D", 2}, {"Texture2DArray", 3},
        {"Texture2DMS", 3}, {"Texture2DMSArray", 4}, {"Texture3D", 3}, {"TextureCube", 2}, {"TextureCubeArray", 3},
        {"Buffer", 1}};
    for (const auto& row : table)
        if (type == row.type)
            return row.outputs;
    return 0;
}

// `t.GetDimensions(m, a, b, c);` ->
// `{ uint d3d11gl_dim1, d3d11gl_dim2, d3d11gl_dim3; t.GetDimensions(m, d3d11gl_dim1, ...); a = d3d11gl_dim1; ... }`
void dimensionsThroughUnsigned(const FileContext& file, int line, std::vector<Edit>& edits)
{
    const std::string& text = file.text;
    const std::vector<Token>& t = file.tokens;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        if (t[i].text != "GetDimensions" || !isPunct(t, i - 1, ".") || !isPunct(t, i + 1, "("))
            continue;
        size_t close = matching(t, i + 1);
        size_t start = i >= 2 ? postfixStart(t, i - 2) : std::string::npos;
        if (close == std::string::npos || start == std::string::npos || !isPunct(t, close + 1, ";"))
            continue;
        // glslang places the error anywhere from the name to the `;`.
        if (t[i].line > line || t[close + 1].line < line)
            continue;
        auto args = arguments(t, i + 1);
        if (args.empty())
            continue;
        // The texture's type where it stands (a parameter, a local, an
        // element, a member), as the table of names gives it.
        size_t outputs = 0;
        if (auto type = file.names.typeOf(t, start, i - 2); type && type->dims.empty())
            outputs = dimensionOutputs(file.names.resolved(type->type));
        bool level = outputs ? args.size() == outputs + 2
                             : args.size() >= 4 || (args.size() == 3 && t[args[0].first].kind == Token::Number);
        std::string locals, call = text.substr(t[start].begin, t[i + 1].end - t[start].begin), assignments;
        for (size_t k = 0; k < args.size(); ++k) {
            const auto& [b, e] = args[k];
            if (b >= e)
                return;
            std::string argument = text.substr(t[b].begin, t[e - 1].end - t[b].begin);
            call += k ? ", " : "";
            if (k == 0 && level) {
                call += argument;
                continue;
            }
            std::string local = "d3d11gl_dim" + std::to_string(k);
            locals += (locals.empty() ? "uint " : ", ") + local;
            call += local;
            assignments += " " + argument + " = " + local + ";";
        }
        // The statement may span lines: the lines after it stay in place.
        std::string span = text.substr(t[start].begin, t[close + 1].end - t[start].begin);
        std::string newlines(size_t(std::count(span.begin(), span.end(), '\n')), '\n');
        edits.push_back({t[start].begin, span.size(),
            "{ " + locals + "; " + call + ");" + assignments + " }" + newlines});
        i = close + 1;
    }
}

} // namespace

std::vector<LineFix> lineFixesFor(const std::string& infoLog)
{
    static const struct {
        const char* text;
        LineFix::Kind kind;
    } kinds[] = {
        {"'switch' : condition must be a scalar integer expression", LineFix::Kind::IntegerSwitchSelector},
        {"'__BI_GetDimensions' : ambiguous best function", LineFix::Kind::DimensionsThroughUnsigned},
    };
    std::vector<LineFix> out;
    std::istringstream in(infoLog);
    std::string line;
    while (std::getline(in, line)) {
        for (const auto& k : kinds) {
            size_t at = errorMessageAt(line, k.text);
            if (at == std::string::npos)
                continue;
            auto location = logLineLocation(line, at - 2);
            if (!location)
                continue;
            out.push_back({k.kind, location->first, location->second});
        }
    }
    return out;
}

std::vector<Edit> lineFixEdits(const FileContext& c, const std::string& file, const std::vector<LineFix>& fixes)
{
    std::vector<Edit> edits;
    for (const LineFix& f : fixes) {
        if (f.file != file)
            continue;
        if (f.kind == LineFix::Kind::IntegerSwitchSelector)
            integerSelectors(c.tokens, f.line, edits);
        else
            dimensionsThroughUnsigned(c, f.line, edits);
    }
    return edits;
}

} // namespace d3d11gl
