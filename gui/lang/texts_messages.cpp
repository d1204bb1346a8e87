// The message boxes and the new-name dialog, in thirteen languages.
#include "lang/texts.h"

namespace kv::lang {
namespace {

// Entries by language number: en, de, zh_CN, zh_TW, cs, fr, it, ja, ko, pl, ru, es, tr.
const TextRow kRows[] = {
    {"g_Cannotsavethefiles", &TLangTables::g_Cannotsavethefiles, {
        u"Can not save the files due to insufficient memory in the selected drive. Please deselect some of the files or select different drive to save files.",  // en
        u"Can not save the files due to insufficient memory in the selected drive. Please deselect some of the files or select different drive to save files.",  // de
        u"Can not save the files due to insufficient memory in the selected drive. Please deselect some of the files or select different drive to save files.",  // zh_CN
        u"Can not save the files due to insufficient memory in the selected drive. Please deselect some of the files or select different drive to save files.",  // zh_TW
        u"Can not save the files due to insufficient memory in the selected drive. Please deselect some of the files or select different drive to save files.",  // cs
        u"Can not save the files due to insufficient memory in the selected drive. Please deselect some of the files or select different drive to save files.",  // fr
        u"Can not save the files due to insufficient memory in the selected drive. Please deselect some of the files or select different drive to save files.",  // it
        u"Can not save the files due to insufficient memory in the selected drive. Please deselect some of the files or select different drive to save files.",  // ja
        u"Can not save the files due to insufficient memory in the selected drive. Please deselect some of the files or select different drive to save files.",  // ko
        u"Can not save the files due to insufficient memory in the selected drive. Please deselect some of the files or select different drive to save files.",  // pl
        u"Can not save the files due to insufficient memory in the selected drive. Please deselect some of the files or select different drive to save files.",  // ru
        u"Can not save the files due to insufficient memory in the selected drive. Please deselect some of the files or select different drive to save files.",  // es
        u"Can not save the files due to insufficient memory in the selected drive. Please deselect some of the files or select different drive to save files.",  // tr
    }},
    {"g_Pleaseselect", &TLangTables::g_Pleaseselect, {
        u"Please select a valid folder",  // en
        u"Please select a valid folder",  // de
        u"Please select a valid folder",  // zh_CN
        u"Please select a valid folder",  // zh_TW
        u"Please select a valid folder",  // cs
        u"Please select a valid folder",  // fr
        u"Please select a valid folder",  // it
        u"Please select a valid folder",  // ja
        u"Please select a valid folder",  // ko
        u"Please select a valid folder",  // pl
        u"Please select a valid folder",  // ru
        u"Please select a valid folder",  // es
        u"Please select a valid folder",  // tr
    }},
    {"g_DriveisDisconnected", &TLangTables::g_DriveisDisconnected, {
        u"Drive is Disconnected",  // en
        u"Drive is Disconnected",  // de
        u"Drive is Disconnected",  // zh_CN
        u"Drive is Disconnected",  // zh_TW
        u"Drive is Disconnected",  // cs
        u"Drive is Disconnected",  // fr
        u"Drive is Disconnected",  // it
        u"Drive is Disconnected",  // ja
        u"Drive is Disconnected",  // ko
        u"Drive is Disconnected",  // pl
        u"Drive is Disconnected",  // ru
        u"Drive is Disconnected",  // es
        u"Drive is Disconnected",  // tr
    }},
    {"g_Pleaseentervalidpath", &TLangTables::g_Pleaseentervalidpath, {
        u"Please enter valid path",  // en
        u"Please enter valid path",  // de
        u"Please enter valid path",  // zh_CN
        u"Please enter valid path",  // zh_TW
        u"Please enter valid path",  // cs
        u"Please enter valid path",  // fr
        u"Please enter valid path",  // it
        u"Please enter valid path",  // ja
        u"Please enter valid path",  // ko
        u"Please enter valid path",  // pl
        u"Please enter valid path",  // ru
        u"Please enter valid path",  // es
        u"Please enter valid path",  // tr
    }},
    {"g_Donotemptynewfilename", &TLangTables::g_Donotemptynewfilename, {
        u"Do not empty new filename.",  // en
        u"Do not empty new filename.",  // de
        u"Do not empty new filename.",  // zh_CN
        u"Do not empty new filename.",  // zh_TW
        u"Do not empty new filename.",  // cs
        u"Do not empty new filename.",  // fr
        u"Do not empty new filename.",  // it
        u"Do not empty new filename.",  // ja
        u"Do not empty new filename.",  // ko
        u"Do not empty new filename.",  // pl
        u"Do not empty new filename.",  // ru
        u"Do not empty new filename.",  // es
        u"Do not empty new filename.",  // tr
    }},
    {"g_Doyouwanttoreplace", &TLangTables::g_Doyouwanttoreplace, {
        u"Do you want to replace?",  // en
        u"Do you want to replace?",  // de
        u"Do you want to replace?",  // zh_CN
        u"Do you want to replace?",  // zh_TW
        u"Do you want to replace?",  // cs
        u"Do you want to replace?",  // fr
        u"Do you want to replace?",  // it
        u"Do you want to replace?",  // ja
        u"Do you want to replace?",  // ko
        u"Do you want to replace?",  // pl
        u"Do you want to replace?",  // ru
        u"Do you want to replace?",  // es
        u"Do you want to replace?",  // tr
    }},
    {"g_SaveSucceeded", &TLangTables::g_SaveSucceeded, {
        u"Save Succeeded",  // en
        u"Save Succeeded",  // de
        u"Save Succeeded",  // zh_CN
        u"Save Succeeded",  // zh_TW
        u"Save Succeeded",  // cs
        u"Save Succeeded",  // fr
        u"Save Succeeded",  // it
        u"Save Succeeded",  // ja
        u"Save Succeeded",  // ko
        u"Save Succeeded",  // pl
        u"Save Succeeded",  // ru
        u"Save Succeeded",  // es
        u"Save Succeeded",  // tr
    }},
    {"g_Youhavenotselectedanyfilestosave", &TLangTables::g_Youhavenotselectedanyfilestosave, {
        u"You have not selected any files to save.",  // en
        u"You have not selected any files to save.",  // de
        u"You have not selected any files to save.",  // zh_CN
        u"You have not selected any files to save.",  // zh_TW
        u"You have not selected any files to save.",  // cs
        u"You have not selected any files to save.",  // fr
        u"You have not selected any files to save.",  // it
        u"You have not selected any files to save.",  // ja
        u"You have not selected any files to save.",  // ko
        u"You have not selected any files to save.",  // pl
        u"You have not selected any files to save.",  // ru
        u"You have not selected any files to save.",  // es
        u"You have not selected any files to save.",  // tr
    }},
    {"g_IncompleteFilenameforSearching", &TLangTables::g_IncompleteFilenameforSearching, {
        u"Incomplete Filename for Searching.",  // en
        u"Incomplete Filename for Searching.",  // de
        u"Incomplete Filename for Searching.",  // zh_CN
        u"Incomplete Filename for Searching.",  // zh_TW
        u"Incomplete Filename for Searching.",  // cs
        u"Incomplete Filename for Searching.",  // fr
        u"Incomplete Filename for Searching.",  // it
        u"Incomplete Filename for Searching.",  // ja
        u"Incomplete Filename for Searching.",  // ko
        u"Incomplete Filename for Searching.",  // pl
        u"Incomplete Filename for Searching.",  // ru
        u"Incomplete Filename for Searching.",  // es
        u"Incomplete Filename for Searching.",  // tr
    }},
    {"g_Filesizeforsearchingmustbeintegervalueonly", &TLangTables::g_Filesizeforsearchingmustbeintegervalueonly, {
        u"File size for searching must be integer value only.",  // en
        u"File size for searching must be integer value only.",  // de
        u"File size for searching must be integer value only.",  // zh_CN
        u"File size for searching must be integer value only.",  // zh_TW
        u"File size for searching must be integer value only.",  // cs
        u"File size for searching must be integer value only.",  // fr
        u"File size for searching must be integer value only.",  // it
        u"File size for searching must be integer value only.",  // ja
        u"File size for searching must be integer value only.",  // ko
        u"File size for searching must be integer value only.",  // pl
        u"File size for searching must be integer value only.",  // ru
        u"File size for searching must be integer value only.",  // es
        u"File size for searching must be integer value only.",  // tr
    }},
    {"g_IncompleteFileSizeforSearching", &TLangTables::g_IncompleteFileSizeforSearching, {
        u"Incomplete FileSize for Searching.",  // en
        u"Incomplete FileSize for Searching.",  // de
        u"Incomplete FileSize for Searching.",  // zh_CN
        u"Incomplete FileSize for Searching.",  // zh_TW
        u"Incomplete FileSize for Searching.",  // cs
        u"Incomplete FileSize for Searching.",  // fr
        u"Incomplete FileSize for Searching.",  // it
        u"Incomplete FileSize for Searching.",  // ja
        u"Incomplete FileSize for Searching.",  // ko
        u"Incomplete FileSize for Searching.",  // pl
        u"Incomplete FileSize for Searching.",  // ru
        u"Incomplete FileSize for Searching.",  // es
        u"Incomplete FileSize for Searching.",  // tr
    }},
};

}  // namespace

std::span<const TextRow> messageTexts() { return kRows; }

namespace {

// The texts SetCaptions fills itself, anew on each of its calls.
const TextRow kCaptionRows[] = {
    {"g_AdvancedScanrecoveredfilesdonothavefilesdatesYoucannotsearchbydate", &TLangTables::g_AdvancedScanrecoveredfilesdonothavefilesdatesYoucannotsearchbydate, {
        u"Advanced Scan recovered files do not have files dates. You cannot search by date.",  // en
        u"Advanced Scan recovered files do not have files dates. You cannot search by date.",  // de
        u"Advanced Scan recovered files do not have files dates. You cannot search by date.",  // zh_CN
        u"Advanced Scan recovered files do not have files dates. You cannot search by date.",  // zh_TW
        u"Advanced Scan recovered files do not have files dates. You cannot search by date.",  // cs
        u"Advanced Scan recovered files do not have files dates. You cannot search by date.",  // fr
        u"Advanced Scan recovered files do not have files dates. You cannot search by date.",  // it
        u"Advanced Scan recovered files do not have files dates. You cannot search by date.",  // ja
        u"Advanced Scan recovered files do not have files dates. You cannot search by date.",  // ko
        u"Advanced Scan recovered files do not have files dates. You cannot search by date.",  // pl
        u"Advanced Scan recovered files do not have files dates. You cannot search by date.",  // ru
        u"Advanced Scan recovered files do not have files dates. You cannot search by date.",  // es
        u"Advanced Scan recovered files do not have files dates. You cannot search by date.",  // tr
    }},
    {"g_Nofiletosave", &TLangTables::g_Nofiletosave, {
        u"No file to save.",  // en
        u"No file to save.",  // de
        u"No file to save.",  // zh_CN
        u"No file to save.",  // zh_TW
        u"No file to save.",  // cs
        u"No file to save.",  // fr
        u"No file to save.",  // it
        u"No file to save.",  // ja
        u"No file to save.",  // ko
        u"No file to save.",  // pl
        u"No file to save.",  // ru
        u"No file to save.",  // es
        u"No file to save.",  // tr
    }},
    {"g_Youhavetoselectatleastoneitemtosave", &TLangTables::g_Youhavetoselectatleastoneitemtosave, {
        u"You have to select at least one item to save.",  // en
        u"You have to select at least one item to save.",  // de
        u"You have to select at least one item to save.",  // zh_CN
        u"You have to select at least one item to save.",  // zh_TW
        u"You have to select at least one item to save.",  // cs
        u"You have to select at least one item to save.",  // fr
        u"You have to select at least one item to save.",  // it
        u"You have to select at least one item to save.",  // ja
        u"You have to select at least one item to save.",  // ko
        u"You have to select at least one item to save.",  // pl
        u"You have to select at least one item to save.",  // ru
        u"You have to select at least one item to save.",  // es
        u"You have to select at least one item to save.",  // tr
    }},
    {"g_SaveIncomplete", &TLangTables::g_SaveIncomplete, {
        u"Save Incomplete",  // en
        u"Save Incomplete",  // de
        u"Save Incomplete",  // zh_CN
        u"Save Incomplete",  // zh_TW
        u"Save Incomplete",  // cs
        u"Save Incomplete",  // fr
        u"Save Incomplete",  // it
        u"Save Incomplete",  // ja
        u"Save Incomplete",  // ko
        u"Save Incomplete",  // pl
        u"Save Incomplete",  // ru
        u"Save Incomplete",  // es
        u"Save Incomplete",  // tr
    }},
    {"g_SelectedMediaisCorrupted", &TLangTables::g_SelectedMediaisCorrupted, {
        u"Selected Media is Corrupted.Use Advance Scan to recover files",  // en
        u"Selected Media is Corrupted.Use Advance Scan to recover files",  // de
        u"Selected Media is Corrupted.Use Advance Scan to recover files",  // zh_CN
        u"Selected Media is Corrupted.Use Advance Scan to recover files",  // zh_TW
        u"Selected Media is Corrupted.Use Advance Scan to recover files",  // cs
        u"Selected Media is Corrupted.Use Advance Scan to recover files",  // fr
        u"Selected Media is Corrupted.Use Advance Scan to recover files",  // it
        u"Selected Media is Corrupted.Use Advance Scan to recover files",  // ja
        u"Selected Media is Corrupted.Use Advance Scan to recover files",  // ko
        u"Selected Media is Corrupted.Use Advance Scan to recover files",  // pl
        u"Selected Media is Corrupted.Use Advance Scan to recover files",  // ru
        u"Selected Media is Corrupted.Use Advance Scan to recover files",  // es
        u"Selected Media is Corrupted.Use Advance Scan to recover files",  // tr
    }},
    {"g_Destinationpath", &TLangTables::g_Destinationpath, {
        u"Destination path you have selected does not exist",  // en
        u"Destination path you have selected does not exist",  // de
        u"Destination path you have selected does not exist",  // zh_CN
        u"Destination path you have selected does not exist",  // zh_TW
        u"Destination path you have selected does not exist",  // cs
        u"Destination path you have selected does not exist",  // fr
        u"Destination path you have selected does not exist",  // it
        u"Destination path you have selected does not exist",  // ja
        u"Destination path you have selected does not exist",  // ko
        u"Destination path you have selected does not exist",  // pl
        u"Destination path you have selected does not exist",  // ru
        u"Destination path you have selected does not exist",  // es
        u"Destination path you have selected does not exist",  // tr
    }},
    {"g_Inputboxfornewfilename", &TLangTables::g_Inputboxfornewfilename, {
        u"Input box for new filename.",  // en
        u"Input box for new filename.",  // de
        u"Input box for new filename.",  // zh_CN
        u"Input box for new filename.",  // zh_TW
        u"Input box for new filename.",  // cs
        u"Input box for new filename.",  // fr
        u"Input box for new filename.",  // it
        u"Input box for new filename.",  // ja
        u"Input box for new filename.",  // ko
        u"Input box for new filename.",  // pl
        u"Input box for new filename.",  // ru
        u"Input box for new filename.",  // es
        u"Input box for new filename.",  // tr
    }},
    {"g_Newfilename", &TLangTables::g_Newfilename, {
        u"New filename",  // en
        u"New filename",  // de
        u"New filename",  // zh_CN
        u"New filename",  // zh_TW
        u"New filename",  // cs
        u"New filename",  // fr
        u"New filename",  // it
        u"New filename",  // ja
        u"New filename",  // ko
        u"New filename",  // pl
        u"New filename",  // ru
        u"New filename",  // es
        u"New filename",  // tr
    }},
};

}  // namespace

std::span<const TextRow> setCaptionsRows() { return kCaptionRows; }

}  // namespace kv::lang
