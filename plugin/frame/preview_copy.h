// What every plug-in's raw preview shares: the preview block handed to the engine, the private copy of the
// file in the temporary folder, and the conversion through picconv or the raw decoder.
#pragma once

#include <string>

#include "kelvane/records.h"
#include "platform/safepath.h"

namespace kv::frame {

// One block per plug-in library, handed to the engine's callback by address.
PreviewResult& previewResult();

// The copy lives in our private temporary folder under the last component of the name the caller gave.
std::string previewCopyPath(const char* tempPath);

// Makes that copy fresh (an earlier file of its name removed, never written through a link someone left
// there); the caller removes it on every path.
platform::SafeCreateResult createPreviewCopy(const char* tempPath);

// Hands the copy to picconv and, when it declines a camera-raw file, to the raw decoder. Fills the preview
// block when picconv answers; a missing picconv answers 0.
int convertPreview(const std::string& copyPath);

}  // namespace kv::frame
