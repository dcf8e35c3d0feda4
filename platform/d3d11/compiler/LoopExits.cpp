#include "platform/d3d11/compiler/LoopExits.h"

#include "platform/d3d11/compiler/AggregateFill.h"
#include "platform/d3d11/compiler/RefusalLines.h"

#include <map>

namespace d3d11gl::rewriting {
namespace {

constexpr size_t npos = std::string::npos;
constexpr const char* kBroken = "d3d11gl_loopBroken";
constexpr const char* kContinued = "d3d11gl_loopContinued";

bool isLoopWord(const std::vector<Token>& t, size_t k)
{
    return isWord(t, k, "for") || isWord(t, k, "while") || isWord(t, k, "do");
}

// Whether a variable of `type` is or holds (as a structure's member, at any
// depth) a texture, buffer or sampler.
bool holdsObject(const ProgramShapes& shapes, const std::string& type, int depth = 0)
{
    if (isObjectTypeName(type))
        return true;
    auto found = shapes.knownStructs.find(type);
    if (found == shapes.knownStructs.end() || depth > 16)
        return false;
    for (const StructField& field : found->second)
        if (holdsObject(shapes, field.typeName, depth + 1))
            return true;
    return false;
}

// Whether tokens (from, to) index what is or holds objects by an index that
// is no literal (`t[i]`, `g[i].t`, `s.a[i]`).
bool indexesObjects(const FileContext& file, size_t from, size_t to)
{
    const std::vector<Token>& t = file.tokens;
    for (size_t k = from + 1; k < to; ++k) {
        if (!isPunct(t, k, "[") || opensAttribute(t, k) || (t[k + 1].kind == Token::Number && isPunct(t, k + 2, "]")))
            continue;
        const size_t root = postfixStart(t, k - 1);
        if (root == npos || t[root].kind != Token::Ident)
            continue;
        const DeclaredName* declared = file.names.variable(t[root].text, root);
        if (declared && holdsObject(file.shapes, file.names.resolved(declared->type)))
            return true;
    }
    return false;
}

// The `break` and `continue` tokens of the loop body (open, close) that end
// or leave its iterations (a `break` of a `switch` ends the switch); false
// where the body holds another loop or a `switch` that holds a `continue`.
bool loopExits(const std::vector<Token>& t, size_t open, size_t close, std::vector<size_t>& exits)
{
    for (size_t k = open + 1; k < close; ++k) {
        if (isLoopWord(t, k))
            return false;
        if (isWord(t, k, "switch") && isPunct(t, k + 1, "(")) {
            const size_t end = statementEnd(t, k);
            if (end == npos || end > close)
                return false;
            for (size_t s = k; s < end; ++s)
                if (isLoopWord(t, s) || isWord(t, s, "continue"))
                    return false;
            k = end;
            continue;
        }
        if ((isWord(t, k, "break") || isWord(t, k, "continue")) && isPunct(t, k + 1, ";"))
            exits.push_back(k);
    }
    return true;
}

// Whether the `for` at `at` (its "(" at at + 1, ")" at `close`) declares its
// counter and steps it towards the bound its condition compares it with:
// `for (int i = a; i < b; ++i)`, `i <= b` with `i++` or `i += n`, `i > b` or
// `i >= b` with `--i`, `i--` or `i -= n`.
bool stepsTowardsItsBound(const std::vector<Token>& t, size_t at, size_t close)
{
    if (!isWord(t, at, "for") || t[at + 2].kind != Token::Ident || t[at + 3].kind != Token::Ident
        || !isPunct(t, at + 4, "="))
        return false;
    const std::string& counter = t[at + 3].text;
    const size_t first = nextOutsideGroups(t, at + 2, {";"});
    const size_t second = first == npos ? npos : nextOutsideGroups(t, first + 1, {";"});
    if (second == npos || second > close || !isWord(t, first + 1, counter.c_str()))
        return false;
    const bool up = isPunct(t, first + 2, "<") || isPunct(t, first + 2, "<=");
    const bool down = isPunct(t, first + 2, ">") || isPunct(t, first + 2, ">=");
    const size_t s = second + 1;
    const size_t length = close - s;
    auto step = [&](const char* op) {
        return (length == 2 && ((isPunct(t, s, op) && isWord(t, s + 1, counter.c_str()))
                                   || (isWord(t, s, counter.c_str()) && isPunct(t, s + 1, op))));
    };
    auto by = [&](const char* op) {
        return length == 3 && isWord(t, s, counter.c_str()) && isPunct(t, s + 1, op) && t[s + 2].kind == Token::Number
            && t[s + 2].text.find('-') == npos;
    };
    return (up && (step("++") || by("+="))) || (down && (step("--") || by("-=")));
}

// Insertions and replacements, merged where several stand at one offset.
struct LoopEdits {
    std::map<size_t, std::string> inserted;
    std::vector<Edit> replaced;

    void insert(size_t at, const std::string& text) { inserted[at] += text; }
};

bool holdsAny(const std::vector<size_t>& exits, size_t from, size_t to)
{
    for (size_t e : exits)
        if (e >= from && e <= to)
            return true;
    return false;
}

// The statements of the block (open, close) that follow one holding an
// exit run only while no flag is set; so do those of the blocks inside it.
void guardBlock(const std::vector<Token>& t, size_t open, size_t close, const std::vector<size_t>& exits,
    const std::string& running, LoopEdits& edits)
{
    for (size_t s = open + 1; s < close;) {
        const size_t end = statementEnd(t, s);
        if (end == npos || end >= close)
            return;
        if (holdsAny(exits, s, end) && !isWord(t, s, "switch")) {
            for (size_t k = s; k <= end; ++k) {
                if (isPunct(t, k, "(") || isPunct(t, k, "[")) {
                    k = matching(t, k);
                } else if (isPunct(t, k, "{")) {
                    const size_t inner = matching(t, k);
                    if (holdsAny(exits, k, inner))
                        guardBlock(t, k, inner, exits, running, edits);
                    k = inner;
                }
                if (k == npos)
                    return;
            }
            if (end + 1 < close) {
                edits.insert(t[end].end, " if (" + running + ") {");
                edits.insert(t[close].begin, "} ");
            }
        }
        s = end + 1;
    }
}

// The edits of the loop at `at` (a `for` or `while` and its attributes from
// `start`), or none where it is left as it is.
void loopEdits(const FileContext& file, size_t start, size_t at, LoopEdits& edits)
{
    const std::vector<Token>& t = file.tokens;
    const size_t header = matching(t, at + 1);
    if (header == npos || !isPunct(t, header + 1, "{"))
        return;
    const size_t open = header + 1;
    const size_t close = matching(t, open);
    std::vector<size_t> exits;
    if (close == npos || !loopExits(t, open, close, exits) || exits.empty() || !indexesObjects(file, open, close))
        return;
    bool breaks = false, continues = false;
    for (size_t e : exits)
        (isWord(t, e, "break") ? breaks : continues) = true;
    if (breaks && !stepsTowardsItsBound(t, at, header))
        return;
    std::string running = breaks ? std::string("!") + kBroken : "";
    if (continues)
        running += (breaks ? " && !" : "!") + std::string(kContinued);
    for (size_t e : exits)
        edits.replaced.push_back({t[e].begin, t[e].end - t[e].begin,
            std::string(isWord(t, e, "break") ? kBroken : kContinued) + " = true"});
    if (breaks) {
        edits.insert(t[start].begin, std::string("{ bool ") + kBroken + " = false; ");
        edits.insert(t[open].begin, std::string("if (!") + kBroken + ") ");
        edits.insert(t[close].end, " }");
    }
    if (continues)
        edits.insert(t[open].end, std::string(" bool ") + kContinued + " = false;");
    guardBlock(t, open, close, exits, running, edits);
}

} // namespace

std::vector<Edit> loopExitEdits(const FileContext& file)
{
    const std::vector<Token>& t = file.tokens;
    LoopEdits edits;
    for (size_t k = 0; k + 1 < t.size(); ++k) {
        if (!(isWord(t, k, "for") || isWord(t, k, "while")) || !isPunct(t, k + 1, "("))
            continue;
        // The loop's attributes stand before it: the flag's declaration
        // goes before them.
        size_t start = k;
        while (start > 0 && isPunct(t, start - 1, "]")) {
            const size_t attribute = opening(t, start - 1);
            if (attribute == npos || !opensAttribute(t, attribute))
                break;
            start = attribute;
        }
        loopEdits(file, start, k, edits);
    }
    std::vector<Edit> out = std::move(edits.replaced);
    for (const auto& [at, text] : edits.inserted)
        out.push_back({at, 0, text});
    return out;
}

} // namespace d3d11gl::rewriting
