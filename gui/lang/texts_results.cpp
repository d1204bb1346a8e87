// The result views, the item details, the picture details and the search dialog, in thirteen languages.
#include "lang/texts.h"

namespace kv::lang {
namespace {

// Entries by language number: en, de, zh_CN, zh_TW, cs, fr, it, ja, ko, pl, ru, es, tr.
const TextRow kRows[] = {
    {"g_ImagePreview", &TLangTables::g_ImagePreview, {
        u"Image Preview",  // en
        u"Image Preview",  // de
        u"Image Preview",  // zh_CN
        u"Image Preview",  // zh_TW
        u"Image Preview",  // cs
        u"Image Preview",  // fr
        u"Image Preview",  // it
        u"Image Preview",  // ja
        u"Image Preview",  // ko
        u"Image Preview",  // pl
        u"Image Preview",  // ru
        u"Image Preview",  // es
        u"Image Preview",  // tr
    }},
    {"g_AsciiPreview", &TLangTables::g_AsciiPreview, {
        u"Ascii Preview",  // en
        u"Ascii Preview",  // de
        u"Ascii Preview",  // zh_CN
        u"Ascii Preview",  // zh_TW
        u"Ascii Preview",  // cs
        u"Ascii Preview",  // fr
        u"Ascii Preview",  // it
        u"Ascii Preview",  // ja
        u"Ascii Preview",  // ko
        u"Ascii Preview",  // pl
        u"Ascii Preview",  // ru
        u"Ascii Preview",  // es
        u"Ascii Preview",  // tr
    }},
    {"g_Details", &TLangTables::g_Details, {
        u"Details",  // en
        u"Details",  // de
        u"Details",  // zh_CN
        u"Details",  // zh_TW
        u"Details",  // cs
        u"Details",  // fr
        u"Details",  // it
        u"Details",  // ja
        u"Details",  // ko
        u"Details",  // pl
        u"Details",  // ru
        u"Details",  // es
        u"Details",  // tr
    }},
    {"g_HexDump", &TLangTables::g_HexDump, {
        u"Hex Dump",  // en
        u"Hex Dump",  // de
        u"Hex Dump",  // zh_CN
        u"Hex Dump",  // zh_TW
        u"Hex Dump",  // cs
        u"Hex Dump",  // fr
        u"Hex Dump",  // it
        u"Hex Dump",  // ja
        u"Hex Dump",  // ko
        u"Hex Dump",  // pl
        u"Hex Dump",  // ru
        u"Hex Dump",  // es
        u"Hex Dump",  // tr
    }},
    {"g_Scanning", &TLangTables::g_Scanning, {
        u"Scanning",  // en
        u"Scanning",  // de
        u"Scanning",  // zh_CN
        u"Scanning",  // zh_TW
        u"Scanning",  // cs
        u"Scanning",  // fr
        u"Scanning",  // it
        u"Scanning",  // ja
        u"Scanning",  // ko
        u"Scanning",  // pl
        u"Scanning",  // ru
        u"Scanning",  // es
        u"Scanning",  // tr
    }},
    {"g_SelectAllFiles", &TLangTables::g_SelectAllFiles, {
        u"Select All File(s)",  // en
        u"Select All File(s)",  // de
        u"Select All File(s)",  // zh_CN
        u"Select All File(s)",  // zh_TW
        u"Select All File(s)",  // cs
        u"Select All File(s)",  // fr
        u"Select All File(s)",  // it
        u"Select All File(s)",  // ja
        u"Select All File(s)",  // ko
        u"Select All File(s)",  // pl
        u"Select All File(s)",  // ru
        u"Select All File(s)",  // es
        u"Select All File(s)",  // tr
    }},
    {"g_Search", &TLangTables::g_Search, {
        u"Search",  // en
        u"Search",  // de
        u"Search",  // zh_CN
        u"Search",  // zh_TW
        u"Search",  // cs
        u"Search",  // fr
        u"Search",  // it
        u"Search",  // ja
        u"Search",  // ko
        u"Search",  // pl
        u"Search",  // ru
        u"Search",  // es
        u"Search",  // tr
    }},
    {"g_Save", &TLangTables::g_Save, {
        u"Save",  // en
        u"Behalten",  // de
        u"保存",  // zh_CN
        u"保存",  // zh_TW
        u"Uchovat ",  // cs
        u"Enregistrer.",  // fr
        u"conservare",  // it
        u"保存する",  // ja
        u"저장",  // ko
        u"Zapisz",  // pl
        u"Сохранить",  // ru
        u"Guardar",  // es
        u"Sakla",  // tr
    }},
    {"g_Browse", &TLangTables::g_Browse, {
        u"Browse",  // en
        u"Browse",  // de
        u"Browse",  // zh_CN
        u"Browse",  // zh_TW
        u"Browse",  // cs
        u"Browse",  // fr
        u"Browse",  // it
        u"Browse",  // ja
        u"Browse",  // ko
        u"Browse",  // pl
        u"Browse",  // ru
        u"Browse",  // es
        u"Browse",  // tr
    }},
    {"g_Scanningstatus", &TLangTables::g_Scanningstatus, {
        u"Scanning status",  // en
        u"Scanning status",  // de
        u"Scanning status",  // zh_CN
        u"Scanning status",  // zh_TW
        u"Scanning status",  // cs
        u"Scanning status",  // fr
        u"Scanning status",  // it
        u"Scanning status",  // ja
        u"Scanning status",  // ko
        u"Scanning status",  // pl
        u"Scanning status",  // ru
        u"Scanning status",  // es
        u"Scanning status",  // tr
    }},
    {"g_FilesFound", &TLangTables::g_FilesFound, {
        u"File(s) Found:",  // en
        u"File(s) Found:",  // de
        u"File(s) Found:",  // zh_CN
        u"File(s) Found:",  // zh_TW
        u"File(s) Found:",  // cs
        u"File(s) Found:",  // fr
        u"File(s) Found:",  // it
        u"File(s) Found:",  // ja
        u"File(s) Found:",  // ko
        u"File(s) Found:",  // pl
        u"File(s) Found:",  // ru
        u"File(s) Found:",  // es
        u"File(s) Found:",  // tr
    }},
    {"g_CompletedSave", &TLangTables::g_CompletedSave, {
        u"Completed Save:",  // en
        u"Completed Save:",  // de
        u"Completed Save:",  // zh_CN
        u"Completed Save:",  // zh_TW
        u"Completed Save:",  // cs
        u"Completed Save:",  // fr
        u"Completed Save:",  // it
        u"Completed Save:",  // ja
        u"Completed Save:",  // ko
        u"Completed Save:",  // pl
        u"Completed Save:",  // ru
        u"Completed Save:",  // es
        u"Completed Save:",  // tr
    }},
    {"g_FailedSave", &TLangTables::g_FailedSave, {
        u"Failed Save:",  // en
        u"Failed Save:",  // de
        u"Failed Save:",  // zh_CN
        u"Failed Save:",  // zh_TW
        u"Failed Save:",  // cs
        u"Failed Save:",  // fr
        u"Failed Save:",  // it
        u"Failed Save:",  // ja
        u"Failed Save:",  // ko
        u"Failed Save:",  // pl
        u"Failed Save:",  // ru
        u"Failed Save:",  // es
        u"Failed Save:",  // tr
    }},
    {"g_Name", &TLangTables::g_Name, {
        u"Name:",  // en
        u"Name:",  // de
        u"Name:",  // zh_CN
        u"Name:",  // zh_TW
        u"Name:",  // cs
        u"Name:",  // fr
        u"Name:",  // it
        u"Name:",  // ja
        u"Name:",  // ko
        u"Name:",  // pl
        u"Name:",  // ru
        u"Name:",  // es
        u"Name:",  // tr
    }},
    {"g_FileDetails", &TLangTables::g_FileDetails, {
        u"File Details",  // en
        u"File Details",  // de
        u"File Details",  // zh_CN
        u"File Details",  // zh_TW
        u"File Details",  // cs
        u"File Details",  // fr
        u"File Details",  // it
        u"File Details",  // ja
        u"File Details",  // ko
        u"File Details",  // pl
        u"File Details",  // ru
        u"File Details",  // es
        u"File Details",  // tr
    }},
    {"g_File", &TLangTables::g_File, {
        u"File:",  // en
        u"File:",  // de
        u"File:",  // zh_CN
        u"File:",  // zh_TW
        u"File:",  // cs
        u"File:",  // fr
        u"File:",  // it
        u"File:",  // ja
        u"File:",  // ko
        u"File:",  // pl
        u"File:",  // ru
        u"File:",  // es
        u"File:",  // tr
    }},
    {"g_Size", &TLangTables::g_Size, {
        u"Size:",  // en
        u"Size:",  // de
        u"Size:",  // zh_CN
        u"Size:",  // zh_TW
        u"Size:",  // cs
        u"Size:",  // fr
        u"Size:",  // it
        u"Size:",  // ja
        u"Size:",  // ko
        u"Size:",  // pl
        u"Size:",  // ru
        u"Size:",  // es
        u"Size:",  // tr
    }},
    {"g_Description", &TLangTables::g_Description, {
        u"Description:",  // en
        u"Description:",  // de
        u"Description:",  // zh_CN
        u"Description:",  // zh_TW
        u"Description:",  // cs
        u"Description:",  // fr
        u"Description:",  // it
        u"Description:",  // ja
        u"Description:",  // ko
        u"Description:",  // pl
        u"Description:",  // ru
        u"Description:",  // es
        u"Description:",  // tr
    }},
    {"g_Location", &TLangTables::g_Location, {
        u"Location:",  // en
        u"Location:",  // de
        u"Location:",  // zh_CN
        u"Location:",  // zh_TW
        u"Location:",  // cs
        u"Location:",  // fr
        u"Location:",  // it
        u"Location:",  // ja
        u"Location:",  // ko
        u"Location:",  // pl
        u"Location:",  // ru
        u"Location:",  // es
        u"Location:",  // tr
    }},
    {"g_Created", &TLangTables::g_Created, {
        u"Created:",  // en
        u"Created:",  // de
        u"Created:",  // zh_CN
        u"Created:",  // zh_TW
        u"Created:",  // cs
        u"Created:",  // fr
        u"Created:",  // it
        u"Created:",  // ja
        u"Created:",  // ko
        u"Created:",  // pl
        u"Created:",  // ru
        u"Created:",  // es
        u"Created:",  // tr
    }},
    {"g_Modified", &TLangTables::g_Modified, {
        u"Modified:",  // en
        u"Modified:",  // de
        u"Modified:",  // zh_CN
        u"Modified:",  // zh_TW
        u"Modified:",  // cs
        u"Modified:",  // fr
        u"Modified:",  // it
        u"Modified:",  // ja
        u"Modified:",  // ko
        u"Modified:",  // pl
        u"Modified:",  // ru
        u"Modified:",  // es
        u"Modified:",  // tr
    }},
    {"g_Recoverable", &TLangTables::g_Recoverable, {
        u"Recoverable:",  // en
        u"Recoverable:",  // de
        u"Recoverable:",  // zh_CN
        u"Recoverable:",  // zh_TW
        u"Recoverable:",  // cs
        u"Recoverable:",  // fr
        u"Recoverable:",  // it
        u"Recoverable:",  // ja
        u"Recoverable:",  // ko
        u"Recoverable:",  // pl
        u"Recoverable:",  // ru
        u"Recoverable:",  // es
        u"Recoverable:",  // tr
    }},
    {"g_Searchforrecoveredfiles", &TLangTables::g_Searchforrecoveredfiles, {
        u"Search for recovered files",  // en
        u"Search for recovered files",  // de
        u"Search for recovered files",  // zh_CN
        u"Search for recovered files",  // zh_TW
        u"Search for recovered files",  // cs
        u"Search for recovered files",  // fr
        u"Search for recovered files",  // it
        u"Search for recovered files",  // ja
        u"Search for recovered files",  // ko
        u"Search for recovered files",  // pl
        u"Search for recovered files",  // ru
        u"Search for recovered files",  // es
        u"Search for recovered files",  // tr
    }},
    {"g_Filename", &TLangTables::g_Filename, {
        u"File name",  // en
        u"File name",  // de
        u"File name",  // zh_CN
        u"File name",  // zh_TW
        u"File name",  // cs
        u"File name",  // fr
        u"File name",  // it
        u"File name",  // ja
        u"File name",  // ko
        u"File name",  // pl
        u"File name",  // ru
        u"File name",  // es
        u"File name",  // tr
    }},
    {"g_FilesizeBytes", &TLangTables::g_FilesizeBytes, {
        u"File size (Bytes)",  // en
        u"File size (Bytes)",  // de
        u"File size (Bytes)",  // zh_CN
        u"File size (Bytes)",  // zh_TW
        u"File size (Bytes)",  // cs
        u"File size (Bytes)",  // fr
        u"File size (Bytes)",  // it
        u"File size (Bytes)",  // ja
        u"File size (Bytes)",  // ko
        u"File size (Bytes)",  // pl
        u"File size (Bytes)",  // ru
        u"File size (Bytes)",  // es
        u"File size (Bytes)",  // tr
    }},
    {"g_DateTime", &TLangTables::g_DateTime, {
        u"Date/Time",  // en
        u"Date/Time",  // de
        u"Date/Time",  // zh_CN
        u"Date/Time",  // zh_TW
        u"Date/Time",  // cs
        u"Date/Time",  // fr
        u"Date/Time",  // it
        u"Date/Time",  // ja
        u"Date/Time",  // ko
        u"Date/Time",  // pl
        u"Date/Time",  // ru
        u"Date/Time",  // es
        u"Date/Time",  // tr
    }},
    {"g_CreatedTime", &TLangTables::g_CreatedTime, {
        u"Created Time",  // en
        u"Created Time",  // de
        u"Created Time",  // zh_CN
        u"Created Time",  // zh_TW
        u"Created Time",  // cs
        u"Created Time",  // fr
        u"Created Time",  // it
        u"Created Time",  // ja
        u"Created Time",  // ko
        u"Created Time",  // pl
        u"Created Time",  // ru
        u"Created Time",  // es
        u"Created Time",  // tr
    }},
    {"g_After", &TLangTables::g_After, {
        u"After",  // en
        u"After",  // de
        u"After",  // zh_CN
        u"After",  // zh_TW
        u"After",  // cs
        u"After",  // fr
        u"After",  // it
        u"After",  // ja
        u"After",  // ko
        u"After",  // pl
        u"After",  // ru
        u"After",  // es
        u"After",  // tr
    }},
    {"g_Before", &TLangTables::g_Before, {
        u"Before",  // en
        u"Before",  // de
        u"Before",  // zh_CN
        u"Before",  // zh_TW
        u"Before",  // cs
        u"Before",  // fr
        u"Before",  // it
        u"Before",  // ja
        u"Before",  // ko
        u"Before",  // pl
        u"Before",  // ru
        u"Before",  // es
        u"Before",  // tr
    }},
    {"g_ModifiedTime", &TLangTables::g_ModifiedTime, {
        u"Modified Time",  // en
        u"Modified Time",  // de
        u"Modified Time",  // zh_CN
        u"Modified Time",  // zh_TW
        u"Modified Time",  // cs
        u"Modified Time",  // fr
        u"Modified Time",  // it
        u"Modified Time",  // ja
        u"Modified Time",  // ko
        u"Modified Time",  // pl
        u"Modified Time",  // ru
        u"Modified Time",  // es
        u"Modified Time",  // tr
    }},
    {"g_Checkallfile", &TLangTables::g_Checkallfile, {
        u"Check all file(s)",  // en
        u"Check all file(s)",  // de
        u"Check all file(s)",  // zh_CN
        u"Check all file(s)",  // zh_TW
        u"Check all file(s)",  // cs
        u"Check all file(s)",  // fr
        u"Check all file(s)",  // it
        u"Check all file(s)",  // ja
        u"Check all file(s)",  // ko
        u"Check all file(s)",  // pl
        u"Check all file(s)",  // ru
        u"Check all file(s)",  // es
        u"Check all file(s)",  // tr
    }},
    {"g_Close", &TLangTables::g_Close, {
        u"Close",  // en
        u"Close",  // de
        u"Close",  // zh_CN
        u"Close",  // zh_TW
        u"Close",  // cs
        u"Close",  // fr
        u"Close",  // it
        u"Close",  // ja
        u"Close",  // ko
        u"Close",  // pl
        u"Close",  // ru
        u"Close",  // es
        u"Close",  // tr
    }},
    {"g_Takenon", &TLangTables::g_Takenon, {
        u"Taken on",  // en
        u"Taken on",  // de
        u"Taken on",  // zh_CN
        u"Taken on",  // zh_TW
        u"Taken on",  // cs
        u"Taken on",  // fr
        u"Taken on",  // it
        u"Taken on",  // ja
        u"Taken on",  // ko
        u"Taken on",  // pl
        u"Taken on",  // ru
        u"Taken on",  // es
        u"Taken on",  // tr
    }},
    {"g_Width", &TLangTables::g_Width, {
        u"Width",  // en
        u"Width",  // de
        u"Width",  // zh_CN
        u"Width",  // zh_TW
        u"Width",  // cs
        u"Width",  // fr
        u"Width",  // it
        u"Width",  // ja
        u"Width",  // ko
        u"Width",  // pl
        u"Width",  // ru
        u"Width",  // es
        u"Width",  // tr
    }},
    {"g_Height", &TLangTables::g_Height, {
        u"Height",  // en
        u"Height",  // de
        u"Height",  // zh_CN
        u"Height",  // zh_TW
        u"Height",  // cs
        u"Height",  // fr
        u"Height",  // it
        u"Height",  // ja
        u"Height",  // ko
        u"Height",  // pl
        u"Height",  // ru
        u"Height",  // es
        u"Height",  // tr
    }},
    {"g_Maker", &TLangTables::g_Maker, {
        u"Maker",  // en
        u"Maker",  // de
        u"Maker",  // zh_CN
        u"Maker",  // zh_TW
        u"Maker",  // cs
        u"Maker",  // fr
        u"Maker",  // it
        u"Maker",  // ja
        u"Maker",  // ko
        u"Maker",  // pl
        u"Maker",  // ru
        u"Maker",  // es
        u"Maker",  // tr
    }},
    {"g_Model", &TLangTables::g_Model, {
        u"Model",  // en
        u"Model",  // de
        u"Model",  // zh_CN
        u"Model",  // zh_TW
        u"Model",  // cs
        u"Model",  // fr
        u"Model",  // it
        u"Model",  // ja
        u"Model",  // ko
        u"Model",  // pl
        u"Model",  // ru
        u"Model",  // es
        u"Model",  // tr
    }},
};

}  // namespace

std::span<const TextRow> resultTexts() { return kRows; }

}  // namespace kv::lang
