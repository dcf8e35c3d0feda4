#include "trelvin/workspace/WorkspaceScene.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <vector>

void makeObjectIdsUnique(WorkspaceScene& scene) {
    std::unordered_set<int32_t> taken;
    std::vector<SceneObject*> renumber;
    int32_t largest = 0;
    for (const auto& object : scene.objects) {
        if (object->id > 0 && taken.insert(object->id).second) {
            largest = std::max(largest, object->id);
        } else {
            renumber.push_back(object.get());
        }
    }
    int32_t candidate = 0;
    for (SceneObject* object : renumber) {
        if (largest < std::numeric_limits<int32_t>::max()) {
            object->id = ++largest;
        } else {
            // The largest id is taken: fall back to the lowest free one.
            do {
                ++candidate;
            } while (taken.contains(candidate));
            object->id = candidate;
        }
        taken.insert(object->id);
    }
}
