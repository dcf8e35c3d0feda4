#pragma once
// TEST FIXTURE: a stand-in for the desktop's file dialog, a shell script named
// zenity put first on PATH while the object lives. Every run records its
// arguments, one a line, and answers as the last answer() said: a chosen
// path (with a line of GTK noise on standard error, which must stay out of
// the path), a cancel (exit code 1) or a failure (exit code 5).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class StandInZenity {
public:
    // Writes the script into `folder`, which is created when missing.
    explicit StandInZenity(std::filesystem::path folder) : bin_(std::move(folder)) {
        std::filesystem::create_directories(bin_);
        std::ofstream(bin_ / "zenity") << R"(#!/bin/sh
dir=$(dirname "$0")
: > "$dir/args"
for a in "$@"; do printf '%s\n' "$a" >> "$dir/args"; done
case $(cat "$dir/mode") in
answer) echo "Gtk-Message: 12:00:00.000: GtkDialog mapped without a transient parent" >&2
        cat "$dir/answer"; exit 0 ;;
cancel) exit 1 ;;
*) echo "zenity: broken" >&2; exit 5 ;;
esac
)";
        std::filesystem::permissions(bin_ / "zenity", std::filesystem::perms::owner_all);
        answer("cancel");
        const char* path = std::getenv("PATH");
        oldPath_ = path != nullptr ? path : "";
        ::setenv("PATH", (bin_.string() + ":" + oldPath_).c_str(), 1);
    }
    ~StandInZenity() { ::setenv("PATH", oldPath_.c_str(), 1); }
    StandInZenity(const StandInZenity&) = delete;
    StandInZenity& operator=(const StandInZenity&) = delete;

    // `mode` "answer" (with `path`), "cancel" or anything else for a failure.
    void answer(const std::string& mode, const std::string& path = "") {
        std::ofstream(bin_ / "mode") << mode;
        std::ofstream(bin_ / "answer") << path << "\n";
    }
    // The arguments of the latest run; empty before the first.
    std::vector<std::string> recordedArguments() const {
        std::ifstream in(bin_ / "args");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    std::filesystem::path bin_;
    std::string oldPath_;
};
