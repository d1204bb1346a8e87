// The window's text tables: one table per interface text, one entry per language, and the language of the run.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kv::lang {

// Language numbers; a table is indexed by them. The language is chosen once at start-up.
enum LanguageId : int32_t {
    kLangEnglish = 0,
    kLangGerman = 1,
    kLangChineseSimplified = 2,
    kLangChineseTraditional = 3,
    kLangCzech = 4,
    kLangFrench = 5,
    kLangItalian = 6,
    kLangJapanese = 7,
    kLangKorean = 8,
    kLangPolish = 9,
    kLangRussian = 10,
    kLangSpanish = 11,
    kLangTurkish = 12,
};
inline constexpr int kLanguageCount = 13;  // entries 0-12 hold texts
inline constexpr int kLangSlots = 24;      // entries 13-23 exist and stay empty

using LangTable = std::array<std::u16string, kLangSlots>;

class CaptionTarget;
struct LocaleNames;

// The text part of the main window: every table is named after its English text, words run together.
// The window holds one of these; every window of the program reads its texts from it.
struct TLangTables {
    // The language of the run; 0 (English) until LoadStrings has chosen it.
    int32_t g_iLangID = kLangEnglish;

    LangTable g_ScanningFiles;
    LangTable g_Utilities;
    LangTable g_ScanOption;
    LangTable g_AdvScanOption;
    LangTable g_UtilitiesOption;
    LangTable g_HelpforusingKelvane;
    LangTable g_ExitProgram;
    LangTable g_SelectDriveToRecover;
    LangTable g_ReadyDriveForScanning;
    LangTable g_MediaDetails;
    LangTable g_Media;
    LangTable g_VolumeName;
    LangTable g_DriveType;
    LangTable g_SerialNumber;
    LangTable g_SectorsPerCluster;
    LangTable g_BytesPerSector;
    LangTable g_NumberOfFreeClusters;
    LangTable g_TotalNumberOfClusters;
    LangTable g_DiskFreeSpace;
    LangTable g_TotalDiskSpace;
    LangTable g_Refresh;
    LangTable g_Home;
    LangTable g_Next;
    LangTable g_SaveOptions;
    LangTable g_SavePath;
    LangTable g_Back;
    LangTable g_ImagePreview;
    LangTable g_AsciiPreview;
    LangTable g_Details;
    LangTable g_HexDump;
    LangTable g_Scanning;
    LangTable g_SelectAllFiles;
    LangTable g_Search;
    LangTable g_Save;
    LangTable g_Browse;
    LangTable g_Scanningstatus;
    LangTable g_FilesFound;
    LangTable g_CompletedSave;
    LangTable g_FailedSave;
    LangTable g_Name;
    LangTable g_FileDetails;
    LangTable g_File;
    LangTable g_Size;
    LangTable g_Description;
    LangTable g_Location;
    LangTable g_Created;
    LangTable g_Modified;
    LangTable g_Recoverable;
    LangTable g_Searchforrecoveredfiles;
    LangTable g_Filename;
    LangTable g_FilesizeBytes;
    LangTable g_DateTime;
    LangTable g_CreatedTime;
    LangTable g_After;
    LangTable g_Before;
    LangTable g_ModifiedTime;
    LangTable g_Checkallfile;
    LangTable g_Close;
    LangTable g_KelvaneDigitalPhotoandDataRecovery;
    LangTable g_RecoveryMethod;
    LangTable g_MediaName;
    LangTable g_StartingSector;
    LangTable g_TotalSectors;
    LangTable g_TotalPartitionSpace;
    LangTable g_Pause;
    LangTable g_Stop;
    LangTable g_ScanSectorNo;
    LangTable g_TimeRemaining;
    LangTable g_SelectDrive;
    LangTable g_Format;
    LangTable g_WARNING;
    LangTable g_Wipe;
    LangTable g_WARNINGCompletelyerases;
    LangTable g_SecureDelete;
    LangTable g_DescSecureDelete;
    LangTable g_EnableSecureDelete;
    LangTable g_NoOfPasses;
    LangTable g_Descriptions;
    LangTable g_ScanCompleted;
    LangTable g_ScanforDeletedFiles;
    LangTable g_RAWorFormattedFileSearch;
    LangTable g_ApplicationTools;
    LangTable g_Help;
    LangTable g_Selectfolderforsavingrecoveredfiles;
    LangTable g_OK;
    LangTable g_Cancel;
    LangTable g_Takenon;
    LangTable g_Width;
    LangTable g_Height;
    LangTable g_Maker;
    LangTable g_Model;
    LangTable g_Cannotsavethefiles;
    LangTable g_Pleaseselect;
    LangTable g_DriveisDisconnected;
    LangTable g_Pleaseentervalidpath;
    LangTable g_DeletedFilesCannotBeListed;
    LangTable g_QuickScanCannotRead;  // "%1" the file system, "%2" the deep scan's name on the page
    LangTable g_ScanPartMissing;
    LangTable g_SignatureListMissing;
    LangTable g_DriveCouldNotBeRead;
    LangTable g_NoFileSystemFound;     // "%1" the name of the scan that carves the raw drive
    LangTable g_ScanEndedOnReadError;  // "%1" the error
    LangTable g_ScanFoundRecordsThatDisagree;
    LangTable g_Donotemptynewfilename;
    LangTable g_Doyouwanttoreplace;
    LangTable g_SaveSucceeded;
    LangTable g_Youhavenotselectedanyfilestosave;
    LangTable g_IncompleteFilenameforSearching;
    LangTable g_Filesizeforsearchingmustbeintegervalueonly;
    LangTable g_IncompleteFileSizeforSearching;
    // The scan page's Resume and the help page.
    LangTable g_Resume;
    LangTable g_Thehelppagecouldnotbefound;   // "%1" stands for the page's path
    LangTable g_Thehelppagecouldnotbeopened;  // "%1" stands for the page's path
    // The result views, their heading, the preview's stand-in pictures and saving.
    LangTable g_TreeView;
    LangTable g_ListView;
    LangTable g_Savefolderisonthescannedmedium;
    LangTable g_Whetherthesavefolderliesonthemediumcannotbetold;  // "%1" stands for why
    LangTable g_Checkingwhetherthesavefolderliesonthemedium;
    LangTable g_ScanResults;
    LangTable g_Nopreview;
    LangTable g_Preparingpreview;
    LangTable g_Nofilecouldbesaved;
    LangTable g_Filesalreadyexist;  // "%1" stands for the number of files
    LangTable g_ReplaceAll;
    LangTable g_RenameAll;
    LangTable g_SkipAll;
    LangTable g_Nofilemanagercouldbestarted;  // "%1" stands for the save folder
    LangTable g_Nothingwassavedthescanfoundnofiles;
    LangTable g_Nothingwassavedthescancouldnotrun;  // "%1" stands for why the scan could not run
    LangTable g_Nothingwassavedeveryfilewasskipped;  // "%1" stands for the number of files skipped

    // The tools page's wipe and format and their dialogs.
    LangTable g_Youcanformatonlyremovabledrivetype;
    LangTable g_Youcanwipeonlyremovabledrivetype;
    LangTable g_PleaseFormatorInsertthedisktocontinuewiping;
    LangTable g_Areyousureyouwanttocompletelywipedrive;
    LangTable g_Alldatawillbeoverwrittenandlost;
    LangTable g_Thewipeendedbeforethewholedrivewasoverwritten;
    LangTable g_Thisdriveholdsthesystemorthesavefolder;
    LangTable g_Whatthisdriveholdscannotbetold;  // "%1" stands for why (the g_Untold and g_Unsettled texts)
    LangTable g_UntoldSystem;
    LangTable g_UntoldDriveHidden;
    LangTable g_UntoldDriveUnresolved;
    LangTable g_UntoldSource;
    LangTable g_UntoldLayer;
    LangTable g_UntoldLoop;
    LangTable g_UntoldLimit;
    LangTable g_UnsettledClaim;
    LangTable g_UnsettledHeld;
    LangTable g_UnsettledUnseen;
    LangTable g_Thisdriveisinuse;
    LangTable g_Checkingwhetherthedriveisinuse;
    LangTable g_Formattingthedrive;
    LangTable g_Informations;
    LangTable g_AFTERWIPESUGGESTION;
    LangTable g_Kelvanesuggeststhatafterthewipeprocess;
    LangTable g_Doyouwanttoformatyourremovablemedianow;
    LangTable g_Filesystem;
    LangTable g_Volumelabel;
    LangTable g_QuickFormat;
    LangTable g_Start;
    LangTable g_FormattingwillerasealldataonthisdiskToformatclickStart;
    LangTable g_FormatComplete;
    LangTable g_Thedrivecouldnotbeformatted;

    // The drive lists and the media details: kinds of drive, the device behind a letter, its state, rights.
    LangTable g_LocalDisk;
    LangTable g_RemovableDisk;
    LangTable g_Removable;
    LangTable g_Fixed;
    LangTable g_MediaType;
    LangTable g_Device;
    LangTable g_Deviceorimage;
    LangTable g_Ready;
    LangTable g_NotReady;
    LangTable g_NeedsRights;
    LangTable g_Needsrightsthedesktopwillask;
    LangTable g_Needsrightsnoudisks2toask;
    LangTable g_Readingneedsrightsthedesktopwillask;            // "%1" stands for the device
    LangTable g_Readingneedsrightsandnoudisks2serviceanswers;   // "%1" stands for the device

    // The small dialogs and the search dialog.
    LangTable g_AboutKelvane;
    LangTable g_Version;
    LangTable g_SmallerThan;
    LangTable g_Equal;
    LangTable g_BiggerThan;
    LangTable g_CreatedOn;
    LangTable g_ModifiedOn;
    LangTable g_FoundFiles;
    LangTable g_IncompleteSearchCriteria;
    LangTable g_Pleaseenterafterdatelessthanbeforedate;

    // Filled by SetCaptions, anew on each of its calls.
    LangTable g_AdvancedScanrecoveredfilesdonothavefilesdatesYoucannotsearchbydate;
    LangTable g_Nofiletosave;
    LangTable g_Youhavetoselectatleastoneitemtosave;
    LangTable g_SaveIncomplete;
    LangTable g_SelectedMediaisCorrupted;
    LangTable g_Destinationpath;
    LangTable g_Inputboxfornewfilename;
    LangTable g_Newfilename;

    // Fills the tables, chooses the language from the given locale names and applies the captions.
    // Called once while the main window is being created.
    void LoadStrings(CaptionTarget& window, const LocaleNames& locale);
    // LoadStrings with the locale names of this process's environment.
    void LoadStrings(CaptionTarget& window);
    // Writes the window's title, captions, hints and column texts in the language of the run.
    void SetCaptions(CaptionTarget& window);
};

// One text in all thirteen languages, bound to its table.
struct TextRow {
    const char* name;  // the table's name, "g_Save"
    LangTable TLangTables::*table;
    std::array<std::u16string_view, kLanguageCount> texts;  // by language number
};

// The rows LoadStrings fills (grouped by window part) and the eight rows SetCaptions fills itself.
std::span<const TextRow> loadStringsRows();
std::span<const TextRow> setCaptionsRows();

// Writes entries 0-12 of each row's table; entries 13-23 stay as they are (empty).
void fillTables(TLangTables& tables, std::span<const TextRow> rows);

}  // namespace kv::lang
