#pragma once
// The two answers of a check for updates: a newer release exists (with its
// download page) or, after a check the user asked for, none does. Added to the
// ImGui manager on the main thread by OskeldUpdateChecker::showCheckResult.

#include "vandril/app/UI.h"

#include <string>

namespace platform {
class DesktopShell;
}

class DownloadLatestUI : public UI {
public:
    // `shell` opens the page; the desktop's shell when null. It must outlive the dialog.
    explicit DownloadLatestUI(std::string url, platform::DesktopShell* shell = nullptr);

    void open() override;
    void draw() override;
    // A quit ends the offer unanswered.
    void endForQuit() override { close(); }

    // What the buttons do, without a frame: "Download" hands the address to
    // the browser (https addresses only) and "Close" declines; both close the dialog.
    void download();
    void decline();

    std::string url; // UTF-8

private:
    platform::DesktopShell* shell;
};

class NoNewVersionUI : public UI {
public:
    void open() override;
    void draw() override;
    // A quit ends the message as "Close" does.
    void endForQuit() override { close(); }
};
