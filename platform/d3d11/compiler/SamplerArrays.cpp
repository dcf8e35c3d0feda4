#include "platform/d3d11/compiler/SamplerArrays.h"

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/SourceScanner.h"

#include <algorithm>
#include <cstdlib>

namespace d3d11gl::rewriting {

bool isSamplerTypeName(const std::string& type)
{
    const std::string word = lowerCase(type);
    return word == "samplerstate" || word == "samplercomparisonstate" || word == "sampler" || word == "sampler1d"
        || word == "sampler2d" || word == "sampler3d" || word == "samplercube";
}

namespace {

// The element count of the array of samplers that the name at token `at`
// is where it stands (a global, or a parameter of the function around it);
// 0 for anything else, as a local or parameter of that name that hides a
// global array.
uint32_t samplerArrayAt(
    const std::vector<Token>& t, size_t at, const NameTable& names, const std::map<std::string, uint32_t>& arrays)
{
    if (t[at].kind != Token::Ident || (at > 0 && isPunct(t, at - 1, ".")))
        return 0;
    auto global = arrays.find(t[at].text);
    const uint32_t globalCount = global == arrays.end() ? 0 : global->second;
    const DeclaredName* declared = names.variable(t[at].text, at);
    if (!declared)
        return globalCount; // not known where it stands: the global is all there is
    const std::string type = names.resolved(declared->type);
    if (type.rfind("Sampler", 0) != 0 && type.rfind("sampler", 0) != 0)
        return 0;
    if (declared->dims.size() != 1)
        return declared->dims.empty() ? 0 : globalCount;
    return declared->dims[0] > 0 ? uint32_t(declared->dims[0]) : globalCount;
}

// The element count of a parameter array of samplers that the name at token
// `at` declares in a prototype (a function declared before its body), whose
// parameters no scope holds; 0 for anything else.
uint32_t prototypeSamplerArrayAt(const std::vector<Token>& t, size_t at, const NameTable& names)
{
    if (at == 0 || t[at].kind != Token::Ident || !names.declares(at) || !isPunct(t, at + 1, "[")
        || !isPunct(t, at + 3, "]") || t[at + 2].kind != Token::Number)
        return 0;
    const std::vector<FunctionSpan>& functions = names.functionSpans();
    const bool inPrototype = std::any_of(functions.begin(), functions.end(), [at](const FunctionSpan& f) {
        return f.body == std::string::npos && f.open < at && at < f.close;
    });
    if (!inPrototype || t[at - 1].kind != Token::Ident || !isSamplerTypeName(names.resolved(t[at - 1].text)))
        return 0;
    return uint32_t(std::strtoul(t[at + 2].text.c_str(), nullptr, 0));
}

// Whether the name at token `at` is an element of an array of samplers
// chosen by an index that is no literal (`s[i]`, not `s[2]`), outside the
// array's declaration and a function's parameters.
bool chosenByExpression(const std::vector<Token>& t, size_t at, const NameTable& names,
    const std::map<std::string, uint32_t>& arrays)
{
    if (!isPunct(t, at + 1, "[") || at + 3 >= t.size() || samplerArrayAt(t, at, names, arrays) == 0
        || names.declares(at) || (t[at + 2].kind == Token::Number && isPunct(t, at + 3, "]")))
        return false;
    const std::vector<FunctionSpan>& functions = names.functionSpans();
    return std::none_of(
        functions.begin(), functions.end(), [at](const FunctionSpan& f) { return f.open < at && at < f.close; });
}

// The marker of the element chosen at token `at` (see samplerIndexMarkerBase):
// its line and how many such elements stand before it on that line.
uint32_t indexMarker(const std::vector<Token>& t, size_t at, const NameTable& names,
    const std::map<std::string, uint32_t>& arrays)
{
    uint32_t before = 0;
    for (size_t k = at; k > 0 && t[k - 1].line == t[at].line; --k)
        before += chosenByExpression(t, k - 1, names, arrays) ? 1 : 0;
    return samplerIndexMarkerBase + uint32_t(t[at].line) * samplerIndexMarkersPerLine
        + std::min(before, samplerIndexMarkersPerLine - 1);
}

// The elements' names of the array `name` of `count` samplers, with `between` before each but the first.
std::string elementList(const std::string& name, uint32_t count, const std::string& between)
{
    std::string out;
    for (uint32_t k = 0; k < count; ++k)
        out += (k ? between : std::string()) + name + samplerElementInfix + std::to_string(k);
    return out;
}

// True when evaluating the tokens [from, to) more than once could give
// another value or change the program's state: an increment, an
// assignment, or a call of one of the program's own functions (which may
// write a static global).
bool changesState(const std::vector<Token>& t, size_t from, size_t to, const NameTable& names)
{
    for (size_t k = from; k < to; ++k) {
        for (const char* p : {"++", "--", "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="})
            if (isPunct(t, k, p))
                return true;
        if (t[k].kind == Token::Ident && isPunct(t, k + 1, "(") && names.function(t[k].text))
            return true;
    }
    return false;
}

// The line breaks of text[begin, end), which a replacement written on one
// line keeps so that every later line stays where it was.
std::string lineBreaks(const std::string& text, size_t begin, size_t end)
{
    return std::string(size_t(std::count(text.begin() + long(begin), text.begin() + long(end), '\n')), '\n');
}

// The call whose argument list holds `s[...]` (at token i, its "]" at
// `close`) as a whole argument: the indices of its first token (the start
// of the object whose method it is, or its name), its "(" and its ")".
struct EnclosingCall {
    size_t start = std::string::npos;
    size_t open = 0;
    size_t end = 0;
};

EnclosingCall enclosingCall(const std::vector<Token>& t, size_t i, size_t close)
{
    EnclosingCall call;
    const size_t open = enclosingOpening(t, i);
    if (open == std::string::npos || open == 0 || !isPunct(t, open, "(") || t[open - 1].kind != Token::Ident)
        return call;
    // Only the array's own element is the argument: `s[i]` between "(" or
    // "," and "," or ")".
    if (!(isPunct(t, close + 1, ",") || isPunct(t, close + 1, ")")) || !(isPunct(t, i - 1, ",") || i - 1 == open))
        return call;
    size_t end = matching(t, open);
    size_t start = postfixStart(t, open - 1);
    if (end == std::string::npos || start == std::string::npos || start > open - 1)
        return call;
    return {start, open, end};
}

// `s[index]` with an index that is no literal, standing as an argument of
// a call (`t.Sample(s[i], uv)`, `t[i].SampleCmp(s[i], uv, z)`, `shade(s[i])`):
// the call is made once per element, each with its own sampler, and the
// index picks the result, as Direct3D's compiler does where it unrolls the
// loop the index counts. The step runs after those that rewrite inside the
// call, so that each copy holds their edits. A call that stands as a
// statement of its own is picked by if and else, which also takes a call
// of no value. Returns the call's last token, or npos where it makes no
// edit (the compile then refuses the element, see unrewrittenSamplerArrayUse).
size_t indexedByExpression(const FileContext& file, size_t i, uint32_t count,
    const std::map<std::string, uint32_t>& arrays, std::vector<Edit>& edits)
{
    const std::vector<Token>& t = file.tokens;
    size_t close = matching(t, i + 1);
    if (close == std::string::npos || changesState(t, i + 2, close, file.names))
        return std::string::npos;
    const EnclosingCall call = enclosingCall(t, i, close);
    if (call.start == std::string::npos)
        return std::string::npos;
    // The call's tokens with `s[index]` as element k; another element of a
    // sampler array with a literal index is written as that element, and
    // one chosen at run time refuses the whole call.
    auto copy = [&](uint32_t k, std::string& out) {
        out.clear();
        for (size_t at = call.start; at <= call.end; ++at) {
            const uint32_t other = at == i ? 0 : samplerArrayAt(t, at, file.names, arrays);
            if (at == i) {
                out += t[i].text + samplerElementInfix + std::to_string(k) + " ";
                at = close;
            } else if (other > 0 && isPunct(t, at + 1, "[")) {
                if (t[at + 2].kind != Token::Number || !isPunct(t, at + 3, "]")
                    || std::strtoul(t[at + 2].text.c_str(), nullptr, 0) >= other)
                    return false;
                out += t[at].text + samplerElementInfix
                    + std::to_string(std::strtoul(t[at + 2].text.c_str(), nullptr, 0)) + " ";
                at += 3;
            } else {
                out += t[at].text + " ";
            }
        }
        return true;
    };
    bool statement = isPunct(t, call.end + 1, ";");
    if (statement && call.start > 0) {
        const size_t before = call.start - 1;
        size_t header = isPunct(t, before, ")") ? opening(t, before) : std::string::npos;
        statement = isPunct(t, before, ";") || isPunct(t, before, "{") || isPunct(t, before, "}")
            || (t[before].kind == Token::Ident && t[before].text == "else")
            || (header != std::string::npos && header > 0 && t[header - 1].kind == Token::Ident
                && (t[header - 1].text == "if" || t[header - 1].text == "for" || t[header - 1].text == "while"));
    }
    // The index, converted as an index is, compared through its marker:
    // (index ^ marker) == (k ^ marker) holds where index == k, folds away
    // where the index is known while compiling, and is left to be found
    // after legalization where it is not.
    const uint32_t marker = indexMarker(t, i, file.names, arrays);
    const std::string index = "((int)(" + joined(t, i + 2, close) + ") ^ " + std::to_string(marker) + ")";
    std::string chain, made;
    for (uint32_t k = 0; k < count; ++k) {
        if (!copy(k, made))
            return std::string::npos;
        const std::string test = index + " == " + std::to_string(k ^ marker);
        if (statement)
            chain += k + 1 < count ? "if (" + test + ") " + made + "; else " : made + ";";
        else
            chain += k + 1 < count ? test + " ? " + made + " : " : made;
    }
    // A statement's own ";" is replaced too: the block stands for it.
    const size_t last = statement ? call.end + 1 : call.end;
    const size_t begin = t[call.start].begin;
    const size_t end = t[last].end;
    edits.push_back({begin, end - begin, (statement ? "{ " + chain + " }" : "(" + chain + ")")
        + lineBreaks(file.text, begin, end)});
    return last;
}

} // namespace

std::vector<Edit> samplerArrayEdits(const FileContext& file, const std::map<std::string, uint32_t>& arrays)
{
    const std::vector<Token>& t = file.tokens;
    std::vector<Edit> edits;
    if (arrays.empty())
        return edits;
    const std::vector<FunctionSpan>& functions = file.names.functionSpans();
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        uint32_t count = samplerArrayAt(t, i, file.names, arrays);
        if (count == 0)
            count = prototypeSamplerArrayAt(t, i, file.names);
        if (count == 0)
            continue;
        if (!isPunct(t, i + 1, "[")) {
            // The array whole as an argument of a call: its elements, one
            // per parameter the function declares for it (below).
            const bool argument = i > 0 && (isPunct(t, i - 1, ",") || isPunct(t, i - 1, "("))
                && (isPunct(t, i + 1, ",") || isPunct(t, i + 1, ")"));
            const size_t open = argument ? enclosingOpening(t, i) : std::string::npos;
            if (open != std::string::npos && open > 0 && isPunct(t, open, "(")
                && t[open - 1].kind == Token::Ident && !file.names.variable(t[open - 1].text, open - 1))
                edits.push_back({t[i].begin, t[i].end - t[i].begin, elementList(t[i].text, count, ", ")});
            continue;
        }
        if (i + 3 >= t.size())
            break;
        // A sampler array parameter: a parameter per element, each of the
        // array's type and qualifiers.
        auto function = std::find_if(functions.begin(), functions.end(),
            [i](const FunctionSpan& f) { return f.open < i && i < f.close; });
        if (function != functions.end()) {
            size_t first = i;
            while (first > function->open + 1 && !isPunct(t, first - 1, ","))
                --first;
            size_t close = matching(t, i + 1);
            if (first == i || close == std::string::npos)
                continue;
            edits.push_back({t[i].begin, t[close].end - t[i].begin,
                elementList(t[i].text, count, ", " + joined(t, first, i) + " ")});
            i = close;
            continue;
        }
        // The array's declaration, as the table of names reads it, of any
        // size (a constant expression gives it).
        if (file.names.declares(i)) {
            size_t close = matching(t, i + 1);
            if (close == std::string::npos)
                continue;
            edits.push_back({t[i].begin, t[close].end - t[i].begin, elementList(t[i].text, count, ", ")});
            i = close;
            continue;
        }
        if (t[i + 2].kind != Token::Number || !isPunct(t, i + 3, "]")) {
            if (size_t end = indexedByExpression(file, i, count, arrays, edits); end != std::string::npos)
                i = end;
            continue;
        }
        const unsigned long k = std::strtoul(t[i + 2].text.c_str(), nullptr, 0);
        if (k >= count)
            continue;
        edits.push_back({t[i].begin, t[i + 3].end - t[i].begin, t[i].text + samplerElementInfix + std::to_string(k)});
        i += 3;
    }
    return edits;
}

UnrewrittenSamplerUse unrewrittenSamplerArrayUse(
    const FileContext& file, const std::map<std::string, uint32_t>& arrays)
{
    const std::vector<Token>& t = file.tokens;
    for (size_t i = 0; i < t.size(); ++i) {
        const uint32_t count = samplerArrayAt(t, i, file.names, arrays);
        if (count == 0)
            continue;
        const std::string quoted = "the sampler array '" + t[i].text + "'";
        size_t close = isPunct(t, i + 1, "[") ? matching(t, i + 1) : std::string::npos;
        if (close == std::string::npos)
            return {t[i].text, t[i].begin, quoted + " used whole (assigned, returned or passed "
                "other than as a whole argument of a function) is not supported here; use its elements one by one"};
        // As written: a space only between two names or numbers.
        std::string text = t[i].text;
        for (size_t k = i + 1; k <= close; ++k)
            text += (t[k].kind != Token::Punct && t[k - 1].kind != Token::Punct ? " " : "") + t[k].text;
        if (t[i + 2].kind == Token::Number && close == i + 3)
            return {text, t[i].begin, "index " + t[i + 2].text + " is out of the bounds of " + quoted + " of "
                + std::to_string(count) + " elements"};
        if (changesState(t, i + 2, close, file.names))
            return {text, t[i].begin, "an element of " + quoted + " chosen by an index that assigns, increments or "
                "calls a function of the program is not supported here; compute the index before"};
        return {text, t[i].begin, "an element of " + quoted + " chosen by an index that is not a literal is "
            "supported here only as a whole argument of a call (`t.Sample(" + text + ", uv)`), with no other "
            "element of a sampler array chosen at run time in that call"};
    }
    return {};
}

size_t markedSamplerIndex(const std::vector<Token>& tokens, const NameTable& names,
    const std::map<std::string, uint32_t>& arrays, uint32_t marker)
{
    if (marker < samplerIndexMarkerBase)
        return std::string::npos;
    const int line = int((marker - samplerIndexMarkerBase) / samplerIndexMarkersPerLine);
    uint32_t ordinal = (marker - samplerIndexMarkerBase) % samplerIndexMarkersPerLine;
    size_t found = std::string::npos;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].line != line || !chosenByExpression(tokens, i, names, arrays))
            continue;
        found = i + 2;
        if (ordinal-- == 0)
            break;
    }
    return found;
}

} // namespace d3d11gl::rewriting
