#include "platform/d3d11/compiler/SourceRewrite.h"

#include "platform/d3d11/compiler/BufferStatics.h"
#include "platform/d3d11/compiler/EntryOverloads.h"
#include "platform/d3d11/compiler/FlatInitializers.h"
#include "platform/d3d11/compiler/IntegerMatrices.h"
#include "platform/d3d11/compiler/MatrixSwizzles.h"
#include "platform/d3d11/compiler/MultisampleLoads.h"
#include "platform/d3d11/compiler/NegatedComparisons.h"
#include "platform/d3d11/compiler/RewriteTokens.h"
#include "platform/d3d11/compiler/SamplerArrays.h"
#include "platform/d3d11/compiler/ScalarArgumentCasts.h"
#include "platform/d3d11/compiler/StageRegisters.h"
#include "platform/d3d11/compiler/StructConversion.h"
#include "platform/d3d11/compiler/Texture1DLoads.h"
#include "platform/d3d11/compiler/VectorMatrices.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace d3d11gl {

using namespace rewriting;

namespace {

// The edits of every step to one text, applied at once.
class EditSet {
public:
    explicit EditSet(const std::string& text) : text_(text) {}

    void add(const std::vector<Edit>& edits) { edits_.insert(edits_.end(), edits.begin(), edits.end()); }
    bool empty() const { return edits_.empty(); }

    std::string result() const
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

private:
    const std::string& text_;
    std::vector<Edit> edits_;
};

} // namespace

ProgramShapes learnProgramShapes(const std::string& preprocessed)
{
    const std::vector<Token> t = lex(preprocessed).code;
    return learnProgramShapes(t, NameTable(t));
}

ProgramShapes learnProgramShapes(const std::vector<Token>& t, const NameTable& names)
{
    ProgramShapes shapes;
    std::vector<std::pair<std::string, size_t>> declarations; // name, "(" at global scope
    int depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        trackBraceDepth(t, i, depth);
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
    }
    // The members of each structure, from the table of names.
    for (const auto& [name, members] : names.plainStructures()) {
        std::vector<StructField> fields;
        for (const StructureMember& m : members)
            fields.push_back({m.name, m.declared.type, m.declared.dims});
        shapes.structOrder.push_back(name);
        shapes.structs[name] = std::move(fields);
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
    // The constructs of ConstructRewrites.h are respelt first, a text pass
    // of their own. Then the file's one token stream. The functions left
    // out and the initializers of buffer members are blanked, which keeps
    // every offset: the stream goes on without their tokens.
    const std::string text = withConstructsRewritten(original, constructs_, entry_);
    Tokens tokens = lex(text);
    std::vector<size_t> blanked = functionTokens(tokens.code, droppedFunctions_);
    for (size_t k : bufferMemberInitializerTokens(tokens.code))
        blanked.push_back(k);
    std::string hoisted = blankedTokens(text, tokens.code, blanked);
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
    if (std::vector<Edit> statics = bufferStaticEdits(hoisted, tokens.code); !statics.empty()) {
        EditSet moved(hoisted);
        moved.add(statics);
        hoisted = moved.result();
        tokens = lex(hoisted);
    }
    // The names the file declares, in their scopes, and those of the whole
    // program; a macro's replacement list knows only the globals.
    NameTable names(tokens.code);
    names.aliasMacros(tokens);
    names.fallBackOn(&programNames_);
    NameTable globals;
    globals.fallBackOn(&programNames_);
    const FileContext code{hoisted, tokens.code, names, facts_, shapes_, negating_};
    EditSet edits(hoisted);
    edits.add(negatedComparisonEdits(code));
    edits.add(matrixSwizzleEdits(code, false));
    edits.add(vectorMatrixEdits(code));
    edits.add(texture1DLoadEdits(code, texture1D_));
    edits.add(flatInitializerEdits(code));
    edits.add(matrixTemplateEdits(tokens.code));
    for (const auto& define : tokens.defines)
        edits.add(matrixTemplateEdits(define));
    edits.add(integerMatrixEdits(code));
    edits.add(samplerArrayEdits(tokens.code, samplerArrays_, &names));
    edits.add(stageRegisterEdits(hoisted, tokens.code, target_));
    for (const auto& define : tokens.defines) {
        edits.add(stageRegisterEdits(hoisted, define, target_));
        const FileContext macro{hoisted, define, globals, facts_, shapes_, negating_};
        edits.add(negatedComparisonEdits(macro));
        edits.add(matrixSwizzleEdits(macro, true));
        edits.add(vectorMatrixEdits(macro));
        edits.add(texture1DLoadEdits(macro, texture1D_));
        edits.add(flatInitializerEdits(macro));
    }
    if (!entry_.empty())
        edits.add(entryPointEdits(code, EntryNames{entry_, entryStandIn_, entryCalled_, entryParameterTypes_}));
    if (!conversions_.empty()) {
        edits.add(structConversionDefinitionEdits(code));
        for (const StructConversion& c : conversions_)
            if (c.file == file)
                edits.add(convertedStructureEdits(code, c.line, c.kind, c.function));
    }
    for (const Cast& cast : casts_) {
        if (cast.file != file)
            continue;
        // castScalarArguments made sure of a single declaration.
        edits.add(scalarArgumentCastEdits(tokens.code, cast.line, cast.function,
            facts_.functions.at(cast.function).front()));
    }
    std::string out = withoutSemicolonsAt(edits.result(), file, emptyDeclarations_);
    // Text passes over the rewritten file, each lexing it again.
    out = withLineFixes(out, file, lineFixes_, facts_);
    out = withPackedBuffersReadByWords(withMultisampleLoadOffsetsAdded(out, facts_), packedBuffers_);
    return withVectorsCastToArrays(out);
}

bool SourceRewriter::fixLine(const LineFix& fix)
{
    if (std::find(lineFixes_.begin(), lineFixes_.end(), fix) != lineFixes_.end())
        return false;
    lineFixes_.push_back(fix);
    return true;
}

void SourceRewriter::learnProgram(const std::string& preprocessed)
{
    learnProgram(lex(preprocessed).code);
}

void SourceRewriter::learnProgram(const std::vector<Token>& preprocessed)
{
    programNames_ = NameTable(preprocessed);
    shapes_ = learnProgramShapes(preprocessed, programNames_);
    constructs_ = learnConstructFacts(preprocessed);
    arrayCastFunctions_ = d3d11gl::arrayCastFunctions(preprocessed);
    packedBuffers_ = tightlyPackedBuffers(preprocessed, shapes_);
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
