#pragma once
// The modal shown while a file opens: "Loading {name}" and one to three dots
// that change every half second. The application owns it and registers it by
// pointer from the frame an open starts until the frame its result is taken.

#include "vandril/app/UI.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

class LoadingDialog : public UI {
public:
    static constexpr int kWindowFlags = 0x47; // NoTitleBar | NoResize | NoMove | AlwaysAutoResize

    explicit LoadingDialog(std::string fileName = {}) : name(std::move(fileName)) {}

    void open() override;
    void draw() override;

    // The line shown at a system time in 100-nanosecond ticks: the name, then
    // 1 + (ticks / 0.5 s) mod 3 dots.
    static std::string text(std::string_view fileName, int64_t ticks);

    // The file name being opened (UTF-8); also the popup's name.
    std::string name;
};

} // namespace ui
