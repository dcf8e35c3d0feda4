#pragma once
// The steps that bring a workspace document of an older layout to the next
// version, in memory, before the reader interprets it. Each changes the
// document in place and returns true, or returns false and changes nothing
// when the document lacks what the step needs. A JSON error inside a step
// (a "stages" entry of the wrong kind) leaves it at once as the library's
// exception, which the reader turns into its JSON-error status.

#include <nlohmann/json.hpp>

// Version 0 to 1: the root "clearColor" moves into the API section ("zarn",
// else "opengl"; the other section stays as it was) and each shader's "files"
// become "stages" with a "file" each.
bool upgradeWorkspaceV0(nlohmann::json& document);

// Version 1 to 2: "graphicsApi" names the section, whose "scene" becomes the
// root's, taking the section's "clearColor" and "camera"; the section goes.
bool upgradeWorkspaceV1(nlohmann::json& document);
