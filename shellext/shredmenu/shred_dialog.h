// What the interactive secure delete asks of its dialogs: the confirmation, the progress dialog with its
// Cancel button, and the error dialog. The window's dialogs implement it (gui/shred); tests script it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shellext/com.h"

namespace kv::shredmenu {

// The error dialog ends with one of these, plus kErrorDontShowAgain when its check box was ticked.
inline constexpr int kErrorAbort = 1;
inline constexpr int kErrorContinue = 2;
inline constexpr int kErrorDontShowAgain = 16;

class ShredDialog {
public:
    virtual ~ShredDialog() = default;

    // On the invoking thread.
    // "Are you sure you want to securely delete selected item(s) ?": true for Yes.
    virtual bool confirm() = 0;
    // Shows the progress dialog; its Cancel button calls onCancel (on the invoking thread).
    virtual void open(std::function<void()> onCancel) = 0;
    // Serves the dialogs until finished() has been called, without ever blocking on the worker.
    virtual void waitUntilFinished() = 0;
    // Takes the progress dialog down; the worker has ended by then.
    virtual void close() = 0;

    // On the worker thread. Progress counts are 64-bit; the dialog scales them for its bars.
    virtual void showPath(const std::string& path) = 0;
    virtual void setOverall(uint64_t done, uint64_t total) = 0;
    virtual void showPass(int pass) = 0;
    virtual void setFile(uint64_t done, uint64_t total) = 0;
    // Shows the error dialog modally and answers how it ended (kErrorAbort or kErrorContinue, plus
    // kErrorDontShowAgain); returns only when the user has answered.
    virtual int askError(const std::string& path, const std::string& reason) = 0;
    // The worker has ended: waitUntilFinished returns.
    virtual void finished() = 0;
};

// The window's dialogs (gui/shred), owned by the window `owner` when the host has one.
std::unique_ptr<ShredDialog> makeShredDialog(shellext::WindowHandle owner);

}  // namespace kv::shredmenu
