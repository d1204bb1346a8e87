// The window registry: opaque window handles and a synchronous SendMessage between threads.
//
// A window is registered by its owning thread with a handler. sendMessage on the owning thread calls
// the handler directly; from another thread it hands the call to the window's dispatcher and blocks
// until the handler has run. The default dispatcher queues the call for the owning thread, which runs
// it in pumpMessages(); the window adapter installs its own (a blocking queued call on its event loop).
// An unknown handle answers 0.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "kelvane/export.h"

namespace kv::platform {

using Hwnd = uintptr_t;
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

using MessageHandler = std::function<LResult(unsigned message, WParam wParam, LParam lParam)>;
// Runs `call` on the window's own thread, returning when it has run.
using Dispatcher = std::function<void(const std::function<void()>& call)>;

// Whether a window draws what it is sent. A host that only collects the messages (kvbench, tests that
// drive the engine headless) registers as Headless: the engine's scans keep the pause that lets a
// window's display start for windows on screen only.
enum class WindowDisplay { OnScreen, Headless };

// Registers a window owned by the calling thread. With no dispatcher, calls from other threads are
// queued for pumpMessages on the owning thread; when that thread ends, they answer 0.
KV_API Hwnd registerWindow(MessageHandler handler, Dispatcher dispatcher = {},
                           WindowDisplay display = WindowDisplay::OnScreen);
// Unregisters; senders blocked on it are released with 0.
KV_API void unregisterWindow(Hwnd window);
KV_API bool isWindow(Hwnd window);
// True for a registered window that draws nothing; an unknown handle counts as on screen.
KV_API bool isHeadless(Hwnd window);

KV_API LResult sendMessage(Hwnd window, unsigned message, WParam wParam, LParam lParam);

// Runs the queued sends for windows of the calling thread, waiting up to `wait` for the first one.
// Returns the number of calls run.
KV_API int pumpMessages(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

}  // namespace kv::platform
