#pragma once
// The tokens the HLSL source rewrites work on, the edits they make to the
// text, and the helpers that find their way through a token list: matching
// brackets, the group around a token, the end of a statement, of a postfix
// expression and of angle brackets, call arguments, and the names of matrix
// swizzles and templates. Every step uses these rather than a lexer or a
// bracket count of its own. Internal to the compiler helper.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace d3d11gl::rewriting {

struct Token {
    enum Kind { Ident, Number, Punct } kind = Punct;
    std::string text;
    size_t begin = 0;
    size_t end = 0;
    int line = 1;
};

// The code of one text: the tokens outside preprocessor directives, and the
// replacement list of each #define on its own (a rewrite never reaches from
// one into another).
struct Tokens {
    std::vector<Token> code;
    std::vector<std::vector<Token>> defines;
    std::vector<std::set<std::string>> defineParameters; // of each of `defines`
    std::vector<std::string> defineNames;                 // of each of `defines`
    std::vector<bool> defineIsFunctionLike;               // of each of `defines`
    std::set<std::string> negatingMacros;
};

// `text` split into tokens; comments, blanks and line continuations are
// skipped, and every directive but #define is left out. This is the one
// lexer of the compiler helper's front end: the preparation of each file,
// the rewrites, the table of names and the declaration scan all read what
// it gives.
Tokens lex(const std::string& text);

// One change to a text, at a byte offset of the text as it was lexed.
struct Edit {
    size_t at = 0;
    size_t length = 0; // of the text replaced; 0 inserts
    std::string text;
};

// The edit that blanks [begin, end) of `text` but keeps its line breaks.
Edit blankEdit(const std::string& text, size_t begin, size_t end);

// `text` with `edits` made; edits must not overlap. Edits at the same offset
// are made in the order given.
std::string applied(const std::string& text, std::vector<Edit> edits);

// `text` with the edits `step` adds for the code of `tokens` and for the body
// of each of its macros.
std::string appliedToCodeAndMacros(const std::string& text, const Tokens& tokens,
    const std::function<void(const std::vector<Token>&, std::vector<Edit>&)>& step);

// `s` in lower case (ASCII letters only).
std::string lowerCase(std::string s);

// The name of a scalar, vector or matrix type of numbers ("float", "int3",
// "min16float2x2"): a call of it is a constructor, `(name)` a cast.
bool isNumericTypeName(const std::string& name);

// The scalars a value of the numeric type `name` holds: 4 of float4, 6 of
// float2x3, 1 of a scalar; 0 of any other name.
size_t componentCount(const std::string& name);

// Line `number` (from 1) of `text`; empty past its end.
std::string lineOf(const std::string& text, int number);

bool isPunct(const std::vector<Token>& t, size_t i, const char* p);

// Steps a scan's brace depth over token `i`: one more at `{`, one fewer at `}`.
// A scan calls it for each token it visits, before it looks at the token.
void trackBraceDepth(const std::vector<Token>& t, size_t i, int& depth);

// The `{` that opens the block of the `cbuffer` or `tbuffer` declaration
// that begins at token `i`, or npos when none begins there.
size_t bufferBlockOpening(const std::vector<Token>& t, size_t i);

// The index of the token that closes the group opened at `open`, or npos.
size_t matching(const std::vector<Token>& t, size_t open);

// The index of the token that opens the group closed at `close`, or npos.
size_t opening(const std::vector<Token>& t, size_t close);

// The "(", "[" or "{" of the innermost group that holds token `at` (opened
// before it, closed after it or never), or npos outside every group.
size_t enclosingOpening(const std::vector<Token>& t, size_t at);

// The first token from `from` on that is one of `stops` and stands in no
// group opened at or after `from` (groups are skipped whole); npos when the
// tokens end first, or a bracket closes a group opened before `from` (the
// end of the expression or list around).
size_t nextOutsideGroups(const std::vector<Token>& t, size_t from, std::initializer_list<const char*> stops);

// True when the "[" at `open` opens an attribute (`[unroll]`,
// `[numthreads(8, 8, 1)]`) rather than an index. An expression never begins
// with "[", so an index follows the end of an operand (a name, a number, a
// call's ")" or an index's "]"); everything else opens an attribute, and so
// does a "[" after the ")" of an `if`, `for`, `while` or `switch` condition,
// after `else` or `do`, and after another attribute's "]".
bool opensAttribute(const std::vector<Token>& t, size_t open);

// The last token of the statement that begins at `at`, attributes first: a
// block's "}", a simple statement's ";", or the end of the statement that an
// `if` (with its `else`), `for`, `while`, `do` or `switch` holds; npos where
// the statement is never finished.
size_t statementEnd(const std::vector<Token>& t, size_t at);

// The ">" that closes the template arguments or the annotations opened by
// "<" at `open`: angle brackets nest (">>" closes two), other groups are
// skipped whole, so a comparison inside parentheses closes nothing. npos
// when the text ends first or a bracket closes a group opened before `open`.
size_t angleClosing(const std::vector<Token>& t, size_t open);

// The texts of the tokens [from, to), separated by single spaces.
std::string joined(const std::vector<Token>& t, size_t from, size_t to);

// Ends of the comma-separated arguments of the call whose "(" is at `open`:
// each argument is [begin, end) in tokens. Empty for an unbalanced call.
std::vector<std::pair<size_t, size_t>> arguments(const std::vector<Token>& t, size_t open);

// A token after which a minus is binary: the end of an operand.
bool endsOperand(const Token& t);

// True when the group between `open` and its `close` is a comparison or a
// logical operation, whose value is a bool (or a vector of them).
bool isBooleanGroup(const std::vector<Token>& t, size_t open, size_t close);

// `_m01_m12` -> {{0,1},{1,2}}; `_12_23` -> {{0,1},{1,2}}; empty when the name
// is no matrix swizzle of two to four elements.
std::vector<std::pair<int, int>> matrixSwizzle(const std::string& name);

// The first token of the postfix expression that ends at `last` (a name, a
// call, an index, a parenthesised expression and member accesses of them), or npos.
size_t postfixStart(const std::vector<Token>& t, size_t last);

// The last token of the postfix expression that begins at `first`: a name
// or a number, a call of a function, or a parenthesised expression, with
// the indices, member accesses and method calls after it; npos when none
// begins there or one of its groups is never closed.
size_t postfixEnd(const std::vector<Token>& t, size_t first);

// True for the name of a scalar type ("float", "uint", "float1").
bool isScalarTypeName(const std::string& name);

// The number of elements `_m01`, `_12`, `_m00_m11` or `_11_22_33` picks
// from a matrix, or 0 for a name that is no matrix swizzle.
size_t matrixElementCount(const std::string& name);

// The template `matrix<T, R, C>` between `at` and its ">" as "TRxC", or
// empty when it is written otherwise (a macro for R or C, say).
std::string matrixTemplate(const std::vector<Token>& t, size_t at);

// "_m00_m11": the zero-based spelling of a matrix swizzle's elements.
std::string swizzleName(const std::vector<std::pair<int, int>>& elements);

// The function that reads the elements of a swizzle from a matrix.
std::string swizzleFunction(const std::string& name);

} // namespace d3d11gl::rewriting
