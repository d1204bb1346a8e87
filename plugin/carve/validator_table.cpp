// The rows of ValidatorTable. A type code without a row is measured by the gap rule on a drive and dropped on
// a physical disk (the engine's parameters say which).
#include "carve/validator_table.h"

#include <array>

#include "carve/validators/validators.h"

namespace kv::carve {

namespace {

constexpr std::array kRows{
    ValidatorRow{"JPEG", 9, CheckJpeg, Form::Structure, "JPEG", JpegStart},
    ValidatorRow{"BMP", kNoCheckFile, MeasureHeader, Form::Header, "BMP", BmpStart, BmpHeaderSize},
    ValidatorRow{"AVI", kNoCheckFile, MeasureHeader, Form::Header, "AVI", nullptr, RiffHeaderSize},
    ValidatorRow{"EXE", kNoCheckFile, CheckExe, Form::Structure, "EXE", ExeStart},
    ValidatorRow{"TIFF", kNoCheckFile, CheckTiff, Form::Structure, "TIFF"},
    ValidatorRow{"RAF", kNoCheckFile, CheckRaf, Form::Structure, "RAF"},
    ValidatorRow{"MRW", kNoCheckFile, CheckMrw, Form::Structure, "MRW"},
    ValidatorRow{"X3F", 5, CheckX3f, Form::Structure, "X3F"},
    ValidatorRow{"CRW", 0, CheckCrw, Form::Structure, "CRW"},
    ValidatorRow{"PNG", 8, CheckPng, Form::Structure, "PNG"},
    ValidatorRow{"GIF", kNoCheckFile, CheckGif, Form::Structure, "GIF"},
    ValidatorRow{"ZIP", 7, CheckZip, Form::Structure, "ZIP"},
    ValidatorRow{"RAR", 6, CheckRar, Form::Structure, "RAR"},
    ValidatorRow{"PDF", 12, CheckPdf, Form::Structure, "PDF"},
    ValidatorRow{"PDFFF", 12, CheckPdf, Form::Structure, "PDFFF"},
    ValidatorRow{"HTML", 11, CheckHtml, Form::Structure, "HTML"},
    ValidatorRow{"MID", 13, CheckMid, Form::Structure, "MID"},
    ValidatorRow{"WMF", kNoCheckFile, CheckWmf, Form::Structure, "WMF"},
    ValidatorRow{"CAB", kNoCheckFile, CheckCab, Form::Structure, "CAB"},
    ValidatorRow{"DBX", kNoCheckFile, CheckDbx, Form::Structure, "DBX"},
    ValidatorRow{"J6I", kNoCheckFile, MeasureJ6i, Form::Structure, "J6I"},
    ValidatorRow{"XLS", kNoCheckFile, CheckNothing, Form::Never, "XLS"},
    ValidatorRow{"DXF", kNoCheckFile, CheckNothing, Form::Never, "DXF"},
    ValidatorRow{"DBC", kNoCheckFile, CheckNothing, Form::Never, "DBC"},
    ValidatorRow{"OLEs", kNoCheckFile, CheckNothing, Form::Never, "OLEs"},
    ValidatorRow{"CR2", kNoCheckFile, CheckNothing, Form::GapAtEnd, "CR2"},
};

}  // namespace

std::span<const ValidatorRow> ValidatorTable() { return kRows; }

const ValidatorRow* FindValidatorRow(std::string_view code) {
    for (const ValidatorRow& row : kRows)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace kv::carve
