/*
 * Builds a NameTable from a text's code tokens and answers lookups on it. NameReader walks the
 * tokens once, keeping a stack of the blocks open at each point and a pending context that says
 * what the next "{" opens: a structure, a buffer, a function body prepared by function(), or a
 * plain block. Each statement start is tried as a typedef, a structure, a buffer or a declaration,
 * and record() files what it declares into the table's maps and scope lists. The constructor then
 * derives what needs the whole walk: each token's top-level flag, the index from local names to
 * their scopes, the buffers' closing braces and the ends of function bodies. Lookups search this
 * table first and fall back on program_ only for a name absent here; the free helpers near the end
 * let typeOf follow indices, members and swizzles from a variable's declared type.
 */
#include "platform/d3d11/compiler/NameTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

namespace d3d11gl::rewriting {

namespace {

// Words that may come before a type in a declaration or a parameter and are skipped before it;
// declaration() and function() also note "static", "out" and "inout" among them.
const std::set<std::string>& modifiers()
{
    static const std::set<std::string> names = {"static", "const", "uniform", "extern", "row_major", "column_major",
        "precise", "nointerpolation", "groupshared", "volatile", "shared", "inline", "linear", "centroid",
        "noperspective", "sample", "snorm", "unorm", "in", "out", "inout", "point", "line", "triangle", "lineadj",
        "triangleadj", "globallycoherent"};
    return names;
}

// Keywords that cannot begin a type, so a statement starting with one (`return x;`) is never read
// as a declaration, and a declarator spelled like one is refused.
const std::set<std::string>& notTypes()
{
    static const std::set<std::string> names = {"return", "if", "else", "for", "while", "do", "switch", "case",
        "default", "break", "continue", "discard", "typedef", "namespace", "struct", "class", "interface", "cbuffer",
        "tbuffer", "true", "false", "register", "packoffset", "goto", "sizeof"};
    return names;
}

} // namespace

// Reads the declarations of a token list into a NameTable, block by block.
class NameReader {
public:
    // Both are held by reference, so the tokens and the table must outlive the reader; the
    // NameTable constructor uses it only as a temporary for one run().
    NameReader(const std::vector<Token>& t, NameTable& table) : t_(t), table_(table) {}

    void run()
    {
        // The bottom Global entry is never popped, because a "}" pops only above it, so
        // stack.back() is always valid and an unmatched "}" at the top level closes nothing.
        std::vector<Context> stack{{Context::Global, std::string(), npos}};
        // True only where a statement may begin: after "{", "}", ";" or a `for (`. Once any other
        // token is read it stays false until one of those, so only the first tokens of a statement
        // are tried as a declaration.
        bool statementStart = true;
        size_t statementBegin = 0; // the first token of the statement, attributes included
        // What the next "{" opens. Each ";" and "{" resets it to a plain Block, so `struct S;`
        // leaves nothing pending.
        Context pending{Context::Block, std::string(), npos};
        for (size_t i = 0; i < t_.size();) {
            const Token& tk = t_[i];
            if (isPunct(t_, i, "{")) {
                Context opened = pending;
                // A "{" with nothing pending is a block of code only inside a function or a block;
                // at the top level or in a structure or buffer it becomes Other, and nothing
                // inside it is read as a declaration (`float a[2] = {1, 2};`).
                if (opened.kind == Context::Block && stack.back().kind != Context::Function
                    && stack.back().kind != Context::Block)
                    opened.kind = Context::Other; // an initializer list or a state block
                if (opened.kind == Context::Function || opened.kind == Context::Block) {
                    // A function body arrives with its scope already pushed by function(),
                    // parameters included; a plain block gets a new scope that begins at its "{"
                    // and ends at the text's end until its "}" is met.
                    if (opened.scope == npos) {
                        opened.scope = table_.scopes_.size();
                        table_.scopes_.push_back({i, t_.size(), {}});
                    }
                }
                if (opened.kind == Context::Structure)
                    table_.openStructure(opened.structure);
                // The buffer's slot in bufferCloses_ stays npos until its "}" is seen; the members
                // read in the meantime store the slot's index.
                if (opened.kind == Context::Buffer) {
                    opened.buffer = table_.bufferCloses_.size();
                    table_.bufferCloses_.push_back(npos);
                }
                stack.push_back(opened);
                pending = {Context::Block, std::string(), npos};
                statementStart = true;
                statementBegin = ++i;
                continue;
            }
            if (isPunct(t_, i, "}")) {
                // In `struct Outer { struct Inner { float a; } x, y; };`, Inner's "}" returns to
                // Outer, so x and y after it are members of Outer of type Inner, read by
                // memberDeclarators.
                std::string nested; // a structure defined inside another, closed here
                if (stack.size() > 1) {
                    if (stack.back().scope != npos)
                        table_.scopes_[stack.back().scope].end = i;
                    if (stack.back().buffer != npos)
                        table_.bufferCloses_[stack.back().buffer] = i;
                    if (stack.back().kind == Context::Structure)
                        nested = stack.back().structure;
                    stack.pop_back();
                    if (stack.back().kind != Context::Structure)
                        nested.clear();
                }
                statementStart = true;
                statementBegin = ++i;
                // memberDeclarators returns the index of the ";", or of whatever stopped it,
                // without passing it, so the loop handles that token next.
                if (!nested.empty()) {
                    i = memberDeclarators(i, stack.back(), nested);
                    statementBegin = i;
                }
                continue;
            }
            if (isPunct(t_, i, ";")) {
                pending = {Context::Block, std::string(), npos};
                statementStart = true;
                statementBegin = ++i;
                continue;
            }
            // In `for (int i = 0; ...)` no "{" has opened yet, so i is recorded in the block or
            // function around the for.
            if (isPunct(t_, i, "(") && i > 0 && t_[i - 1].text == "for" && t_[i - 1].kind == Token::Ident) {
                statementStart = true; // its first part may declare
                ++i;
                continue;
            }
            // Past a statement's first token, and anywhere inside an initializer list or a state
            // block, tokens are only stepped over.
            if (!statementStart || stack.back().kind == Context::Other) {
                ++i;
                continue;
            }
            // Attributes such as `[numthreads(8, 8, 1)]` are skipped whole while statementStart
            // stays true, so the declaration after them is still tried and statementBegin still
            // points at the "[". An unclosed "[" ends the walk.
            if (isPunct(t_, i, "[")) { // attributes before a function or a statement
                size_t close = matching(t_, i);
                i = close == npos ? t_.size() : close + 1;
                continue;
            }
            statementStart = false;
            if (tk.kind != Token::Ident) {
                ++i;
                continue;
            }
            // Any `struct` statement inside a structure keeps that structure out of
            // plainStructures. When no "{" follows within two tokens, as in `struct Inner m;`, the
            // member cannot be read, and the structure is not all known either.
            if (tk.text == "struct" && stack.back().kind == Context::Structure) {
                table_.unplain_.insert(stack.back().structure); // a structure declared inside another
                if (!isPunct(t_, i + 1, "{") && !isPunct(t_, i + 2, "{"))
                    table_.incomplete_.insert(stack.back().structure);
            }
            // Using the keyword's position makes the name unique within a text; its leading "<" is
            // what openStructure checks for.
            if (tk.text == "struct" && stack.back().kind == Context::Structure && isPunct(t_, i + 1, "{")) {
                // An unnamed structure inside another, known by a name no
                // program can spell.
                pending = {Context::Structure, "<unnamed " + std::to_string(i) + ">", npos};
                ++i;
                continue;
            }
            // The name is consumed and remembered for a "{" that follows; a ";" first cancels it.
            if (tk.text == "struct" && i + 1 < t_.size() && t_[i + 1].kind == Token::Ident) {
                pending = {Context::Structure, t_[i + 1].text, npos};
                i += 2;
                continue;
            }
            // typedefAt returns the index of the ";" or brace that ends the statement without
            // passing it, leaving that token to the loop.
            if (tk.text == "typedef") {
                i = typedefAt(i + 1);
                continue;
            }
            // Because statementStart is now false, the buffer's name and any `: register(b0)`
            // after it are stepped over, and the Buffer stays pending until its "{".
            if (tk.text == "cbuffer" || tk.text == "tbuffer") {
                pending = {Context::Buffer, std::string(), npos};
                ++i;
                continue;
            }
            // Reading resumes where declaration() says: after the declarators, after a function's
            // parameters, or one token on when nothing was declared.
            i = declaration(i, statementBegin, stack.back(), pending);
        }
    }

private:
    static constexpr size_t npos = std::string::npos;

    // One entry per open brace. structure, scope and buffer are set only for their own kind and
    // stay empty or npos for the others.
    struct Context {
        enum Kind { Global, Buffer, Structure, Function, Block, Other } kind = Global;
        std::string structure; // of a Structure
        size_t scope = npos;   // of a Function or Block: its index in scopes_
        size_t buffer = npos;  // of a Buffer: its index in bufferCloses_
    };

    // The type that starts at `at` (a name, a template of it), with `at`
    // moved past it; empty when none starts there.
    std::string typeAt(size_t& at) const
    {
        while (at < t_.size() && t_[at].kind == Token::Ident && modifiers().count(t_[at].text))
            ++at;
        if (at >= t_.size() || t_[at].kind != Token::Ident || notTypes().count(t_[at].text))
            return std::string();
        size_t start = at++;
        // A "<" after the name counts as a template only when a ">" closes it before any ";", "{"
        // or ")". A comparison such as `a < b)` therefore gives no type, and neither does an
        // unclosed "<".
        if (isPunct(t_, at, "<")) {
            std::string matrix = matrixTemplate(t_, start);
            size_t close = at;
            int depth = 0;
            for (; close < t_.size(); ++close) {
                if (isPunct(t_, close, "<"))
                    ++depth;
                else if (isPunct(t_, close, ">") && --depth == 0)
                    break;
                else if (isPunct(t_, close, ";") || isPunct(t_, close, "{") || isPunct(t_, close, ")"))
                    return std::string();
            }
            if (close >= t_.size())
                return std::string();
            at = close + 1;
            // `vector<T, N>` is the vector type TN.
            if (t_[start].text == "vector" && close == start + 5 && t_[start + 2].kind == Token::Ident
                && isPunct(t_, start + 3, ",") && t_[start + 4].kind == Token::Number)
                return t_[start + 2].text + t_[start + 4].text;
            // Any other template gets the name matrixTemplate makes of it when that is not empty,
            // else its tokens as joined() writes them.
            return matrix.empty() ? joined(t_, start, at) : matrix;
        }
        return t_[start].text;
    }

    // "T alias [, alias]*" after a typedef: each alias is recorded; returns
    // the index of the statement's end.
    size_t typedefAt(size_t at)
    {
        // `typedef float3 A[2], B;` records A as float3 with dims [2] and B as float3 with none. A
        // type that cannot be read records nothing, and the statement is skipped to its end.
        std::string type = typeAt(at);
        while (!type.empty() && at < t_.size() && t_[at].kind == Token::Ident) {
            const std::string alias = t_[at].text;
            table_.typedefs_[alias] = type;
            ++at;
            if (std::vector<int> dims = dimsAt(at); !dims.empty())
                table_.typedefDims_[alias] = std::move(dims);
            if (!isPunct(t_, at, ","))
                break;
            ++at;
        }
        // The loop stops on the ";" or a brace without passing it, so run() resets its state on
        // that token.
        while (at < t_.size() && !isPunct(t_, at, ";") && !isPunct(t_, at, "{") && !isPunct(t_, at, "}"))
            ++at;
        return at;
    }

    // The index after an annotation (`<int n = 1; string s = "x";>`) that
    // opens at `at`, else `at`: its declarations are the annotation's own,
    // no variables of the program.
    size_t pastAnnotation(size_t at) const
    {
        if (!isPunct(t_, at, "<"))
            return at;
        // The angle brackets are counted so nested ones pair. A brace before the closing ">", or
        // the text's end, means there is no annotation, and `at` comes back unchanged.
        int depth = 0;
        for (size_t k = at; k < t_.size(); ++k) {
            if (isPunct(t_, k, "<"))
                ++depth;
            else if (isPunct(t_, k, ">") && --depth == 0)
                return k + 1;
            else if (isPunct(t_, k, "{") || isPunct(t_, k, "}"))
                break;
        }
        return at;
    }

    // Array dimensions at `at`, moved past them.
    std::vector<int> dimsAt(size_t& at) const
    {
        // `[4]` gives 4. `[N]`, `[N + 1]` and `[]` give -1, because only a single number token
        // between the brackets is read. An unmatched "[" stops the scan with `at` left on it.
        std::vector<int> dims;
        while (isPunct(t_, at, "[")) {
            size_t close = matching(t_, at);
            if (close == npos)
                break;
            dims.push_back(close == at + 2 && t_[at + 1].kind == Token::Number ? std::atoi(t_[at + 1].text.c_str())
                                                                               : -1);
            at = close + 1;
        }
        return dims;
    }

    // The index after what `first` declares, when it declares something;
    // the statement begins at `begin` (with its attributes).
    size_t declaration(size_t first, size_t begin, const Context& context, Context& pending)
    {
        size_t at = first;
        bool isStatic = false;
        while (at < t_.size() && t_[at].kind == Token::Ident && modifiers().count(t_[at].text))
            isStatic = t_[at++].text == "static" || isStatic;
        // A member of a template type leaves its structure's members unknown
        // to the steps that build or convert structures.
        if (context.kind == Context::Structure && isPunct(t_, at + 1, "<"))
            table_.unplain_.insert(context.structure);
        std::string type = typeAt(at);
        // Nothing is declared: a statement, an assignment or a call (`x = 1;`, `f(x);`) has no
        // name after its type. Inside a structure this means a member could not be read, so the
        // structure is neither plain nor all known. Moving one token on with statementStart false
        // skips the rest of the statement.
        if (type.empty() || at >= t_.size() || t_[at].kind != Token::Ident || notTypes().count(t_[at].text)) {
            if (context.kind == Context::Structure) {
                table_.unplain_.insert(context.structure);
                table_.incomplete_.insert(context.structure);
            }
            return first + 1;
        }
        // A name followed by "(" declares a function only at the top level or in a structure;
        // inside a body nothing is recorded for it.
        if (isPunct(t_, at + 1, "(")) {
            if (context.kind == Context::Global || context.kind == Context::Structure)
                return function(at, begin, type, context, pending);
            return first + 1; // a call
        }
        // Declarators: name [dims] [: semantic] [= initializer], ...
        while (at < t_.size() && t_[at].kind == Token::Ident) {
            const std::string& name = t_[at].text;
            size_t declaredAt = at++;
            DeclaredName declared{type, dimsAt(at)};
            // Each `: name` is stepped over two tokens at a time, together with the parentheses of
            // a `register(t0)` or `packoffset(c0)` after it, so `float4 c : COLOR0 : register(c0)`
            // passes both.
            while (isPunct(t_, at, ":") && at + 1 < t_.size()) {
                at += 2;
                if (isPunct(t_, at, "(")) {
                    size_t close = matching(t_, at);
                    at = close == npos ? t_.size() : close + 1;
                }
            }
            // The name is recorded before its initializer is read, so it is known even when the
            // initializer cannot be read to its end.
            record(context, name, declaredAt, declared);
            at = pastAnnotation(at);
            if (isPunct(t_, at, "=")) {
                // The initializer runs to the next "," or ";" outside brackets. In `float2 p =
                // f(a, b), q;` the call is skipped whole and the loop stops at the comma before q.
                // An unmatched closer ends the declaration on that token; an unmatched opener ends
                // the walk.
                const size_t assign = at++;
                while (at < t_.size() && !isPunct(t_, at, ",") && !isPunct(t_, at, ";")) {
                    if (isPunct(t_, at, "(") || isPunct(t_, at, "[") || isPunct(t_, at, "{")) {
                        size_t close = matching(t_, at);
                        if (close == npos)
                            return t_.size();
                        at = close;
                    } else if (isPunct(t_, at, ")") || isPunct(t_, at, "]") || isPunct(t_, at, "}")) {
                        return at;
                    }
                    ++at;
                }
                // Only initializers at the top level or in buffers are kept; those of locals and
                // structure members are read over but not listed.
                if (context.kind == Context::Global || context.kind == Context::Buffer)
                    table_.initializers_.push_back(
                        {begin, declaredAt, assign, at, isStatic, context.kind == Context::Buffer});
            }
            if (!isPunct(t_, at, ","))
                break;
            ++at;
        }
        // The whole statement is listed once, however many names it declares, and only when it
        // ends in ";". Its close field holds the buffer's slot until the constructor replaces it
        // with the "}".
        if (context.kind == Context::Buffer && isPunct(t_, at, ";"))
            table_.bufferMembers_.push_back({begin, at, isStatic, context.buffer});
        return at;
    }

    // The members `name [dims] [: semantic], ...;` of `context`, a
    // structure, declared after the "}" of a structure `type` defined inside
    // it, at `at`; returns the index of their ";". Anything else leaves the
    // members of `context` not all known.
    size_t memberDeclarators(size_t at, const Context& context, const std::string& type)
    {
        // Semantics are stepped over two tokens each. With no declarators at all, as in `};`, the
        // ";" is returned at once and nothing is marked.
        while (at < t_.size() && t_[at].kind == Token::Ident) {
            size_t declaredAt = at++;
            DeclaredName declared{type, dimsAt(at)};
            while (isPunct(t_, at, ":") && at + 1 < t_.size())
                at += 2;
            record(context, t_[declaredAt].text, declaredAt, declared);
            if (!isPunct(t_, at, ","))
                break;
            ++at;
        }
        if (!isPunct(t_, at, ";"))
            table_.incomplete_.insert(context.structure);
        return at;
    }

    void record(const Context& context, const std::string& name, size_t at, const DeclaredName& declared)
    {
        if (context.kind != Context::Other)
            table_.declaringTokens_.insert(at);
        switch (context.kind) {
        // A top-level name goes into both globals_ and globalDeclarations_. A buffer member goes
        // only into globals_, so declaresGlobal() is false for it while variable() still finds it.
        case Context::Global:
            table_.globalDeclarations_.insert(at);
            table_.declare(table_.globals_, name, declared);
            break;
        case Context::Buffer:
            table_.declare(table_.globals_, name, declared);
            break;
        // A member enters the lookup map, where a second declaration of another type makes it
        // unknown, and also the ordered list, which keeps every declaration.
        case Context::Structure:
            table_.declare(table_.structures_[context.structure], name, declared);
            table_.members_[context.structure].push_back({name, declared});
            break;
        // Locals are appended in text order; local() compares their `at` to pick the latest one
        // before a use.
        case Context::Function:
        case Context::Block:
            if (context.scope != npos)
                table_.scopes_[context.scope].names.push_back({name, at, declared});
            break;
        case Context::Other:
            break;
        }
    }

    // A function's declaration at its name `name`: its parameters, and
    // the scope of its body when it has one.
    size_t function(size_t name, size_t begin, const std::string& result, const Context& context, Context& pending)
    {
        // declaration() calls this only when "(" follows the name, so `name + 1` is that "(".
        // Without a matching ")" the walk ends.
        size_t open = name + 1;
        size_t close = matching(t_, open);
        if (close == npos)
            return t_.size();
        std::vector<FunctionParameter> parameters;
        // A template's arguments (`Texture2DMS<float4, 4> m`) hold commas of
        // their own: pieces are joined until their angle brackets close.
        std::vector<std::pair<size_t, size_t>> pieces;
        int angles = 0;
        // `Texture2DMS<float4, 4> m, int s` comes from arguments() in three pieces. The first
        // leaves one "<" open, so the second is joined to it; the count is back at zero for `int
        // s`. The count is kept from going negative, so a stray ">" cannot make later pieces join.
        for (const auto& [b, e] : arguments(t_, open)) {
            if (angles > 0 && !pieces.empty())
                pieces.back().second = e;
            else
                pieces.emplace_back(b, e);
            for (size_t k = b; k < e; ++k)
                angles += isPunct(t_, k, "<") ? 1 : isPunct(t_, k, ">") ? -1 : 0;
            angles = std::max(angles, 0);
        }
        for (const auto& [b, e] : pieces) {
            FunctionParameter p;
            for (size_t k = b; k < e && t_[k].kind == Token::Ident && modifiers().count(t_[k].text); ++k)
                p.output = p.output || t_[k].text == "out" || t_[k].text == "inout";
            size_t at = b;
            p.declared.type = typeAt(at);
            // A piece with no name after its type, such as `void`, is still listed with an empty
            // name but is left out of the body's scope.
            if (at < e && t_[at].kind == Token::Ident) {
                table_.declaringTokens_.insert(at);
                p.name = t_[at++].text;
                p.declared.dims = dimsAt(at);
            }
            parameters.push_back(std::move(p));
        }
        // Every declaration adds its parameter list, prototypes included. The result type is kept
        // while all declarations agree; at the first that differs it is emptied and stays empty.
        // Functions inside structures are recorded in neither.
        if (context.kind == Context::Global) {
            table_.functions_[t_[name].text].push_back(parameters);
            auto [found, added] = table_.results_.emplace(t_[name].text, result);
            if (!added && found->second != result)
                found->second.clear();
        }
        size_t after = close + 1;
        // Semantics after the ")", such as `: SV_Target`, are stepped over to find the "{" or ";".
        while (isPunct(t_, after, ":") && after + 1 < t_.size())
            after += 2;
        // For a body, end is set to the ")" for now and scope to the index the body's scope is
        // about to get; the constructor sets end from that scope. For a prototype, end is its ";".
        if (context.kind == Context::Global)
            table_.functionSpans_.push_back({t_[name].text, begin, open, close,
                isPunct(t_, after, "{") ? after : npos, isPunct(t_, after, ";") ? after : close,
                isPunct(t_, after, "{") ? table_.scopes_.size() : npos});
        // Without a body, reading resumes after the parameters and semantics, so a ";" there
        // resets the walk.
        if (!isPunct(t_, after, "{"))
            return after;
        // The scope begins at the "(" and every parameter is declared at that token, so parameters
        // are visible in the list and throughout the body. When the body's "{" is reached it finds
        // this context pending and opens no second scope.
        Context body{Context::Function, std::string(), table_.scopes_.size()};
        NameTable::Scope scope{open, t_.size(), {}};
        for (const FunctionParameter& p : parameters)
            if (!p.name.empty())
                scope.names.push_back({p.name, open, p.declared});
        table_.scopes_.push_back(std::move(scope));
        pending = body;
        return after;
    }

    const std::vector<Token>& t_;
    NameTable& table_;
};

// run() must finish before the derived data below, because scope ends and buffer closes are final
// only once every brace has been seen. A body that is never closed keeps its scope end at the
// token count: with 100 tokens its span's end becomes 99.
NameTable::NameTable(const std::vector<Token>& t)
{
    tokenCount_ = t.size();
    NameReader(t, *this).run();
    // A token is at the top level when the depth trackBraceDepth leaves after it is zero; the
    // explicit check keeps out the "}" that brings the depth back to zero.
    topLevel_.resize(t.size());
    int depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        trackBraceDepth(t, i, depth);
        topLevel_[i] = depth == 0 && !isPunct(t, i, "}");
    }
    // Built only after run(), since scopes gain locals throughout the walk; local() searches it by
    // name.
    for (size_t s = 0; s < scopes_.size(); ++s)
        for (size_t l = 0; l < scopes_[s].names.size(); ++l)
            locals_[scopes_[s].names[l].name].emplace_back(s, l);
    // A buffer member's block is known once it closed.
    for (BufferMember& m : bufferMembers_)
        m.close = m.close < bufferCloses_.size() ? bufferCloses_[m.close] : std::string::npos;
    // A body's last token is its "}", or the text's last when it is never closed.
    for (FunctionSpan& f : functionSpans_)
        if (f.scope != std::string::npos)
            f.end = std::min(scopes_[f.scope].end, t.size() - 1);
}

// The innermost scope is the one around `at` that begins last. A function's scope begins at its
// "(", so the parameter list counts as inside the body. A scope never closed keeps its end at
// tokenCount_, which gives npos.
size_t NameTable::blockEnd(size_t at) const
{
    const Scope* innermost = nullptr;
    for (const Scope& s : scopes_)
        if (s.begin <= at && at <= s.end && (!innermost || s.begin > innermost->begin))
            innermost = &s;
    return innermost && innermost->end < tokenCount_ ? innermost->end : std::string::npos;
}

// The first declaration of a name is kept. A later one with another type or another number of
// dimensions makes it ambiguous for good, while one that differs only in a dimension's size counts
// as the same: `float a[2]` then `float a[3]` keeps [2]; `float a` then `int a` gives null.
void NameTable::declare(
    std::map<std::string, std::optional<DeclaredName>>& into, const std::string& name, const DeclaredName& declared)
{
    auto [found, added] = into.emplace(name, declared);
    if (!added && found->second
        && (found->second->type != declared.type || found->second->dims.size() != declared.dims.size()))
        found->second.reset();
}

// A name known here but ambiguous gives null without asking the program's table; only a name
// absent here falls back.
const DeclaredName* NameTable::global(const std::string& name) const
{
    auto found = globals_.find(name);
    if (found != globals_.end())
        return found->second ? &*found->second : nullptr;
    return program_ ? program_->global(name) : nullptr;
}

// Declarations in scopes that do not contain `at`, or that come after it, are passed over. Among
// the rest, a scope that begins later wins, and within one scope the later declaration wins. With
// `int x; { float x; }` in a body, a use inside the block finds the float, and a use after its "}"
// finds the int.
const NameTable::Local* NameTable::local(const std::string& name, size_t at) const
{
    // The latest declaration before `at` in the innermost scope around it.
    const Local* best = nullptr;
    size_t bestBegin = 0;
    auto declared = locals_.find(name);
    if (declared != locals_.end()) {
        for (const auto& [scope, index] : declared->second) {
            const Scope& s = scopes_[scope];
            const Local& l = s.names[index];
            if (at < s.begin || at > s.end || l.at > at || (best && s.begin < bestBegin))
                continue;
            if (!best || s.begin > bestBegin || l.at >= best->at) {
                best = &l;
                bestBegin = s.begin;
            }
        }
    }
    return best;
}

// Locals hide globals; a global is looked for only when no local of that name is visible at `at`.
const DeclaredName* NameTable::variable(const std::string& name, size_t at) const
{
    const Local* found = local(name, at);
    return found ? &found->declared : global(name);
}

size_t NameTable::localDeclaration(const std::string& name, size_t at) const
{
    const Local* found = local(name, at);
    return found ? found->at : std::string::npos;
}

// Every scope is scanned, and parameters, declared at their function's "(", count when that token
// is in the range.
std::vector<std::pair<std::string, size_t>> NameTable::localsDeclaredIn(size_t from, size_t to) const
{
    std::vector<std::pair<std::string, size_t>> out;
    for (const Scope& s : scopes_)
        for (const Local& l : s.names)
            if (from <= l.at && l.at < to)
                out.emplace_back(l.name, l.at);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

// The program's table is asked only when this table has no structure of that name at all; a
// structure known here answers on its own, with null for a missing or ambiguous member.
const DeclaredName* NameTable::member(const std::string& structure, const std::string& name) const
{
    auto found = structures_.find(structure);
    if (found == structures_.end())
        return program_ ? program_->member(structure, name) : nullptr;
    auto m = found->second.find(name);
    return m != found->second.end() && m->second ? &*m->second : nullptr;
}

const std::vector<std::vector<FunctionParameter>>* NameTable::function(const std::string& name) const
{
    auto found = functions_.find(name);
    if (found != functions_.end())
        return &found->second;
    return program_ ? program_->function(name) : nullptr;
}

// At most 8 steps are followed, so aliases that name each other stop instead of looping. Each step
// uses this table's typedef first, else the program table's own full resolution, and a step that
// changes nothing ends the walk: with `typedef float4 color; typedef color tint;`, "tint" gives
// "color", then "float4".
std::string NameTable::resolved(const std::string& type) const
{
    std::string out = type;
    for (int hops = 0; hops < 8; ++hops) {
        auto found = typedefs_.find(out);
        if (found != typedefs_.end()) {
            out = found->second;
            continue;
        }
        std::string further = program_ ? program_->resolved(out) : out;
        if (further == out)
            break;
        out = further;
    }
    return out;
}

// Unlike the string form, each step reads only one table's own typedefs: this one's when it has
// the alias, else the program's. Each step appends its dimensions, so those of the outer aliases
// come first.
DeclaredName NameTable::resolved(const DeclaredName& declared) const
{
    DeclaredName out = declared;
    for (int hops = 0; hops < 8; ++hops) {
        const NameTable* table = typedefs_.count(out.type) ? this : program_;
        auto found = table ? table->typedefs_.find(out.type) : typedefs_.end();
        if (!table || found == table->typedefs_.end())
            break;
        if (auto dims = table->typedefDims_.find(out.type); dims != table->typedefDims_.end())
            out.dims.insert(out.dims.end(), dims->second.begin(), dims->second.end());
        out.type = found->second;
    }
    return out;
}

// Only object-like macros whose replacement starts with a name are read, and only indices present
// in both lists. A single token is taken as the type; a longer replacement must be exactly 8
// tokens long, as `matrix<float, 2, 3>` is, and named by matrixTemplate. emplace leaves a typedef
// already recorded under the same name in place.
void NameTable::aliasMacros(const Tokens& tokens)
{
    for (size_t k = 0; k < tokens.defines.size() && k < tokens.defineNames.size(); ++k) {
        const std::vector<Token>& replacement = tokens.defines[k];
        if (tokens.defineIsFunctionLike[k] || replacement.empty() || replacement[0].kind != Token::Ident)
            continue;
        std::string type = replacement.size() == 1 ? replacement[0].text : matrixTemplate(replacement, 0);
        if (!type.empty() && (replacement.size() == 1 || replacement.size() == 8))
            typedefs_.emplace(tokens.defineNames[k], type);
    }
}

// The ordered member list and both flags are reset, but the structure's entry in structures_ is
// not, so a member declared with different types in two definitions becomes unknown to member()
// while members_ holds the later list.
void NameTable::openStructure(const std::string& name)
{
    // A later definition (another branch of an #if) takes the place of an earlier one.
    if (!members_.count(name))
        structureOrder_.push_back(name);
    members_[name].clear();

    unplain_.erase(name);
    incomplete_.erase(name);
    if (name.front() == '<')
        unplain_.insert(name); // an unnamed structure: no step may name its type
}

// The order is that of each name's first definition. members_.at cannot throw, since openStructure
// gives every name in structureOrder_ an entry.
std::vector<std::pair<std::string, std::vector<StructureMember>>> NameTable::plainStructures() const
{
    std::vector<std::pair<std::string, std::vector<StructureMember>>> out;
    for (const std::string& name : structureOrder_)
        if (!unplain_.count(name))
            out.emplace_back(name, members_.at(name));
    return out;
}

// The same walk, left out only what incomplete_ holds, so a structure held by unplain_ alone still
// appears.
std::vector<std::pair<std::string, std::vector<StructureMember>>> NameTable::knownStructures() const
{
    std::vector<std::pair<std::string, std::vector<StructureMember>>> out;
    for (const std::string& name : structureOrder_)
        if (!incomplete_.count(name))
            out.emplace_back(name, members_.at(name));
    return out;
}

// An entry here answers without the program's table, even an empty one left by declarations that
// differ.
std::string NameTable::resultType(const std::string& name) const
{
    auto found = results_.find(name);
    if (found != results_.end())
        return found->second;
    return program_ ? program_->resultType(name) : std::string();
}

namespace {

// The element type of a structured buffer's type, as typeAt joins it
// ("StructuredBuffer < S >" -> "S"); nothing for another type.
std::optional<std::string> bufferElement(const std::string& type)
{
    // Spaces are dropped before matching, and the size check requires at least one character
    // between the "<" and the final ">".
    std::string compact;
    for (char c : type)
        if (c != ' ')
            compact += c;
    for (const char* buffer : {"StructuredBuffer<", "RWStructuredBuffer<"}) {
        const std::string prefix = buffer;
        if (compact.size() > prefix.size() + 1 && compact.compare(0, prefix.size(), prefix) == 0
            && compact.back() == '>')
            return compact.substr(prefix.size(), compact.size() - prefix.size() - 1);
    }
    return std::nullopt;
}

// The rows and columns of a matrix type ("float2x3"), and its element type.
bool matrixShape(const std::string& type, std::string& element, size_t& rows, size_t& columns)
{
    // Rows and columns are read as a single digit each: "float2x3" gives element "float", 2 rows
    // and 3 columns, once the name has passed isNumericTypeName.
    const size_t n = type.size();
    if (!isNumericTypeName(type) || n < 4 || type[n - 2] != 'x')
        return false;
    element = type.substr(0, n - 3);
    rows = size_t(type[n - 3] - '0');
    columns = size_t(type[n - 1] - '0');
    return true;
}

// The (row, column) pairs of a matrix's element or elements `name`
// ("_m01", "_12_21"); empty for a name that is none.
std::vector<std::pair<int, int>> matrixElements(const std::string& name)
{
    // A single element is read here in either form: "_m01" is zero-based and gives (0, 1); "_12"
    // is one-based and gives (0, 1) too. Any other name goes to matrixSwizzle.
    if (matrixElementCount(name) != 1)
        return matrixSwizzle(name);
    const bool zeroBased = name[1] == 'm';
    const int first = zeroBased ? 0 : 1;
    const size_t at = zeroBased ? 2 : 1;
    return {{name[at] - '0' - first, name[at + 1] - '0' - first}};
}

// The type a swizzle `name` ("x", "zy", "rgba") of a scalar or vector of
// type `type` gives ("float4" and "xy" give "float2"), or the elements
// ("_m00", "_11_22") of a matrix; nothing for another type or a name that
// is no swizzle of it.
std::optional<std::string> swizzled(const std::string& type, const std::string& name)
{
    std::string element;
    size_t rows = 0, columns = 0;
    // For "float2x3", "_m12" gives "float" and "_m20" gives nothing, since only rows 0 and 1
    // exist; two elements in range give "float2".
    if (matrixShape(type, element, rows, columns)) {
        const auto elements = matrixElements(name);
        for (const auto& [r, c] : elements)
            if (r < 0 || c < 0 || size_t(r) >= rows || size_t(c) >= columns)
                return std::nullopt;
        if (elements.empty())
            return std::nullopt;
        return elements.size() == 1 ? element : element + std::to_string(elements.size());
    }
    if (!isNumericTypeName(type) || name.empty() || name.size() > 4)
        return std::nullopt;
    const size_t n = type.size();
    // A numeric name that ends in 1 to 4 and whose prefix is also numeric is a vector of that
    // width; any other numeric name is a scalar of width 1. All letters must come from one set
    // within the width: "float4" with "xy" gives "float2", "float2" with "z" nothing, "float" with
    // "xx" "float2", and "xg" nothing.
    const bool vector = type.back() >= '1' && type.back() <= '4' && isNumericTypeName(type.substr(0, n - 1));
    const std::string base = vector ? type.substr(0, n - 1) : type;
    const size_t width = vector ? size_t(type.back() - '0') : 1;
    for (const char* set : {"xyzw", "rgba"}) {
        bool fits = true;
        for (char c : name) {
            const char* at = std::strchr(set, c);
            fits = fits && at && size_t(at - set) < width;
        }
        if (fits)
            return name.size() == 1 ? base : base + std::to_string(name.size());
    }
    return std::nullopt;
}

// The type an index into a vector (a component) or a matrix (a row) of
// type `type` gives; nothing for another type.
std::optional<std::string> indexed(const std::string& type)
{
    // Indexing "float2x3" gives its row "float3", and "float4" gives "float" through the swizzle
    // "x". A scalar's "x" gives the type itself, which is how a scalar is recognised and refused.
    std::string element;
    size_t rows = 0, columns = 0;
    if (matrixShape(type, element, rows, columns))
        return element + std::to_string(columns);
    auto component = swizzled(type, "x");
    if (!component || *component == type)
        return std::nullopt; // a scalar
    return component;
}

} // namespace

// The name is looked up at `start`, taken as a position in the text this table read. An index
// drops the first array dimension, else takes a structured buffer's element, else a component or
// row; a "." applies only once no dimensions remain. With a member `float4 pos[2]` of S and `S
// s;`, `s.pos[1].xy` goes S, float4 [2], float4, float2.
std::optional<DeclaredName> NameTable::typeOf(const std::vector<Token>& t, size_t start, size_t last) const
{
    if (start > last || last >= t.size() || t[start].kind != Token::Ident)
        return std::nullopt;
    const DeclaredName* named = variable(t[start].text, start);
    if (!named)
        return std::nullopt;
    DeclaredName type = *named;
    for (size_t k = start + 1; k <= last;) {
        if (isPunct(t, k, "[")) {
            size_t close = matching(t, k);
            if (close == std::string::npos || close > last)
                return std::nullopt;
            if (!type.dims.empty()) {
                type.dims.erase(type.dims.begin());
            } else if (auto element = bufferElement(type.type)) {
                type = DeclaredName{*element, {}};
            } else if (auto component = indexed(resolved(type.type))) {
                type = DeclaredName{*component, {}}; // a component of a vector, a row of a matrix
            } else {
                return std::nullopt; // an index into a scalar or another object
            }
            k = close + 1;
        } else if (isPunct(t, k, ".") && k + 1 <= last && t[k + 1].kind == Token::Ident && type.dims.empty()) {
            // Members and swizzles are looked up on the type with its aliases followed, so a
            // typedef of a structure or a vector works like the type itself.
            const std::string base = resolved(type.type);
            if (const DeclaredName* m = member(base, t[k + 1].text))
                type = *m;
            else if (auto components = swizzled(base, t[k + 1].text))
                type = DeclaredName{*components, {}};
            else
                return std::nullopt;
            k += 2;
        } else {
            return std::nullopt;
        }
    }
    return type;
}

} // namespace d3d11gl::rewriting
