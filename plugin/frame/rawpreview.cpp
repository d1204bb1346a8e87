// The raw-photo preview: a copy of the file in the private temporary folder, picconv for the photo's
// details, the raw decoder (kvdcraw, a child process) for what picconv declines.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <type_traits>

#include "frame/copyout.h"
#include "frame/plugin_app.h"
#include "kelvane/bytes.h"
#include "kelvane/export.h"
#include "picconv/rawdecoder.h"
#include "platform/devices.h"
#include "platform/library.h"
#include "platform/safepath.h"
#include "platform/system.h"

using kv::frame::CopyOutcome;
using kv::frame::guardedExport;
using kv::frame::theApp;

namespace {

constexpr int kStartIsCluster = 1;
constexpr uint32_t kPreviewSectorSize = 512;   // a disk's carved files count 512-byte sectors

// One block per plug-in library, handed to the engine's callback by address.
kv::PreviewResult& previewResult() {
    static kv::PreviewResult result;
    return result;
}

// Runs `fn` when the scope ends, on every path.
template <typename Fn>
class ScopeExit {
public:
    explicit ScopeExit(Fn fn) : m_fn(std::move(fn)) {}
    ~ScopeExit() { m_fn(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Fn m_fn;
};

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

// The mount point of a block device, from /proc/self/mounts (fields escape blanks as \040).
std::string mountPointOf(const std::string& devicePath) {
    char* resolved = realpath(devicePath.c_str(), nullptr);
    if (resolved == nullptr) return {};
    const std::string device = resolved;
    free(resolved);
    auto unescape = [](const std::string& field) {
        std::string out;
        for (size_t i = 0; i < field.size(); ++i) {
            if (field[i] == '\\' && i + 3 < field.size()) {
                out.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
                i += 3;
            } else {
                out.push_back(field[i]);
            }
        }
        return out;
    };
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string source;
        std::string target;
        if (!(fields >> source >> target)) continue;
        char* sourceReal = realpath(unescape(source).c_str(), nullptr);
        const bool same = sourceReal != nullptr && device == sourceReal;
        free(sourceReal);
        if (same) return unescape(target);
    }
    return {};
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

KV_EXPORT int InitRawPreview(uint32_t, uint32_t, kv::ReportCallback report) {
    return guardedExport(kv::kReadError, [&] {
        theApp().FileSystem().PrepareRawPreview(report);
        if (report != nullptr) {
            kv::ScanReport message;
            message.kind = kv::report::kProgress;
            message.subKind = kv::report::kBootSector;
            report(message);
        }
        return 0;
    });
}

// A fixed test routine: 1496 sectors and 6 bytes from 256 sectors past `startSector` of drive P: into
// abc.jpg at the root of the mounted drive G:. Both letters must be in the device table.
KV_EXPORT int RawPreviewRecovers(uint32_t, uint32_t, uint32_t, const char* fileName, uint32_t, uint32_t, uint32_t,
                                 uint64_t startSector, uint32_t, uint32_t) {
    return guardedExport(kv::kReadError, [&] {
        constexpr uint64_t kSkipSectors = 256;
        constexpr uint64_t kWholeSectors = 1496;
        constexpr size_t kTailBytes = 6;
        const auto source = kv::platform::resolveDrive('P');
        const auto target = kv::platform::resolveDrive('G');
        if (!source || !target) return int{kv::kDeviceGone};
        const std::string mountPoint = mountPointOf(target->path);
        if (mountPoint.empty()) return int{kv::kTargetNotOpened};

        kv::frame::CFileSystem& fs = theApp().FileSystem();
        ScopeExit detach([&fs] { fs.DeInitialise(); });
        fs.AttachSource(std::make_shared<kv::frame::CDiskSource>('P'));
        fs.SectorBuffer().SetSectorSize(kPreviewSectorSize);
        if (const int result = fs.SectorBuffer().Source().Open(); result != 0) return result;
        kv::platform::debugOutput(std::string("\nCFATFileSystem::RecoverFromKnownCluster, File name: ") +
                                  (fileName ? fileName : "") + "\n");
        const auto created = kv::platform::createFileBelow(mountPoint, "abc.jpg", kv::platform::WhenTaken::Replace);
        if (created.error != 0 || created.fd < 0) return int{kv::kTargetNotOpened};
        kv::frame::TargetFile file(created.fd);

        kv::frame::CSectorBuffer& cache = fs.SectorBuffer();
        for (uint64_t i = 0; i <= kWholeSectors; ++i) {
            const uint64_t sector = startSector + kSkipSectors + i;
            int result = cache.Read(sector);
            if (result == kv::kErrorCrc) result = cache.Read(sector);
            if (result == kv::kErrorCrc) continue;   // a bad sector is left out
            if (result != 0) return result;
            const size_t bytes = i < kWholeSectors ? kPreviewSectorSize : kTailBytes;
            if (write(file.Get(), cache.Data().data(), bytes) != static_cast<ssize_t>(bytes))
                return kv::frame::targetWriteResult(errno, created.path);
        }
        if (const int error = file.Close(); error != 0) return kv::frame::targetWriteResult(error, created.path);
        return 0;
    });
}

static_assert(std::is_same_v<decltype(&RawFilePreview), kv::plugin::RawFilePreview>);
static_assert(std::is_same_v<decltype(&InitRawPreview), kv::plugin::InitRawPreview>);
static_assert(std::is_same_v<decltype(&RawPreviewRecovers), kv::plugin::RawPreviewRecovers>);
