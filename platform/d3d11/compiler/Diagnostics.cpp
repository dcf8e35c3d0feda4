#include "platform/d3d11/compiler/Diagnostics.h"

#include "platform/d3d11/compiler/IntrinsicNames.h"
#include "platform/d3d11/compiler/MessageWordings.h"
#include "platform/d3d11/compiler/RewriteTokens.h"
#include "platform/d3d11/compiler/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

namespace d3d11gl {

namespace {

struct Diagnostic {
    std::string file;
    std::string line;   // decimal text; empty when the message has no location
    std::string column; // decimal text; empty when the log gives none
    std::string severity;
    std::string text;
};

bool allDigits(const std::string& s, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// "name:line: text" or "name:line:column: text" -> {name, line, column,
// text}; the first ":digits:" wins, so a name may hold colons elsewhere.
bool splitLocation(const std::string& rest, Diagnostic& d)
{
    for (size_t colon = rest.find(':'); colon != std::string::npos; colon = rest.find(':', colon + 1)) {
        size_t end = rest.find(':', colon + 1);
        if (end == std::string::npos)
            return false;
        if (allDigits(rest, colon + 1, end)) {
            d.file = rest.substr(0, colon);
            d.line = rest.substr(colon + 1, end - colon - 1);
            if (size_t after = rest.find(':', end + 1); after != std::string::npos && allDigits(rest, end + 1, after)) {
                d.column = rest.substr(end + 1, after - end - 1);
                end = after;
            }
            size_t text = end + 1;
            while (text < rest.size() && rest[text] == ' ')
                ++text;
            d.text = rest.substr(text);
            return true;
        }
    }
    return false;
}

// "name(line): error at column N, HLSL parsing failed." -> key "name\nline", N.
bool parseColumnLine(const std::string& line, std::string& key, std::string& column)
{
    static const std::string marker = "): error at column ";
    size_t at = line.find(marker);
    if (at == std::string::npos || line.find("HLSL parsing failed") == std::string::npos)
        return false;
    size_t open = line.rfind('(', at);
    if (open == std::string::npos || !allDigits(line, open + 1, at))
        return false;
    std::string name = line.substr(0, open);
    // glslang prefixes the name once more: "name: name(line)".
    if (size_t sep = name.find(": "); sep != std::string::npos && name.substr(sep + 2) == name.substr(0, sep))
        name = name.substr(sep + 2);
    size_t digits = at + marker.size();
    size_t end = digits;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
        ++end;
    if (end == digits)
        return false;
    key = name + "\n" + line.substr(open + 1, at - open - 1);
    column = line.substr(digits, end - digits);
    return true;
}

void trimRight(std::string& s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
        s.pop_back();
}

// Line `number` (from 1) of `text`, or nothing when the text is shorter.
std::optional<std::string> lineOf(const std::string& text, unsigned long number)
{
    size_t start = 0;
    for (unsigned long n = 1; n < number; ++n) {
        start = text.find('\n', start);
        if (start == std::string::npos)
            return std::nullopt;
        ++start;
    }
    size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The column (from 1) where the first name the message quotes ("'name' :
// ...", "undeclared identifier 'name'") stands as a whole word on its line;
// 0 when it does not.
unsigned long columnOfQuotedName(const Diagnostic& d, const SourceTexts& sources)
{
    size_t open = d.text.find('\'');
    if (open == std::string::npos)
        return 0;
    size_t close = d.text.find('\'', open + 1);
    if (close == std::string::npos || close == open + 1)
        return 0;
    std::string name = d.text.substr(open + 1, close - open - 1);
    auto source = sources.find(d.file);
    if (source == sources.end())
        return 0;
    auto line = lineOf(source->second, std::strtoul(d.line.c_str(), nullptr, 10));
    if (!line)
        return 0;
    for (size_t at = line->find(name); at != std::string::npos; at = line->find(name, at + 1)) {
        bool startsWord = at == 0 || !isNameChar((*line)[at - 1]) || !isNameChar(name.front());
        size_t after = at + name.size();
        bool endsWord = after >= line->size() || !isNameChar((*line)[after]) || !isNameChar(name.back());
        if (startsWord && endsWord)
            return at + 1;
    }
    return 0;
}

// Whether line `number` of the file lies past its last character: glslang
// puts the parse failure that follows an error inside an included function
// at the end of the including file, where nothing is written.
bool pastTheEnd(const Diagnostic& d, const SourceTexts& sources)
{
    auto source = sources.find(d.file);
    if (source == sources.end())
        return false;
    const std::string& text = source->second;
    unsigned long number = std::strtoul(d.line.c_str(), nullptr, 10);
    unsigned long newlines = 0;
    for (char c : text)
        newlines += c == '\n' ? 1 : 0;
    if (number <= newlines)
        return false;
    size_t lastLine = text.rfind('\n');
    lastLine = lastLine == std::string::npos ? 0 : lastLine + 1;
    return number > newlines + 1 || text.find_first_not_of(" \t\r", lastLine) == std::string::npos;
}

// A message of the grammar that names what it looked for ("';' : Expected"):
// after an error on the same line, only the parse failure that follows it.
bool isExpectation(const Diagnostic& d)
{
    static const std::string expected = ": Expected";
    return d.text.size() >= expected.size() && d.text.compare(d.text.size() - expected.size(), expected.size(), expected) == 0;
}

// Whether the message is about none of the program's names: an operand that
// an earlier error left without a name or type ("'' : could not create
// assignment"), an operator ("'=' : cannot convert") or a statement
// ("'return' : type does not match"). After an error on the same line such a
// message only follows from it.
bool isAboutNoName(const Diagnostic& d)
{
    static const std::set<std::string> statements = {"return", "if", "for", "while", "do", "switch", "case",
        "break", "continue", "discard", "constructor", "assign"};
    if (d.text.empty() || d.text[0] != '\'')
        return false;
    size_t close = d.text.find('\'', 1);
    if (close == std::string::npos)
        return false;
    std::string quoted = d.text.substr(1, close - 1);
    if (quoted.empty() || statements.count(quoted))
        return true;
    return !(std::isalpha(static_cast<unsigned char>(quoted[0])) || quoted[0] == '_')
        || !std::all_of(quoted.begin(), quoted.end(), isNameChar);
}

// The name a message quotes first ("'x' : unknown variable" -> x), or empty.
std::string quotedName(const std::string& text)
{
    if (text.empty() || text[0] != '\'')
        return std::string();
    size_t close = text.find('\'', 1);
    return close == std::string::npos ? std::string() : text.substr(1, close - 1);
}

// Whether the message's text is `'name' : what`, glslang's form.
bool says(const Diagnostic& d, const std::string& what)
{
    const std::string name = quotedName(d.text);
    return !name.empty() && d.text.compare(name.size() + 2, std::string::npos, " : " + what) == 0;
}

// The name of a numeric type, as a constructor is called: float, int3,
// min16float2x2, vector, matrix.
bool isConstructedTypeName(const std::string& name)
{
    return name == "vector" || name == "matrix" || rewriting::isNumericTypeName(name);
}

// A word of HLSL's grammar that no declaration names.
bool isKeyword(const std::string& word)
{
    static const std::set<std::string> keywords = {"break", "case", "cbuffer", "centroid", "column_major", "const",
        "continue", "default", "discard", "do", "else", "extern", "false", "for", "groupshared", "if", "in", "inline",
        "inout", "linear", "nointerpolation", "noperspective", "out", "packoffset", "precise", "register", "return",
        "row_major", "sample", "shared", "static", "struct", "switch", "tbuffer", "true", "typedef", "uniform",
        "volatile", "while"};
    return keywords.count(word) > 0;
}

// A type HLSL names itself: numbers, objects, samplers, void, string.
bool isBuiltInTypeName(const std::string& name)
{
    static const std::set<std::string> objects = {"Texture1D", "Texture1DArray", "Texture2D", "Texture2DArray",
        "Texture2DMS", "Texture2DMSArray", "Texture3D", "TextureCube", "TextureCubeArray", "RWTexture1D",
        "RWTexture1DArray", "RWTexture2D", "RWTexture2DArray", "RWTexture3D", "Buffer", "RWBuffer",
        "StructuredBuffer", "RWStructuredBuffer", "AppendStructuredBuffer", "ConsumeStructuredBuffer",
        "ByteAddressBuffer", "RWByteAddressBuffer", "SamplerState", "SamplerComparisonState", "sampler",
        "sampler1D", "sampler2D", "sampler3D", "samplerCUBE", "sampler_state", "texture", "texture1D", "texture2D",
        "texture3D", "textureCUBE", "PointStream", "LineStream", "TriangleStream", "InputPatch", "OutputPatch",
        "void", "string"};
    return isConstructedTypeName(name) || objects.count(name) > 0;
}

// Whether token `at` is a name that neither HLSL nor the program (`known`)
// knows, followed by another name: a declaration whose type is such a name.
bool nameBeforeName(
    const std::vector<rewriting::Token>& tokens, size_t at, const std::function<bool(const std::string&)>& known)
{
    auto isName = [&](size_t k) {
        return k < tokens.size() && tokens[k].kind == rewriting::Token::Ident && !isKeyword(tokens[k].text);
    };
    return isName(at) && isName(at + 1) && !isBuiltInTypeName(tokens[at].text) && !known(tokens[at].text);
}

// The token of `tokens` that holds `column` (from 1), or npos.
size_t tokenAt(const std::vector<rewriting::Token>& tokens, unsigned long column)
{
    for (size_t k = 0; k < tokens.size(); ++k)
        if (tokens[k].begin < column && column <= tokens[k].end)
            return k;
    return std::string::npos;
}

// How Direct3D's compiler names an unexpected token: integer and float
// constants by their kind, anything else by its text.
std::string unexpectedToken(const rewriting::Token& t)
{
    if (t.kind != rewriting::Token::Number)
        return "unexpected token '" + t.text + "'";
    const bool hex = t.text.size() > 1 && t.text[0] == '0' && (t.text[1] == 'x' || t.text[1] == 'X');
    const bool real = !hex && t.text.find_first_of(".eEfFhH") != std::string::npos;
    return real ? "unexpected float constant" : "unexpected integer constant";
}

// A message in Direct3D's words where glslang's say the same, at the column
// Direct3D gives it: each (column, text).
using Worded = std::vector<std::pair<unsigned long, std::string>>;

// An undeclared name: before another name it was meant as a type, and
// Direct3D's compiler does not recognise either of them (the second one, a
// new name, where `known` does not say it is a variable); else it is an
// undeclared identifier.
Worded undeclaredName(const std::string& name, unsigned long column, const std::vector<rewriting::Token>& tokens,
    size_t at, const std::function<bool(const std::string&)>& known)
{
    if (at == std::string::npos || !nameBeforeName(tokens, at, known))
        return {{column, "X3004: undeclared identifier '" + name + "'"}};
    Worded worded = {{column, "X3000: unrecognized identifier '" + name + "'"}};
    if (!known(tokens[at + 1].text) && !isBuiltInTypeName(tokens[at + 1].text))
        worded.emplace_back(tokens[at + 1].begin + 1, "X3000: unrecognized identifier '" + tokens[at + 1].text + "'");
    return worded;
}

// The column where the value begins whose member or method `name` is, as
// Direct3D's compiler places a message about it; `column` when the line
// holds no such member.
unsigned long valueColumn(const std::string& name, unsigned long column, const std::vector<rewriting::Token>& tokens)
{
    for (size_t k = 2; k < tokens.size(); ++k) {
        if (tokens[k].text != name || !rewriting::isPunct(tokens, k - 1, "."))
            continue;
        size_t start = rewriting::postfixStart(tokens, k - 2);
        return start == std::string::npos ? column : tokens[start].begin + 1;
    }
    return column;
}

// A member or swizzle that the value before it lacks.
Worded invalidSubscript(const std::string& name, unsigned long column, const std::vector<rewriting::Token>& tokens)
{
    return {{valueColumn(name, column, tokens), "X3018: invalid subscript '" + name + "'"}};
}

// A constructor of a numeric type given too few or too many values: shown
// at the type's name, the last one called before where the parse stopped on
// line `number` of `text`; a call written over several lines is looked for
// on the lines of its statement above, and `number` becomes the type's line.
Worded constructorArguments(const std::string& text, unsigned long& number, unsigned long column)
{
    static const std::string message = "X3014: incorrect number of arguments to numeric-type constructor";
    // The statement's text up to where the parse stopped, from the line
    // after the last `;`, `{` or `}` before it.
    unsigned long first = number;
    for (std::optional<std::string> above; first > 1 && (above = lineOf(text, first - 1))
         && above->find_first_of(";{}") == std::string::npos;)
        --first;
    std::string statement;
    std::vector<size_t> lineStarts;
    for (unsigned long n = first; n <= number; ++n) {
        lineStarts.push_back(statement.size());
        statement += lineOf(text, n).value_or(std::string()) + "\n";
    }
    const std::vector<rewriting::Token> tokens = rewriting::lex(statement).code;
    const size_t stop = lineStarts.back() + column;
    size_t end = 0;
    while (end < tokens.size() && tokens[end].begin < stop)
        ++end;
    for (size_t k = end; k-- > 0;) {
        if (!rewriting::isPunct(tokens, k, ")"))
            continue;
        size_t open = rewriting::opening(tokens, k);
        if (open == std::string::npos || open == 0 || !isConstructedTypeName(tokens[open - 1].text))
            continue;
        const size_t at = tokens[open - 1].begin;
        size_t line = size_t(std::upper_bound(lineStarts.begin(), lineStarts.end(), at) - lineStarts.begin()) - 1;
        number = first + line;
        return {{at - lineStarts[line] + 1, message}};
    }
    return {{column, message}};
}

// A comparing method of a texture (SampleCmp, GatherCmp...) given a plain
// sampler: the last such call that begins before `column`, as Direct3D's
// compiler says of it, where its texture begins.
Worded comparisonSamplerExpected(unsigned long column, const std::vector<rewriting::Token>& tokens)
{
    for (size_t k = tokens.size(); k-- > 2;) {
        const std::string& name = tokens[k].text;
        if (tokens[k].begin >= column || (name.rfind("SampleCmp", 0) != 0 && name.rfind("GatherCmp", 0) != 0)
            || !rewriting::isPunct(tokens, k - 1, ".") || !rewriting::isPunct(tokens, k + 1, "("))
            continue;
        const size_t count = rewriting::isPunct(tokens, k + 2, ")") ? 0 : rewriting::arguments(tokens, k + 1).size();
        if (count == 0)
            continue;
        return {{valueColumn(name, column, tokens),
            "X3013: '" + name + "': no matching " + std::to_string(count) + " parameter intrinsic method"}};
    }
    return {};
}

// A name declared again where it is already declared (a variable of the
// same block, a function's second body): shown at the last declaration of
// it on the line, the name after a type's.
Worded redefinition(const std::string& name, unsigned long column, const std::vector<rewriting::Token>& tokens)
{
    for (size_t k = tokens.size(); k-- > 1;)
        if (tokens[k].text == name
            && ((tokens[k - 1].kind == rewriting::Token::Ident && !isKeyword(tokens[k - 1].text))
                || rewriting::isPunct(tokens, k - 1, ">")))
            return {{tokens[k].begin + 1, "X3003: redefinition of '" + name + "'"}};
    return {{column, "X3003: redefinition of '" + name + "'"}};
}

// An index into a value that has no elements: shown where the indexed
// expression begins: the variable `name` indexed on the line, else the last
// indexed expression before where the parse stopped.
Worded notIndexable(const std::string& name, unsigned long column, const std::vector<rewriting::Token>& tokens)
{
    static const std::string message =
        "X3121: array, matrix, vector, or indexable object type expected in index expression";
    for (size_t k = 0; k + 1 < tokens.size(); ++k)
        if (tokens[k].text == name && rewriting::isPunct(tokens, k + 1, "["))
            return {{tokens[k].begin + 1, message}};
    for (size_t k = std::min(tokenAt(tokens, column), tokens.size()); k-- > 0;) {
        if (!rewriting::isPunct(tokens, k, "]"))
            continue;
        size_t start = rewriting::postfixStart(tokens, k);
        return {{start == std::string::npos ? column : tokens[start].begin + 1, message}};
    }
    return {{column, message}};
}

// What the grammar expected where the parse stopped, said as Direct3D's
// compiler does: the token it did not expect there (glslang's column is
// that token's last character), a name before another name that it does not
// know as a type, or the end of the file.
Worded unexpected(unsigned long column, const std::vector<rewriting::Token>& tokens, bool pastEnd,
    const std::function<bool(const std::string&)>& known)
{
    if (pastEnd)
        return {{1, "X3000: syntax error: unexpected end of file"}};
    size_t at = tokenAt(tokens, column);
    if (at == std::string::npos)
        return {};
    if (nameBeforeName(tokens, at, known))
        return {{tokens[at].begin + 1, "X3000: unrecognized identifier '" + tokens[at].text + "'"}};
    return {{tokens[at].begin + 1, "X3000: syntax error: " + unexpectedToken(tokens[at])}};
}

// An error of glslang's that Direct3D's compiler gives in words of its own,
// with its number, at its place (a constructor's message may move `d` to
// the line above where its type is named); nothing for any other message.
Worded inDirect3DsWords(Diagnostic& d, unsigned long column, const SourceTexts& sources, bool firstOnLine,
    const std::function<bool(const std::string&, const std::string&, int)>& isKnown)
{
    if (d.severity != "error")
        return {};
    std::optional<std::string> line;
    bool pastEnd = false;
    if (auto source = sources.find(d.file); source != sources.end()) {
        line = lineOf(source->second, std::strtoul(d.line.c_str(), nullptr, 10));
        pastEnd = pastTheEnd(d, sources);
    }
    const std::vector<rewriting::Token> tokens = line ? rewriting::lex(*line).code : std::vector<rewriting::Token>();
    const std::string name = quotedName(d.text);
    auto known = [&](const std::string& other) {
        return isKnown && isKnown(other, d.file, int(std::strtol(d.line.c_str(), nullptr, 10)));
    };
    if (says(d, "unknown variable")) {
        size_t at = tokenAt(tokens, column);
        return undeclaredName(
            name, column, tokens, at != std::string::npos && tokens[at].text == name ? at : std::string::npos, known);
    }
    static const std::string invalid = "X3018: invalid subscript '";
    if (d.text.rfind(invalid, 0) == 0 && d.text.back() == '\'')
        return invalidSubscript(d.text.substr(invalid.size(), d.text.size() - invalid.size() - 1), column, tokens);
    static const std::string method = " parameter intrinsic method";
    if (d.text.rfind("X3013: '", 0) == 0 && d.text.size() > method.size()
        && d.text.compare(d.text.size() - method.size(), method.size(), method) == 0) {
        const size_t close = d.text.find('\'', 8);
        return {{valueColumn(d.text.substr(8, close - 8), column, tokens), d.text}};
    }
    static const std::string ofArray = "'.' : cannot apply to an array: ";
    if (d.text.rfind(ofArray, 0) == 0)
        return invalidSubscript(d.text.substr(ofArray.size()), column, tokens);
    if (d.text.find(" left of '[' is not of type array, matrix, or vector") != std::string::npos)
        return notIndexable(name, column, tokens);
    if (says(d, "redefinition") || says(d, "function already has a body"))
        return redefinition(name, column, tokens);
    if (d.text == "'' : expected: SamplerComparisonState")
        return comparisonSamplerExpected(column, tokens);
    if (says(d, "no such field in structure") || says(d, "vector swizzle selection out of range")
        || says(d, "vector swizzle selectors not from the same set") || says(d, "unknown swizzle selection")
        || says(d, "vector swizzle too long")
        || says(d, "matrix row component out of range") || says(d, "matrix column component out of range"))
        return invalidSubscript(name, column, tokens);
    if (name == "constructor" && line
        && (says(d, "not enough data provided for construction") || says(d, "too many arguments"))) {
        unsigned long number = std::strtoul(d.line.c_str(), nullptr, 10);
        Worded worded = constructorArguments(sources.find(d.file)->second, number, column);
        d.line = std::to_string(number);
        return worded;
    }
    if (isExpectation(d) && firstOnLine && (line || pastEnd))
        return unexpected(column, tokens, pastEnd, known);
    if (line)
        if (auto message = inDirect3DsTerms(
                d.text, sources.find(d.file)->second, int(std::strtol(d.line.c_str(), nullptr, 10)), column))
            return {{message->column > 0 ? message->column : column, message->text}};
    return {};
}

// `column` where it lies on the message's line of its file; else the
// line's first column that is not blank (the rewrites may have made the line
// the parse saw longer), and 1 past the file's end.
unsigned long columnOnTheLine(const Diagnostic& d, unsigned long column, const SourceTexts& sources)
{
    auto source = sources.find(d.file);
    if (source == sources.end())
        return std::max(column, 1ul);
    auto line = lineOf(source->second, std::strtoul(d.line.c_str(), nullptr, 10));
    if (!line || line->find_first_not_of(" \t\r") == std::string::npos)
        return 1;
    if (column >= 1 && column <= line->size())
        return column;
    return line->find_first_not_of(" \t") + 1;
}

// Whether the places (line, column) of messages `a` and `b` of one file lie
// in one statement: no `;`, `{` or `}` stands between them.
bool inOneStatement(const Diagnostic& a, unsigned long aColumn, const Diagnostic& b, unsigned long bColumn,
    const SourceTexts& sources)
{
    auto source = sources.find(a.file);
    if (a.file != b.file || source == sources.end())
        return false;
    auto offset = [&](const Diagnostic& d, unsigned long column) {
        const std::string& text = source->second;
        unsigned long line = std::strtoul(d.line.c_str(), nullptr, 10);
        size_t start = 0;
        for (unsigned long n = 1; n < line && start != std::string::npos; ++n) {
            start = text.find('\n', start);
            start = start == std::string::npos ? start : start + 1;
        }
        if (start == std::string::npos)
            return text.size();
        size_t end = std::min(text.find('\n', start), text.size());
        return std::min(start + (column > 0 ? column - 1 : 0), end);
    };
    size_t from = offset(a, aColumn), to = offset(b, bColumn);
    if (from > to)
        std::swap(from, to);
    return source->second.substr(from, to - from).find_first_of(";{}") == std::string::npos;
}

// "severity: text", or "severity X3206: text" for a text that starts with
// Direct3D's message number ("X3206: text").
std::string withNumber(const std::string& severity, const std::string& text)
{
    size_t digits = 1;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
    if (text.size() > digits + 1 && text[0] == 'X' && digits > 1 && text[digits] == ':' && text[digits + 1] == ' ')
        return severity + " " + text;
    return severity + ": " + text;
}

} // namespace

std::string rewriteDiagnostics(const std::string& infoLog, const std::string& shownName, const std::string& unnamed,
    const SourceTexts& sources, const std::function<bool(const std::string&, const std::string&, int)>& isKnown)
{
    static const std::pair<const char*, const char*> prefixes[] = {
        {"ERROR: ", "error"}, {"WARNING: ", "warning"}, {"INTERNAL ERROR: ", "error"}, {"UNIMPLEMENTED: ", "error"},
        {"NOTE: ", "info"}};
    std::vector<Diagnostic> found;
    std::map<std::string, std::string> columns;
    std::istringstream in(infoLog);
    std::string line;
    while (std::getline(in, line)) {
        trimRight(line);
        std::string key, column;
        if (line.empty())
            continue;
        if (parseColumnLine(line, key, column)) {
            columns.emplace(key, column);
            continue;
        }
        Diagnostic d;
        std::string rest = line;
        for (const auto& [prefix, severity] : prefixes) {
            if (line.rfind(prefix, 0) == 0) {
                d.severity = severity;
                rest = line.substr(std::char_traits<char>::length(prefix));
                break;
            }
        }
        if (d.severity.empty())
            d.severity = "info";
        // glslang's summaries ("4 compilation errors.  No code generated."),
        // its note that the SPIR-V it makes needs legalizing, which the layer
        // always does, and its warning of a matrix that mul() truncates, which
        // the layer gives in Direct3D's words (X3206) where the matrix stands.
        if (rest.find("compilation errors") != std::string::npos || rest.find("compilation error.") != std::string::npos
            || rest.find("AST will form illegal SPIR-V") != std::string::npos
            || (d.severity == "warning" && rest.find("mul() matrix size mismatch") != std::string::npos))
            continue;
        if (!splitLocation(rest, d))
            d.text = rest;
        found.push_back(std::move(d));
    }
    // glslang may say only where its parse failed (at a `}` that closes no
    // block): that is the grammar's failure at the token there.
    if (std::none_of(found.begin(), found.end(), [](const Diagnostic& d) { return d.severity == "error"; }))
        for (const auto& [key, column] : columns) {
            Diagnostic d;
            d.file = key.substr(0, key.find('\n'));
            d.line = key.substr(key.find('\n') + 1);
            d.severity = "error";
            d.text = "'' : Expected";
            found.push_back(std::move(d));
        }
    std::string out;
    std::string previousKey, previousColumn;
    const Diagnostic* previousError = nullptr;
    std::string previousErrorColumn;
    std::set<std::string> linesWithErrors;
    std::set<std::string> shown;
    bool lastWasError = false;
    bool afterSyntaxError = false;
    std::set<std::string> saidAlready;
    for (Diagnostic& d : found) {
        const bool afterError = lastWasError;
        lastWasError = d.severity == "error";
        if (d.line.empty()) {
            out += shownName + "(1,1): " + withNumber(d.severity, d.text) + "\n";
            continue;
        }
        std::string column = "1";
        auto parseColumn = columns.find(d.file + "\n" + d.line);
        unsigned long nameColumn = 0;
        if (!d.column.empty()) {
            column = d.column;
        } else if (d.severity == "error" && previousError && pastTheEnd(d, sources)) {
            // A consequence of the error before it: shown where that one is.
            d.file = previousError->file;
            d.line = previousError->line;
            column = previousErrorColumn;
        } else if (parseColumn != columns.end() && d.severity == "error"
            && (isExpectation(d) || (nameColumn = columnOfQuotedName(d, sources)) == 0)) {
            column = parseColumn->second;
        } else if (nameColumn > 0 || (nameColumn = columnOfQuotedName(d, sources)) > 0) {
            column = std::to_string(nameColumn);
        } else if (d.file + "\n" + d.line == previousKey) {
            column = previousColumn;
        }
        const std::string key = d.file + "\n" + d.line;
        if (d.severity == "error" && linesWithErrors.count(key) && (isExpectation(d) || isAboutNoName(d)))
            continue;
        // glslang may say the same of a line more than once (of each use it
        // tries of a bad swizzle): once is enough.
        if (!saidAlready.insert(key + "\n" + d.severity + "\n" + d.text).second)
            continue;
        // glslang's parse ends at its first failure; after an error in an
        // included file, it tells what it expected where the including
        // file's text then stood.
        if (d.severity == "error" && afterError && previousError && previousError->file != d.file && isExpectation(d))
            continue;
        // What the grammar expected, or says of no name, further on in the
        // statement of the error before it only follows from that error.
        if (d.severity == "error" && previousError && (isExpectation(d) || isAboutNoName(d))
            && inOneStatement(*previousError, std::strtoul(previousErrorColumn.c_str(), nullptr, 10), d,
                std::strtoul(column.c_str(), nullptr, 10), sources))
            continue;
        // glslang stops reading the program at its first error (an operand
        // declared nowhere, a value it cannot convert, a function left
        // without its return) and then says what the grammar expected where
        // it stopped, on any line: that only follows from the error.
        if (d.severity == "error" && afterError && isExpectation(d))
            continue;
        // glslang's parse ends at a token the grammar did not expect; what
        // it then says of no name of the program's, on any line (a function
        // left without its return), only follows from that.
        if (d.severity == "error" && afterSyntaxError && (isExpectation(d) || isAboutNoName(d)))
            continue;
        afterSyntaxError = afterSyntaxError || (d.severity == "error" && isExpectation(d));
        Worded worded =
            inDirect3DsWords(d, std::strtoul(column.c_str(), nullptr, 10), sources, !linesWithErrors.count(key), isKnown);
        if (worded.empty())
            worded.emplace_back(std::strtoul(column.c_str(), nullptr, 10), d.text);
        column = std::to_string(columnOnTheLine(d, worded.front().first, sources));
        previousKey = key;
        previousColumn = column;
        if (d.severity == "error") {
            previousError = &d;
            previousErrorColumn = column;
            linesWithErrors.insert(key);
        }
        const std::string& file = d.file == unnamed ? shownName : d.file;
        for (const auto& [at, text] : worded) {
            // glslang may report one name twice where it tries two readings
            // of an expression (an unknown variable in a constructor's argument).
            const std::string message = file + "(" + d.line + "," + std::to_string(columnOnTheLine(d, at, sources))
                + "): " + withNumber(d.severity, text) + "\n";
            if (shown.insert(message).second)
                out += message;
        }
    }
    return out;
}

std::string withCallsOfUnknownNames(const std::string& infoLog,
    const std::function<bool(const std::string& name, const std::string& file, int line)>& isDeclared,
    const UnmatchedCount& unmatchedCount, const UnmatchedCount& unmatchedMethodCount,
    const MismatchedArguments& mismatchedArguments)
{
    static const std::string unmatched = "' : no matching overloaded function found";
    // glslang's name for a method of an object: the method's own after it.
    static const std::string methodPrefix = "__BI_";
    std::string out;
    std::istringstream in(infoLog);
    std::string line;
    while (std::getline(in, line)) {
        size_t end = line.find(unmatched);
        size_t open = end == std::string::npos ? std::string::npos : line.rfind(": '", end);
        if (open != std::string::npos && errorMessageAt(line, line.substr(open + 2)) == open + 2) {
            std::string name = line.substr(open + 3, end - open - 3);
            if (name.rfind(methodPrefix, 0) == 0) {
                std::string method = name.substr(methodPrefix.size());
                auto at = logLineLocation(line, open);
                std::optional<size_t> count = at && unmatchedMethodCount && isObjectMethodName(method)
                    ? unmatchedMethodCount(method, at->first, at->second)
                    : std::nullopt;
                if (count)
                    line = line.substr(0, open + 2) + "X3013: '" + method + "': no matching " + std::to_string(*count)
                        + " parameter intrinsic method";
                else
                    line = line.substr(0, open + 2)
                        + (isObjectMethodName(method) ? "'" + method + unmatched
                                                      : "X3018: invalid subscript '" + method + "'");
            } else if (auto at = logLineLocation(line, open); !name.empty() && !isIntrinsicName(name)
                       && !isObjectMethodName(name) && !(at && isDeclared(name, at->first, at->second))) {
                line = line.substr(0, open + 2) + "X3004: undeclared identifier '" + name + "'";
            } else if (auto count = at && unmatchedCount && !isObjectMethodName(name)
                           ? unmatchedCount(name, at->first, at->second)
                           : std::nullopt) {
                const bool intrinsic = isIntrinsicName(name) && !isDeclared(name, at->first, at->second);
                line = line.substr(0, open + 2) + "X3013: '" + name + "': no matching " + std::to_string(*count)
                    + (intrinsic ? " parameter intrinsic function" : " parameter function");
            } else if (auto text = at && mismatchedArguments && !isObjectMethodName(name)
                           ? mismatchedArguments(name, at->first, at->second)
                           : std::nullopt) {
                line = line.substr(0, open + 2) + *text;
            }
        }
        out += line + "\n";
    }
    return out;
}

std::string withInvalidSubscriptsNamed(const std::string& infoLog)
{
    static const char* const complaints[] = {"' : no such field in structure",
        "' : vector swizzle selection out of range", "' : vector swizzle selectors not from the same set",
        "' : vector swizzle too long"};
    std::string out;
    std::istringstream in(infoLog);
    std::string line;
    while (std::getline(in, line)) {
        for (const char* complaint : complaints) {
            const size_t end = line.find(complaint);
            const size_t open = end == std::string::npos ? std::string::npos : line.rfind(": '", end);
            if (open == std::string::npos || errorMessageAt(line, line.substr(open + 2)) != open + 2)
                continue;
            const std::string name = line.substr(open + 3, end - open - 3);
            if (!name.empty() && std::all_of(name.begin(), name.end(), isNameChar)) {
                line = line.substr(0, open + 2) + "X3018: invalid subscript '" + name + "'";
                break;
            }
        }
        out += line + "\n";
    }
    return out;
}

std::string withStageRequirementsNamed(const std::string& linkLog, const std::string& entry)
{
    static const struct {
        const char* stage;
        const char* glslang;
        const char* hlsl;
    } requirements[] = {
        {"geometry", "must specify a layout(max_vertices = value)",
            "a geometry shader entry point needs the [maxvertexcount(n)] attribute"},
        {"geometry", "must specify an input layout primitive",
            "the input of a geometry shader entry point needs a primitive type (point, line, triangle, lineadj or "
            "triangleadj)"},
        {"tessellation control", "must specify an output layout(vertices=...)",
            "a hull shader entry point needs the [outputcontrolpoints(n)] attribute"},
    };
    std::string out;
    std::istringstream in(linkLog);
    std::string line;
    while (std::getline(in, line)) {
        for (const auto& r : requirements) {
            const std::string stage = std::string("Linking ") + r.stage + " stage: ";
            size_t at = line.find(stage);
            if (at != std::string::npos && line.find(r.glslang, at) != std::string::npos) {
                line = line.substr(0, at) + "'" + entry + "' : " + r.hlsl;
                break;
            }
        }
        out += line + "\n";
    }
    return out;
}

namespace {

struct MessagePlace {
    std::string file;
    unsigned long line = 0;
    unsigned long column = 0;
};

// The place of a message "file(line,column): ...", or none for a message
// without one ("error: 'GS' : entry point not found").
std::optional<MessagePlace> placeOf(const std::string& message)
{
    for (size_t close = message.find("): "); close != std::string::npos; close = message.find("): ", close + 1)) {
        const size_t open = message.rfind('(', close);
        const size_t comma = open == std::string::npos ? std::string::npos : message.find(',', open);
        if (comma == std::string::npos || comma > close || !allDigits(message, open + 1, comma)
            || !allDigits(message, comma + 1, close))
            continue;
        // strtoul stops at the ',' and the ')', and gives its largest value past it.
        return MessagePlace{message.substr(0, open), std::strtoul(message.c_str() + open + 1, nullptr, 10),
            std::strtoul(message.c_str() + comma + 1, nullptr, 10)};
    }
    return std::nullopt;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

} // namespace

std::string withWarningsAmongErrors(const std::string& failed, const std::string& warnings)
{
    const std::vector<std::string> messages = linesOf(failed);
    std::set<std::pair<std::string, unsigned long>> errorLines;
    for (const std::string& message : messages) {
        const std::optional<MessagePlace> place = placeOf(message);
        if (place && message.find("): error", place->file.size()) != std::string::npos)
            errorLines.emplace(place->file, place->line);
    }
    std::vector<std::pair<MessagePlace, std::string>> pending;
    for (const std::string& warning : linesOf(warnings)) {
        std::optional<MessagePlace> place = placeOf(warning);
        if (place && !errorLines.count({place->file, place->line}))
            pending.emplace_back(std::move(*place), warning);
    }
    std::string out;
    for (const std::string& message : messages) {
        if (const std::optional<MessagePlace> place = placeOf(message)) {
            std::erase_if(pending, [&](const std::pair<MessagePlace, std::string>& warning) {
                const MessagePlace& at = warning.first;
                if (at.file != place->file
                    || std::make_pair(at.line, at.column) >= std::make_pair(place->line, place->column))
                    return false;
                out += warning.second + "\n";
                return true;
            });
        }
        out += message + "\n";
    }
    for (const auto& warning : pending)
        out += warning.second + "\n";
    return out;
}

std::string withMessagesOfOtherLines(const std::string& messages, const std::string& more)
{
    std::vector<std::string> all = linesOf(messages);
    std::set<std::pair<std::string, unsigned long>> errorLines;
    for (const std::string& message : all)
        if (const std::optional<MessagePlace> place = placeOf(message);
            place && message.find("): error", place->file.size()) != std::string::npos)
            errorLines.emplace(place->file, place->line);
    for (const std::string& message : linesOf(more)) {
        const std::optional<MessagePlace> place = placeOf(message);
        if (!place || !errorLines.count({place->file, place->line}))
            all.push_back(message);
    }
    std::vector<std::string> files;
    for (const std::string& message : all)
        if (const std::optional<MessagePlace> place = placeOf(message);
            place && std::find(files.begin(), files.end(), place->file) == files.end())
            files.push_back(place->file);
    auto key = [&](const std::string& message) {
        const std::optional<MessagePlace> place = placeOf(message);
        return place ? std::make_tuple(size_t(std::find(files.begin(), files.end(), place->file) - files.begin()),
                           place->line, place->column)
                     : std::make_tuple(files.size(), 0ul, 0ul);
    };
    // Messages without a place keep their position relative to each other at the end.
    std::stable_sort(all.begin(), all.end(), [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    std::string out;
    for (const std::string& message : all)
        out += message + "\n";
    return out;
}

std::string locationlessError(const std::string& shownName, const std::string& text)
{
    std::string first = text.substr(0, text.find('\n'));
    trimRight(first);
    return shownName + "(1,1): error: " + first + "\n";
}

std::string locationlessErrors(const std::string& shownName, const std::string& text)
{
    std::string out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        trimRight(line);
        if (!line.empty())
            out += shownName + "(1,1): error: " + line + "\n";
    }
    return out;
}

std::optional<std::pair<std::string, int>> logLineLocation(const std::string& line, size_t colon)
{
    if (colon == 0 || colon == std::string::npos)
        return std::nullopt;
    size_t lineStart = line.rfind(':', colon - 1);
    if (lineStart == std::string::npos || lineStart < 7)
        return std::nullopt;
    std::string number = line.substr(lineStart + 1, colon - lineStart - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9)
        return std::nullopt;
    return std::make_pair(line.substr(7, lineStart - 7), std::stoi(number));
}

size_t errorMessageAt(const std::string& line, const std::string& message)
{
    if (line.rfind("ERROR: ", 0) != 0)
        return std::string::npos;
    size_t at = line.find(message);
    if (at == std::string::npos || at < 9 || line.compare(at - 2, 2, ": ") != 0)
        return std::string::npos;
    return at;
}

} // namespace d3d11gl
