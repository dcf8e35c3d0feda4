#include "trelvin/workspace/WorkspaceFile.h"

namespace {

// Indexed by the version each step upgrades from.
constexpr std::array<WorkspaceUpgradeStep, 0> kUpgradeSteps{};

} // namespace

std::span<const WorkspaceUpgradeStep> workspaceUpgradeSteps() {
    return kUpgradeSteps;
}
