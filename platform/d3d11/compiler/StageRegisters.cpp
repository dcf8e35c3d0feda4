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
    size_t colon = 0;   // token index of the `:`
    size_t close = 0;   // of the `)`
    size_t profile = 0; // of the profile; 0 when none
    char registerClass = 0;
    int fit = 0;
};

// `: register ( ... )` at token `colon`, or nothing.
bool clauseAt(const std::vector<Token>& t, size_t colon, const std::string& target, Clause& out)
{
    if (!isPunct(t, colon, ":") || colon + 2 >= t.size() || t[colon + 1].kind != Token::Ident
        || t[colon + 1].text != "register" || !isPunct(t, colon + 2, "("))
        return false;
    size_t close = matching(t, colon + 2);
    if (close == std::string::npos)
        return false;
    out = Clause{colon, close, 0, 0, 0};
    size_t reg = colon + 3;
    if (reg + 1 < close && t[reg].kind == Token::Ident && isPunct(t, reg + 1, ",") && isRegisterProfile(t[reg].text)) {
        out.profile = reg;
        out.fit = registerProfileFit(t[reg].text, target);
        reg += 2;
    }
    if (reg < close && t[reg].kind == Token::Ident && !t[reg].text.empty())
        out.registerClass = char(std::tolower(static_cast<unsigned char>(t[reg].text[0])));
    return true;
}

} // namespace

std::vector<Edit> stageRegisterEdits(const std::string& text, const std::vector<Token>& t, const std::string& target)
{
    std::vector<Edit> edits;
    for (size_t i = 0; i < t.size(); ++i) {
        std::vector<Clause> run;
        for (Clause c; clauseAt(t, i, target, c); i = c.close + 1)
            run.push_back(c);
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
        if (!run.empty())
            --i;
    }
    return edits;
}

} // namespace rewriting

} // namespace d3d11gl
