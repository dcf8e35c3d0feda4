#include "platform/d3d11/compiler/CombinedSamplers.h"

#include "platform/d3d11/compiler/RefusalLines.h"
#include "platform/d3d11/compiler/StandInNames.h"
#include "platform/d3d11/compiler/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace d3d11gl {

using namespace rewriting;

namespace {

// The dimension a sampler type names: 0 for `sampler`, which takes any, 1,
// 2, 3, and 4 for a cube; -1 for a type of no combined sampler.
int typeDimension(const std::string& type)
{
    static const std::map<std::string, int> types = {
        {"sampler", 0}, {"sampler1d", 1}, {"sampler2d", 2}, {"sampler3d", 3}, {"samplercube", 4}};
    auto found = types.find(lowerCase(type));
    return found == types.end() ? -1 : found->second;
}

// A Direct3D 9 sampling function: its dimension (as typeDimension) and form
// ("", "lod", "bias", "grad", "proj"); none for another name.
struct SamplingFunction {
    int dimension = 0;
    std::string form;
};

std::optional<SamplingFunction> samplingFunction(const std::string& name)
{
    static const std::pair<const char*, int> bases[] = {{"tex1D", 1}, {"tex2D", 2}, {"tex3D", 3}, {"texCUBE", 4}};
    for (const auto& [base, dimension] : bases) {
        if (name.rfind(base, 0) != 0)
            continue;
        const std::string form = name.substr(std::string(base).size());
        if (form.empty() || form == "lod" || form == "bias" || form == "grad" || form == "proj")
            return SamplingFunction{dimension, form};
    }
    return std::nullopt;
}

struct Sampler {
    std::string name; // `s`, or `v.s` for the member s of the global structure v
    std::string texture; // the layer's texture that goes with it
    size_t declaration = 0; // the token of its name
    int typeDimension = 0;
    int elements = 0; // 0 for no array
    int dimension = 0; // of what samples it, 0 before any call
    int registers = 0; // elements sampled: the last one's index + 1
    size_t firstUse = npos;
    int firstRegister = 0;
};

struct Call {
    size_t name = 0;
    size_t open = 0;
    SamplingFunction function;
    Sampler* sampler = nullptr;
    std::string index; // "[i]" for an element, else empty
};

// The index of the statement's first token around the declaration at `at`
// of the top level: the token after the last `;` or `}` before it.
size_t statementStart(const std::vector<Token>& t, size_t at)
{
    while (at > 0 && !isPunct(t, at - 1, ";") && !isPunct(t, at - 1, "}"))
        --at;
    return at;
}

std::string declaredTypeName(int dimension)
{
    static const char* const names[] = {"sampler", "sampler1D", "sampler2D", "sampler3D", "samplerCUBE"};
    return names[std::clamp(dimension, 0, 4)];
}

std::string textureName(const Sampler& s) { return s.texture; }

// The statement around the declaration at `at` of the top level: the token
// after the last `;` or `}` before it that ends no structure's definition
// (`struct { ... } v;` begins at `struct`).
size_t declarationStart(const std::vector<Token>& t, size_t at)
{
    at = statementStart(t, at);
    while (at > 1 && isPunct(t, at - 1, "}") && opening(t, at - 1) != npos) {
        const size_t open = opening(t, at - 1);
        size_t head = open;
        while (head > 0 && t[head - 1].kind == Token::Ident)
            --head;
        if (head == open || t[head].text != "struct")
            break;
        at = statementStart(t, head);
    }
    return at;
}

// The declared type of the member `member` of the structure of the global
// `variable` declared at `declaration`: from the table of names for a
// named structure, from the definition itself for one defined in the
// declaration (`struct { sampler s; } v;`); empty when not known.
std::string memberType(const std::vector<Token>& t, const NameTable& names, size_t declaration,
    const std::string& variable, const std::string& member)
{
    if (const DeclaredName* declared = names.variable(variable, declaration + 1))
        if (const DeclaredName* m = names.member(names.resolved(declared->type), member))
            return m->dims.empty() ? m->type : std::string();
    if (declaration < 2 || !isPunct(t, declaration - 1, "}") || opening(t, declaration - 1) == npos)
        return {};
    const size_t open = opening(t, declaration - 1), close = declaration - 1;
    size_t first = open + 1;
    for (size_t k = open + 1; k < close; ++k) {
        if (isPunct(t, k, "{") || isPunct(t, k, "(")) {
            const size_t end = matching(t, k);
            if (end == npos || end > close)
                return {};
            k = end;
            continue;
        }
        if (isPunct(t, k, ";")) {
            first = k + 1;
            continue;
        }
        // `type a, member;` of plain names only.
        if (t[k].kind == Token::Ident && t[k].text == member && k > first && t[first].kind == Token::Ident
            && (isPunct(t, k + 1, ";") || isPunct(t, k + 1, ",")) && (k == first + 1 || isPunct(t, k - 1, ",")))
            return t[first].text;
    }
    return {};
}

std::string textureType(int dimension)
{
    switch (dimension) {
    case 1:
        return "Texture1D";
    case 3:
        return "Texture3D";
    case 4:
        return "TextureCube";
    default:
        return "Texture2D";
    }
}

// The layer's function for `call` on a texture of `textureDimension`, with
// the number of arguments given.
std::string helperFunction(const std::string& name, const SamplingFunction& f, int textureDimension, size_t arguments)
{
    const int components = f.dimension == 4 ? 3 : f.dimension;
    const std::string coordinateType = components == 1 ? "float" : "float" + std::to_string(components);
    // tex1D of a 2-D texture reads it at height 0.
    auto at = [&](const std::string& c) { return f.dimension == 1 && textureDimension == 2 ? "float2(" + c + ", 0)" : c; };
    const std::string head = "float4 d3d11gl_d3d9_" + name + "(" + textureType(textureDimension) + " t, SamplerState s, ";
    static const char* const parts[] = {"", ".x", ".xy", ".xyz", ".xyz"};
    const std::string part = std::string("c") + parts[f.dimension];
    if (f.form == "grad" || (f.form.empty() && arguments == 4))
        return head + coordinateType + " c, " + coordinateType + " dx, " + coordinateType + " dy) { return t.SampleGrad(s, "
            + at("c") + ", " + at("dx") + ", " + at("dy") + "); } ";
    if (f.form.empty())
        return head + coordinateType + " c) { return t.Sample(s, " + at("c") + "); } ";
    if (f.form == "lod")
        return head + "float4 c) { return t.SampleLevel(s, " + at(part) + ", c.w); } ";
    if (f.form == "bias")
        return head + "float4 c) { return t.SampleBias(s, " + at(part) + ", c.w); } ";
    return head + "float4 c) { return t.Sample(s, " + at(part + " / c.w") + "); } ";
}

// The texture registers the program gives by `register(tN)`.
std::set<int> reservedTextureRegisters(const std::vector<Token>& t)
{
    std::set<int> out;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || lowerCase(t[i].text) != "register" || !isPunct(t, i + 1, "("))
            continue;
        const size_t close = matching(t, i + 1);
        for (size_t k = i + 2; k < close && close != npos; ++k) {
            const std::string& w = t[k].text;
            if (t[k].kind == Token::Ident && w.size() > 1 && (w[0] == 't' || w[0] == 'T')
                && w.find_first_not_of("0123456789", 1) == npos)
                out.insert(std::atoi(w.c_str() + 1));
        }
    }
    return out;
}

} // namespace

CombinedSamplers combinedSamplersApart(const std::string& program, const std::string& unprepared,
    const std::vector<Token>& t, const NameTable& names, const std::function<TokenPlace(const Token&)>& place)
{
    CombinedSamplers out;
    std::map<std::string, Sampler> samplers;
    for (size_t i = 1; i < t.size(); ++i) {
        if (t[i].kind != Token::Ident || !names.declaresGlobal(i) || samplers.count(t[i].text))
            continue;
        const DeclaredName* declared = names.variable(t[i].text, i);
        const int dimension = declared ? typeDimension(declared->type) : -1;
        if (dimension < 0)
            continue;
        Sampler s;
        s.name = t[i].text;
        s.texture = "d3d11gl_texture_of_" + s.name;
        s.declaration = i;
        s.typeDimension = dimension;
        s.elements = declared->dims.empty() ? 0 : std::max(declared->dims.front(), 0);
        samplers[s.name] = s;
    }

    // The calls, each with the sampler it reads.
    std::vector<Call> calls;
    std::string refusals;
    for (size_t k = 0; k + 1 < t.size(); ++k) {
        if (t[k].kind != Token::Ident || (k > 0 && isPunct(t, k - 1, ".")) || !isPunct(t, k + 1, "(")
            || names.function(t[k].text))
            continue;
        auto function = samplingFunction(t[k].text);
        if (!function)
            continue;
        const auto args = arguments(t, k + 1);
        if (args.empty())
            continue; // unbalanced: glslang's parse names it
        Call call{k, k + 1, *function, nullptr, {}};
        const size_t first = args[0].first, end = args[0].second;
        std::string name = first < end && t[first].kind == Token::Ident ? t[first].text : std::string();
        bool whole = end == first + 1;
        if (!name.empty() && isPunct(t, first + 1, "[") && matching(t, first + 1) == end - 1) {
            call.index = joined(t, first + 1, end);
            whole = true;
        }
        Sampler* sampler = nullptr;
        // The sampler member of a global structure, `v.s`: a sampler of its
        // own, as a global sampler is, each member taking its registers.
        if (end == first + 3 && !name.empty() && isPunct(t, first + 1, ".") && t[first + 2].kind == Token::Ident
            && names.localDeclaration(name, first) == npos) {
            const std::string key = name + "." + t[first + 2].text;
            auto found = samplers.find(key);
            if (found == samplers.end()) {
                // The global's declaration; one of a structure defined with
                // it (`struct { ... } v;`) the table of names may not hold.
                size_t declaration = npos;
                bool single = false;
                for (size_t d = 0; d < t.size() && declaration == npos; ++d) {
                    if (t[d].text != name || t[d].kind != Token::Ident)
                        continue;
                    if (names.declaresGlobal(d)) {
                        const DeclaredName* declared = names.variable(name, d + 1);
                        declaration = d;
                        single = declared && declared->dims.empty();
                    } else if (d > 1 && isPunct(t, d - 1, "}") && opening(t, d - 1) != npos
                        && opening(t, d - 1) > 0 && isPunct(t, d + 1, ";")
                        && (t[opening(t, d - 1) - 1].text == "struct"
                            || (opening(t, d - 1) > 1 && t[opening(t, d - 1) - 2].text == "struct"))
                        && enclosingOpening(t, d) == npos) {
                        declaration = d;
                        single = true;
                    }
                }
                const int dimension
                    = single ? typeDimension(memberType(t, names, declaration, name, t[first + 2].text)) : -1;
                if (dimension >= 0) {
                    Sampler s;
                    s.name = key;
                    s.texture = "d3d11gl_texture_of_" + name + combinedMemberSeparator + t[first + 2].text;
                    s.declaration = declaration;
                    s.typeDimension = dimension;
                    found = samplers.emplace(key, s).first;
                }
            }
            sampler = found == samplers.end() ? nullptr : &found->second;
        }
        if (!sampler && whole && !name.empty()) {
            const size_t local = names.localDeclaration(name, first);
            if (local == npos) {
                auto found = samplers.find(name);
                sampler = found == samplers.end() ? nullptr : &found->second;
            } else if (call.index.empty() && local < t.size() && t[local].text == name && isPunct(t, local + 1, "=")
                && local + 3 < t.size() && t[local + 2].kind == Token::Ident && isPunct(t, local + 3, ";")
                && names.localDeclaration(t[local + 2].text, local + 2) == npos) {
                // A local that copies a global sampler: `sampler s2 = s;`
                const DeclaredName* declared = names.variable(name, first);
                auto found = samplers.find(t[local + 2].text);
                if (declared && typeDimension(declared->type) >= 0 && found != samplers.end())
                    sampler = &found->second;
            }
        }
        if (!sampler) {
            refusals += logLine(place(t[first < end ? first : k]),
                "'" + t[k].text + "': Direct3D 9 style sampling of a sampler that is not a global sampler, an element "
                "of one, a local copy of one or a member of a global structure is not supported");
            continue;
        }
        const int fn = function->dimension;
        const bool fits = sampler->typeDimension == 0
            ? (sampler->dimension == 0 || sampler->dimension == fn
                  || (std::min(sampler->dimension, fn) == 1 && std::max(sampler->dimension, fn) == 2))
            : sampler->typeDimension == fn;
        if (!fits) {
            refusals += logLine(place(t[k]),
                sampler->typeDimension == 0
                    ? "X4556: '" + t[k].text + "': sampler '" + sampler->name
                        + "' is sampled as textures of different dimensions"
                    : "X3013: '" + t[k].text + "': no matching " + std::to_string(args.size())
                        + " parameter intrinsic function ('" + sampler->name + "' is a " + declaredTypeName(sampler->typeDimension) + ")");
            continue;
        }
        sampler->dimension = sampler->typeDimension != 0 ? sampler->typeDimension : std::max(sampler->dimension, fn);
        if (sampler->firstUse == npos)
            sampler->firstUse = k;
        int registers = 1;
        if (!call.index.empty()) {
            const std::string index = call.index.substr(1, call.index.size() - 2);
            if (!index.empty() && index.find_first_not_of("0123456789 ") == npos)
                registers = std::atoi(index.c_str()) + 1;
            else
                registers = std::max(sampler->elements, 1);
        } else if (sampler->elements > 0) {
            refusals += logLine(place(t[first]),
                "'" + t[k].text + "': Direct3D 9 style sampling of the whole sampler array '" + sampler->name + "'");
            continue;
        }
        sampler->registers = std::max(sampler->registers, registers);
        call.sampler = sampler;
        calls.push_back(call);
    }
    if (!refusals.empty()) {
        out.refusal = refusals;
        return out;
    }

    std::vector<Edit> edits;
    std::map<size_t, bool> structureDefaults; // the "{" of each structure's default values: of a static?
    // Sampler state initializers.
    for (const GlobalInitializer& init : names.initializers()) {
        bool holdsState = false;
        for (size_t k = init.assign; k < init.end; ++k)
            holdsState = holdsState || (t[k].kind == Token::Ident && t[k].text == "sampler_state");
        if (!holdsState || init.end <= init.assign + 1)
            continue;
        // An unnamed structure's variable has no type the table knows.
        const DeclaredName* declared = names.variable(t[init.name].text, init.name);
        const size_t value = init.assign + 1;
        if (declared && (typeDimension(declared->type) >= 0 || lowerCase(declared->type) == "samplerstate")) {
            // `= sampler_state {...}` or `= { sampler_state {...}, ... }`:
            // each element one state block, as many as the array's elements.
            // A state block before the `=` (blanked by the preparation) leaves none.
            if (unprepared.substr(t[init.name].end, t[init.assign].begin - t[init.name].end).find('{') != npos) {
                refusals += logLine(place(t[init.assign]), "X3000: syntax error: unexpected token '='");
                continue;
            }
            auto isState = [&](size_t at, size_t end) {
                return at + 1 < end && t[at].text == "sampler_state" && isPunct(t, at + 1, "{")
                    && matching(t, at + 1) == end - 1;
            };
            size_t states = 0;
            bool taken = false;
            if (isState(value, init.end)) {
                states = 1;
                taken = declared->dims.empty();
            } else if (isPunct(t, value, "{") && matching(t, value) == init.end - 1) {
                taken = !declared->dims.empty();
                for (const auto& [b, e] : arguments(t, value)) {
                    if (b == e && e == init.end - 1)
                        break; // a trailing comma
                    taken = taken && isState(b, e);
                    ++states;
                }
            }
            if (!taken)
                continue; // refused as a sampler state out of place
            if (!declared->dims.empty() && declared->dims.front() > 0 && states != size_t(declared->dims.front())) {
                refusals += logLine(place(t[value]),
                    "X3017: '" + t[init.name].text + "': " + std::to_string(states) + " sampler states for "
                        + std::to_string(declared->dims.front()) + " samplers");
                continue;
            }
            edits.push_back(blankEdit(program, t[init.assign].begin, t[init.end - 1].end));
        } else if (declared && isNumericTypeName(declared->type)) {
            // Default values that do not fit the type are dropped whole.
            if (isPunct(t, value, "{") && matching(t, value) == init.end - 1)
                edits.push_back(blankEdit(program, t[init.assign].begin, t[init.end - 1].end));
        } else if (isPunct(t, value, "{") && matching(t, value) == init.end - 1) {
            structureDefaults[value] = init.isStatic;
        }
    }
    // The default values of a structure (named, or declared with the
    // variable: `struct { ... } v = { ... };`) leave its samplers' states out.
    for (size_t k = 3; k + 1 < t.size(); ++k) {
        if (t[k].text != "sampler_state" || !isPunct(t, k + 1, "{"))
            continue;
        size_t open = enclosingOpening(t, k);
        while (open != npos && isPunct(t, open, "{") && !isPunct(t, open - 1, "="))
            open = enclosingOpening(t, open); // a nested structure's braces
        if (open == npos || !isPunct(t, open, "{"))
            continue;
        const bool unnamedStructure = open >= 3 && t[open - 2].kind == Token::Ident && isPunct(t, open - 3, "}")
            && opening(t, open - 3) != npos && opening(t, open - 3) > 0
            && (t[opening(t, open - 3) - 1].text == "struct"
                || (opening(t, open - 3) > 1 && t[opening(t, open - 3) - 2].text == "struct"));
        if (!structureDefaults.count(open) && !unnamedStructure)
            continue;
        // A global that is not static is a uniform: its list is only its
        // default values, which reflection reads from the scan, and it goes
        // whole (its numbers are no longer those of the members left).
        bool isStatic = structureDefaults.count(open) && structureDefaults[open];
        if (unnamedStructure) {
            size_t at = opening(t, open - 3);
            while (at > 0 && t[at - 1].kind == Token::Ident) {
                --at;
                isStatic = isStatic || t[at].text == "static";
            }
        }
        if (!isStatic && matching(t, open) != npos) {
            const size_t close = matching(t, open);
            edits.push_back(blankEdit(program, t[open - 1].begin, t[close].end));
            k = close;
            continue;
        }
        size_t last = matching(t, k + 1);
        if (last == npos)
            break;
        if (isPunct(t, last + 1, ","))
            ++last;
        edits.push_back(blankEdit(program, t[k].begin, t[last].end));
        k = last;
    }
    if (!refusals.empty()) {
        out.refusal = refusals;
        return out;
    }

    // Registers before every other texture's: the samplers that take the
    // most registers first (an array up to its last element sampled), those
    // that take as many in the order of first use.
    std::vector<Sampler*> sampled;
    for (auto& [name, s] : samplers)
        if (s.firstUse != npos)
            sampled.push_back(&s);
    std::sort(sampled.begin(), sampled.end(), [](const Sampler* a, const Sampler* b) {
        return a->registers != b->registers ? a->registers > b->registers : a->firstUse < b->firstUse;
    });
    // Each takes the lowest range free of the registers the program gives
    // and of those taken before it.
    std::set<int> taken = reservedTextureRegisters(t);
    std::map<size_t, std::string> declarations; // inserted before the statement at each offset
    for (Sampler* s : sampled) {
        int first = 0;
        for (int r = first; r < first + s->registers; ++r)
            if (taken.count(r))
                first = r + 1;
        for (int r = first; r < first + s->registers; ++r)
            taken.insert(r);
        s->firstRegister = first;
        const size_t at = declarationStart(t, s->declaration);
        std::string declaration = textureType(s->dimension) + " " + textureName(*s)
            + (s->elements > 0 ? "[" + std::to_string(s->registers) + "]" : "") + " : register(t"
            + std::to_string(s->firstRegister) + "); ";
        declarations[t[at].begin] += declaration;
    }

    // The layer's sampling functions, once each, before the first sampler sampled.
    std::set<std::string> helpers;
    std::string helperText;
    size_t firstDeclaration = npos;
    for (const Call& call : calls) {
        const std::string name = t[call.name].text;
        const auto args = arguments(t, call.open);
        const std::string texture = textureName(*call.sampler) + call.index;
        const std::string& form = call.function.form;
        if (form == "grad" || (form.empty() && (args.size() == 2 || args.size() == 4))) {
            // The texture's own method, with the same arguments; tex1D
            // reads a 2-D texture at height 0.
            edits.push_back({t[call.name].begin, name.size(), texture + (args.size() == 4 ? ".SampleGrad" : ".Sample")});
            if (call.function.dimension == 1 && call.sampler->dimension == 2)
                for (size_t a = 1; a < args.size(); ++a)
                    if (args[a].first < args[a].second) {
                        edits.push_back({t[args[a].first].begin, 0, "float2("});
                        edits.push_back({t[args[a].second - 1].end, 0, ", 0)"});
                    }
            continue;
        }
        // The forms that read the coordinates twice go through a function.
        const std::string helper = helperFunction(name, call.function, call.sampler->dimension, args.size());
        if (helpers.insert(helper).second)
            helperText += helper;
        firstDeclaration = std::min(firstDeclaration, declarationStart(t, call.sampler->declaration));
        edits.push_back({t[call.name].begin, name.size(), "d3d11gl_d3d9_" + name});
        edits.push_back({t[call.open].end, 0, texture + ", "});
    }
    if (!helperText.empty())
        declarations[t[firstDeclaration].begin].insert(0, helperText);
    for (const auto& [at, text] : declarations)
        edits.push_back({at, 0, text});
    out.text = applied(program, edits);
    return out;
}

} // namespace d3d11gl
