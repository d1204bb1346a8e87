// The scan report callbacks called as a plug-in calls them: the messages each report kind becomes, the found
// file a report turns into, the UTF-16 fields, the carved-name table, the result arrays and the progress gate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app.h"
#include "engine_test_util.h"
#include "platform/registry.h"
#include "report_callbacks.h"
#include "salvor/salvor.h"
#include "scan_session.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;
using engine::CSalvorApp;

// A window on the test's own thread (sends reach it directly) as the report window, and a scan session whose
// gate lets every message through, so each report's messages can be compared one by one.
class CallbackTest : public ::testing::Test {
protected:
    // The gate interval is set to zero before the scan session is made, and the app is pointed at
    // the recording window. Each report a test makes then reaches the window as its own message,
    // with no batching in between.
    CallbackTest() {
        engine::setProgressInterval(std::chrono::milliseconds(0));
        CSalvorApp::instance().Initialise(window.handle(), "");
        session.emplace();
    }
    // Undoes the constructor in reverse order: the session goes first, the interval returns to 50
    // ms, and the app is detached from the window. The found files are cleared so a later test's
    // foundCount starts from nothing.
    ~CallbackTest() override {
        session.reset();
        engine::setProgressInterval(std::chrono::milliseconds(50));
        CSalvorApp::instance().Initialise(0, "");
        CSalvorApp::instance().results().clearFound();
    }
    // Messages of one call, with pointer parameters left out of the comparison.
    std::vector<Message> sent(const std::function<void()>& call) {
        // Only the messages added during the call are returned. With four messages already
        // recorded and one sent by the call, the slice holds just the fifth.
        const size_t before = window.messages().size();
        call();
        return {window.messages().begin() + static_cast<std::ptrdiff_t>(before), window.messages().end()};
    }

    RecordingWindow window;
    std::optional<engine::ScanSession> session;
};

// Every text field carries the kStepUp marker and value carries the count. Sector and drive letter
// stay at their defaults, which the found-file test shows is what keeps this a step rather than a
// found item.
ScanReport stepUp(uint32_t count) {
    ScanReport r;
    r.kind = r.subKind = r.path = r.longName = r.imagePath = report::kStepUp;
    r.value = count;
    return r;
}

// Builds a report of kind, sub-kind and value only, with every other field left at its default.
ScanReport event(const char* kind, const char* subKind = "", uint32_t value = 0) {
    ScanReport r;
    r.kind = kind;
    r.subKind = subKind;
    r.value = value;
    return r;
}

TEST_F(CallbackTest, ReportCallbackTurnsEachKindIntoItsMessages) {
    // The boot-sector case expects the file-system type as wParam, so it is set on the app first.
    CSalvorApp::instance().setFsType(kFsFat32);
    struct Case { const char* name; ScanReport report; std::vector<Message> expected; };
    // The cases run in order against one session. The step-up carrying 5 is answered with the
    // range. The next two, carrying 1 and 0, give positions 1 and 2, counted by the session rather
    // than taken from their values.
    const Case cases[] = {
        {"file count", event(report::kFileCount, "", 7), {{WM_FILE_COUNT, 7, 0}}},
        {"disconnected", event(report::kDisconnected), {{WM_DRIVE_DISCONNECTED, 0, 0}}},
        {"boot sector", event(report::kProgress, report::kBootSector), {{WM_SCAN_PROGRESS, kFsFat32, 1}}},
        {"directory table", event(report::kProgress, report::kDirTable), {{WM_SCAN_PROGRESS, 0, 2}}},
        {"unknown status", event(report::kProgress, "XYZ"), {}},
        {"range in steps", stepUp(5), {{WM_SCAN_RANGE, kRangeSteps, 5}}},
        // Steps name the position they reach: the session's running number.
        {"step 1", stepUp(1), {{WM_SCAN_PROGRESS, 1, 0}}},
        {"step 0", stepUp(0), {{WM_SCAN_PROGRESS, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sent([&] { engine::ReportCallback(c.report); }), c.expected);
    }
}

TEST_F(CallbackTest, AStepUpWithADriveSizeOrSectorIsAFoundFile) {
    // Either a sector of 3 or a drive letter of E alone is enough to turn a step-up report into
    // WM_FOUND_ITEM instead of a progress message.
    ScanReport withSector = stepUp(1);
    withSector.sector = 3;
    ScanReport withDrive = stepUp(1);
    withDrive.driveLetter = 'E';
    for (const ScanReport& r : {withSector, withDrive}) {
        const auto messages = sent([&] { engine::ReportCallback(r); });
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].message, WM_FOUND_ITEM);
    }
}

TEST_F(CallbackTest, TheFolderBeingScannedTravelsInTheFieldEachWindowReads) {
    std::vector<std::string> seen;
    // The folder's record arrives as a pointer in wParam. The lambda joins its name and path so
    // that the field carrying the folder can be told apart.
    window.onMessage = [&](const Message& m) {
        if (m.message != WM_SCAN_PROGRESS || m.lParam != kProgressFolder) return;
        const FindFileStruct* folder = record<FindFileStruct>(m.wParam);
        seen.push_back(folder->csFileName + "|" + folder->csFilePath);
    };
    engine::ReportCallback(event(report::kProgress, report::kFolder));  // no path: an empty folder line
    ScanReport spd = event(report::kProgress, report::kFolder);
    spd.path = "E:\\DCIM\\";
    engine::ReportCallback(spd);
    // The quick-scan callback puts its folder line into csFileName, where the deleted-file
    // callback puts it into csFilePath, as the three expected entries show.
    QuickScanReport quick;
    quick.kind = report::kProgress;
    quick.subKind = report::kFolder;
    quick.path = "E:\\LOST\\";
    engine::QuickScanCallback(quick);
    EXPECT_EQ(seen, (std::vector<std::string>{"|", "|E:\\DCIM\\", "E:\\LOST\\|"}));
}

TEST_F(CallbackTest, FinishedScanHandsTheArrayToTheEngineWithOneMessage) {
    // Three entries with only the middle one named, so the check at index 1 shows the app's array
    // holds the plug-in's entries in their order.
    std::vector<FindFileStruct> results(3);
    results[1].csFileName = "B.TXT";
    ScanReport finished = event(report::kFinishedScan, "", 3);
    finished.results = &results;
    const auto messages = sent([&] { engine::ReportCallback(finished); });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_SCAN_RESULTS);
    EXPECT_EQ(messages[0].wParam, 3u);
    const auto fat = CSalvorApp::instance().results().fat();
    ASSERT_NE(fat, nullptr);
    // The pointer in lParam is the data of the array the app keeps, so the window reads the kept
    // array, not the plug-in's vector.
    EXPECT_EQ(record<FindFileStruct>(messages[0].lParam), fat->data());
    EXPECT_EQ((*fat)[1].csFileName, "B.TXT");

    // A scan that found nothing, even one that hands over no array, still ends with one message of count 0.
    const auto none = sent([&] { engine::ReportCallback(event(report::kFinishedScan)); });
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].message, WM_SCAN_RESULTS);
    EXPECT_EQ(none[0].wParam, 0u);
    // After a finish with no array, fat() still answers with an empty array, not a null one.
    EXPECT_TRUE(CSalvorApp::instance().results().fat()->empty());
    KV_FreeMemory();
}

TEST_F(CallbackTest, ASingleFoundFileIsCompletedAndKeptForTheWindow) {
    const std::u16string name = u"photo.jpg";
    const std::u16string path = u"E:\\DCIM\\";
    ScanReport r;
    r.kind = "PHOTO.JPG";
    r.subKind = "10";
    r.path = "E:\\DCIM\\";
    r.startCluster = 0;  // no estimate without a start cluster
    r.folderFlag = 0x100;  // only the low byte is the flag
    r.sector = 1234;
    r.value = 64;
    r.longName = "photo.jpg";
    r.fileSize = 1000;
    r.driveLetter = 'E';
    // wName and wPath point into the local u16strings, which outlive the call. The record's
    // unicode fields must match them unit for unit.
    r.wName = name.c_str();
    r.wPath = path.c_str();
    const auto messages = sent([&] { engine::ReportCallback(r); });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_FOUND_ITEM);
    EXPECT_EQ(messages[0].wParam, kFoundFile);
    const FindFileStruct* f = record<FindFileStruct>(messages[0].lParam);
    EXPECT_EQ(f->csFileName, "PHOTO.JPG");
    EXPECT_EQ(f->csBitString, "10");
    EXPECT_EQ(f->csLongFileName, "E:\\DCIM\\PHOTO.JPG");  // the window takes it as the full path
    // The folder flag 0x100 has a low byte of 0, so the item counts as a file.
    EXPECT_EQ(f->bTypeOfFile, 0);
    EXPECT_EQ(f->uliSectorNo, 1234u);
    EXPECT_EQ(f->ulOffset, 64u);
    // With start cluster 0 no estimate runs and the condition is 101. The FAT chain, the temporary
    // path and the sector total are left empty or zero.
    EXPECT_EQ(f->iCondition, 101);
    EXPECT_EQ(f->csFATList, "");
    EXPECT_EQ(f->csTempFilePath, "");
    EXPECT_EQ(f->ulTotSecOfFile, 0u);
    EXPECT_EQ(f->unicodeFileName, name);
    EXPECT_EQ(f->unicodeFilePath, path);
    // The record is also kept in the app's results: one found file for this one report.
    EXPECT_EQ(CSalvorApp::instance().results().foundCount(), 1u);
}

TEST_F(CallbackTest, TheRecoverabilityComesFromTheScansPlugInUnderAFreeTargetName) {
    TempFolder folder("kv_unique");
    const fs::path previous = fs::current_path();
    // The target name is made unique in the current folder. The test therefore moves into a
    // temporary folder holding photo.jpg and photo1.jpg, which leaves photo2.jpg as the first free
    // name.
    fs::current_path(folder.path());
    std::ofstream("photo.jpg").close();
    std::ofstream("photo1.jpg").close();

    // Static so that the lambda, which captures nothing, can record the name it is given.
    static std::string target;
    // Bound to the session so the callback estimates through this plug-in. It echoes the start
    // cluster as the percentage, so 77 comes back as the condition. It also hands back a chain
    // with trailing blanks and a total of 2 sectors.
    auto plugIn = std::make_shared<engine::PlugIn>();
    plugIn->checkCrossLinks = [](uint64_t start, const char* name, uint64_t, uint16_t, uint16_t* percent,
                                 std::string* chain, uint64_t* sectors) {
        target = name;
        *percent = static_cast<uint16_t>(start);
        *chain = "- 9 - 10   ";
        *sectors = 2;
        return 0;
    };
    session->bind(plugIn);
    ScanReport r;
    r.kind = "PHOTO.JPG";
    r.longName = "photo.jpg";
    r.startCluster = 77;
    const auto messages = sent([&] { engine::ReportCallback(r); });
    // The folder is restored before any ASSERT can return early and leave the process inside the
    // temporary one.
    fs::current_path(previous);
    ASSERT_EQ(messages.size(), 1u);
    const FindFileStruct* f = record<FindFileStruct>(messages[0].lParam);
    EXPECT_EQ(target, "photo2.jpg");
    EXPECT_EQ(f->csTempFilePath, "photo2.jpg");
    EXPECT_EQ(f->iCondition, 77);
    EXPECT_EQ(f->ulTotSecOfFile, 2u);
    EXPECT_EQ(f->csFATList, "- 9 - 10");  // the whole chain, trailing blanks cut
}

TEST(UniqueTargetName, NumbersGoBeforeTheLastPointOrAtTheEnd) {
    // With photo.jpg and photo1.jpg taken, photo.jpg becomes photo2.jpg. With readme and readme1
    // taken, the number goes at the end, giving readme2. With a.b.c taken, the number goes before
    // the last point, giving a.b1.c. new.txt is free and is kept as it is.
    TempFolder folder("kv_unique_names");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    for (const char* name : {"photo.jpg", "photo1.jpg", "readme", "readme1", "a.b.c"}) std::ofstream(name).close();
    EXPECT_EQ(engine::uniqueTargetName("photo.jpg"), "photo2.jpg");
    EXPECT_EQ(engine::uniqueTargetName("readme"), "readme2");
    EXPECT_EQ(engine::uniqueTargetName("a.b.c"), "a.b1.c");
    EXPECT_EQ(engine::uniqueTargetName("new.txt"), "new.txt");
    // Only non-fatal EXPECTs come before this line, so the folder is always restored.
    fs::current_path(previous);
}

TEST(Utf16Fields, HoldAtMost259UnitsAndNeverHalfACharacter) {
    // A 300-unit name is cut to its first 259 units, and a null pointer gives an empty string.
    const std::u16string name300(300, u'a');
    EXPECT_EQ(engine::boundedUtf16(name300.c_str()), std::u16string(259, u'a'));
    EXPECT_EQ(engine::boundedUtf16(nullptr), u"");
    // A pair whose second half would be unit 260 is left out whole.
    std::u16string pairAtCut(258, u'a');
    // After 258 units, the emoji's surrogate pair would fill units 259 and 260. Both halves are
    // dropped, and the result is 258 units long, not 259.
    pairAtCut += u"\U0001F600tail";
    EXPECT_EQ(engine::boundedUtf16(pairAtCut.c_str()), std::u16string(258, u'a'));
    const std::u16string exact(259, u'b');
    // A name of exactly 259 units comes back unchanged.
    EXPECT_EQ(engine::boundedUtf16(exact.c_str()), exact);
}

// The same bound applies through the callback: the 300 x's of wName become 259 in unicodeFileName.
TEST_F(CallbackTest, AFoundFileWithA300UnitNameKeepsItsFirst259Units) {
    const std::u16string long300(300, u'x');
    ScanReport r;
    r.kind = "X.TXT";
    r.wName = long300.c_str();
    const auto messages = sent([&] { engine::ReportCallback(r); });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(record<FindFileStruct>(messages[0].lParam)->unicodeFileName, std::u16string(259, u'x'));
}

// ---- NTFS ----

class NtfsCallbackTest : public CallbackTest {
protected:
    // XDG_CONFIG_HOME is pointed at a temporary folder for the life of the fixture. The old value
    // is kept to be put back, and when there was none the destructor unsets the variable.
    NtfsCallbackTest() : config_("kv_ntfs_config") {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) previous_ = old;
        ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    }
    ~NtfsCallbackTest() override {
        if (previous_) ::setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    TempFolder config_;
    std::optional<std::string> previous_;
};

// NTFS reports carry their numbers in other fields: the file count in sizeOrCount and the step in
// countOrOffset. The end of a pass becomes a progress message with lParam 4.
TEST_F(NtfsCallbackTest, ReportsBecomeMessages) {
    NtfsScanReport count;
    count.kind = report::kFileCount;
    count.sizeOrCount = 6;
    NtfsScanReport passEnd;
    passEnd.kind = report::kProgress;
    passEnd.subKind = report::kPassEnd;
    NtfsScanReport step;
    step.kind = step.subKind = step.path = step.longName = step.imagePath = report::kStepUp;
    step.countOrOffset = 1;
    NtfsScanReport gone;
    gone.kind = report::kDisconnected;
    EXPECT_EQ(sent([&] { engine::NtfsReportCallback(count); }), (std::vector<Message>{{WM_FILE_COUNT, 6, 0}}));
    EXPECT_EQ(sent([&] { engine::NtfsReportCallback(passEnd); }), (std::vector<Message>{{WM_SCAN_PROGRESS, 0, 4}}));
    EXPECT_EQ(sent([&] { engine::NtfsReportCallback(step); }), (std::vector<Message>{{WM_SCAN_PROGRESS, 1, 0}}));
    EXPECT_EQ(sent([&] { engine::NtfsReportCallback(gone); }), (std::vector<Message>{{WM_DRIVE_DISCONNECTED, 0, 0}}));
}

TEST_F(NtfsCallbackTest, TheArrayIsBuiltFromTheEntriesInTheStoredSectorSize) {
    struct Case { std::optional<uint32_t> bytesPerSector; uint64_t size; uint64_t sectors; };
    // Bytes per sector comes from the stored BytesPerSec value, and a missing value or 0 behaves
    // as 512. So 513 bytes need 2 sectors at 512, fit in 1 at 4096, and size 0 needs 0.
    const Case cases[] = {{std::nullopt, 513, 2}, {512, 513, 2}, {0, 513, 2}, {4096, 513, 1}, {512, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Deleted first so a value written by an earlier case never carries into a case that
        // expects it missing.
        platform::regDeleteValue(platform::Hive::CurrentUser, "Software\\Kelvane", "BytesPerSec");
        if (c.bytesPerSector)
            platform::regWriteDword(platform::Hive::CurrentUser, "Software\\Kelvane", "BytesPerSec", *c.bytesPerSector);
        std::vector<NtfsScanEntry> entries(1);
        entries[0].name = "report.doc";
        entries[0].second = "1";
        entries[0].folderPath = "E:\\docs\\";
        // The whole 64-bit MFT reference is kept as the start cluster, high bits included.
        entries[0].mftReference = 0x1000000000077;
        entries[0].firstDataSector = 4096;
        entries[0].size = c.size;
        entries[0].driveLetter = 'E';
        entries[0].unicodeName = u"report.doc";
        NtfsScanReport finished;
        finished.kind = report::kFinishedScan;
        finished.results = &entries;
        const auto messages = sent([&] { engine::NtfsReportCallback(finished); });
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].message, WM_SCAN_RESULTS);
        EXPECT_EQ(messages[0].wParam, 1u);
        EXPECT_TRUE(entries.empty());  // the plug-in finds its vector empty
        const auto ntfs = CSalvorApp::instance().results().ntfs();
        ASSERT_EQ(ntfs->size(), 1u);
        const FindFileStruct& f = (*ntfs)[0];
        EXPECT_EQ(f.csFileName, "report.doc");
        EXPECT_EQ(f.csFilePath, "E:\\docs\\");
        EXPECT_EQ(f.ulStartClustNo, 0x1000000000077u);
        EXPECT_EQ(f.uliSectorNo, 4096u);
        EXPECT_EQ(f.ulTotSecOfFile, c.sectors);
        EXPECT_EQ(f.unicodeFileName, u"report.doc");
    }
    KV_FreeNTFSMemory();
}

// ---- Carving ----

SectorScanReport carveReport(const char* kind, uint32_t number = 0, uint64_t value = 0) {
    // Kind, number and value, with no carved vector, in the order of SectorScanReport's fields.
    return {kind, number, value, nullptr};
}

TEST_F(CallbackTest, SectorScanCallbackTurnsEachKindIntoItsMessages) {
    struct Case { const char* name; SectorScanReport report; std::vector<Message> expected; };
    // Kinds that are not carving kinds, kFinishedScan among them, send nothing from this callback.
    const Case cases[] = {
        {"range", carveReport(report::kSetRange, 0, 1000), {{WM_SCAN_RANGE, kRangeFat, 1000}}},
        {"step", carveReport(report::kSetStep, 0, 17), {{WM_SCAN_PROGRESS, 17, 0}}},
        {"disconnected", carveReport(report::kDisconnected), {{WM_DRIVE_DISCONNECTED, 0, 0}}},
        {"file count", carveReport(report::kFileCount, 4), {{WM_FILE_COUNT, 4, 0}}},
        {"anything else", carveReport("PHOTO.JPG", 1, 1), {}},
        {"no deleted-file kinds", carveReport(report::kFinishedScan), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sent([&] { engine::SectorScanCallback(c.report); }), c.expected);
    }
}

TEST(CarvedTypeTable, BoundariesOfEveryRun) {
    struct Case { uint64_t type; const char* extension; };
    // The cases sit on each edge of a run: 13 is named and 14 blank, while 20 and 21 are named
    // between blanks. 0x100000009 is blank, so the full 64-bit type is looked up; its low 32 bits
    // alone would read as 9 and give JPEG.
    const Case cases[] = {
        {0, "CRW"},   {9, "JPEG"},  {13, "MID"}, {14, ""},     {19, ""},    {20, "CR2"},  {21, "MOV"},
        {22, ""},     {29, ""},     {30, "SRF"}, {31, ""},     {79, ""},    {80, "MP3"},  {81, ""},
        {120, ""},    {121, "ARJ"}, {140, "URL"}, {141, "GZIP"}, {151, "3GPP"}, {152, "3GPP2"}, {160, "EPX"},
        {161, "DXF"}, {168, "C0"},  {172, "ENL"}, {173, ""},    {0x100000009, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::carvedTypeExtension(c.type), c.extension) << c.type;
}

TEST_F(CallbackTest, CheckFileNamesTheCarvedFileAndKeepsTheLastNameForUnknownTypes) {
    std::vector<std::string> names;
    // The name arrives as a pointer to a std::string in lParam.
    window.onMessage = [&](const Message& m) {
        if (m.message == WM_CARVED_FILE_NAME) names.push_back(*record<std::string>(m.lParam));
    };
    // Number 5 with type 0 is 5.CRW, and type 172 renames it 5.ENL. Number 6 with type 15, a blank
    // in the table, sends the last name again, 5.ENL. Number 17 with type 9 gives 17.JPEG.
    engine::SectorScanCallback(carveReport(report::kCheckFile, 5, 0));
    engine::SectorScanCallback(carveReport(report::kCheckFile, 5, 172));
    engine::SectorScanCallback(carveReport(report::kCheckFile, 6, 15));
    engine::SectorScanCallback(carveReport(report::kCheckFile, 17, 9));
    EXPECT_EQ(names, (std::vector<std::string>{"5.CRW", "5.ENL", "5.ENL", "17.JPEG"}));
}

TEST_F(CallbackTest, FinishedCarvingCopiesTheCarvedFilesAndLeavesThePlugInsVector) {
    const std::vector<CarvedFile> carved{{"E\\1.JPEG", 100, 4, 2000}, {"E\\2.PNG", 200, 1, 300},
                                         {"E\\3.ZIP", 300, 8, 4096}};
    SectorScanReport finished = carveReport(report::kFinishedCarve);
    finished.carved = &carved;
    // The vector handed over is const, so what the window receives is the app's own copy of it.
    const auto messages = sent([&] { engine::SectorScanCallback(finished); });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_CARVE_RESULTS);
    EXPECT_EQ(messages[0].wParam, 3u);
    const CarvedFile* first = record<CarvedFile>(messages[0].lParam);
    for (size_t i = 0; i < carved.size(); ++i) {
        EXPECT_EQ(first[i].name, carved[i].name);
        EXPECT_EQ(first[i].startSector, carved[i].startSector);
        EXPECT_EQ(first[i].sectorCount, carved[i].sectorCount);
        EXPECT_EQ(first[i].byteCount, carved[i].byteCount);
    }
    // The plug-in's own vector still holds its three entries after the copy.
    EXPECT_EQ(carved.size(), 3u);

    // A carving that found nothing: one message of count 0 and an empty array.
    const auto none = sent([&] { engine::SectorScanCallback(carveReport(report::kFinishedCarve)); });
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].wParam, 0u);
    EXPECT_TRUE(CSalvorApp::instance().results().carved()->empty());
    KV_FreeMemory();
}

// ---- Quick scan ----

QuickScanReport quickReport(const char* kind, uint64_t value = 0) {
    QuickScanReport r;
    r.kind = kind;
    // The report's value field holds 32 bits, so a larger value is cut to its low half.
    r.value = static_cast<uint32_t>(value);
    return r;
}

TEST_F(CallbackTest, QuickScanCallbackTurnsEachKindIntoItsMessages) {
    struct Case { const char* name; QuickScanReport report; std::vector<Message> expected; };
    const Case cases[] = {
        {"disconnected", quickReport(report::kDisconnected), {{WM_DRIVE_DISCONNECTED, 0, 0}}},
        {"file count", quickReport(report::kFileCount, 3), {{WM_FILE_COUNT, 3, 0}}},
        {"range", quickReport(report::kSetRange, 5000), {{WM_SCAN_RANGE, kRangeFat, 5000}}},
        // Steps carry the tag, so that no step value is read as a status.
        {"step", quickReport(report::kSetStep, 3), {{WM_SCAN_PROGRESS, kQuickStepTag, 3}}},
        {"other status", quickReport(report::kProgress), {}},
        {"anything else", quickReport("PHOTO.JPG"), {}},
        {"no deleted-file kinds", quickReport(report::kFinishedScan), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sent([&] { engine::QuickScanCallback(c.report); }), c.expected);
    }
}

FoundEntry kept(const std::string& shortName, uint8_t attr, uint16_t high, uint16_t low, uint32_t size,
                const std::string& longName = "", uint8_t ntCase = 0) {
    // Each caller passes 11 characters, the base padded to 8 and the extension to 3, copied into
    // the fixed short-name field. Every entry sits in E:\LOST0001\.
    FoundEntry e;
    e.bNtCase = ntCase;
    std::copy(shortName.begin(), shortName.end(), e.szShortName.begin());
    e.bAttr = attr;
    e.wClusterHigh = high;
    e.wClusterLow = low;
    e.ulFileSize = size;
    e.csLongName = longName;
    e.csFolder = "E:\\LOST0001\\";
    return e;
}

TEST(QuickEntryConversion, NamesStartsAndSectorCounts) {
    struct Case {
        const char* name;
        FoundEntry entry;
        uint64_t bytesPerSector;
        bool fat32;
        std::string expectedName;
        uint64_t start;
        uint8_t folder;
        uint64_t sectors;
    };
    // On FAT32, high word 0x0001 and low word 0x2345 start at 0x12345, and 1000 bytes at 512 a
    // sector take 2 sectors. A first byte of 0xE5 shows as '~' unless a long name replaces the
    // short one. Attribute 0x10 sets the folder flag. Off FAT32 the high word is ignored, so
    // 0x1234:9 starts at 9. A sector size of 0 gives 0 sectors. Case mark 0x18 lowers base and
    // extension, and 0x08 lowers the base alone.
    const Case cases[] = {
        {"8.3 file", kept("PHOTO   JPG", 0x20, 0x0001, 0x2345, 1000), 512, true, "PHOTO.JPG", 0x12345, 0, 2},
        {"deleted", kept("\xE5HOTO   JPG", 0x20, 0, 5, 512), 512, true, "~HOTO.JPG", 5, 0, 1},
        {"deleted with long name", kept("\xE5HOTO   JPG", 0x20, 0, 5, 0, "Photo of me.jpg"), 512, true,
         "Photo of me.jpg", 5, 0, 0},
        {"no extension", kept("README     ", 0x20, 0, 7, 1), 512, true, "README", 7, 0, 1},
        {"folder", kept("DCIM       ", 0x10, 0, 3, 0), 512, true, "DCIM", 3, 1, 0},
        // As the plug-in names it in the paths of the files inside it.
        {"folder with extension", kept("PHOTOS  OLD", 0x10, 0, 3, 0), 512, true, "PHOTOS.OLD", 3, 1, 0},
        {"code page 437", kept("\x82T\x90     TXT", 0x20, 0, 8, 10), 512, true, "\xC3\xA9T\xC3\x89.TXT", 8, 0, 1},
        // A high word of 0x8000 is no negative cluster; FAT12 and FAT16 keep other data there.
        {"high word set", kept("BIG     BIN", 0x20, 0x8000, 1, 0), 512, true, "BIG.BIN", 0x80000001, 0, 0},
        {"FAT16 high word", kept("OLD     BIN", 0x20, 0x1234, 9, 0), 512, false, "OLD.BIN", 9, 0, 0},
        {"no sector size", kept("A       B  ", 0x20, 0, 2, 4096), 0, true, "A.B", 2, 0, 0},
        // Names that Linux tools write in lower case are stored upper case with case marks.
        {"lower-case name", kept("INNER   TXT", 0x20, 0, 4, 1, "", 0x18), 512, true, "inner.txt", 4, 0, 1},
        {"lower-case base, deleted", kept("\xE5NNER   TXT", 0x20, 0, 4, 1, "", 0x08), 512, true, "~nner.TXT", 4, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuickScanEntry q = engine::quickEntryFromFat(c.entry, c.bytesPerSector, c.fat32);
        EXPECT_EQ(q.name, c.expectedName);
        EXPECT_EQ(q.start, c.start);
        EXPECT_EQ(q.folderFlag, c.folder);
        EXPECT_EQ(q.sectorCount, c.sectors);
        EXPECT_EQ(q.folderPath, "E:\\LOST0001\\");
        // The long name is never copied into the result's own longName field, even where it became
        // the name.
        EXPECT_EQ(q.longName, "");
    }
}

TEST_F(CallbackTest, QuickScanResultsArriveAsOneArrayInThePlugInsOrder) {
    std::vector<FoundEntry> entries{kept("PHOTO   JPG", 0x20, 0, 2, 1000), kept("DCIM       ", 0x10, 0, 3, 0),
                                    kept("NOTES   TXT", 0x20, 0, 4, 10)};
    // The three FAT kinds are handled alike: three entries in the plug-in's order, with the folder
    // between the two files.
    for (const char* kind : {report::kQuickFat32, report::kQuickFat16, report::kQuickFat12}) {
        SCOPED_TRACE(kind);
        QuickScanReport finished = quickReport(kind);
        finished.bytesPerSector = 512;
        finished.fatEntries = &entries;
        const auto messages = sent([&] { engine::QuickScanCallback(finished); });
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].message, WM_QUICK_RESULTS);
        EXPECT_EQ(messages[0].wParam, 3u);
        const QuickScanEntry* first = record<QuickScanEntry>(messages[0].lParam);
        EXPECT_EQ(first[0].name, "PHOTO.JPG");
        EXPECT_EQ(first[1].name, "DCIM");
        EXPECT_EQ(first[2].name, "NOTES.TXT");
        EXPECT_EQ(first[2].start, 4u);
    }

    // NTFS entries bring a name, folder, start and size. The result keeps size 700 but gives no
    // sector count and no folder flag.
    std::vector<NtfsQuickEntry> ntfs{{"a.doc", "E:\\x\\", 4096, 700}, {"b.doc", "E:\\y\\", 8192, 0}};
    QuickScanReport finishedNtfs = quickReport(report::kFinishedQuickNtfs);
    finishedNtfs.ntfsEntries = &ntfs;
    const auto messages = sent([&] { engine::QuickScanCallback(finishedNtfs); });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wParam, 2u);
    const auto quick = CSalvorApp::instance().results().quick();
    ASSERT_EQ(quick->size(), 2u);
    EXPECT_EQ((*quick)[1].name, "b.doc");
    EXPECT_EQ((*quick)[1].folderPath, "E:\\y\\");
    EXPECT_EQ((*quick)[1].start, 8192u);
    EXPECT_EQ((*quick)[0].size, 700u);
    EXPECT_EQ((*quick)[0].sectorCount, 0u);
    EXPECT_EQ((*quick)[0].folderFlag, 0);

    // No vector at all: an empty array.
    EXPECT_EQ(sent([&] { engine::QuickScanCallback(quickReport(report::kQuickFat32)); }).at(0).wParam, 0u);
    KV_FreeQuickMemory();
}

TEST_F(CallbackTest, ANewCarvingOrQuickScanFreesTheArrayItReplaces) {
    const std::vector<CarvedFile> carved{{"E\\1.JPEG", 100, 4, 2000}};
    SectorScanReport finished = carveReport(report::kFinishedCarve);
    finished.carved = &carved;
    engine::SectorScanCallback(finished);
    // A weak_ptr to the first array expires once the next finish replaces it, so nothing else kept
    // the old array alive.
    std::weak_ptr<const std::vector<CarvedFile>> firstCarving = CSalvorApp::instance().results().carved();
    engine::SectorScanCallback(finished);
    EXPECT_TRUE(firstCarving.expired());

    std::vector<FoundEntry> entries{kept("PHOTO   JPG", 0x20, 0, 2, 1000)};
    QuickScanReport quick = quickReport(report::kQuickFat32);
    quick.fatEntries = &entries;
    engine::QuickScanCallback(quick);
    std::weak_ptr<const std::vector<QuickScanEntry>> firstQuick = CSalvorApp::instance().results().quick();
    engine::QuickScanCallback(quick);
    EXPECT_TRUE(firstQuick.expired());
    KV_FreeMemory();
    KV_FreeQuickMemory();
}

// ---- The progress gate ----

TEST(ProgressGate, AFastScanSendsAFewBatchesAndAlwaysItsLastStepBeforeTheResults) {
    RecordingWindow window;
    CSalvorApp::instance().Initialise(window.handle(), "");
    // The gate reads the time through this lambda, so the test moves `now` by hand, starting from
    // the clock's epoch.
    auto now = engine::ProgressGate::Clock::time_point{};
    engine::ProgressGate gate(std::chrono::milliseconds(50), [&] { return now; });
    // Ten thousand steps and counts over one simulated second.
    for (uint64_t step = 1; step <= 10000; ++step) {
        gate.post(engine::ProgressGate::kStep, WM_SCAN_PROGRESS, step, 0);
        if (step % 100 == 0) gate.post(engine::ProgressGate::kCount, WM_FILE_COUNT, step / 100, 0);
        // At 100 µs per step, the 10000 steps span one simulated second, with a count posted every
        // 100 steps.
        now += std::chrono::microseconds(100);
    }
    // Flushing sends what the gate still holds, step 10000 and count 100, ahead of the results.
    gate.flush();
    CSalvorApp::instance().report(WM_SCAN_RESULTS, 100, 0);
    CSalvorApp::instance().Initialise(0, "");

    const auto& messages = window.messages();
    // One second at one batch per 50 ms allows at most 21 batches of a step and a count each. Add
    // the last three messages checked below.
    EXPECT_LE(messages.size(), 2u * 21 + 3);  // one batch every 50 ms at most
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[messages.size() - 3], (Message{WM_SCAN_PROGRESS, 10000, 0}));
    EXPECT_EQ(messages[messages.size() - 2], (Message{WM_FILE_COUNT, 100, 0}));
    EXPECT_EQ(messages.back(), (Message{WM_SCAN_RESULTS, 100, 0}));
    // Positions only ever rise.
    uint64_t last = 0;
    for (const Message& m : messages) {
        if (m.message != WM_SCAN_PROGRESS) continue;
        EXPECT_GT(m.wParam, last);
        last = m.wParam;
    }
}

TEST(ProgressGate, AStepAfterAQuietSpellGoesOutAtOnce) {
    RecordingWindow window;
    CSalvorApp::instance().Initialise(window.handle(), "");
    auto now = engine::ProgressGate::Clock::time_point{};
    engine::ProgressGate gate(std::chrono::milliseconds(50), [&] { return now; });
    // The first step goes out at once. The second falls within 50 ms of the first and is held.
    gate.post(engine::ProgressGate::kStep, WM_SCAN_PROGRESS, 1, 0);
    gate.post(engine::ProgressGate::kStep, WM_SCAN_PROGRESS, 2, 0);  // held
    now += std::chrono::milliseconds(60);
    // Sixty ms later, step 3 goes out straight away and takes the place of the held step 2, which
    // is never sent; no flush is needed.
    gate.post(engine::ProgressGate::kStep, WM_SCAN_PROGRESS, 3, 0);
    // Detached before the check so nothing more reaches the window.
    CSalvorApp::instance().Initialise(0, "");
    EXPECT_EQ(window.messages(), (std::vector<Message>{{WM_SCAN_PROGRESS, 1, 0}, {WM_SCAN_PROGRESS, 3, 0}}));
}

}  // namespace
}  // namespace kv::test
