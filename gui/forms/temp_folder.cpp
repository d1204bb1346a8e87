// GetTempFolder over the platform's private temporary folder.
#include "forms/temp_folder.h"

#include "platform/system.h"

namespace kv::gui {

std::string GetTempFolder() {
    const std::string folder = platform::tempFolder();
    return folder.empty() ? std::string() : folder + "/";
}

}  // namespace kv::gui
