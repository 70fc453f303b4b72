#pragma once

#include "HostServices.h"

// The host's file services with nothing behind dialogs, clipboard or window:
// for tools that run the engines without a window (the driver, benchmarks) and
// for tests that change one file service.
class HeadlessHost : public HostServices {
public:
    using HostServices::HostServices;
    std::optional<QString> saveDialog(const SaveDialogOptions&) override { return std::nullopt; }
    QStringList openDialog(const OpenDialogOptions&) override { return {}; }
    std::optional<QString> readClipboardText() override { return std::nullopt; }
    void writeClipboardText(const QString&) override {}
    void exitProcess(int) override {}
    void windowMinimize() override {}
    void windowToggleMaximize() override {}
    void windowClose() override {}
    std::optional<bool> windowIsMaximized() override { return false; }
};
