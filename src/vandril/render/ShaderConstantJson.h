#pragma once
// The JSON form of one shader parameter value, as workspace files store it:
// {"type": code, "value": components}. A single scalar is a plain JSON value;
// vectors, matrices and arrays of any type a flat array of every element's
// components, element after element, each in storage order (a matrix column
// after column), so the first element's components come first. The empty
// value has "type" 39 and no "value". The element count is not stored: a
// list holds as many elements as it has whole elements' components.

#include "vandril/render/ShaderConstant.h"

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

// Sets "type" and, for codes 0 to 37, "value" on `object`.
void shaderConstantToJson(nlohmann::json& object, const ShaderConstant& value);

// Reads the form into `target`, which changes only when a whole value was read.
// A missing or non-integer "type", a missing "value" or a code above 37 is
// ignored (the target keeps its value). A component of the wrong JSON kind
// raises nlohmann::json::type_error 302 ("type must be number, but is string")
// and leaves the target unchanged. Components that a short array or object
// does not supply are zero.
//
// Components come from an array's elements, an object's member values in key
// order, nothing for null, or the value itself otherwise. A list of n
// components makes n / (components of one element) elements, at least one;
// components past the last whole element are ignored. Booleans take JSON booleans only; doubles take numbers only; int,
// uint and float take numbers or booleans (0 or 1), floats truncated toward
// zero for the integer kinds.
void shaderConstantFromJson(const nlohmann::json& json, ShaderConstant& target);

// Read up to 3 or 4 float components by the same rule; the components the JSON
// does not supply keep their value, and a type error leaves `out` unchanged.
void vec3FromJson(const nlohmann::json& json, glm::vec3& out);
void vec4FromJson(const nlohmann::json& json, glm::vec4& out);

// Appends the 4 components to `json`, which must be an array or null (null
// becomes an array); any other kind raises the JSON library's type error
// "cannot use emplace_back() with ..." and is left unchanged.
void vec4ToJson(nlohmann::json& json, const glm::vec4& value);
