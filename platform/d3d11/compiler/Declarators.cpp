/*
 * Reads the names HLSL declarations give from their tokens. declarators walks one declaration:
 * leading modifiers set the direction and uniform flags, then the type (with any `<...>` group),
 * then each comma-separated name past its array brackets, colon annotations and initializer.
 * structureMembers finds each `struct Name {` group and passes every plain member statement
 * between semicolons to declarators. afterTemplate counts angle-bracket depth for the type.
 */
#include "platform/d3d11/compiler/Declarators.h"

#include "platform/d3d11/compiler/StringHelpers.h"

#include <set>

namespace d3d11gl {

namespace {

using rewriting::Token;

// The token after the group that opens with `<` at `open`, or npos.
size_t afterTemplate(const std::vector<Token>& t, size_t open, size_t end)
{
    // Depth counts open `<`, and `>>` closes two levels at once: in `A < B < C >>`, depth goes 1,
    // 2, then 0 at `>>`, and the token after it is returned.
    int depth = 0;
    for (size_t i = open; i < end; ++i) {
        if (rewriting::isPunct(t, i, "<"))
            ++depth;
        else if (rewriting::isPunct(t, i, ">") && --depth == 0)
            return i + 1;
        else if (rewriting::isPunct(t, i, ">>") && (depth -= 2) <= 0)
            return i + 1;
    }
    return none;
}

} // namespace

bool isDeclarationModifier(const std::string& word)
{
    static const std::set<std::string> modifiers = {"in", "out", "inout", "uniform", "const", "static", "extern",
        "volatile", "precise", "shared", "groupshared", "linear", "centroid", "nointerpolation", "noperspective",
        "sample", "row_major", "column_major", "snorm", "unorm", "point", "line", "triangle", "lineadj",
        "triangleadj"};
    return modifiers.count(word) != 0;
}

// The names the declaration [begin, end) gives, with their semantics (a
// `register(...)` or `packoffset(...)` after a colon is no semantic).
std::vector<Declarator> declarators(const std::vector<Token>& t, size_t begin, size_t end)
{
    Declarator common;
    size_t i = begin;
    // `out` clears input while `inout` leaves it set, so an inout name is both an input and an
    // output.
    for (; i < end && t[i].kind == Token::Ident && isDeclarationModifier(t[i].text); ++i) {
        if (t[i].text == "out")
            common.output = true, common.input = false;
        else if (t[i].text == "inout")
            common.output = true;
        else if (t[i].text == "uniform")
            common.uniform = true;
    }
    // Only modifiers, or a type that is no name, declares nothing this reader knows.
    if (i >= end || t[i].kind != Token::Ident)
        return {};
    const size_t typeBegin = i++;
    if (rewriting::isPunct(t, i, "<") && (i = afterTemplate(t, i, end)) == none)
        return {};
    common.type = rewriting::joined(t, typeBegin, i);
    std::vector<Declarator> out;
    while (i < end && t[i].kind == Token::Ident) {
        Declarator d = common;
        d.name = i++;
        while (rewriting::isPunct(t, i, "[") && (i = rewriting::matching(t, i)) != none)
            ++i;
        // Several annotations may follow a name; a later semantic overwrites an earlier one's
        // token.
        while (i < end && rewriting::isPunct(t, i, ":") && i + 1 < end && t[i + 1].kind == Token::Ident) {
            if (t[i + 1].text == "register" || t[i + 1].text == "packoffset") {
                // A `register` or `packoffset` without its parenthesised group ends the reading,
                // and the names read so far are returned.
                i = rewriting::isPunct(t, i + 2, "(") ? rewriting::matching(t, i + 2) : none;
                if (i == none)
                    return out;
                ++i;
            } else {
                d.semantic = i + 1;
                i += 2;
            }
        }
        out.push_back(d);
        // An initializer, up to the next declarator.
        while (i < end && !rewriting::isPunct(t, i, ",")) {
            // Whole groups are skipped so that the commas in `float2(1, 2)` or `{1, 2}` do not
            // split declarators.
            if (t[i].kind == Token::Punct && (t[i].text == "(" || t[i].text == "[" || t[i].text == "{")) {
                i = rewriting::matching(t, i);
                if (i == none)
                    return out;
            }
            ++i;
        }
        // Steps past the comma to the next name's token.
        ++i;
    }
    return out;
}

// The members of each structure of the program, by its name.
std::map<std::string, std::vector<Declarator>> structureMembers(const std::vector<Token>& t)
{
    std::map<std::string, std::vector<Declarator>> structures;
    for (size_t k = 0; k + 2 < t.size(); ++k) {
        if (t[k].text != "struct" || t[k + 1].kind != Token::Ident || !rewriting::isPunct(t, k + 2, "{"))
            continue;
        const size_t close = rewriting::matching(t, k + 2);
        if (close == none)
            break;
        // The entry is made even for a structure with no members; a second structure of the same
        // name appends to it.
        std::vector<Declarator>& members = structures[t[k + 1].text];
        size_t begin = k + 3;
        for (size_t i = begin; i < close; ++i) {
            if (t[i].kind == Token::Punct && (t[i].text == "(" || t[i].text == "{")) {
                // A method or a structure declared inside: no member of its own here.
                i = rewriting::matching(t, i);
                if (i == none)
                    break;
                // A `}` with no `;` after it closes a method body, so the next member starts after
                // it.
                if (t[i].text == "}" && !rewriting::isPunct(t, i + 1, ";"))
                    begin = i + 1;
                continue;
            }
            if (!rewriting::isPunct(t, i, ";"))
                continue;
            bool plain = true;
            // A statement holding `(` or `{` declares a method or a nested structure, not a
            // member.
            for (size_t j = begin; j < i && plain; ++j)
                plain = !rewriting::isPunct(t, j, "(") && !rewriting::isPunct(t, j, "{");
            if (plain)
                for (const Declarator& d : declarators(t, begin, i))
                    members.push_back(d);
            begin = i + 1;
        }
        // Resuming past the closing brace means structures declared inside get no entry of their
        // own.
        k = close;
    }
    return structures;
}

} // namespace d3d11gl
