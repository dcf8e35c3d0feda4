#pragma once
// The global functions of the preprocessed program as Direct3D's compiler
// knows them while it reads: where each is first declared (a call above that
// names an undeclared identifier), and how many arguments each declaration
// takes (a call with another number matches no function of that many
// parameters). Internal to the compiler helper.

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace d3d11gl {

class FunctionDeclarations {
public:
    // Reads the declarations at the top level of `program`, the tokens of
    // the whole preprocessed program.
    explicit FunctionDeclarations(const std::vector<rewriting::Token>& program);

    // The line of the program (from 1) where `name` is first declared.
    std::optional<int> firstLine(const std::string& name) const;

    // Whether some declaration of `name` takes `count` arguments (counting
    // the parameters with a default value as optional); also when the
    // program declares no function of that name.
    bool takes(const std::string& name, size_t count) const;

private:
    std::map<std::string, int> firstLines_;
    std::map<std::string, std::vector<std::pair<size_t, size_t>>> counts_; // least and most arguments
};

// The number of arguments of the first call of the function `name` (of the
// method `name` of some object when `method`) on line `line` (from 1) of
// `text`, when the call is written whole on that line.
std::optional<size_t> argumentsOfCallOnLine(
    const std::string& text, int line, const std::string& name, bool method = false);

} // namespace d3d11gl
