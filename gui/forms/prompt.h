// The one prompt service of the window: message boxes on the window's thread, answered by tests instead.
#pragma once

#include <QWidget>

#include "lang/captions.h"

namespace kv::gui {

// Shows a QMessageBox with the buttons and icon of the flags (platform/system.h) and answers the button.
lang::PromptService messageBoxPrompt(QWidget* parent = nullptr);

// Boxes that the engine and the plug-ins raise (on any thread) are shown by the window on its own thread.
void routeEngineMessageBoxes(QWidget& window);

}  // namespace kv::gui
