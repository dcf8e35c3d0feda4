// A hull stage's patch-constant function may write its results through
// `out` parameters where it would return them; glslang 12 finds the
// tessellation factors only in what the function returns ("unable to find
// patch constant function built-in variable"). Such a function (`void`, with
// a single `out` parameter of a structure, or `out` parameters that all
// carry semantics) is respelt to return them: each parameter becomes a local
// of the body, and every return returns the structure, or a structure of
// the parameters with their semantics defined before the function.

#include "platform/d3d11/compiler/ConstructRewrites.h"
#include "platform/d3d11/compiler/NameTable.h"

namespace d3d11gl {

using namespace rewriting;

namespace {

struct Output {
    std::string declaration; // `Type name[dims]`, without `out` and semantic
    std::string member;      // the same with its semantic
    std::string name;
    bool semantic = false;
};

// How the function with the parameter list at `open` returns its outputs:
// the type it returns, the locals that stand for its outputs, and the
// parameters it keeps. False when it cannot.
struct Respelt {
    std::string type;
    std::string structure; // a definition to put before the function, or empty
    std::string locals;
    std::string value;     // what each return gives: a name or a block that returns
    std::string parameters;
};

bool respell(const std::string& text, const std::vector<Token>& t, size_t open, const std::string& function,
    Respelt& out)
{
    std::vector<Output> outputs;
    std::vector<std::string> kept;
    for (const auto& [begin, end] : arguments(t, open)) {
        if (begin == end)
            return false;
        bool output = false;
        for (size_t k = begin; k < end && t[k].kind == Token::Ident; ++k)
            output = output || t[k].text == "out" || t[k].text == "inout";
        if (!output) {
            kept.push_back(text.substr(t[begin].begin, t[end - 1].end - t[begin].begin));
            continue;
        }
        if (t[begin].text != "out" || begin + 2 >= end)
            return false;
        size_t colon = begin + 1;
        while (colon < end && !isPunct(t, colon, ":"))
            ++colon;
        size_t nameAt = colon - 1;
        if (isPunct(t, nameAt, "]"))
            nameAt = opening(t, nameAt) - 1;
        if (nameAt <= begin + 1 || nameAt >= end || t[nameAt].kind != Token::Ident)
            return false;
        Output o;
        o.declaration = text.substr(t[begin + 1].begin, t[colon - 1].end - t[begin + 1].begin);
        o.member = text.substr(t[begin + 1].begin, t[end - 1].end - t[begin + 1].begin);
        o.name = t[nameAt].text;
        o.semantic = colon < end;
        outputs.push_back(o);
    }
    if (outputs.empty())
        return false;
    for (size_t k = 0; k < kept.size(); ++k)
        out.parameters += (k ? ", " : "") + kept[k];
    if (outputs.size() == 1 && !outputs[0].semantic) {
        // `out Structure name`: the structure is what it returns.
        size_t space = outputs[0].declaration.find_first_of(" \t\r\n");
        if (space == std::string::npos || outputs[0].declaration.find('[') != std::string::npos)
            return false;
        out.type = outputs[0].declaration.substr(0, space);
        out.locals = outputs[0].declaration + ";";
        out.value = "return " + outputs[0].name + ";";
        return true;
    }
    out.type = "d3d11gl_patch_constants_" + function;
    out.structure = "struct " + out.type + " {";
    out.value = "{ " + out.type + " d3d11gl_r;";
    for (const Output& o : outputs) {
        if (!o.semantic)
            return false;
        out.structure += " " + o.member + ";";
        out.locals += o.declaration + "; ";
        out.value += " d3d11gl_r." + o.name + " = " + o.name + ";";
    }
    out.structure += " }; ";
    out.value += " return d3d11gl_r; }";
    return true;
}

} // namespace

std::vector<Edit> patchConstantEdits(const std::string& text, const std::vector<Token>& t,
    const std::set<std::string>& functions, const NameTable& names)
{
    std::vector<Edit> edits;
    std::set<std::string> defined; // structures of parameters already defined in this text
    // Each declaration of such a function as the table of names finds it.
    for (const FunctionSpan& f : names.functionSpans()) {
        const size_t i = f.open - 1;
        const size_t close = f.close;
        if (!functions.count(f.name) || i == 0 || t[i - 1].text != "void")
            continue;
        Respelt r;
        if (!respell(text, t, i + 1, t[i].text, r))
            continue;
        std::string result = r.type;
        if (!r.structure.empty() && defined.insert(r.type).second)
            result = r.structure + result;
        std::vector<Edit> these{{t[i - 1].begin, t[i - 1].end - t[i - 1].begin, result}};
        size_t from = t[i + 1].end, to = t[close].begin;
        these.push_back({from, to - from, keepingLines(text, from, to, r.parameters)});
        if (const size_t body = f.body; body != std::string::npos) {
            const size_t end = matching(t, body);
            if (end == std::string::npos)
                break;
            these.push_back({t[body].end, 0, " " + r.locals});
            for (size_t k = body + 1; k < end; ++k)
                if (t[k].kind == Token::Ident && t[k].text == "return" && isPunct(t, k + 1, ";"))
                    these.push_back({t[k].begin, t[k + 1].end - t[k].begin, r.value});
            these.push_back({t[end].begin, 0, r.value + " "});
        }
        edits.insert(edits.end(), these.begin(), these.end());
    }
    return edits;
}

} // namespace d3d11gl
