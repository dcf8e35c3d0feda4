#include "platform/d3d11/compiler/StageRegisters.h"

#include <cctype>
#include <map>

namespace d3d11gl {

bool isRegisterProfile(const std::string& name)
{
    std::string lowered = rewriting::lowerCase(name);
    static const char* const stages[] = {"vs", "ps", "gs", "hs", "ds", "cs"};
    for (const char* stage : stages)
        if (lowered.rfind(stage, 0) == 0 && (lowered.size() == 2 || lowered[2] == '_'))
            return true;
    return false;
}

int registerProfileFit(const std::string& profile, const std::string& target)
{
    if (profile.empty())
        return 0;
    std::string lowered = rewriting::lowerCase(profile);
    std::string wanted = rewriting::lowerCase(target);
    if (lowered == wanted)
        return 2;
    return lowered.size() == 2 && wanted.compare(0, 2, lowered) == 0 ? 1 : -1;
}

namespace rewriting {

namespace {

struct Clause {
    size_t colon = 0;   // token index of the `:` (of `register` when it has none)
    size_t close = 0;   // of the `)`
    size_t profile = 0; // of the profile; 0 when none
    char registerClass = 0;
    int fit = 0;
};

// `register ( ... )` at token `reg`, or nothing.
bool registerAt(const std::vector<Token>& t, size_t reg, const std::string& target, Clause& out)
{
    if (reg + 1 >= t.size() || t[reg].kind != Token::Ident || t[reg].text != "register" || !isPunct(t, reg + 1, "("))
        return false;
    size_t close = matching(t, reg + 1);
    if (close == std::string::npos)
        return false;
    out = Clause{reg, close, 0, 0, 0};
    size_t first = reg + 2;
    if (first + 1 < close && t[first].kind == Token::Ident && isPunct(t, first + 1, ",")
        && isRegisterProfile(t[first].text)) {
        out.profile = first;
        out.fit = registerProfileFit(t[first].text, target);
        first += 2;
    }
    if (first < close && t[first].kind == Token::Ident && !t[first].text.empty())
        out.registerClass = char(std::tolower(static_cast<unsigned char>(t[first].text[0])));
    return true;
}

// `: register ( ... )` at token `colon`, or nothing.
bool clauseAt(const std::vector<Token>& t, size_t colon, const std::string& target, Clause& out)
{
    if (!isPunct(t, colon, ":") || !registerAt(t, colon + 1, target, out))
        return false;
    out.colon = colon;
    return true;
}

} // namespace

std::vector<Edit> stageRegisterEdits(const std::string& text, const std::vector<Token>& t, const std::string& target)
{
    std::vector<Edit> edits;
    for (size_t i = 0; i < t.size(); ++i) {
        // A macro's `register(ps, x)` whose colon stands where it is used:
        // the profile goes where it applies; where it does not, the register
        // stays for glslang, and the declaration scan leaves it out.
        if (Clause bare; (i == 0 || !isPunct(t, i - 1, ":")) && registerAt(t, i, target, bare)) {
            if (bare.profile != 0 && bare.fit >= 0)
                edits.push_back(blankEdit(text, t[bare.profile].begin, t[bare.profile + 1].end));
            continue;
        }
        std::vector<Clause> run;
        for (Clause c; clauseAt(t, i, target, c); i = c.close + 1)
            run.push_back(c);
        if (run.empty())
            continue;
        --i; // at the last `)` of the run
        bool profiled = false;
        std::map<char, int> best; // register class -> best fit
        for (const Clause& c : run) {
            profiled = profiled || c.profile != 0;
            auto [at, added] = best.emplace(c.registerClass, c.fit);
            if (!added && c.fit > at->second)
                at->second = c.fit;
        }
        if (!profiled)
            continue;
        std::map<char, bool> kept; // the first clause of the best fit stays
        for (const Clause& c : run) {
            int wanted = best[c.registerClass];
            if (c.fit < 0 || c.fit < wanted || kept[c.registerClass]) {
                edits.push_back(blankEdit(text, t[c.colon].begin, t[c.close].end));
                continue;
            }
            kept[c.registerClass] = true;
            if (c.profile != 0)
                edits.push_back(blankEdit(text, t[c.profile].begin, t[c.profile + 1].end));
        }
    }
    return edits;
}

} // namespace rewriting

} // namespace d3d11gl
