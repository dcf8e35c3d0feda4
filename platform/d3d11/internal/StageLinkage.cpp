#include "platform/d3d11/internal/StageLinkage.h"

#include "platform/d3d11/internal/GlslText.h"
#include "platform/d3d11/internal/ShaderCode.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace d3d11gl {

namespace {

// One top-level `in` or `out` declaration of the generated GLSL.
struct Varying {
    std::string qualifiers; // "flat ", "noperspective centroid "..., with the trailing space
    std::string type;
    std::string arrays; // "[3]", "" for none
    size_t lineStart = 0;
    size_t lineEnd = 0; // past the newline
};

// A scalar or vector type: its component kind ('f', 'i', 'u') and count.
struct Shape {
    char kind = 0;
    int components = 0;
};

std::optional<Shape> shapeOf(const std::string& type)
{
    static const std::map<std::string, char> scalars{{"float", 'f'}, {"int", 'i'}, {"uint", 'u'}};
    static const std::map<std::string, char> vectors{{"vec", 'f'}, {"ivec", 'i'}, {"uvec", 'u'}};
    if (auto s = scalars.find(type); s != scalars.end())
        return Shape{s->second, 1};
    if (type.size() < 4 || type.back() < '2' || type.back() > '4')
        return std::nullopt;
    if (auto v = vectors.find(type.substr(0, type.size() - 1)); v != vectors.end())
        return Shape{v->second, type.back() - '0'};
    return std::nullopt;
}

std::string typeOf(Shape s)
{
    const char* scalar = s.kind == 'f' ? "float" : s.kind == 'i' ? "int" : "uint";
    const char* vector = s.kind == 'f' ? "vec" : s.kind == 'i' ? "ivec" : "uvec";
    return s.components == 1 ? scalar : vector + std::to_string(s.components);
}

// `line` as a declaration "<interpolation qualifiers> in|out <type> <name>[<n>];"
// of the generated GLSL; false when it is none.
bool parseDeclaration(const std::string& line, std::string& direction, std::string& name, Varying& v)
{
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;)
        w.push_back(word);
    if (w.size() < 3 || w.back().empty() || w.back().back() != ';')
        return false;
    static const std::set<std::string> interpolation{"flat", "noperspective", "smooth", "centroid", "sample"};
    size_t k = 0;
    for (; k < w.size() && interpolation.count(w[k]); ++k)
        v.qualifiers += w[k] + " ";
    if (w.size() != k + 3 || (w[k] != "in" && w[k] != "out"))
        return false;
    direction = w[k];
    v.type = w[k + 1];
    std::string declarator = w[k + 2].substr(0, w[k + 2].size() - 1);
    const size_t bracket = declarator.find('[');
    name = declarator.substr(0, bracket);
    if (bracket != std::string::npos) {
        v.arrays = declarator.substr(bracket);
        const std::string count = v.arrays.substr(1, v.arrays.size() - 2);
        // One dimension, of a known length or of a patch's vertices ("[]").
        if (v.arrays.back() != ']' || count.find_first_not_of("0123456789") != std::string::npos)
            return false;
    }
    return !name.empty() && std::all_of(name.begin(), name.end(), isGlslIdentifierChar);
}

// The declarations `direction` ("in" or "out") of names starting with
// `prefix`, by the rest of their name (the semantic).
std::map<std::string, Varying> varyings(const std::string& glsl, const std::string& direction, const std::string& prefix)
{
    std::map<std::string, Varying> found;
    for (size_t at = 0; at < glsl.size();) {
        size_t end = glsl.find('\n', at);
        end = end == std::string::npos ? glsl.size() : end + 1;
        const std::string line = glsl.substr(at, end - at - (glsl[end - 1] == '\n' ? 1 : 0));
        if (line.rfind("void main()", 0) == 0)
            break; // declarations stand before main
        std::string lineDirection, name;
        Varying v;
        if (parseDeclaration(line, lineDirection, name, v) && lineDirection == direction && name.rfind(prefix, 0) == 0) {
            v.lineStart = at;
            v.lineEnd = end;
            found[name.substr(prefix.size())] = v;
        }
        at = end;
    }
    return found;
}

// `text` with every whole identifier `from` named `to`.
std::string renamed(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        if (!isWholeWordAt(text, at, from.size())) {
            at += from.size();
            continue;
        }
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// `value`, of shape `from`, as shape `to`: its bits in `to`'s kind, its
// first components, zeros after them.
std::string converted(const std::string& value, Shape from, Shape to)
{
    std::string v = value;
    if (from.kind != to.kind) {
        const Shape same{to.kind, from.components};
        if (from.kind == 'f')
            v = std::string(to.kind == 'i' ? "floatBitsToInt(" : "floatBitsToUint(") + v + ")";
        else if (to.kind == 'f')
            v = std::string(from.kind == 'i' ? "intBitsToFloat(" : "uintBitsToFloat(") + v + ")";
        else
            v = typeOf(same) + "(" + v + ")"; // int and uint convert bit for bit
    }
    if (to.components == from.components)
        return v;
    if (to.components < from.components)
        return from.components == 1 ? v : v + "." + std::string("xyzw").substr(0, size_t(to.components));
    std::string out = typeOf(to) + "(" + v;
    const char* zero = to.kind == 'f' ? "0.0" : to.kind == 'i' ? "0" : "0u";
    for (int k = from.components; k < to.components; ++k)
        out += std::string(", ") + zero;
    return out + ")";
}

// A semantic as a register: its name without the index, and the index.
struct Register {
    std::string base;
    uint32_t index = 0;
};

Register registerOf(const std::string& semantic)
{
    size_t digits = semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1])))
        --digits;
    Register r{semantic.substr(0, digits), 0};
    if (digits < semantic.size() && semantic.size() - digits < 9)
        r.index = uint32_t(std::stoul(semantic.substr(digits)));
    return r;
}

// The registers an input or output takes: one, or one per element of an array.
uint32_t registerCount(const Varying& v)
{
    return v.arrays.empty() ? 1 : uint32_t(std::stoul(v.arrays.substr(1, v.arrays.size() - 2)));
}

// A GLSL matrix type "matCxR" or "matN" of floats: C columns (the HLSL
// rows) of R components (the HLSL columns).
bool matrixShape(const std::string& type, int& columns, int& rows)
{
    if (type.size() == 4 && type.rfind("mat", 0) == 0 && type[3] >= '2' && type[3] <= '4') {
        columns = rows = type[3] - '0';
        return true;
    }
    if (type.size() != 6 || type.rfind("mat", 0) != 0 || type[4] != 'x')
        return false;
    columns = type[3] - '0';
    rows = type[5] - '0';
    return columns >= 2 && columns <= 4 && rows >= 2 && rows <= 4;
}

// Where an input of a pixel stage that no output of its name and shape
// feeds finds its registers: for each register (of each element), the
// output (by semantic) and the element of it that holds the register, or
// no output. A matrix input takes one register per column, per row when
// row_major (a GLSL column).
struct Composed {
    std::string semantic;
    const Varying* input = nullptr;
    Shape to;                // of one register
    uint32_t registers = 1;  // per element
    bool matrix = false;
    bool rowMajor = false;
    struct Source {
        const std::string* semantic = nullptr; // null: no output holds the register
        const Varying* output = nullptr;
        uint32_t element = 0;
        Shape from;
    };
    std::vector<Source> sources;
};

// The register-by-register sources of `in`; false when it is no scalar,
// vector or float matrix or no output holds any of its registers.
bool composeFromRegisters(const std::string& semantic, const Varying& in,
    const std::map<std::string, Varying>& outputs, bool rowMajor, Composed& composed)
{
    if (!in.arrays.empty() && in.arrays == "[]")
        return false;
    auto to = shapeOf(in.type);
    uint32_t registers = 1;
    int columns = 0, rows = 0;
    const bool matrix = !to && matrixShape(in.type, columns, rows);
    if (matrix) {
        // Direct3D: a register per HLSL row of a row_major matrix (a GLSL
        // column), per HLSL column of a column_major one (a GLSL row).
        registers = uint32_t(rowMajor ? columns : rows);
        to = Shape{'f', rowMajor ? rows : columns};
    }
    if (!to)
        return false;
    const Register first = registerOf(semantic);
    composed = Composed{semantic, &in, *to, registers, matrix, rowMajor, {}};
    bool any = false;
    for (uint32_t k = 0; k < registerCount(in) * registers; ++k) {
        Composed::Source source;
        for (const auto& [name, out] : outputs) {
            const Register r = registerOf(name);
            auto from = shapeOf(out.type);
            if (!from || r.base != first.base || out.arrays == "[]")
                continue;
            if (first.index + k >= r.index && first.index + k < r.index + registerCount(out)) {
                source = {&name, &out, first.index + k - r.index, *from};
                any = true;
                break;
            }
        }
        composed.sources.push_back(source);
    }
    return any;
}

bool isMatrix(const std::string& type) { return type.rfind("mat", 0) == 0 || type.rfind("dmat", 0) == 0; }

// Whether an input of arrays `in` reads what an output of arrays `out`
// writes: the same arrays, an array over the vertices of what a stage
// writes once per vertex (`[3]` from none), or a domain stage's array over
// the patch ("[]") of what a hull stage writes per control point ("[3]").
bool sameArrays(const std::string& out, const std::string& in, bool registersOfArrays)
{
    if (out == in || (!registersOfArrays && out.empty()))
        return true;
    const size_t outFirst = out.find(']'), inFirst = in.find(']');
    return !registersOfArrays && in.rfind("[]", 0) == 0 && out.rfind('[', 0) == 0 && outFirst != std::string::npos
        && out.substr(outFirst + 1) == in.substr(inFirst + 1);
}

} // namespace

std::string unlinkableMatrixRegisters(
    const std::string& consumer, const std::string& producer, unsigned producerStage, bool registersOfArrays)
{
    const std::map<std::string, Varying> outputs
        = varyings(producer, "out", "S" + std::to_string(producerStage) + "_");
    const std::map<std::string, Varying> inputs = varyings(consumer, "in", inputPrefix);
    for (const auto& [semantic, in] : inputs) {
        const Register first = registerOf(semantic);
        auto out = outputs.find(semantic);
        if (isMatrix(in.type)) {
            // A stage that reads each vertex of a primitive or patch takes an
            // array of what the previous stage writes for one.
            if (out != outputs.end() && out->second.type == in.type
                && sameArrays(out->second.arrays, in.arrays, registersOfArrays))
                continue;
            // Registers of vectors compose a pixel stage's matrix.
            const bool fed = std::any_of(outputs.begin(), outputs.end(),
                [&](const auto& o) { return registerOf(o.first).base == first.base; });
            const bool fedByMatrices = std::any_of(outputs.begin(), outputs.end(), [&](const auto& o) {
                return registerOf(o.first).base == first.base && !shapeOf(o.second.type);
            });
            if (fed && (fedByMatrices || !registersOfArrays || in.arrays == "[]"))
                return "the matrix input '" + semantic + "' is fed by outputs of another type or shape, which this "
                    "layer does not link register by register";
            continue;
        }
        if (out != outputs.end())
            continue;
        // A matrix takes up to four registers per element.
        for (const auto& [name, o] : outputs) {
            const Register r = registerOf(name);
            if (isMatrix(o.type) && r.base == first.base && first.index > r.index
                && first.index < r.index + 4 * registerCount(o))
                return "the input '" + semantic + "' may read a register of the matrix output '" + name
                    + "', which this layer does not link register by register";
        }
    }
    return {};
}

std::string withInputsOfPreviousStage(
    const std::string& consumer, const std::string& producer, unsigned producerStage, bool registersOfArrays)
{
    const std::map<std::string, Varying> outputs
        = varyings(producer, "out", "S" + std::to_string(producerStage) + "_");
    const std::map<std::string, Varying> inputs = varyings(consumer, "in", inputPrefix);
    struct Change {
        std::string semantic;
        const Varying* input;
        const Varying* output;
        Shape from, to;
    };
    std::vector<Change> changes;
    std::vector<std::pair<std::string, const Varying*>> unwritten;
    std::vector<Composed> composed;
    // The row_major matrix inputs, by semantic.
    std::set<std::string> rowMajorInputs;
    if (size_t line = consumer.find(rowMajorInputsLine); line != std::string::npos) {
        std::istringstream names(consumer.substr(line + std::string(rowMajorInputsLine).size(),
            consumer.find('\n', line) - line - std::string(rowMajorInputsLine).size()));
        for (std::string name; names >> name;)
            if (name.rfind(inputPrefix, 0) == 0)
                rowMajorInputs.insert(name.substr(std::string(inputPrefix).size()));
    }
    for (const auto& [semantic, in] : inputs) {
        auto out = outputs.find(semantic);
        // Arrays take consecutive registers: an output `float4 t[2] :
        // TEXCOORD0` feeds TEXCOORD0 and TEXCOORD1, and an input array is fed
        // by the outputs of its registers, whatever their names.
        if (registersOfArrays
            && (out == outputs.end() || out->second.arrays != in.arrays
                || (isMatrix(in.type) && out->second.type != in.type))) {
            Composed c;
            if (composeFromRegisters(semantic, in, outputs, rowMajorInputs.count(semantic) != 0, c)) {
                composed.push_back(std::move(c));
                continue;
            }
        }
        if (out == outputs.end() && !wholeWordCount(producer, "S" + std::to_string(producerStage) + "_" + semantic)) {
            unwritten.emplace_back(semantic, &in);
            continue;
        }
        // A stage that reads each vertex of a primitive or patch takes an
        // array of what the previous stage writes for one.
        if (out == outputs.end() || out->second.type == in.type
            || (!out->second.arrays.empty() && out->second.arrays != in.arrays && in.arrays != "[]"))
            continue;
        auto from = shapeOf(out->second.type);
        auto to = shapeOf(in.type);
        if (from && to)
            changes.push_back({semantic, &in, &out->second, *from, *to});
    }
    if (changes.empty() && unwritten.empty() && composed.empty())
        return consumer;
    const std::string mainStart = "void main()\n{\n";
    if (consumer.find(mainStart) == std::string::npos)
        return consumer;
    // An input that no previous stage writes (Direct3D leaves it undefined)
    // becomes a variable of the stage that reads 0, where OpenGL would refuse
    // to link the stages and nothing would be drawn.
    struct Replacement {
        size_t begin, end;
        std::string text;
    };
    std::vector<Replacement> replacements;
    std::string fill;
    for (const auto& [semantic, in] : unwritten) {
        const std::string name = std::string(inputPrefix) + semantic;
        const bool patch = in->arrays == "[]";
        replacements.push_back({in->lineStart, in->lineEnd,
            in->type + " " + name + (patch ? "[gl_MaxPatchVertices]" : in->arrays) + ";\n"});
        fill += in->arrays.empty() ? "    " + name + " = " + in->type + "(0);\n"
                                   : "    for (int d3dElement = 0; d3dElement < " + name
                + ".length(); ++d3dElement)\n        " + name + "[d3dElement] = " + in->type + "(0);\n";
    }
    for (const Change& c : changes) {
        const std::string name = std::string(inputPrefix) + c.semantic;
        const std::string local = "d3dLinkedIn_" + c.semantic;
        std::string qualifiers = c.input->qualifiers;
        // Integers reach a pixel stage only flat.
        if (c.from.kind != 'f' && qualifiers.find("flat") == std::string::npos)
            qualifiers = "flat " + qualifiers;
        // The inputs of a patch's vertices are as many as it has; the copy
        // holds as many as the input array could.
        const bool patch = c.input->arrays == "[]";
        replacements.push_back({c.input->lineStart, c.input->lineEnd,
            qualifiers + "in " + c.output->type + " " + name + c.input->arrays + ";\n" + c.input->type + " " + local
                + (patch ? "[gl_MaxPatchVertices]" : c.input->arrays) + ";\n"});
        if (c.input->arrays.empty()) {
            fill += "    " + local + " = " + converted(name, c.from, c.to) + ";\n";
        } else {
            const std::string count
                = patch ? std::string("gl_PatchVerticesIn") : c.input->arrays.substr(1, c.input->arrays.size() - 2);
            fill += "    for (int d3dElement = 0; d3dElement < " + count + "; ++d3dElement)\n        " + local
                + "[d3dElement] = " + converted(name + "[d3dElement]", c.from, c.to) + ";\n";
        }
    }
    // An input fed register by register becomes a variable of the stage,
    // filled from the outputs that hold its registers, which the stage
    // declares as inputs of their own type and name (once, and not where
    // an input of that name is kept).
    std::set<std::string> declared;
    for (const auto& [semantic, in] : inputs)
        if (outputs.count(semantic)
            && std::none_of(composed.begin(), composed.end(), [&](const Composed& c) { return c.semantic == semantic; }))
            declared.insert(semantic);
    for (const Composed& c : composed) {
        const std::string local = "d3dLinkedIn_" + c.semantic;
        std::string text = c.input->type + " " + local + c.input->arrays + ";\n";
        std::string parts;
        for (uint32_t k = 0; k < c.sources.size(); ++k) {
            const Composed::Source& source = c.sources[k];
            const uint32_t e = k / c.registers;
            const std::string element = c.input->arrays.empty() ? local : local + "[" + std::to_string(e) + "]";
            std::string value = typeOf(c.to) + "(0)";
            if (source.semantic) {
                const std::string name = std::string(inputPrefix) + *source.semantic;
                const std::string read
                    = source.output->arrays.empty() ? name : name + "[" + std::to_string(source.element) + "]";
                value = converted(read, source.from, c.to);
            }
            if (c.matrix) {
                parts += (parts.empty() ? "" : ", ") + value;
                if (k % c.registers + 1 < c.registers)
                    value.clear();
                else {
                    // A column_major matrix's registers are the GLSL rows.
                    const std::string made = "mat" + std::to_string(c.registers) + "x"
                        + std::to_string(c.to.components) + "(" + parts + ")";
                    value = c.rowMajor ? made : "transpose(" + made + ")";
                    parts.clear();
                }
            }
            if (!value.empty())
                fill += "    " + element + " = " + value + ";\n";
            if (!source.semantic || !declared.insert(*source.semantic).second)
                continue;
            std::string qualifiers = c.input->qualifiers;
            if (source.from.kind != 'f' && qualifiers.find("flat") == std::string::npos)
                qualifiers = "flat " + qualifiers;
            text += qualifiers + "in " + source.output->type + " " + std::string(inputPrefix) + *source.semantic + source.output->arrays + ";\n";
        }
        replacements.push_back({c.input->lineStart, c.input->lineEnd, text});
    }
    // From the last, so that the places of the earlier ones hold.
    std::sort(replacements.begin(), replacements.end(),
        [](const Replacement& a, const Replacement& b) { return a.begin > b.begin; });
    std::string text = consumer;
    for (const Replacement& r : replacements)
        text.replace(r.begin, r.end - r.begin, r.text);
    // Every read names the converted copy; the input keeps the linked name.
    std::vector<std::string> copied;
    for (const Change& c : changes)
        copied.push_back(c.semantic);
    for (const Composed& c : composed)
        copied.push_back(c.semantic);
    const size_t bodyStart = text.find(mainStart);
    std::string body = text.substr(bodyStart);
    for (const std::string& semantic : copied)
        body = renamed(body, std::string(inputPrefix) + semantic, "d3dLinkedIn_" + semantic);
    text = text.substr(0, bodyStart) + body;
    // Functions before main may read the inputs too.
    std::string head = text.substr(0, bodyStart);
    for (const std::string& semantic : copied) {
        const std::string name = std::string(inputPrefix) + semantic;
        std::string kept;
        std::istringstream lines(head);
        for (std::string line; std::getline(lines, line);) {
            const bool declares = line.find(" in ") != std::string::npos || line.rfind("in ", 0) == 0;
            kept += (declares ? line : renamed(line, name, "d3dLinkedIn_" + semantic)) + "\n";
        }
        head = kept;
    }
    text = head + text.substr(bodyStart);
    const size_t at = text.find(mainStart);
    text.insert(at + mainStart.size(), fill);
    return text;
}

} // namespace d3d11gl
