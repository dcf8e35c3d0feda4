#include "platform/d3d11/compiler/SourceRewrite.h"

#include "platform/d3d11/compiler/AggregateFill.h"
#include "platform/d3d11/compiler/EntryOverloads.h"
#include "platform/d3d11/compiler/IntegerMatrices.h"
#include "platform/d3d11/compiler/RewriteTokens.h"
#include "platform/d3d11/compiler/StructConversion.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace d3d11gl {

using namespace rewriting;

namespace {

class Rewrite {
public:
    Rewrite(const std::string& text, const std::set<std::string>& negating, const std::set<std::string>& texture1D,
        const SourceFacts& facts, const ProgramShapes* shapes = nullptr)
        : text_(text), negating_(negating), texture1D_(texture1D), facts_(facts), shapes_(shapes)
    {
    }

    // matrix<T, R, C> becomes TRxC, so that integer and boolean matrices
    // written either way compile as the same stand-in.
    void matrixTemplates(const std::vector<Token>& t)
    {
        for (size_t i = 0; i < t.size(); ++i) {
            std::string name = matrixTemplate(t, i);
            if (name.empty())
                continue;
            edits_.push_back({t[i].begin, t[i + 7].end - t[i].begin, name});
            i += 7;
        }
    }

    // `inDefine`: `t` is a macro's replacement list, whose names may be
    // parameters standing for any expression.
    // `names` know the names of `t`.
    void expressions(const std::vector<Token>& t, const NameTable& names, bool inDefine = false)
    {
        for (size_t i = 0; i < t.size(); ++i) {
            negation(t, i);
            swizzle(t, i, inDefine);
            load1D(t, i);
            flatInitializer(t, i, names);
        }
    }

    // True when a static moved.
    bool staticsInBuffers(const std::vector<Token>& t)
    {
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (t[i].kind != Token::Ident || (t[i].text != "cbuffer" && t[i].text != "tbuffer"))
                continue;
            size_t open = i + 1;
            while (open < t.size() && !isPunct(t, open, "{") && !isPunct(t, open, ";"))
                ++open;
            if (!isPunct(t, open, "{"))
                continue;
            size_t close = matching(t, open);
            if (close == std::string::npos)
                return moved_;
            std::string moved;
            for (size_t s = open + 1; s < close;) {
                size_t e = s;
                bool isStatic = false;
                for (size_t m = s; m < close && t[m].kind == Token::Ident; ++m)
                    isStatic = isStatic || t[m].text == "static";
                while (e < close && !isPunct(t, e, ";")) {
                    size_t skip = t[e].kind == Token::Punct ? matching(t, e) : std::string::npos;
                    e = skip != std::string::npos && skip < close ? skip + 1 : e + 1;
                }
                if (isStatic && e < close) {
                    moved += ' ' + joined(t, s, e + 1);
                    blank(t[s].begin, t[e].end);
                }
                s = e + 1;
            }
            if (!moved.empty()) {
                size_t after = isPunct(t, close + 1, ";") ? close + 1 : close;
                edits_.push_back({t[after].end, 0, moved});
                moved_ = true;
            }
            i = close;
        }
        return moved_;
    }

    void castArguments(const std::vector<Token>& t, int line, const std::string& function,
        const std::vector<DeclaredParameter>& parameters)
    {
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (t[i].line != line || t[i].kind != Token::Ident || t[i].text != function || !isPunct(t, i + 1, "("))
                continue;
            if (i > 0 && isPunct(t, i - 1, "."))
                continue;
            auto args = arguments(t, i + 1);
            for (size_t a = 0; a < args.size() && a < parameters.size(); ++a) {
                const DeclaredParameter& p = parameters[a];
                if (p.isOutput || !isScalarTypeName(p.typeName) || args[a].first == args[a].second)
                    continue;
                edits_.push_back({t[args[a].first].begin, 0, "(" + p.typeName + ")("});
                edits_.push_back({t[args[a].second - 1].end, 0, ")"});
            }
        }
    }

    void add(const std::vector<Edit>& edits) { edits_.insert(edits_.end(), edits.begin(), edits.end()); }

    std::string result()
    {
        // An edit inside a range that another replaces goes with the range.
        std::vector<Edit> kept;
        for (const Edit& e : edits_) {
            bool inside = false;
            for (const Edit& r : edits_)
                inside = inside || (r.length > 0 && &r != &e
                    && (e.length == 0 ? e.at > r.at && e.at < r.at + r.length
                                      : e.at >= r.at && e.at + e.length <= r.at + r.length && e.length < r.length));
            if (!inside)
                kept.push_back(e);
        }
        // Last first, so that earlier offsets stay valid; at one offset a
        // replacement goes before what is inserted in front of it.
        std::stable_sort(kept.begin(), kept.end(), [](const Edit& a, const Edit& b) {
            return a.at != b.at ? a.at > b.at : a.length > b.length;
        });
        std::string out = text_;
        for (const Edit& e : kept)
            out.replace(e.at, e.length, e.text);
        return out;
    }

    // GLSL has no arrays of separate samplers: `SamplerState s[2]` is
    // declared as samplers s_element0 and s_element1, and s[1] reads
    // s_element1. An index that is no literal stays, and the compile says
    // so. `arrays` holds the element count of each array of samplers.
    void samplerArrays(const std::vector<Token>& t, const std::map<std::string, uint32_t>& arrays)
    {
        if (arrays.empty())
            return;
        for (size_t i = 0; i + 3 < t.size(); ++i) {
            auto found = arrays.find(t[i].text);
            if (t[i].kind != Token::Ident || found == arrays.end() || (i > 0 && isPunct(t, i - 1, "."))
                || !isPunct(t, i + 1, "[") || t[i + 2].kind != Token::Number || !isPunct(t, i + 3, "]"))
                continue;
            std::string text;
            if (i > 0 && t[i - 1].kind == Token::Ident && t[i - 1].text.rfind("Sampler", 0) == 0) {
                for (uint32_t k = 0; k < found->second; ++k)
                    text += (k ? ", " : "") + t[i].text + samplerElementInfix + std::to_string(k);
            } else {
                unsigned long k = std::strtoul(t[i + 2].text.c_str(), nullptr, 0);
                if (k >= found->second)
                    continue;
                text = t[i].text + samplerElementInfix + std::to_string(k);
            }
            edits_.push_back({t[i].begin, t[i + 3].end - t[i].begin, text});
            i += 3;
        }
    }

private:
    // Blanks [begin, end) but keeps its line breaks.
    void blank(size_t begin, size_t end)
    {
        std::string spaces = text_.substr(begin, end - begin);
        for (char& c : spaces)
            if (c != '\n')
                c = ' ';
        edits_.push_back({begin, end - begin, spaces});
    }

    void negation(const std::vector<Token>& t, size_t i)
    {
        bool minus = isPunct(t, i, "-") || (t[i].kind == Token::Ident && negating_.count(t[i].text));
        if (!minus || !isPunct(t, i + 1, "(") || (i > 0 && endsOperand(t[i - 1])))
            return;
        size_t close = matching(t, i + 1);
        if (close == std::string::npos || !isBooleanGroup(t, i + 1, close))
            return;
        edits_.push_back({t[i].begin, t[i].end - t[i].begin, "(0-"});
        edits_.push_back({t[close].end, 0, ")"});
    }

    void swizzle(const std::vector<Token>& t, size_t i, bool inDefine)
    {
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
        size_t lines = size_t(std::count(text_.begin() + long(begin), text_.begin() + long(end), '\n'));
        // A matrix that takes work or changes something to get goes to a
        // function once; matrixSwizzleFunctions defines it for each matrix type.
        if (inDefine || !isPlainAccess(t, start, i)) {
            std::string text = swizzleFunction(swizzleName(elements)) + "(" + base + ")";
            edits_.push_back({begin, end - begin, text.append(lines, '\n')});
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
        edits_.push_back({begin, end - begin, text});
    }

public:
    // After each structure that has the members of another, the functions
    // that convert between them (defined where both are known) and from
    // itself, for calls that are given either.
    void structConversions(const std::vector<Token>& t, const ProgramShapes& shapes)
    {
        int depth = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            if (isPunct(t, i, "{"))
                ++depth;
            else if (isPunct(t, i, "}"))
                --depth;
            if (depth != 0 || t[i].text != "struct" || t[i].kind != Token::Ident || i + 2 >= t.size()
                || t[i + 1].kind != Token::Ident || !isPunct(t, i + 2, "{"))
                continue;
            const std::string& type = t[i + 1].text;
            size_t close = matching(t, i + 2);
            if (close == std::string::npos || !isPunct(t, close + 1, ";") || !hasSameMembersAsAnother(shapes, type))
                continue;
            const auto& order = shapes.structOrder;
            auto self = std::find(order.begin(), order.end(), type);
            std::string text = conversionDefinition(shapes, type, type);
            for (auto other = order.begin(); other != self; ++other) {
                if (!sameMembers(shapes, type, *other))
                    continue;
                text += conversionDefinition(shapes, type, *other);
                text += conversionDefinition(shapes, *other, type);
            }
            edits_.push_back({t[close + 1].end, 0, text});
        }
    }

    // Wraps what goes to a structure on `line`: returned values, assigned
    // values, or arguments of calls to `function`, in the conversion to it.
    void convertStructures(const std::vector<Token>& t, int line, SourceRewriter::Conversion kind,
        const std::string& function, const SourceFacts& facts, const ProgramShapes& shapes, const NameTable& names)
    {
        int depth = 0;
        std::string result; // the result type of the function being read
        for (size_t i = 0; i < t.size(); ++i) {
            if (isPunct(t, i, "{")) {
                if (depth == 0 && i > 0)
                    result = resultTypeBefore(t, i);
                ++depth;
            } else if (isPunct(t, i, "}")) {
                --depth;
            }
            if (t[i].line != line)
                continue;
            auto convertible = [&shapes](const std::string& type) { return hasSameMembersAsAnother(shapes, type); };
            if (kind == SourceRewriter::Conversion::Return && depth > 0 && t[i].text == "return"
                && t[i].kind == Token::Ident && convertible(result)) {
                wrapUntil(t, i + 1, conversionFunction(result));
            } else if (kind == SourceRewriter::Conversion::Assignment && isPunct(t, i, "=") && depth > 0) {
                std::string type = assignedType(t, i, names);
                if (convertible(type))
                    wrapUntil(t, i + 1, conversionFunction(type));
            } else if (kind == SourceRewriter::Conversion::Arguments && t[i].kind == Token::Ident
                && t[i].text == function && isPunct(t, i + 1, "(") && !(i > 0 && isPunct(t, i - 1, "."))) {
                auto found = facts.functions.find(function);
                if (found == facts.functions.end() || found->second.empty())
                    continue;
                const auto& parameters = found->second.front();
                auto args = arguments(t, i + 1);
                for (size_t a = 0; a < args.size() && a < parameters.size(); ++a) {
                    if (parameters[a].isOutput || !convertible(parameters[a].typeName)
                        || args[a].first == args[a].second)
                        continue;
                    edits_.push_back({t[args[a].first].begin, 0, conversionFunction(parameters[a].typeName) + "("});
                    edits_.push_back({t[args[a].second - 1].end, 0, ")"});
                }
            }
        }
    }

    // Wraps the expression from `from` to the next ";" or "," outside
    // brackets in a call of `function`.
    void wrapUntil(const std::vector<Token>& t, size_t from, const std::string& function)
    {
        size_t end = from;
        while (end < t.size() && !isPunct(t, end, ";") && !isPunct(t, end, ",")) {
            if (t[end].kind == Token::Punct && (t[end].text == "(" || t[end].text == "[" || t[end].text == "{")) {
                end = matching(t, end);
                if (end == std::string::npos)
                    return;
            } else if (t[end].kind == Token::Punct && (t[end].text == ")" || t[end].text == "]" || t[end].text == "}")) {
                return;
            }
            ++end;
        }
        if (end >= t.size() || end == from)
            return;
        edits_.push_back({t[from].begin, 0, function + "("});
        edits_.push_back({t[end - 1].end, 0, ")"});
    }

private:
    // True when [from, to) names a value through names, members and indices
    // of plain arithmetic only: reading it again has no effect and costs little.
    static bool isPlainAccess(const std::vector<Token>& t, size_t from, size_t to)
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

    // `type name[dims] = { ... }` whose list does not have the aggregate's
    // shape: the list is rebuilt from its scalars.
    void flatInitializer(const std::vector<Token>& t, size_t i, const NameTable& names)
    {
        if (!shapes_ || !isPunct(t, i, "=") || !isPunct(t, i + 1, "{") || i < 2)
            return;
        std::vector<int> dims;
        size_t j = i - 1;
        while (isPunct(t, j, "]")) {
            size_t open = opening(t, j);
            if (open == std::string::npos || open < 2)
                return;
            dims.insert(dims.begin(), open + 1 == j ? -1
                    : open + 2 == j && t[open + 1].kind == Token::Number ? std::atoi(t[open + 1].text.c_str())
                                                                         : -1);
            j = open - 1;
        }
        if (t[j].kind != Token::Ident || j == 0 || t[j - 1].kind != Token::Ident)
            return;
        for (size_t d = 1; d < dims.size(); ++d)
            if (dims[d] <= 0)
                return;
        const std::string& type = t[j - 1].text;
        NumericType numeric;
        if (!numericType(type, numeric) && !shapes_->structs.count(type))
            return;
        size_t close = matching(t, i + 1);
        if (close == std::string::npos)
            return;
        if (shapeFits(t, i + 1, close, type, dims, 0, names, *shapes_))
            return;
        std::vector<InitValue> values;
        if (!flatValues(t, i + 1, close, names, values))
            return;
        std::string text = AggregateFill(*shapes_, std::move(values)).fill(type, dims);
        if (text.empty())
            return;
        size_t begin = t[i + 1].begin, end = t[close].end;
        text.append(size_t(std::count(text_.begin() + long(begin), text_.begin() + long(end), '\n')), '\n');
        edits_.push_back({begin, end - begin, text});
    }

    void load1D(const std::vector<Token>& t, size_t i)
    {
        if (t[i].kind != Token::Ident || !texture1D_.count(t[i].text) || (i > 0 && isPunct(t, i - 1, ".")))
            return;
        size_t at = i + 1;
        while (isPunct(t, at, "[")) {
            at = matching(t, at);
            if (at == std::string::npos)
                return;
            ++at;
        }
        if (!isPunct(t, at, ".") || at + 2 >= t.size() || t[at + 1].text != "Load" || !isPunct(t, at + 2, "("))
            return;
        auto args = arguments(t, at + 2);
        if (args.empty() || args[0].first == args[0].second)
            return;
        edits_.push_back({t[args[0].first].begin, 0, "(int2)("});
        edits_.push_back({t[args[0].second - 1].end, 0, ")"});
    }

    const std::string& text_;
    const std::set<std::string>& negating_;
    const std::set<std::string>& texture1D_;
    const SourceFacts& facts_;
    const ProgramShapes* shapes_;
    std::vector<Edit> edits_;
    bool moved_ = false;
};

} // namespace

ProgramShapes learnProgramShapes(const std::string& preprocessed)
{
    return learnProgramShapes(lex(preprocessed).code);
}

ProgramShapes learnProgramShapes(const std::vector<Token>& t)
{
    ProgramShapes shapes;
    static const std::set<std::string> modifiers = {"linear", "centroid", "nointerpolation", "noperspective", "sample",
        "row_major", "column_major", "precise", "const", "static", "uniform", "snorm", "unorm"};
    std::vector<std::pair<std::string, size_t>> declarations; // name, "(" at global scope
    int depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (isPunct(t, i, "{"))
            ++depth;
        else if (isPunct(t, i, "}"))
            --depth;
        if (depth == 0 && i > 0 && t[i].kind == Token::Ident && isPunct(t, i + 1, "(")
            && (t[i - 1].kind == Token::Ident || isPunct(t, i - 1, ">")))
            declarations.emplace_back(t[i].text, i + 1);
        if (depth > 0 && t[i].kind == Token::Ident && isPunct(t, i + 1, "(") && !(i > 0 && isPunct(t, i - 1, ".")))
            shapes.calledFunctions.insert(t[i].text);
        if (t[i].kind == Token::Ident && t[i].text == "double")
            shapes.usesDouble = true;
        if (isPunct(t, i, ".") && i + 1 < t.size() && t[i + 1].kind == Token::Ident) {
            auto elements = matrixSwizzle(t[i + 1].text);
            if (!elements.empty())
                shapes.matrixSwizzles.insert(swizzleName(elements));
        }
        if (t[i].kind != Token::Ident || t[i].text != "struct" || i + 2 >= t.size() || t[i + 1].kind != Token::Ident
            || !isPunct(t, i + 2, "{"))
            continue;
        size_t close = matching(t, i + 2);
        if (close == std::string::npos)
            break;
        // Member declarations `type name[dims] : semantic, ...;`; member
        // functions take no room.
        std::vector<StructField> fields;
        bool known = true;
        for (size_t k = i + 3; k < close && known;) {
            while (k < close && t[k].kind == Token::Ident && modifiers.count(t[k].text))
                ++k;
            if (isPunct(t, k, ";")) {
                ++k;
                continue;
            }
            if (k >= close || t[k].kind != Token::Ident || isPunct(t, k + 1, "<")) {
                known = false;
                break;
            }
            std::string type = t[k++].text;
            while (k < close && known) {
                if (t[k].kind != Token::Ident) {
                    known = false;
                    break;
                }
                ++k;
                if (isPunct(t, k, "(")) { // a member function
                    size_t end = matching(t, k);
                    while (end != std::string::npos && end < close && !isPunct(t, end, "{") && !isPunct(t, end, ";"))
                        ++end;
                    if (end != std::string::npos && isPunct(t, end, "{"))
                        end = matching(t, end);
                    if (end == std::string::npos || end >= close)
                        known = false;
                    k = end + 1;
                    break;
                }
                StructField field{t[k - 1].text, type, {}};
                while (isPunct(t, k, "[")) {
                    size_t end = matching(t, k);
                    if (end == std::string::npos || end >= close) {
                        known = false;
                        break;
                    }
                    field.dims.push_back(
                        end == k + 2 && t[k + 1].kind == Token::Number ? std::atoi(t[k + 1].text.c_str()) : -1);
                    k = end + 1;
                }
                while (isPunct(t, k, ":")) { // a semantic or packoffset
                    k += 2;
                    if (isPunct(t, k, "(")) {
                        size_t end = matching(t, k);
                        k = end == std::string::npos ? close : end + 1;
                    }
                }
                fields.push_back(field);
                if (isPunct(t, k, ",")) {
                    ++k;
                    continue;
                }
                if (isPunct(t, k, ";"))
                    ++k;
                else
                    known = false;
                break;
            }
        }
        if (known && !shapes.structs.count(t[i + 1].text))
            shapes.structOrder.push_back(t[i + 1].text);
        if (known)
            shapes.structs[t[i + 1].text] = std::move(fields);
        else
            shapes.structs.erase(t[i + 1].text);
    }
    // Structures are known now, wherever they were declared.
    for (const auto& [name, open] : declarations) {
        size_t close = matching(t, open);
        if (close == std::string::npos)
            continue;
        ProgramShapes::FunctionDeclaration d;
        d.parameterTypes = parameterTypes(t, open, &shapes, d.canBeEntry);
        const std::string& result = t[open - 2].text;
        bool resultLike = result == "void" || isPunct(t, close + 1, ":") || shapes.structs.count(result);
        d.canBeEntry = d.canBeEntry && resultLike;
        size_t after = isPunct(t, close + 1, ":") ? close + 3 : close + 1;
        d.defined = isPunct(t, after, "{");
        shapes.functions[name].push_back(d);
    }
    return shapes;
}

std::string matrixSwizzleFunctions(const ProgramShapes& shapes)
{
    std::string out;
    for (const std::string& name : shapes.matrixSwizzles) {
        auto elements = matrixSwizzle(name);
        int rows = 0, columns = 0;
        for (const auto& [r, c] : elements) {
            rows = std::max(rows, r + 1);
            columns = std::max(columns, c + 1);
        }
        for (const char* base : {"float", "double"}) {
            if (std::string(base) == "double" && !shapes.usesDouble)
                continue;
            std::string result = base + std::to_string(elements.size());
            for (int r = std::max(rows, 2); r <= 4; ++r) {
                for (int c = std::max(columns, 2); c <= 4; ++c) {
                    out += result + " " + swizzleFunction(name) + "(" + base + std::to_string(r) + "x"
                        + std::to_string(c) + " d3d11gl_m) { return " + result + "(";
                    for (size_t k = 0; k < elements.size(); ++k)
                        out += std::string(k ? ", " : "") + "d3d11gl_m._m" + std::to_string(elements[k].first)
                            + std::to_string(elements[k].second);
                    out += "); }\n";
                }
            }
        }
    }
    return out;
}

std::set<std::string> negatingMacros(const std::string& text)
{
    return lex(text).negatingMacros;
}

SourceRewriter::SourceRewriter(const SourceFacts& facts, std::set<std::string> negating)
    : facts_(facts), negating_(std::move(negating))
{
    for (const auto& [name, variable] : facts.variables) {
        if (variable.typeName == "Texture1D" || variable.typeName == "Texture1D<>")
            texture1D_.insert(name);
        if ((variable.typeName == "SamplerState" || variable.typeName == "SamplerComparisonState")
            && variable.elements > 0)
            samplerArrays_[name] = variable.elements;
    }
}

std::string SourceRewriter::rewrite(const std::string& original, const std::string& file) const
{
    // The file's one token stream. The functions left out and the
    // initializers of buffer members are blanked, which keeps every offset:
    // the stream goes on without their tokens.
    Tokens tokens = lex(original);
    std::vector<size_t> blanked = functionTokens(tokens.code, droppedFunctions_);
    for (size_t k : bufferMemberInitializerTokens(tokens.code))
        blanked.push_back(k);
    std::string hoisted = blankedTokens(original, tokens.code, blanked);
    if (!blanked.empty()) {
        std::vector<bool> gone(tokens.code.size(), false);
        for (size_t k : blanked)
            gone[k] = true;
        std::vector<Token> kept;
        for (size_t k = 0; k < tokens.code.size(); ++k)
            if (!gone[k])
                kept.push_back(std::move(tokens.code[k]));
        tokens.code = std::move(kept);
    }
    // Statics leave their buffers first, so that the expressions they take
    // along are rewritten where they land: only then is the text lexed again.
    {
        Rewrite statics(hoisted, negating_, texture1D_, facts_);
        if (statics.staticsInBuffers(tokens.code)) {
            hoisted = statics.result();
            tokens = lex(hoisted);
        }
    }
    // The names the file declares, in their scopes, and those of the whole
    // program; a macro's replacement list knows only the globals.
    NameTable names(tokens.code);
    names.fallBackOn(&programNames_);
    NameTable globals;
    globals.fallBackOn(&programNames_);
    Rewrite rewrite(hoisted, negating_, texture1D_, facts_, &shapes_);
    rewrite.expressions(tokens.code, names);
    rewrite.matrixTemplates(tokens.code);
    for (const auto& define : tokens.defines)
        rewrite.matrixTemplates(define);
    const FileContext context{hoisted, tokens.code, names, facts_, shapes_, negating_};
    rewrite.add(integerMatrixEdits(context));
    rewrite.samplerArrays(tokens.code, samplerArrays_);
    for (const auto& define : tokens.defines)
        rewrite.expressions(define, globals, true);
    if (!entry_.empty())
        rewrite.add(entryPointEdits(context, EntryNames{entry_, entryStandIn_, entryCalled_, entryParameterTypes_}));
    if (!conversions_.empty()) {
        rewrite.structConversions(tokens.code, shapes_);
        for (const StructConversion& c : conversions_)
            if (c.file == file)
                rewrite.convertStructures(tokens.code, c.line, c.kind, c.function, facts_, shapes_, names);
    }
    for (const Cast& cast : casts_) {
        if (cast.file != file)
            continue;
        // castScalarArguments made sure of a single declaration.
        rewrite.castArguments(tokens.code, cast.line, cast.function, facts_.functions.at(cast.function).front());
    }
    return withoutSemicolonsAt(rewrite.result(), file, emptyDeclarations_);
}

void SourceRewriter::learnProgram(const std::string& preprocessed)
{
    learnProgram(lex(preprocessed).code);
}

void SourceRewriter::learnProgram(const std::vector<Token>& preprocessed)
{
    shapes_ = learnProgramShapes(preprocessed);
    programNames_ = NameTable(preprocessed);
}

bool SourceRewriter::dropEmptyDeclaration(const TextPosition& at)
{
    for (const TextPosition& p : emptyDeclarations_)
        if (p.file == at.file && p.line == at.line && p.column == at.column)
            return false;
    emptyDeclarations_.push_back(at);
    return true;
}

bool SourceRewriter::convertStructures(const std::string& file, int line, Conversion kind, const std::string& function)
{
    for (const StructConversion& c : conversions_)
        if (c.file == file && c.line == line && c.kind == kind && c.function == function)
            return false;
    bool anyPair = false;
    for (const std::string& type : shapes_.structOrder)
        anyPair = anyPair || hasSameMembersAsAnother(shapes_, type);
    if (!anyPair)
        return false;
    if (kind == Conversion::Arguments) {
        // The parameters must be known: one declaration, or the same ones.
        auto found = facts_.functions.find(function);
        if (found == facts_.functions.end() || found->second.empty())
            return false;
        for (const auto& d : found->second) {
            if (d.size() != found->second.front().size())
                return false;
            for (size_t k = 0; k < d.size(); ++k)
                if (d[k].typeName != found->second.front()[k].typeName)
                    return false;
        }
    }
    conversions_.push_back({file, line, kind, function});
    return true;
}

std::string SourceRewriter::chooseEntryOverload(
    const std::string& entry, const std::string& standIn, const std::string& calledStandIn)
{
    auto found = shapes_.functions.find(entry);
    if (found == shapes_.functions.end())
        return std::string();
    std::set<std::string> all, fitting;
    bool prototype = false;
    for (const auto& d : found->second) {
        all.insert(d.parameterTypes);
        if (d.canBeEntry)
            fitting.insert(d.parameterTypes);
        prototype = prototype || !d.defined;
    }
    entry_ = entry;
    entryParameterTypes_ = all;
    if (all.size() < 2) {
        if (prototype && shapes_.calledFunctions.count(entry))
            entryCalled_ = calledStandIn;
        return std::string();
    }
    const std::string why = " (an entry point's parameters and result carry semantics, or are structures of them)";
    if (fitting.empty())
        return "no function named '" + entry + "' can be the entry point among its " + std::to_string(all.size())
            + " overloads" + why;
    if (fitting.size() > 1)
        return "more than one function named '" + entry + "' can be the entry point: (" + *fitting.begin() + ") and ("
            + *std::next(fitting.begin()) + ")" + why;
    entryStandIn_ = standIn;
    entryParameterTypes_ = fitting;
    return std::string();
}

bool SourceRewriter::castScalarArguments(const std::string& file, int line, const std::string& function)
{
    for (const Cast& cast : casts_)
        if (cast.file == file && cast.line == line && cast.function == function)
            return false;
    auto found = facts_.functions.find(function);
    if (found == facts_.functions.end() || found->second.empty())
        return false;
    // A prototype and its definition declare the same parameters; overloads
    // would leave the choice open.
    const auto& declarations = found->second;
    auto sameTypes = [](const std::vector<DeclaredParameter>& a, const std::vector<DeclaredParameter>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].typeName != b[i].typeName || a[i].isOutput != b[i].isOutput)
                return false;
        return true;
    };
    for (const auto& d : declarations)
        if (!sameTypes(d, declarations.front()))
            return false;
    bool anyScalar = false;
    for (const DeclaredParameter& p : declarations.front())
        anyScalar = anyScalar || (!p.isOutput && isScalarTypeName(p.typeName));
    if (!anyScalar)
        return false;
    casts_.push_back({file, line, function});
    return true;
}

} // namespace d3d11gl
