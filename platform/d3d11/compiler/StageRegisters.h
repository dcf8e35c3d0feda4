#pragma once
// Direct3D's `register([profile,] <register>)`: a register given with a
// profile applies only when compiling for it, where "ps" names every pixel
// target and "ps_5_0" only that one; a declaration may give one per profile
// (`: register(ps, c0) : register(vs, c4)`). glslang 12 ignores the profile
// with a warning and applies every register given. Internal to the compiler
// helper.

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <string>
#include <vector>

namespace d3d11gl {

struct SourceFacts; // SourceScanner.h

// How well a register's profile, as written (empty when none), fits the
// target compiled for ("ps_5_0"): -1 not at all, 0 no profile, 1 the
// target's stage ("ps", also "ps_4_0" for ps_4_1 and ps_5_0), 2 the target
// itself. The best fit of a declaration stands for its register class; of
// equal fits the last stands.
int registerProfileFit(const std::string& profile, const std::string& target);

// Whether Direct3D's compiler takes `name` as a register's profile: a stage
// alone or with a version of Shader Model 4 or 5, in lower case.
bool validRegisterProfile(const std::string& name);

// Whether `name` is written as a register's profile: vs, ps, gs, hs, ds, cs,
// alone or with a version ("ps_4_0_level_9_3").
bool isRegisterProfile(const std::string& name);

// The register that `texts` (the tokens of a `register(...)` after its
// profile, up to its ")") name, as Direct3D's compiler reads them: a class
// letter, its number (none is 0; letters after the number are ignored
// except for a b register) and a constant offset in brackets added
// ("c[1 + 1]", "t0[2]", "c1manymanyletters"; an offset folded in floating
// point is taken toward zero, "c0[0.6 + 0.6]" is c1), in lower case ("c3"); empty
// when they name none. A space after a comma ("t1, space0") is left aside.
std::string registerOperand(const std::vector<std::string>& texts);

namespace rewriting {

// Edits that leave glslang the register of each declaration that applies to
// `target`, without its profile: the profile of that register is blanked,
// and every other register of the same class on the declaration (for
// another profile, or fitting less) is blanked with its colon; so is a
// register whose profile has an offset in brackets (`register(ps[5], c1)`),
// which Direct3D's compiler applies to no target. A register kept that is
// written in a form glslang refuses is written as its class and number
// (registerOperand); a b register that names none (`register(banana)`) on a
// variable of a number type, which Direct3D's compiler drops, is blanked
// with its colon (the declaration scan, `facts`, tells the variable's type).
std::vector<Edit> stageRegisterEdits(const std::string& text, const std::vector<Token>& t, const std::string& target,
    const SourceFacts* facts = nullptr);

} // namespace rewriting

} // namespace d3d11gl
