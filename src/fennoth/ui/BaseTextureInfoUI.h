#pragma once
// The property rows of the info window's panels: a two-column table whose
// value cells are read-only text fields, so that any value can be selected
// and copied. BaseTextureInfoUI is the base of the panels; its members format
// numbers into a scratch buffer that is empty between rows.
//
// Rows are drawn inside ImGui::Columns(2, ...). Main thread, inside the ImGui
// frame; constructing a panel touches no ImGui state.

#include "vandril/app/UI.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class Document;

// The label, then the text in a read-only field; with `tooltip`, hovering the
// field shows the text verbatim.
void textureProperty(std::string_view label, const char* text, bool tooltip);
// A row whose label is a tree node (open at first); an empty text leaves the
// value cell blank. When it returns true the caller draws the sub-rows and
// then calls ImGui::TreePop.
bool expandableTextureProperty(std::string_view label, std::string_view text, bool tooltip);
// An expandable row with one sub-row "[i]" per element, in fixed notation with
// six decimals.
void floatVectorProperty(std::string_view label, std::span<const float> values);
// The same with each string in a read-only field.
void stringVectorProperty(std::string_view label, std::span<const std::string> values);

class BaseTextureInfoUI : public UI {
public:
    void open() override {}
    void draw() override {}

    void property(std::string_view label, uint32_t value);
    void property(std::string_view label, int32_t value);
    // Float components are widened to double: 0.1f shows as 0.10000000149011612.
    void property(std::string_view label, glm::vec2 value);
    void property(std::string_view label, glm::ivec2 value);
    void property(std::string_view label, glm::dvec3 value);
    void property(std::string_view label, glm::vec3 value);
    void property(std::string_view label, glm::dvec4 value);
    void property(std::string_view label, glm::vec4 value);
    // "0x" and eight lower-case hexadecimal digits.
    void hexProperty(std::string_view label, uint32_t value);
    // The same as an expandable row; returns whether it is open.
    bool hexExpandableProperty(std::string_view label, uint32_t value);

    std::string formatBuffer;
    Document* document = nullptr;
    // Opens the sections that start closed, once, at their first draw (for
    // scripted runs that look at them).
    bool openSections = false;

protected:
    // A collapsing header of the panel (ImGuiTreeNodeFlags `flags`).
    bool section(const char* label, int flags = 0);
    // Shows formatBuffer as a row without tooltip and empties it.
    void flush(std::string_view label);
};
