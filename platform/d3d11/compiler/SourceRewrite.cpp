#include "platform/d3d11/compiler/SourceRewrite.h"

#include "platform/d3d11/compiler/BufferStatics.h"
#include "platform/d3d11/compiler/CastStores.h"
#include "platform/d3d11/compiler/ObjectAssignments.h"
#include "platform/d3d11/compiler/EditSet.h"
#include "platform/d3d11/compiler/EntryOverloads.h"
#include "platform/d3d11/compiler/FlatInitializers.h"
#include "platform/d3d11/compiler/IntegerMatrices.h"
#include "platform/d3d11/compiler/LengthProperties.h"
#include "platform/d3d11/compiler/LineFixes.h"
#include "platform/d3d11/compiler/MatrixSwizzles.h"
#include "platform/d3d11/compiler/MultisampleLoads.h"
#include "platform/d3d11/compiler/NegatedComparisons.h"
#include "platform/d3d11/compiler/RewriteTokens.h"
#include "platform/d3d11/compiler/LoopExits.h"
#include "platform/d3d11/compiler/SamplerArrays.h"
#include "platform/d3d11/compiler/ScalarArgumentCasts.h"
#include "platform/d3d11/compiler/StageRegisters.h"
#include "platform/d3d11/compiler/StreamParameters.h"
#include "platform/d3d11/compiler/StructConversion.h"
#include "platform/d3d11/compiler/Texture1DLoads.h"
#include "platform/d3d11/compiler/VectorMatrices.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

namespace d3d11gl {

using namespace rewriting;

ProgramShapes learnProgramShapes(const std::string& preprocessed)
{
    const std::vector<Token> t = lex(preprocessed).code;
    return learnProgramShapes(t, NameTable(t));
}

ProgramShapes learnProgramShapes(const std::vector<Token>& t, const NameTable& names)
{
    ProgramShapes shapes;
    for (size_t i = 0; i < t.size(); ++i) {
        const bool topLevel = names.atTopLevel(i);
        if (!topLevel && t[i].kind == Token::Ident && isPunct(t, i + 1, "(") && !(i > 0 && isPunct(t, i - 1, ".")))
            shapes.calledFunctions.insert(t[i].text);
        if (t[i].kind == Token::Ident && t[i].text.rfind("double", 0) == 0
            && t[i].text.find_first_not_of("1234x", 6) == std::string::npos)
            shapes.usesDouble = true;
        if (isPunct(t, i, ".") && i + 1 < t.size() && t[i + 1].kind == Token::Ident) {
            auto elements = matrixSwizzle(t[i + 1].text);
            if (!elements.empty())
                shapes.matrixSwizzles.insert(swizzleName(elements));
        }
    }
    // The members of each structure, from the table of names.
    for (const auto& [name, members] : names.plainStructures()) {
        std::vector<StructField> fields;
        for (const StructureMember& m : members)
            fields.push_back({m.name, m.declared.type, m.declared.dims});
        shapes.structOrder.push_back(name);
        shapes.structs[name] = std::move(fields);
    }
    for (const auto& [name, members] : names.knownStructures()) {
        std::vector<StructField>& fields = shapes.knownStructs[name];
        for (const StructureMember& m : members)
            fields.push_back({m.name, m.declared.type, m.declared.dims});
    }
    // Structures are known now, wherever they were declared; the functions
    // are those the table of names finds at the top level.
    for (const FunctionSpan& f : names.functionSpans()) {
        if (f.open < 2)
            continue;
        ProgramShapes::FunctionDeclaration d;
        d.parameterTypes = parameterTypes(t, f.open, &shapes, d.canBeEntry);
        const std::string& result = t[f.open - 2].text;
        bool resultLike = result == "void" || isPunct(t, f.close + 1, ":") || shapes.structs.count(result);
        d.canBeEntry = d.canBeEntry && resultLike;
        d.defined = f.body != std::string::npos;
        shapes.functions[f.name].push_back(d);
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
        if (rewriting::isSamplerTypeName(variable.typeName)
            && variable.elements > 0)
            samplerArrays_[name] = variable.elements;
    }
}

std::string SourceRewriter::rewrite(const std::string& original, const std::string& file) const
{
    int conflict = 0;
    return rewrite(original, file, conflict);
}

namespace {

// A step of the rewrite: it gives edits to the text as lexed, asking the
// table of names of that text; they are made together with those of the
// steps next to it in the table (Edits), or before the next step reads the
// text (EditsAlone), which is then lexed again with a table of its own.
struct RewriteStepRow {
    const char* name;
    const char* needs; // what it reads besides the program's text and tokens
    const char* gives; // what it changes
    enum class Kind { Edits, EditsAlone } kind;
    std::function<std::vector<Edit>(const FileContext&, const Tokens&)> edits;
};

} // namespace

std::string SourceRewriter::rewrite(const std::string& original, const std::string& file, int& conflictLine) const
{
    using Kind = RewriteStepRow::Kind;
    const EntryNames entryNames{entry_, entryStandIn_, entryCalled_, entryParameterTypes_};
    // A patch constant function of several overloads is the last one the
    // program defines, as Direct3D's compiler takes it (glslang finds the
    // name ambiguous): the others take a name of their own.
    std::vector<EntryNames> patchConstantNames;
    for (const std::string& name : constructs_.patchConstantFunctions) {
        auto found = shapes_.functions.find(name);
        if (found == shapes_.functions.end() || name == entry_)
            continue;
        std::set<std::string> types;
        const ProgramShapes::FunctionDeclaration* last = nullptr;
        for (const auto& d : found->second) {
            types.insert(d.parameterTypes);
            if (d.defined)
                last = &d;
        }
        if (types.size() > 1 && last)
            patchConstantNames.push_back({name, name + "_d3d11gl_overload", "", {last->parameterTypes}});
    }
    // Every step of the rewrite, in the order they run. The program's facts
    // (declaration scan, table of names, ProgramShapes, ConstructFacts) and
    // the repairs asked for by glslang's log are known before the first.
    const RewriteStepRow steps[] = {
        {"DistanceInputs", "table of names, ConstructFacts, entry point",
            "clip and cull distance semantics of every stage respelt, a geometry stage's inputs copied",
            Kind::EditsAlone,
            [&](const FileContext& c, const Tokens& tokens) {
                if (constructs_.domainStages.count(entry_) != 0)
                    return domainDistanceEdits(tokens);
                std::vector<Edit> inputs =
                    geometryDistanceInputEdits(c.text, c.tokens, c.names, constructs_.distanceInputs, entry_);
                // Every stage has its distances laid out by the back end
                // (ClipDistanceInputs.h).
                return distanceSemanticEdits(tokens, std::move(inputs));
            }},
        {"MultisampleAccess", "", "Load of a multisample texture with a sample index", Kind::EditsAlone,
            [](const FileContext& c, const Tokens& tokens) { return multisampleAccessEdits(c.text, tokens); }},
        {"ComparisonGathers", "", "GatherCmpRed", Kind::EditsAlone,
            [](const FileContext&, const Tokens& tokens) { return comparisonGatherEdits(tokens); }},
        {"GlobalInitializerCalls", "table of names", "functions called by static globals' initializers",
            Kind::EditsAlone,
            [](const FileContext& c, const Tokens&) { return globalInitializerCallerEdits(c.tokens, c.names); }},
        {"LoopVariableScope", "table of names", "a `for` statement's variable used after its loop declared before it",
            Kind::EditsAlone,
            [](const FileContext& c, const Tokens&) { return loopVariableEdits(c.text, c.tokens, c.names); }},
        {"LoopExits", "table of names, ProgramShapes", "`break` and `continue` of a loop whose counter picks "
            "objects written as flags that what follows them tests", Kind::EditsAlone,
            [](const FileContext& c, const Tokens&) { return loopExitEdits(c); }},
        // Before the rows that rewrite inside what it copies into its
        // functions (parameter declarations) or reads (casts of variables,
        // which FloatRemainders makes values).
        {"CastStores", "table of names", "out and inout arguments given through a cast (or of another element "
            "type to an inout parameter) passed through a function of the layer's that converts them in and back; "
            "a cast on the left of `=` as a store into the variable", Kind::EditsAlone,
            [](const FileContext& c, const Tokens&) { return castStoreEdits(c); }},
        {"FloatRemainders", "table of names", "the divisor of a % of floats kept from glslang's folding",
            Kind::EditsAlone,
            [](const FileContext& c, const Tokens&) { return floatRemainderEdits(c.tokens, c.names); }},
        {"PatchConstantOutput", "table of names, ConstructFacts", "patch constant functions return their outputs",
            Kind::EditsAlone,
            [&](const FileContext& c, const Tokens&) {
                return patchConstantEdits(c.text, c.tokens, constructs_.patchConstantFunctions, c.names);
            }},
        {"LeftOut", "table of names, functions to drop", "functions the entry point does not reach, buffer "
            "member initializers and unused typed resources of elements glslang cannot hold blanked",
            Kind::EditsAlone,
            [&](const FileContext& c, const Tokens&) {
                return leftOutEdits(c.text, c.tokens, c.names, droppedFunctions_);
            }},
        // Statics leave their buffers before the edits, so that the
        // expressions they take along are rewritten where they land.
        {"BufferStatics", "table of names", "statics moved behind their buffer", Kind::EditsAlone,
            [](const FileContext& c, const Tokens&) { return bufferStaticEdits(c.text, c.tokens, c.names); }},
        {"ObjectAssignments", "table of names", "global objects a function assigns read and written through static "
            "copies", Kind::EditsAlone,
            [](const FileContext& c, const Tokens&) { return objectAssignmentEdits(c); }},
        {"UniformParameters", "table of names, entry point", "`uniform` blanked on the parameters of other "
            "functions", Kind::Edits,
            [&](const FileContext& c, const Tokens&) { return uniformParameterEdits(c, entry_); }},
        {"ConstResultTypes", "table of names", "`const` blanked on result types", Kind::Edits,
            [](const FileContext& c, const Tokens&) { return constResultTypeEdits(c); }},
        {"CaseLabels", "", "floating-point case labels as the integers they convert to", Kind::Edits,
            [](const FileContext& c, const Tokens&) { return floatCaseLabelEdits(c.tokens); }},
        {"ArraySizes", "table of names", "floating-point and boolean array sizes as the integers they convert to",
            Kind::Edits, [](const FileContext& c, const Tokens&) { return constantArraySizeEdits(c.tokens, c.names); }},
        {"ArrayConstructors", "table of names", "a vector constructed from an array of as many scalars "
            "given its elements, from a structure of as many components its members", Kind::Edits,
            [](const FileContext& c, const Tokens&) { return arrayConstructorEdits(c); }},
        {"NegatedComparisons", "table of names, negating macros", "`-(a < b)` as `(0-(a < b))`", Kind::Edits,
            [](const FileContext& c, const Tokens&) { return negatedComparisonEdits(c); }},
        {"MatrixSwizzles", "table of names", "swizzles of several matrix elements", Kind::Edits,
            [](const FileContext& c, const Tokens&) { return matrixSwizzleEdits(c, false); }},
        {"VectorMatrices", "table of names", "indices and swizzles of matrices of one row or one column as those "
            "of the vectors standing for them; mul of a column by a row as their outer product; `.x` of a vector of "
            "one component as the scalar standing for it; arithmetic between matrices of different shapes (a "
            "single row or column among them) on the shape they have in common", Kind::Edits,
            [](const FileContext& c, const Tokens&) { return vectorMatrixEdits(c); }},
        {"StandInShapeCalls", "table of names, ProgramShapes", "ldexp and mad written as the operators they "
            "compute, their float, int or uint matrix arguments cast to the shape they have in common", Kind::Edits,
            [](const FileContext& c, const Tokens&) { return standInShapeCallEdits(c); }},
        {"Texture1DLoads", "table of names, declaration scan", "the location of Load on a Texture1D cast to int2",
            Kind::Edits,
            [&](const FileContext& c, const Tokens&) { return texture1DLoadEdits(c, texture1D_); }},
        {"LengthProperties", "table of names", "the Length of a texture or buffer as a call of a function that "
            "asks its GetDimensions", Kind::Edits,
            [](const FileContext& c, const Tokens&) { return lengthPropertyEdits(c); }},
        {"FlatInitializers", "table of names, ProgramShapes", "braces and constructors of flat initializers",
            Kind::Edits,
            [](const FileContext& c, const Tokens&) { return flatInitializerEdits(c); }},
        {"MatrixTemplates", "", "`matrix<T, R, C>` as `TRxC`, `vector<T, N>` as `TN`", Kind::Edits,
            [](const FileContext& c, const Tokens&) { return matrixTemplateEdits(c.tokens); }},
        {"IntegerMatrices", "table of names", "reads of integer and boolean matrices converted back", Kind::Edits,
            [](const FileContext& c, const Tokens&) { return integerMatrixEdits(c); }},
        {"StageRegisters", "target profile, declaration scan", "of the registers a declaration gives per profile, the "
            "one that applies, without its profile, and each register in the form glslang reads; those Direct3D "
            "drops blanked", Kind::Edits,
            [&](const FileContext& c, const Tokens&) { return stageRegisterEdits(c.text, c.tokens, target_, &c.facts); }},
        {"Macros", "globals of the table of names", "the steps above in each #define's replacement list (only "
            "in a text not preprocessed)", Kind::Edits,
            [&](const FileContext& c, const Tokens& tokens) {
                std::vector<Edit> out;
                NameTable globals;
                globals.fallBackOn(&programNames_);
                auto add = [&out](std::vector<Edit> e) { out.insert(out.end(), e.begin(), e.end()); };
                for (const auto& define : tokens.defines) {
                    const FileContext macro{c.text, define, globals, facts_, shapes_, negating_};
                    add(negatedComparisonEdits(macro));
                    add(matrixSwizzleEdits(macro, true));
                    add(vectorMatrixEdits(macro));
                    add(texture1DLoadEdits(macro, texture1D_));
                    add(flatInitializerEdits(macro));
                    add(matrixTemplateEdits(define));
                    add(stageRegisterEdits(c.text, define, target_, &facts_));
                }
                return out;
            }},
        {"WrappedStreams", "table of names, entry point", "a parameter that holds a stream in arrays of one and "
            "structures of one member as the stream, its uses as the parameter", Kind::Edits,
            [&](const FileContext& c, const Tokens&) {
                return target_.rfind("gs_", 0) == 0 ? wrappedStreamEdits(c, entry_) : std::vector<Edit>();
            }},
        {"UnusedStreams", "table of names, entry point", "stream parameters the entry point never names blanked",
            Kind::Edits, [&](const FileContext& c, const Tokens&) { return unusedStreamEdits(c, entry_); }},
        {"PatchInputs", "table of names, entry point, target profile", "a geometry stage's InputPatch inputs as the "
            "input primitive of as many vertices, or a point and a local array", Kind::Edits,
            [&](const FileContext& c, const Tokens&) {
                return target_.rfind("gs_5", 0) == 0 ? patchInputEdits(c, entry_) : std::vector<Edit>();
            }},
        {"EntryOverloads", "table of names, ProgramShapes, entry point", "the entry point's prototypes dropped, its overloads "
            "renamed; of a patch constant function's overloads, all but the last defined renamed", Kind::Edits,
            [&](const FileContext& c, const Tokens&) {
                std::vector<Edit> out = entry_.empty() ? std::vector<Edit>() : entryPointEdits(c, entryNames);
                for (const EntryNames& names : patchConstantNames) {
                    std::vector<Edit> e = entryPointEdits(c, names);
                    out.insert(out.end(), e.begin(), e.end());
                }
                return out;
            }},
        {"StructConversion", "ProgramShapes, glslang's log", "structures converted where returned, assigned or "
            "passed as another of the same members", Kind::Edits,
            [&](const FileContext& c, const Tokens&) {
                std::vector<Edit> out;
                if (conversions_.empty())
                    return out;
                out = structConversionDefinitionEdits(c);
                for (const StructConversion& k : conversions_) {
                    if (k.file != file)
                        continue;
                    std::vector<Edit> e = convertedStructureEdits(c, k.line, k.kind, k.function);
                    out.insert(out.end(), e.begin(), e.end());
                }
                return out;
            }},
        {"ScalarArgumentCasts", "declaration scan, glslang's log", "vector arguments of scalar parameters cast",
            Kind::Edits,
            [&](const FileContext& c, const Tokens&) {
                std::vector<Edit> out;
                for (const Cast& cast : casts_) {
                    if (cast.file != file)
                        continue;
                    // castScalarArguments made sure of a single declaration.
                    std::vector<Edit> e = scalarArgumentCastEdits(
                        c.tokens, cast.line, cast.function, facts_.functions.at(cast.function).front());
                    out.insert(out.end(), e.begin(), e.end());
                }
                return out;
            }},
        // After every step that may rewrite inside a call that an element of
        // a sampler array chosen at run time makes once per element.
        {"SamplerArrays", "table of names, declaration scan", "a sampler per element of a sampler array",
            Kind::EditsAlone,
            [&](const FileContext& c, const Tokens&) { return samplerArrayEdits(c, samplerArrays_); }},
        {"EmptyDeclarations", "table of names, glslang's log", "the `;` of empty member declarations blanked",
            Kind::EditsAlone, [&](const FileContext& c, const Tokens&) {
                return emptyDeclarationEdits(c.text, c.tokens, c.names, file, emptyDeclarations_);
            }},
        {"LineFixes", "table of names, glslang's log", "float switch selectors, GetDimensions of mixed types",
            Kind::EditsAlone,
            [&](const FileContext& c, const Tokens&) { return lineFixEdits(c, file, lineFixes_); }},
        {"MultisampleLoads", "table of names, declaration scan", "the offset of a multisample Load added to its "
            "location", Kind::EditsAlone,
            [](const FileContext& c, const Tokens&) { return multisampleLoadOffsetEdits(c); }},
        {"PackedStructuredBuffers", "table of names, ProgramShapes", "tightly packed structured buffers read by "
            "words", Kind::EditsAlone,
            [&](const FileContext& c, const Tokens&) { return packedBufferEdits(c, packedBuffers_); }},
    };

    conflictLine = 0;
    std::string text = original;
    Tokens tokens;
    bool lexed = false;
    int lexCount = 0;
    std::unique_ptr<NameTable> names;
    const Tokens* namesOf = nullptr;
    int namesLexed = -1;
    std::vector<std::vector<Edit>> gathered;
    // The edits of the steps next to each other in the table, made at once.
    // Every step keeps the lines of the text: an offset's line is that of the text given.
    auto flush = [&]() {
        bool none = true;
        for (const auto& e : gathered)
            none = none && e.empty();
        if (none) {
            gathered.clear();
            return true;
        }
        EditSet edits(text);
        for (const auto& e : gathered)
            edits.add(e);
        gathered.clear();
        size_t conflict = std::string::npos;
        std::string out = edits.result(conflict);
        if (conflict != std::string::npos) {
            conflictLine = 1 + int(std::count(text.begin(), text.begin() + long(std::min(conflict, text.size())), '\n'));
            return false;
        }
        text = std::move(out);
        lexed = false;
        return true;
    };
    for (size_t k = 0; k < std::size(steps); ++k) {
        const RewriteStepRow& step = steps[k];
        if (step.kind != Kind::Edits && !flush())
            return text;
        if (!lexed) {
            tokens = lex(text);
            lexed = true;
            ++lexCount;
        }
        bool alone = step.kind == Kind::EditsAlone;
        const size_t first = k;
        // The table of the names of the text as it stands, read again only
        // after the text changed.
        if (!names || namesOf != &tokens || namesLexed != lexCount) {
            names = std::make_unique<NameTable>(tokens.code);
            names->aliasMacros(tokens);
            names->fallBackOn(&programNames_);
            namesOf = &tokens;
            namesLexed = lexCount;
        }
        const FileContext code{text, tokens.code, *names, facts_, shapes_, negating_};
        for (; k < std::size(steps) && (steps[k].kind == Kind::Edits || k == first); ++k) {
            gathered.push_back(steps[k].edits(code, tokens));
            if (alone)
                break;
        }
        if (!alone)
            --k;
        if (!flush())
            return text;
    }
    return text;
}

bool SourceRewriter::fixLine(const LineFix& fix)
{
    if (std::find(lineFixes_.begin(), lineFixes_.end(), fix) != lineFixes_.end())
        return false;
    lineFixes_.push_back(fix);
    return true;
}

std::vector<std::string> SourceRewriter::integerMatrixCalls() const
{
    std::vector<std::string> out;
    for (const LineFix& fix : lineFixes_)
        if (fix.kind == LineFix::Kind::IntegerMatrixCall
            && std::find(out.begin(), out.end(), fix.function) == out.end())
            out.push_back(fix.function);
    return out;
}

void SourceRewriter::learnProgram(const std::string& preprocessed)
{
    learnProgram(lex(preprocessed).code);
}

void SourceRewriter::learnProgram(const std::vector<Token>& preprocessed)
{
    programNames_ = NameTable(preprocessed);
    shapes_ = learnProgramShapes(preprocessed, programNames_);
    constructs_ = learnConstructFacts(preprocessed, programNames_);
    packedBuffers_ = tightlyPackedBuffers(preprocessed, programNames_, shapes_, &facts_.rowMajorMembers);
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
        anyPair = anyPair || hasSameMembersAsAnother(shapes_, type)
            || (kind == Conversion::Assignment && soleArrayMember(shapes_, type));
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
