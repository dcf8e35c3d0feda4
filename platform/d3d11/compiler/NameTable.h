#pragma once
// The declared names of a text with their types and scopes: structures and
// their members, globals (cbuffer and tbuffer members among them), functions
// with the parameters of each declaration, and the locals and parameters of
// each function body, each visible from its declaration to the end of its
// block. Rewrites ask it what a name is where it stands (a member of which
// structure, a local that hides a global) instead of guessing from the
// tokens around it. A table of one file falls back on the table of the whole
// preprocessed program for what the file does not declare itself.
// Internal to the compiler helper.

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace d3d11gl::rewriting {

struct DeclaredName {
    std::string type;      // as declared: "int2x2", "S", "Texture2D<float4>"
    std::vector<int> dims; // each array dimension; -1 where it is no number
};

struct FunctionParameter {
    std::string name;
    DeclaredName declared;
    bool output = false; // out or inout
};

// A function declared at the top level: its name and where its statement
// begins (its attributes and result type included), its parameter list,
// its body (npos for a prototype) and its last token (the body's "}", the
// prototype's ";"), as token indices.
struct FunctionSpan {
    std::string name;
    size_t start = 0;
    size_t open = 0;  // "(" of the parameters
    size_t close = 0; // ")"
    size_t body = 0;  // "{", or npos
    size_t end = 0;
    size_t scope = 0; // of the body, npos for a prototype (internal)
};

// The initializer of a global or of a member of a cbuffer or tbuffer: the
// statement that declares it begins at `statement`, `name` is the token
// declared, and [assign, end) the tokens from its "=" to the "," or ";"
// after it.
struct GlobalInitializer {
    size_t statement = 0;
    size_t name = 0;
    size_t assign = 0;
    size_t end = 0;
    bool isStatic = false;
    bool inBuffer = false;
};

// A member declaration of a cbuffer or tbuffer: its tokens from `first` to
// its ";" at `last`, whether it is static, and the buffer's "}" (npos when
// the buffer is never closed).
struct BufferMember {
    size_t first = 0;
    size_t last = 0;
    bool isStatic = false;
    size_t close = 0;
};

struct StructureMember {
    std::string name;
    DeclaredName declared;
};

class NameTable {
public:
    NameTable() = default;
    // Reads every declaration of `t`, a whole text's code tokens.
    explicit NameTable(const std::vector<Token>& t);

    // An object-like macro of `tokens` whose replacement is one name (or a
    // matrix template) may stand for a type: it is taken as an alias of it.
    void aliasMacros(const Tokens& tokens);

    // What this table does not know, `program` may (it must outlive this).
    void fallBackOn(const NameTable* program) { program_ = program; }

    // The variable `name` visible at token `at` of the text read: a local
    // or parameter of the block there, else a global. Null when the name is
    // not declared, or declared with more than one type where it is looked
    // for (as in both branches of an #if).
    const DeclaredName* variable(const std::string& name, size_t at) const;

    // The token that declares the local or parameter `name` visible at
    // token `at` (a parameter's is its function's "("); npos where the name
    // is a global there or not declared. Two uses that give the same token
    // name the same variable.
    size_t localDeclaration(const std::string& name, size_t at) const;

    // The locals declared by the tokens [from, to) of the text read (as the
    // first part of a `for` statement declares them), each with the token
    // that declares it, in order.
    std::vector<std::pair<std::string, size_t>> localsDeclaredIn(size_t from, size_t to) const;

    // Whether token `at` of the text read stands outside every block: not
    // in a function body, a structure or a buffer (nor is one of their braces).
    bool atTopLevel(size_t at) const { return at < topLevel_.size() && topLevel_[at]; }

    // Whether token `at` of the text read is the name a global declaration
    // gives (not a member of a buffer or structure, a parameter or a local).
    bool declaresGlobal(size_t at) const { return globalDeclarations_.count(at) != 0; }

    // Whether token `at` of the text read is the name any declaration gives:
    // a global, a member of a buffer or structure, a parameter, a local.
    bool declares(size_t at) const { return declaringTokens_.count(at) != 0; }

    // The last token (the "}") of the innermost block around token `at`, a
    // function body or a block in one; npos at the top level or where the
    // block is never closed.
    size_t blockEnd(size_t at) const;

    // The functions of the text read declared at the top level, in order.
    const std::vector<FunctionSpan>& functionSpans() const { return functionSpans_; }

    // The initializers of the globals and buffer members of the text read, in order.
    const std::vector<GlobalInitializer>& initializers() const { return initializers_; }

    // The member declarations of the buffers of the text read, in order.
    const std::vector<BufferMember>& bufferMembers() const { return bufferMembers_; }

    // The member `name` of structure `structure`; null when not known.
    const DeclaredName* member(const std::string& structure, const std::string& name) const;

    // Each declaration of the global function `name`; null when none.
    const std::vector<std::vector<FunctionParameter>>* function(const std::string& name) const;

    // Each structure of the text read with its members in order, in the
    // order the text defines them; left out is one whose members are not
    // all declarations of plain types (a template, a structure declared
    // inside, something else).
    std::vector<std::pair<std::string, std::vector<StructureMember>>> plainStructures() const;
    // The same with every structure whose members are all known: also one
    // with a member of a template type or of a structure defined inside it,
    // and a structure defined inside another (an unnamed one under a name
    // no program can spell, "<unnamed N>").
    std::vector<std::pair<std::string, std::vector<StructureMember>>> knownStructures() const;

    // The result type of the global function `name` when every declaration
    // of it gives the same; else empty.
    std::string resultType(const std::string& name) const;

    // Whether the program declares a type of this name: a structure or a typedef.
    bool declaresType(const std::string& name) const
    {
        return members_.count(name) || typedefs_.count(name) || (program_ && program_->declaresType(name));
    }

    // `type` with every typedef alias followed to the type it names.
    std::string resolved(const std::string& type) const;
    // `declared` with every typedef alias followed, each typedef's array
    // dimensions after those of the declaration (`typedef float3 A[2]; A
    // a[3];` is a float3 [3][2]).
    DeclaredName resolved(const DeclaredName& declared) const;

    // The type of the postfix expression [start, last] of `t` made of a name
    // and members, indices (of an array, a structured buffer, a vector or a
    // matrix) and swizzles (of a scalar or a vector, or a matrix's
    // elements) of it; nothing when it is another expression or a name that
    // is not known.
    std::optional<DeclaredName> typeOf(const std::vector<Token>& t, size_t start, size_t last) const;

private:
    struct Local {
        std::string name;
        size_t at = 0; // the token that declares it
        DeclaredName declared;
    };
    struct Scope {
        size_t begin = 0;
        size_t end = 0;
        std::vector<Local> names;
    };

    void declare(std::map<std::string, std::optional<DeclaredName>>& into, const std::string& name,
        const DeclaredName& declared);
    const DeclaredName* global(const std::string& name) const;
    const Local* local(const std::string& name, size_t at) const;

    friend class NameReader;
    std::map<std::string, std::optional<DeclaredName>> globals_; // nothing: ambiguous
    std::map<std::string, std::map<std::string, std::optional<DeclaredName>>> structures_;
    std::map<std::string, std::vector<std::vector<FunctionParameter>>> functions_;
    std::map<std::string, std::string> results_; // empty: the declarations differ
    std::map<std::string, std::vector<StructureMember>> members_; // in order
    std::vector<std::string> structureOrder_;
    std::set<std::string> unplain_;
    std::set<std::string> incomplete_; // a member could not be read

    void openStructure(const std::string& name);
    std::vector<Scope> scopes_;
    // Where each local name is declared: scope index, index in its names.
    std::map<std::string, std::vector<std::pair<size_t, size_t>>> locals_;
    std::map<std::string, std::string> typedefs_; // alias -> type
    std::map<std::string, std::vector<int>> typedefDims_; // alias -> its array dimensions
    const NameTable* program_ = nullptr;
    std::vector<bool> topLevel_; // of each token
    std::set<size_t> globalDeclarations_; // the tokens that name a global declared
    std::set<size_t> declaringTokens_;    // the tokens that name anything declared
    std::vector<FunctionSpan> functionSpans_;
    std::vector<GlobalInitializer> initializers_;
    std::vector<BufferMember> bufferMembers_; // `close` holds the buffer's index until the text is read
    std::vector<size_t> bufferCloses_;
    size_t tokenCount_ = 0;
};

} // namespace d3d11gl::rewriting
