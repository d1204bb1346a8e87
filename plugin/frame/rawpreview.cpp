// The raw-photo preview: a copy of the file in the private temporary folder, picconv for the photo's
// details, the raw decoder (kvdcraw, a child process) for what picconv declines.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <type_traits>

#include "frame/copyout.h"
#include "frame/plugin_app.h"
#include "frame/scope_exit.h"
#include "kelvane/bytes.h"
#include "kelvane/export.h"
#include "picconv/rawdecoder.h"
#include "platform/devices.h"
#include "platform/library.h"
#include "platform/safepath.h"
#include "platform/system.h"

using kv::frame::CopyOutcome;
using kv::frame::guardedExport;
using kv::frame::ScopeExit;
using kv::frame::theApp;

namespace {

constexpr int kStartIsCluster = 1;
constexpr uint32_t kPreviewSectorSize = 512;   // a disk's carved files count 512-byte sectors

// One block per plug-in library, handed to the engine's callback by address.
kv::PreviewResult& previewResult() {
    static kv::PreviewResult result;
    return result;
}

int32_t loadInt(std::span<const uint8_t> info, size_t offset) { return static_cast<int32_t>(kv::le32(info, offset)); }

// A text of ImageInfo: at most its field's width, whether or not picconv closed it with a zero.
std::string loadText(const uint8_t* info, size_t offset) {
    const char* text = reinterpret_cast<const char*>(info + offset);
    return std::string(text, strnlen(text, kv::kImageInfoTextMax));
}

// Hands the copy to picconv and, when it declines a camera-raw file, to the raw decoder. Fills the
// preview block when picconv answers; a missing picconv answers 0.
int convert(const std::string& copyPath) {
    const auto picconv = kv::platform::Library::load("picconv");
    if (!picconv) return 0;
    const auto sample = picconv->get<kv::PicconvSampleFunction>("SampleFunction");
    if (sample == nullptr) return 0;
    uint8_t info[kv::kImageInfoSize] = {};
    const int code = sample(copyPath.c_str(), info);
    if (code == 0) return 0;
    kv::PreviewResult& result = previewResult();
    result.height = loadInt(info, 0);
    result.width = loadInt(info, 4);
    result.code = code;
    result.maker = loadText(info, kv::kImageInfoMakerOffset);
    result.model = loadText(info, kv::kImageInfoModelOffset);
    result.dateTaken = loadText(info, kv::kImageInfoDateOffset);
    if (code != kv::kPreviewPam) return code;
    return kv::raw::runRawDecoder(kv::platform::programDir() + "/kvdcraw", copyPath);
}

// Attaches the plug-in to the file's medium and finds the file's first sector; 0 or the error.
int attach(kv::frame::CFileSystem& fs, int driveLetter, int diskNumber, uint64_t start, int startKind,
           uint64_t& firstSector, uint32_t& bytesPerSector) {
    if (static_cast<char>(driveLetter & 0xFF) == '*' && fs.PreviewsDiskCarvings()) {
        fs.AttachSource(std::make_shared<kv::frame::CDiskSource>(diskNumber, uint64_t{0}));
        fs.SectorBuffer().SetSectorSize(kPreviewSectorSize);
        if (const int result = fs.SectorBuffer().Source().Open(); result != 0) return result;
        firstSector = start;
        bytesPerSector = kPreviewSectorSize;
        return 0;
    }
    fs.AttachSource(std::make_shared<kv::frame::CDiskSource>(static_cast<char>(driveLetter & 0xFF)));
    if (const int result = fs.SectorBuffer().Source().Open(); result != 0) return result;
    if (const int result = fs.ReadBootSector(); result != 0) return result;
    bytesPerSector = fs.BytesPerSector();
    firstSector = start;
    if ((startKind & 0xFFFF) == kStartIsCluster) {
        if (!fs.ClusterFirstSector(start, firstSector)) return kv::kInvalidParameter;
    }
    return 0;
}

}  // namespace

KV_EXPORT int RawFilePreview(uint64_t start, const char* tempPath, uint32_t, int startKind, int driveLetter, uint32_t,
                             uint64_t sizeBytes, int diskNumber, kv::PreviewCallback callback) {
    return guardedExport(kv::kReadError, [&] {
        previewResult() = kv::PreviewResult{};   // nothing of an earlier preview is reported for this one
        if (sizeBytes == 0) return 0;

        // The copy lives in our private folder under the last component of the name the caller gave, made
        // fresh (never through a link someone left there) and removed on every path below.
        const auto components = kv::platform::safeComponents(tempPath ? tempPath : "");
        const std::string name = components.empty() ? std::string("preview.tmp") : components.back();
        const std::string folder = kv::platform::tempFolder();
        unlink((folder + "/" + name).c_str());
        const auto created = kv::platform::createFileBelow(folder, name, kv::platform::WhenTaken::Fail);
        if (created.error != 0 || created.fd < 0) return 0;
        const std::string copyPath = created.path;
        ScopeExit removeCopy([&copyPath] { unlink(copyPath.c_str()); });
        kv::frame::TargetFile copy(created.fd);

        kv::frame::CFileSystem& fs = theApp().FileSystem();
        ScopeExit detach([&fs] { fs.DeInitialise(); });
        uint64_t firstSector = 0;
        uint32_t bytesPerSector = 0;
        if (const int result = attach(fs, driveLetter, diskNumber, start, startKind, firstSector, bytesPerSector);
            result != 0)
            return result;

        kv::frame::CopyOptions options;
        options.retryDataError = true;
        const CopyOutcome outcome =
            kv::frame::copySectorsToFile(fs.SectorBuffer(), firstSector, sizeBytes, bytesPerSector, copy.Get(), options);
        if (outcome.failure == CopyOutcome::Failure::Read) return outcome.code;
        if (outcome.failure == CopyOutcome::Failure::Write) return kv::frame::targetWriteResult(outcome.code, copyPath);
        if (const int error = copy.Close(); error != 0) return kv::frame::targetWriteResult(error, copyPath);

        const int result = convert(copyPath);
        unlink(copyPath.c_str());
        if (callback != nullptr) callback(&previewResult());
        return result;
    });
}

static_assert(std::is_same_v<decltype(&RawFilePreview), kv::plugin::RawFilePreview>);
