// The raw preview's shared pieces: the preview block, the private copy and the conversion.
#include "frame/preview_copy.h"

#include <unistd.h>

#include <cstring>

#include "kelvane/bytes.h"
#include "kelvane/codes.h"
#include "kelvane/plugin_api.h"
#include "picconv/rawdecoder.h"
#include "platform/library.h"
#include "platform/system.h"

namespace kv::frame {

namespace {

// The four little-endian bytes at `offset` are read and reinterpreted as a signed value.
int32_t loadInt(std::span<const uint8_t> info, size_t offset) { return static_cast<int32_t>(kv::le32(info, offset)); }

// A text of ImageInfo: at most its field's width, whether or not picconv closed it with a zero.
std::string loadText(const uint8_t* info, size_t offset) {
    const char* text = reinterpret_cast<const char*>(info + offset);
    // strnlen stops at kImageInfoTextMax, so text without a closing zero is cut at the field width
    // instead of read past it.
    return std::string(text, strnlen(text, kv::kImageInfoTextMax));
}

}  // namespace

int convertPreview(const std::string& copyPath) {
    const auto picconv = kv::platform::Library::load("picconv");
    // A missing library, a missing SampleFunction, or a picconv answer of 0 each return 0 and
    // leave the preview block untouched.
    if (!picconv) return 0;
    const auto sample = picconv->get<kv::PicconvSampleFunction>("SampleFunction");
    if (sample == nullptr) return 0;
    uint8_t info[kv::kImageInfoSize] = {};
    const int code = sample(copyPath.c_str(), info);
    if (code == 0) return 0;
    PreviewResult& result = previewResult();
    // Height comes from offset 0 and width from offset 4 of the info block.
    result.height = loadInt(info, 0);
    result.width = loadInt(info, 4);
    result.code = code;
    result.maker = loadText(info, kv::kImageInfoMakerOffset);
    result.model = loadText(info, kv::kImageInfoModelOffset);
    result.dateTaken = loadText(info, kv::kImageInfoDateOffset);
    // Only kPreviewPam goes on to the raw decoder, whose answer then replaces picconv's code; the
    // details filled above stay.
    if (code != kv::kPreviewPam) return code;
    return kv::raw::runRawDecoder(kv::platform::programDir() + "/kvdcraw", copyPath);
}

PreviewResult& previewResult() {
    static PreviewResult result;
    return result;
}

std::string previewCopyPath(const char* tempPath) {
    const auto components = platform::safeComponents(tempPath ? tempPath : "");
    // Only the last component is kept, so any folders in the caller's name are dropped. With no
    // components, the name falls back to "preview.tmp".
    const std::string name = components.empty() ? std::string("preview.tmp") : components.back();
    return platform::tempFolder() + "/" + name;
}

platform::SafeCreateResult createPreviewCopy(const char* tempPath) {
    const std::string path = previewCopyPath(tempPath);
    // The path was built with a '/', so the split into folder and name always finds one.
    const size_t slash = path.rfind('/');
    // An earlier file of this name is removed first; with WhenTaken::Fail, creation then fails if
    // the name is taken again before it.
    unlink(path.c_str());
    return platform::createFileBelow(path.substr(0, slash), path.substr(slash + 1), platform::WhenTaken::Fail);
}

}  // namespace kv::frame
