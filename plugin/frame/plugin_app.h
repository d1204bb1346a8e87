// The plug-in application object: one per library, holding the one file-system object that every export
// forwards to.
#pragma once

#include <memory>

#include "frame/file_system.h"

namespace kv::frame {

class CPlugInApp {
public:
    explicit CPlugInApp(std::unique_ptr<CFileSystem> fileSystem) : m_pFileSystem(std::move(fileSystem)) {}
    CFileSystem& FileSystem() { return *m_pFileSystem; }

private:
    std::unique_ptr<CFileSystem> m_pFileSystem;
};

// Each plug-in module defines its one application object (fsfat32 around a CFAT32FileSystem).
CPlugInApp& theApp();

// Runs an export's body; nothing may throw across the library boundary, so an exception (an allocation
// that failed on a hostile volume) answers `onError`.
template <typename Body>
auto guardedExport(int onError, Body&& body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        return static_cast<decltype(body())>(onError);
    }
}

}  // namespace kv::frame
