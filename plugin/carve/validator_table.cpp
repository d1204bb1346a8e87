// The rows of ValidatorTable. A type code without a row is measured by the gap rule on a drive and dropped on
// a physical disk (the engine's parameters say which).
#include "carve/validator_table.h"

#include <array>
#include <vector>

#include "carve/validators/validators.h"

namespace kv::carve {

namespace {

// Each row ties a type code to its measure, "CHECK_FILE" number, form and name text; fields left
// out stay null, so BMP alone sets both a start test and a header size, AVI has a header size
// without a start test, TIFF alone a check-file function, and PDF, PDFFF and AI their pass notes.
// Codes share measures: CheckZip for ZIP and JAR, CheckPdf for PDF, PDFFF and AI, CheckC0x with
// 168 for C01 to C07. XLS, DXF, DBC and OLEs are Never rows, ending the candidate before them
// uncarved; CR2 takes the gap at the scan's end only.
constexpr std::array kRows{
    ValidatorRow{"JPEG", 9, CheckJpeg, Form::Structure, "JPEG", JpegStart},
    ValidatorRow{"BMP", kNoCheckFile, MeasureHeader, Form::Header, "BMP", BmpStart, BmpHeaderSize},
    ValidatorRow{"AVI", kNoCheckFile, MeasureHeader, Form::Header, "AVI", nullptr, RiffHeaderSize},
    ValidatorRow{"EXE", kNoCheckFile, CheckExe, Form::Structure, "EXE", ExeStart},
    ValidatorRow{"TIFF", kNoCheckFile, CheckTiff, Form::Structure, "TIFF", nullptr, nullptr, TiffCheckFile},
    ValidatorRow{"RAF", kNoCheckFile, CheckRaf, Form::Structure, "RAF"},
    ValidatorRow{"MRW", kNoCheckFile, CheckMrw, Form::Structure, "MRW"},
    ValidatorRow{"X3F", 5, CheckX3f, Form::Structure, "X3F"},
    ValidatorRow{"CRW", 0, CheckCrw, Form::Structure, "CRW"},
    ValidatorRow{"PNG", 8, CheckPng, Form::Structure, "PNG"},
    ValidatorRow{"GIF", kNoCheckFile, CheckGif, Form::Structure, "GIF"},
    ValidatorRow{"ZIP", 7, CheckZip, Form::Structure, "ZIP"},
    ValidatorRow{"RAR", 6, CheckRar, Form::Structure, "RAR"},
    ValidatorRow{"PDF", 12, CheckPdf, Form::Structure, "PDF", nullptr, nullptr, nullptr, NotePdf},
    ValidatorRow{"PDFFF", 12, CheckPdf, Form::Structure, "PDFFF", nullptr, nullptr, nullptr, NotePdf},
    ValidatorRow{"HTML", 11, CheckHtml, Form::Structure, "HTML"},
    ValidatorRow{"MID", 13, CheckMid, Form::Structure, "MID"},
    ValidatorRow{"WMF", kNoCheckFile, CheckWmf, Form::Structure, "WMF"},
    ValidatorRow{"CAB", kNoCheckFile, CheckCab, Form::Structure, "CAB"},
    ValidatorRow{"DBX", kNoCheckFile, CheckDbx, Form::Structure, "DBX"},
    ValidatorRow{"J6I", kNoCheckFile, MeasureJ6i, Form::Structure, "J6I"},
    ValidatorRow{"MOV", 21, CheckMov, Form::Structure, "MOV"},
    ValidatorRow{"M4B", 134, CheckM4b, Form::Structure, "M4B"},
    ValidatorRow{"3GPP", 151, Check3gpp, Form::Structure, "3GPP"},
    ValidatorRow{"3GPP2", 152, Check3gpp2, Form::Structure, "3GPP2"},
    ValidatorRow{"OFF", kNoCheckFile, CheckOff, Form::Structure, "OFF"},
    ValidatorRow{"VSS", 145, CheckVss, Form::Structure, "VSS"},
    ValidatorRow{"VSD", 146, CheckVsd, Form::Structure, "VSD"},
    ValidatorRow{"VST", 147, CheckVst, Form::Structure, "VST"},
    ValidatorRow{"MP3", 80, CheckMp3, Form::Structure, "MP3"},
    ValidatorRow{"XMP", 11, CheckXmp, Form::Structure, "XMP"},
    ValidatorRow{"DWG", 163, CheckDwg, Form::Structure, "DWG"},
    ValidatorRow{"XLS", kNoCheckFile, CheckNothing, Form::Never, "XLS"},
    ValidatorRow{"DXF", kNoCheckFile, CheckNothing, Form::Never, "DXF"},
    ValidatorRow{"DBC", kNoCheckFile, CheckNothing, Form::Never, "DBC"},
    ValidatorRow{"OLEs", kNoCheckFile, CheckNothing, Form::Never, "OLEs"},
    ValidatorRow{"CR2", kNoCheckFile, CheckNothing, Form::GapAtEnd, "CR2"},
    // Measured by the marker that ends them.
    ValidatorRow{"ARJ", 121, CheckArj, Form::Structure, "ARJ"},
    ValidatorRow{"MP1", 122, CheckMp1, Form::Structure, "MP1"},
    ValidatorRow{"M1V", 123, CheckM1v, Form::Structure, "M1V"},
    ValidatorRow{"FBX", 124, CheckFbx, Form::Structure, "FBX"},
    ValidatorRow{"EML", 125, CheckEml, Form::Structure, "EML"},
    ValidatorRow{"HLP", 127, CheckHlp, Form::Structure, "HLP"},
    ValidatorRow{"LWP", 128, CheckLwp, Form::Structure, "LWP"},
    ValidatorRow{"LSO", 135, CheckLso, Form::Structure, "LSO"},
    ValidatorRow{"ASX", 136, CheckAsx, Form::Structure, "ASX"},
    ValidatorRow{"BKF", 137, CheckBkf, Form::Structure, "BKF"},
    ValidatorRow{"MIDI", 143, CheckMidi, Form::Structure, "MIDI"},
    ValidatorRow{"MBX", 144, CheckMbx, Form::Structure, "MBX"},
    ValidatorRow{"RA", 149, CheckRa, Form::Structure, "RA"},
    ValidatorRow{"PRM", 153, CheckPrm, Form::Structure, "PRM"},
    ValidatorRow{"EMF", 155, CheckEmf, Form::Structure, "EMF"},
    ValidatorRow{"FH11", 156, CheckFh11, Form::Structure, "FH11"},
    ValidatorRow{"FH9", 158, CheckFh9, Form::Structure, "FH9"},
    ValidatorRow{"FH8", 159, CheckFh8, Form::Structure, "FH8"},
    ValidatorRow{"EPX", 160, CheckEpx, Form::Structure, "EPX"},
    ValidatorRow{"XAR", 162, CheckXar, Form::Structure, "XAR"},
    ValidatorRow{"SWI", 167, CheckSwi, Form::Structure, "SWI"},
    ValidatorRow{"C01", 168, CheckC0x, Form::Structure, "C01"},
    ValidatorRow{"C02", 168, CheckC0x, Form::Structure, "C02"},
    ValidatorRow{"C03", 168, CheckC0x, Form::Structure, "C03"},
    ValidatorRow{"C04", 168, CheckC0x, Form::Structure, "C04"},
    ValidatorRow{"C05", 168, CheckC0x, Form::Structure, "C05"},
    ValidatorRow{"C06", 168, CheckC0x, Form::Structure, "C06"},
    ValidatorRow{"C07", 168, CheckC0x, Form::Structure, "C07"},
    ValidatorRow{"SCX", 169, CheckScx, Form::Structure, "SCX"},
    ValidatorRow{"LDF", 171, CheckLdf, Form::Structure, "LDF"},
    // Along their chunks.
    ValidatorRow{"RM", 142, CheckRm, Form::Structure, "RM"},
    ValidatorRow{"JP2", 157, CheckJp2, Form::Structure, "JP2"},
    // gzip by its deflate stream and trailer, a Java archive as the ZIP it is, Illustrator as the PDF it is.
    ValidatorRow{"GZ", 139, CheckGzip, Form::Structure, "GZ"},
    ValidatorRow{"GZIP", 141, CheckGzip, Form::Structure, "GZIP"},
    ValidatorRow{"JAR", 138, CheckZip, Form::Structure, "JAR"},
    ValidatorRow{"AI", 150, CheckPdf, Form::Structure, "AI", nullptr, nullptr, nullptr, NotePdf},
    // By a field of the first sector.
    ValidatorRow{"NSF", 126, CheckNsf, Form::Structure, "NSF"},
    ValidatorRow{"RPT", 129, CheckRpt, Form::Structure, "RPT"},
    ValidatorRow{"WRI", 130, CheckWri, Form::Structure, "WRI"},
    ValidatorRow{"AIF", 131, CheckAif, Form::Structure, "AIF"},
    ValidatorRow{"AIFF", 132, CheckAiff, Form::Structure, "AIFF"},
    ValidatorRow{"DVF", 133, CheckDvf, Form::Structure, "DVF"},
    ValidatorRow{"MDX", 148, CheckMdx, Form::Structure, "MDX"},
    ValidatorRow{"QBB", 170, CheckQbb, Form::Structure, "QBB"},
    ValidatorRow{"ENL", 172, CheckEnl, Form::Structure, "ENL"},
    ValidatorRow{"SWF", 165, CheckSwf, Form::Structure, "SWF"},
    ValidatorRow{"CDR", 166, CheckCdr, Form::Structure, "CDR"},
    ValidatorRow{"URL", 140, CheckUrl, Form::Structure, "URL"},
};

// The NTFS engine's rows, derived from the rows above so that a new row serves both engines.
const std::vector<ValidatorRow>& ntfsRows() {
    // Built on the first call only, as a function-local static, then handed out by reference for
    // the rest of the program.
    static const std::vector<ValidatorRow> rows = [] {
        // Each pair renames a row's code and type text together: the PNG row becomes png, so a
        // signature coded "PNG" finds no row under RowSet::Ntfs and is handled as a code without a
        // row.
        constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kLowerCase{
            {{"PNG", "png"}, {"ZIP", "zip"}, {"MRW", "mrw"}, {"RAF", "raf"}, {"XLS", "xls"}}};
        std::vector<ValidatorRow> out;
        // Each row is copied by value out of the constexpr array, so its string_views can be
        // pointed at the lower-case literals, which are static and outlive the vector, while kRows
        // stays as it is.
        for (ValidatorRow row : kRows) {
            // Skipping these three rows leaves their codes without a row in the NTFS set; the
            // other rows keep their kRows order.
            if (row.code == "PDFFF" || row.code == "CR2" || row.code == "OLEs") continue;
            for (const auto& [upper, lower] : kLowerCase)
                if (row.code == upper) row.code = row.typeText = lower;
            out.push_back(row);
        }
        return out;
    }();
    return rows;
}

}  // namespace

// Both answers view static storage that lives as long as the program, so the span may be kept; any
// set other than RowSet::Ntfs gives kRows.
std::span<const ValidatorRow> ValidatorTable(RowSet set) {
    // The NTFS rows are built on this first call if no earlier call built them.
    if (set == RowSet::Ntfs) return ntfsRows();
    return kRows;
}

// A linear walk comparing codes exactly and case-sensitively, first match wins: "png" finds a row
// under RowSet::Ntfs but none under RowSet::Fat, whose row is "PNG". The pointer stays valid for
// the program's life; null means no row.
const ValidatorRow* FindValidatorRow(std::string_view code, RowSet set) {
    for (const ValidatorRow& row : ValidatorTable(set))
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace kv::carve
