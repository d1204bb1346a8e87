// The main menu, the drive page, the wizard's buttons and the scan page, in thirteen languages.
#include "lang/texts.h"

namespace kv::lang {
namespace {

// Entries by language number: en, de, zh_CN, zh_TW, cs, fr, it, ja, ko, pl, ru, es, tr.
const TextRow kRows[] = {
    {"g_ScanningFiles", &TLangTables::g_ScanningFiles, {
        u"Scanning files",  // en
        u"Scanning files",  // de
        u"Scanning files",  // zh_CN
        u"Scanning files",  // zh_TW
        u"Scanning files",  // cs
        u"Scanning files",  // fr
        u"Scanning files",  // it
        u"Scanning files",  // ja
        u"Scanning files",  // ko
        u"Scanning files",  // pl
        u"Scanning files",  // ru
        u"Scanning files",  // es
        u"Scanning files",  // tr
    }},
    {"g_Utilities", &TLangTables::g_Utilities, {
        u"Utilities",  // en
        u"Utilities",  // de
        u"Utilities",  // zh_CN
        u"Utilities",  // zh_TW
        u"Utilities",  // cs
        u"Utilities",  // fr
        u"Utilities",  // it
        u"Utilities",  // ja
        u"Utilities",  // ko
        u"Utilities",  // pl
        u"Utilities",  // ru
        u"Utilities",  // es
        u"Utilities",  // tr
    }},
    {"g_ScanOption", &TLangTables::g_ScanOption, {
        u"SCAN OPTION: Performs a quick scan for deleted files.",  // en
        u"SCAN OPTION: Performs a quick scan for deleted files.",  // de
        u"SCAN OPTION: Performs a quick scan for deleted files.",  // zh_CN
        u"SCAN OPTION: Performs a quick scan for deleted files.",  // zh_TW
        u"SCAN OPTION: Performs a quick scan for deleted files.",  // cs
        u"SCAN OPTION: Performs a quick scan for deleted files.",  // fr
        u"SCAN OPTION: Performs a quick scan for deleted files.",  // it
        u"SCAN OPTION: Performs a quick scan for deleted files.",  // ja
        u"SCAN OPTION: Performs a quick scan for deleted files.",  // ko
        u"SCAN OPTION: Performs a quick scan for deleted files.",  // pl
        u"SCAN OPTION: Performs a quick scan for deleted files.",  // ru
        u"SCAN OPTION: Performs a quick scan for deleted files.",  // es
        u"SCAN OPTION: Performs a quick scan for deleted files.",  // tr
    }},
    {"g_AdvScanOption", &TLangTables::g_AdvScanOption, {
        u"ADVANCE SCAN OPTION: Performs a search for RAW or formatted files. This search will thoroughly scan sector-by-sector for lost files.",  // en
        u"ADVANCE SCAN OPTION: Performs a search for RAW or formatted files. This search will thoroughly scan sector-by-sector for lost files.",  // de
        u"ADVANCE SCAN OPTION: Performs a search for RAW or formatted files. This search will thoroughly scan sector-by-sector for lost files.",  // zh_CN
        u"ADVANCE SCAN OPTION: Performs a search for RAW or formatted files. This search will thoroughly scan sector-by-sector for lost files.",  // zh_TW
        u"ADVANCE SCAN OPTION: Performs a search for RAW or formatted files. This search will thoroughly scan sector-by-sector for lost files.",  // cs
        u"ADVANCE SCAN OPTION: Performs a search for RAW or formatted files. This search will thoroughly scan sector-by-sector for lost files.",  // fr
        u"ADVANCE SCAN OPTION: Performs a search for RAW or formatted files. This search will thoroughly scan sector-by-sector for lost files.",  // it
        u"ADVANCE SCAN OPTION: Performs a search for RAW or formatted files. This search will thoroughly scan sector-by-sector for lost files.",  // ja
        u"ADVANCE SCAN OPTION: Performs a search for RAW or formatted files. This search will thoroughly scan sector-by-sector for lost files.",  // ko
        u"ADVANCE SCAN OPTION: Performs a search for RAW or formatted files. This search will thoroughly scan sector-by-sector for lost files.",  // pl
        u"ADVANCE SCAN OPTION: Performs a search for RAW or formatted files. This search will thoroughly scan sector-by-sector for lost files.",  // ru
        u"ADVANCE SCAN OPTION: Performs a search for RAW or formatted files. This search will thoroughly scan sector-by-sector for lost files.",  // es
        u"ADVANCE SCAN OPTION: Performs a search for RAW or formatted files. This search will thoroughly scan sector-by-sector for lost files.",  // tr
    }},
    {"g_UtilitiesOption", &TLangTables::g_UtilitiesOption, {
        u"UTILITIES: Utilities for restoring corrupt media and for securely deleting files or folders.",  // en
        u"UTILITIES: Utilities for restoring corrupt media and for securely deleting files or folders.",  // de
        u"UTILITIES: Utilities for restoring corrupt media and for securely deleting files or folders.",  // zh_CN
        u"UTILITIES: Utilities for restoring corrupt media and for securely deleting files or folders.",  // zh_TW
        u"UTILITIES: Utilities for restoring corrupt media and for securely deleting files or folders.",  // cs
        u"UTILITIES: Utilities for restoring corrupt media and for securely deleting files or folders.",  // fr
        u"UTILITIES: Utilities for restoring corrupt media and for securely deleting files or folders.",  // it
        u"UTILITIES: Utilities for restoring corrupt media and for securely deleting files or folders.",  // ja
        u"UTILITIES: Utilities for restoring corrupt media and for securely deleting files or folders.",  // ko
        u"UTILITIES: Utilities for restoring corrupt media and for securely deleting files or folders.",  // pl
        u"UTILITIES: Utilities for restoring corrupt media and for securely deleting files or folders.",  // ru
        u"UTILITIES: Utilities for restoring corrupt media and for securely deleting files or folders.",  // es
        u"UTILITIES: Utilities for restoring corrupt media and for securely deleting files or folders.",  // tr
    }},
    {"g_HelpforusingKelvane", &TLangTables::g_HelpforusingKelvane, {
        u"HELP: Help for using Kelvane.",  // en
        u"HELP: Help for using Kelvane.",  // de
        u"HELP: Help for using Kelvane.",  // zh_CN
        u"HELP: Help for using Kelvane.",  // zh_TW
        u"HELP: Help for using Kelvane.",  // cs
        u"HELP: Help for using Kelvane.",  // fr
        u"HELP: Help for using Kelvane.",  // it
        u"HELP: Help for using Kelvane.",  // ja
        u"HELP: Help for using Kelvane.",  // ko
        u"HELP: Help for using Kelvane.",  // pl
        u"HELP: Help for using Kelvane.",  // ru
        u"HELP: Help for using Kelvane.",  // es
        u"HELP: Help for using Kelvane.",  // tr
    }},
    {"g_ExitProgram", &TLangTables::g_ExitProgram, {
        u"Exit Program.",  // en
        u"Exit Program.",  // de
        u"Exit Program.",  // zh_CN
        u"Exit Program.",  // zh_TW
        u"Exit Program.",  // cs
        u"Exit Program.",  // fr
        u"Exit Program.",  // it
        u"Exit Program.",  // ja
        u"Exit Program.",  // ko
        u"Exit Program.",  // pl
        u"Exit Program.",  // ru
        u"Exit Program.",  // es
        u"Exit Program.",  // tr
    }},
    {"g_SelectDriveToRecover", &TLangTables::g_SelectDriveToRecover, {
        u"Select drive to recover",  // en
        u"Disk für Wiederherstellen wählen",  // de
        u"对恢复选驱动器",  // zh_CN
        u"對恢复選驅動器",  // zh_TW
        u"Vyberte zařízení pro obnovení",  // cs
        u"Sélectionnez  le support. ",  // fr
        u"Selezioni del dispositivo per recuperare",  // it
        u"復元するドライヴを選択してください。",  // ja
        u"복구 드라이브 선택",  // ko
        u"Wybierz dysk do odzyskiwania",  // pl
        u"Выберите устройство для восстановления",  // ru
        u"Seleccionar disco para recuperar",  // es
        u"Kurtarılacak sürücüyü seçin.",  // tr
    }},
    {"g_ReadyDriveForScanning", &TLangTables::g_ReadyDriveForScanning, {
        u"Ready Drive(s) for scanning.",  // en
        u"Ready Drive(s) for scanning.",  // de
        u"Ready Drive(s) for scanning.",  // zh_CN
        u"Ready Drive(s) for scanning.",  // zh_TW
        u"Ready Drive(s) for scanning.",  // cs
        u"Ready Drive(s) for scanning.",  // fr
        u"Ready Drive(s) for scanning.",  // it
        u"Ready Drive(s) for scanning.",  // ja
        u"Ready Drive(s) for scanning.",  // ko
        u"Ready Drive(s) for scanning.",  // pl
        u"Ready Drive(s) for scanning.",  // ru
        u"Ready Drive(s) for scanning.",  // es
        u"Ready Drive(s) for scanning.",  // tr
    }},
    {"g_MediaDetails", &TLangTables::g_MediaDetails, {
        u"Media Details",  // en
        u"Media Details",  // de
        u"Media Details",  // zh_CN
        u"Media Details",  // zh_TW
        u"Media Details",  // cs
        u"Media Details",  // fr
        u"Media Details",  // it
        u"Media Details",  // ja
        u"Media Details",  // ko
        u"Media Details",  // pl
        u"Media Details",  // ru
        u"Media Details",  // es
        u"Media Details",  // tr
    }},
    {"g_Media", &TLangTables::g_Media, {
        u"Media",  // en
        u"Media",  // de
        u"Media",  // zh_CN
        u"Media",  // zh_TW
        u"Media",  // cs
        u"Media",  // fr
        u"Media",  // it
        u"Media",  // ja
        u"Media",  // ko
        u"Media",  // pl
        u"Media",  // ru
        u"Media",  // es
        u"Media",  // tr
    }},
    {"g_VolumeName", &TLangTables::g_VolumeName, {
        u"Volume name:",  // en
        u"Volume name:",  // de
        u"Volume name:",  // zh_CN
        u"Volume name:",  // zh_TW
        u"Volume name:",  // cs
        u"Volume name:",  // fr
        u"Volume name:",  // it
        u"Volume name:",  // ja
        u"Volume name:",  // ko
        u"Volume name:",  // pl
        u"Volume name:",  // ru
        u"Volume name:",  // es
        u"Volume name:",  // tr
    }},
    {"g_DriveType", &TLangTables::g_DriveType, {
        u"Drive type:",  // en
        u"Drive type:",  // de
        u"Drive type:",  // zh_CN
        u"Drive type:",  // zh_TW
        u"Drive type:",  // cs
        u"Drive type:",  // fr
        u"Drive type:",  // it
        u"Drive type:",  // ja
        u"Drive type:",  // ko
        u"Drive type:",  // pl
        u"Drive type:",  // ru
        u"Drive type:",  // es
        u"Drive type:",  // tr
    }},
    {"g_SerialNumber", &TLangTables::g_SerialNumber, {
        u"Serial number:",  // en
        u"Serial number:",  // de
        u"Serial number:",  // zh_CN
        u"Serial number:",  // zh_TW
        u"Serial number:",  // cs
        u"Serial number:",  // fr
        u"Serial number:",  // it
        u"Serial number:",  // ja
        u"Serial number:",  // ko
        u"Serial number:",  // pl
        u"Serial number:",  // ru
        u"Serial number:",  // es
        u"Serial number:",  // tr
    }},
    {"g_SectorsPerCluster", &TLangTables::g_SectorsPerCluster, {
        u"Sectors per cluster:",  // en
        u"Sectors per cluster:",  // de
        u"Sectors per cluster:",  // zh_CN
        u"Sectors per cluster:",  // zh_TW
        u"Sectors per cluster:",  // cs
        u"Sectors per cluster:",  // fr
        u"Sectors per cluster:",  // it
        u"Sectors per cluster:",  // ja
        u"Sectors per cluster:",  // ko
        u"Sectors per cluster:",  // pl
        u"Sectors per cluster:",  // ru
        u"Sectors per cluster:",  // es
        u"Sectors per cluster:",  // tr
    }},
    {"g_BytesPerSector", &TLangTables::g_BytesPerSector, {
        u"Bytes per sector:",  // en
        u"Bytes per sector:",  // de
        u"Bytes per sector:",  // zh_CN
        u"Bytes per sector:",  // zh_TW
        u"Bytes per sector:",  // cs
        u"Bytes per sector:",  // fr
        u"Bytes per sector:",  // it
        u"Bytes per sector:",  // ja
        u"Bytes per sector:",  // ko
        u"Bytes per sector:",  // pl
        u"Bytes per sector:",  // ru
        u"Bytes per sector:",  // es
        u"Bytes per sector:",  // tr
    }},
    {"g_NumberOfFreeClusters", &TLangTables::g_NumberOfFreeClusters, {
        u"Number of free clusters:",  // en
        u"Number of free clusters:",  // de
        u"Number of free clusters:",  // zh_CN
        u"Number of free clusters:",  // zh_TW
        u"Number of free clusters:",  // cs
        u"Number of free clusters:",  // fr
        u"Number of free clusters:",  // it
        u"Number of free clusters:",  // ja
        u"Number of free clusters:",  // ko
        u"Number of free clusters:",  // pl
        u"Number of free clusters:",  // ru
        u"Number of free clusters:",  // es
        u"Number of free clusters:",  // tr
    }},
    {"g_TotalNumberOfClusters", &TLangTables::g_TotalNumberOfClusters, {
        u"Total number of clusters:",  // en
        u"Total number of clusters:",  // de
        u"Total number of clusters:",  // zh_CN
        u"Total number of clusters:",  // zh_TW
        u"Total number of clusters:",  // cs
        u"Total number of clusters:",  // fr
        u"Total number of clusters:",  // it
        u"Total number of clusters:",  // ja
        u"Total number of clusters:",  // ko
        u"Total number of clusters:",  // pl
        u"Total number of clusters:",  // ru
        u"Total number of clusters:",  // es
        u"Total number of clusters:",  // tr
    }},
    {"g_DiskFreeSpace", &TLangTables::g_DiskFreeSpace, {
        u"Disk free space:",  // en
        u"Disk free space:",  // de
        u"Disk free space:",  // zh_CN
        u"Disk free space:",  // zh_TW
        u"Disk free space:",  // cs
        u"Disk free space:",  // fr
        u"Disk free space:",  // it
        u"Disk free space:",  // ja
        u"Disk free space:",  // ko
        u"Disk free space:",  // pl
        u"Disk free space:",  // ru
        u"Disk free space:",  // es
        u"Disk free space:",  // tr
    }},
    {"g_TotalDiskSpace", &TLangTables::g_TotalDiskSpace, {
        u"Total disk space:",  // en
        u"Total disk space:",  // de
        u"Total disk space:",  // zh_CN
        u"Total disk space:",  // zh_TW
        u"Total disk space:",  // cs
        u"Total disk space:",  // fr
        u"Total disk space:",  // it
        u"Total disk space:",  // ja
        u"Total disk space:",  // ko
        u"Total disk space:",  // pl
        u"Total disk space:",  // ru
        u"Total disk space:",  // es
        u"Total disk space:",  // tr
    }},
    {"g_Refresh", &TLangTables::g_Refresh, {
        u"Refresh",  // en
        u"Refresh",  // de
        u"Refresh",  // zh_CN
        u"Refresh",  // zh_TW
        u"Refresh",  // cs
        u"Refresh",  // fr
        u"Refresh",  // it
        u"Refresh",  // ja
        u"Refresh",  // ko
        u"Refresh",  // pl
        u"Refresh",  // ru
        u"Refresh",  // es
        u"Refresh",  // tr
    }},
    {"g_Home", &TLangTables::g_Home, {
        u"Home",  // en
        u"Home",  // de
        u"Home",  // zh_CN
        u"Home",  // zh_TW
        u"Home",  // cs
        u"Home",  // fr
        u"Home",  // it
        u"Home",  // ja
        u"Home",  // ko
        u"Home",  // pl
        u"Home",  // ru
        u"Home",  // es
        u"Home",  // tr
    }},
    {"g_Next", &TLangTables::g_Next, {
        u"Next",  // en
        u"Next",  // de
        u"Next",  // zh_CN
        u"Next",  // zh_TW
        u"Next",  // cs
        u"Next",  // fr
        u"Next",  // it
        u"Next",  // ja
        u"Next",  // ko
        u"Next",  // pl
        u"Next",  // ru
        u"Next",  // es
        u"Next",  // tr
    }},
    {"g_SaveOptions", &TLangTables::g_SaveOptions, {
        u"Save Options",  // en
        u"Save Options",  // de
        u"Save Options",  // zh_CN
        u"Save Options",  // zh_TW
        u"Save Options",  // cs
        u"Save Options",  // fr
        u"Save Options",  // it
        u"Save Options",  // ja
        u"Save Options",  // ko
        u"Save Options",  // pl
        u"Save Options",  // ru
        u"Save Options",  // es
        u"Save Options",  // tr
    }},
    {"g_SavePath", &TLangTables::g_SavePath, {
        u"Save Path",  // en
        u"Save Path",  // de
        u"Save Path",  // zh_CN
        u"Save Path",  // zh_TW
        u"Save Path",  // cs
        u"Save Path",  // fr
        u"Save Path",  // it
        u"Save Path",  // ja
        u"Save Path",  // ko
        u"Save Path",  // pl
        u"Save Path",  // ru
        u"Save Path",  // es
        u"Save Path",  // tr
    }},
    {"g_Back", &TLangTables::g_Back, {
        u"Back",  // en
        u"Back",  // de
        u"Back",  // zh_CN
        u"Back",  // zh_TW
        u"Back",  // cs
        u"Back",  // fr
        u"Back",  // it
        u"Back",  // ja
        u"Back",  // ko
        u"Back",  // pl
        u"Back",  // ru
        u"Back",  // es
        u"Back",  // tr
    }},
    {"g_KelvaneDigitalPhotoandDataRecovery", &TLangTables::g_KelvaneDigitalPhotoandDataRecovery, {
        u"Kelvane - Digital Photo and Data Recovery",  // en
        u"Kelvane - Wiedererschtellen von digitalen Photos und Daten",  // de
        u"Kelvane - 恢复数字照相和数据",  // zh_CN
        u"Kelvane - 恢复數字照相和數据",  // zh_TW
        u"Kelvane -  Obnovení digitálních fotografií a údajů",  // cs
        u"Kelvane -Restauration des photos et des données numériques",  // fr
        u"Kelvane - Foto di Digital e recupero di dati",  // it
        u"Kelvane-デジタル写真およびデータの復元",  // ja
        u"Kelvane - 디지털 사진 및 데이터 복구",  // ko
        u"Kelvane - odzyskiwanie zdjęć cyfrowych i innych mediów",  // pl
        u"Kelvane - Восстановление цифровых фотографий и данных",  // ru
        u"Kelvane - Fotografia Digital y Recuperación de Dato",  // es
        u"Kelvane - Dijital Fotoğraf ve Veri Kurtarma",  // tr
    }},
    {"g_RecoveryMethod", &TLangTables::g_RecoveryMethod, {
        u"Recovery Method",  // en
        u"Recovery Method",  // de
        u"Recovery Method",  // zh_CN
        u"Recovery Method",  // zh_TW
        u"Recovery Method",  // cs
        u"Recovery Method",  // fr
        u"Recovery Method",  // it
        u"Recovery Method",  // ja
        u"Recovery Method",  // ko
        u"Recovery Method",  // pl
        u"Recovery Method",  // ru
        u"Recovery Method",  // es
        u"Recovery Method",  // tr
    }},
    {"g_MediaName", &TLangTables::g_MediaName, {
        u"Media Name:",  // en
        u"Media Name:",  // de
        u"Media Name:",  // zh_CN
        u"Media Name:",  // zh_TW
        u"Media Name:",  // cs
        u"Media Name:",  // fr
        u"Media Name:",  // it
        u"Media Name:",  // ja
        u"Media Name:",  // ko
        u"Media Name:",  // pl
        u"Media Name:",  // ru
        u"Media Name:",  // es
        u"Media Name:",  // tr
    }},
    {"g_StartingSector", &TLangTables::g_StartingSector, {
        u"Starting Sector:",  // en
        u"Starting Sector:",  // de
        u"Starting Sector:",  // zh_CN
        u"Starting Sector:",  // zh_TW
        u"Starting Sector:",  // cs
        u"Starting Sector:",  // fr
        u"Starting Sector:",  // it
        u"Starting Sector:",  // ja
        u"Starting Sector:",  // ko
        u"Starting Sector:",  // pl
        u"Starting Sector:",  // ru
        u"Starting Sector:",  // es
        u"Starting Sector:",  // tr
    }},
    {"g_TotalSectors", &TLangTables::g_TotalSectors, {
        u"Total Sectors:",  // en
        u"Total Sectors:",  // de
        u"Total Sectors:",  // zh_CN
        u"Total Sectors:",  // zh_TW
        u"Total Sectors:",  // cs
        u"Total Sectors:",  // fr
        u"Total Sectors:",  // it
        u"Total Sectors:",  // ja
        u"Total Sectors:",  // ko
        u"Total Sectors:",  // pl
        u"Total Sectors:",  // ru
        u"Total Sectors:",  // es
        u"Total Sectors:",  // tr
    }},
    {"g_TotalPartitionSpace", &TLangTables::g_TotalPartitionSpace, {
        u"Total Partition Space:",  // en
        u"Total Partition Space:",  // de
        u"Total Partition Space:",  // zh_CN
        u"Total Partition Space:",  // zh_TW
        u"Total Partition Space:",  // cs
        u"Total Partition Space:",  // fr
        u"Total Partition Space:",  // it
        u"Total Partition Space:",  // ja
        u"Total Partition Space:",  // ko
        u"Total Partition Space:",  // pl
        u"Total Partition Space:",  // ru
        u"Total Partition Space:",  // es
        u"Total Partition Space:",  // tr
    }},
    {"g_Pause", &TLangTables::g_Pause, {
        u"Pause",  // en
        u"Pause",  // de
        u"Pause",  // zh_CN
        u"Pause",  // zh_TW
        u"Pause",  // cs
        u"Pause",  // fr
        u"Pause",  // it
        u"Pause",  // ja
        u"Pause",  // ko
        u"Pause",  // pl
        u"Pause",  // ru
        u"Pause",  // es
        u"Pause",  // tr
    }},
    {"g_Stop", &TLangTables::g_Stop, {
        u"Stop",  // en
        u"Stop",  // de
        u"Stop",  // zh_CN
        u"Stop",  // zh_TW
        u"Stop",  // cs
        u"Stop",  // fr
        u"Stop",  // it
        u"Stop",  // ja
        u"Stop",  // ko
        u"Stop",  // pl
        u"Stop",  // ru
        u"Stop",  // es
        u"Stop",  // tr
    }},
    {"g_ScanSectorNo", &TLangTables::g_ScanSectorNo, {
        u"Scan Sector No",  // en
        u"Scan Sector No",  // de
        u"Scan Sector No",  // zh_CN
        u"Scan Sector No",  // zh_TW
        u"Scan Sector No",  // cs
        u"Scan Sector No",  // fr
        u"Scan Sector No",  // it
        u"Scan Sector No",  // ja
        u"Scan Sector No",  // ko
        u"Scan Sector No",  // pl
        u"Scan Sector No",  // ru
        u"Scan Sector No",  // es
        u"Scan Sector No",  // tr
    }},
    {"g_TimeRemaining", &TLangTables::g_TimeRemaining, {
        u"Time Remaining:",  // en
        u"Time Remaining:",  // de
        u"Time Remaining:",  // zh_CN
        u"Time Remaining:",  // zh_TW
        u"Time Remaining:",  // cs
        u"Time Remaining:",  // fr
        u"Time Remaining:",  // it
        u"Time Remaining:",  // ja
        u"Time Remaining:",  // ko
        u"Time Remaining:",  // pl
        u"Time Remaining:",  // ru
        u"Time Remaining:",  // es
        u"Time Remaining:",  // tr
    }},
    {"g_Descriptions", &TLangTables::g_Descriptions, {
        u"Descriptions",  // en
        u"Descriptions",  // de
        u"Descriptions",  // zh_CN
        u"Descriptions",  // zh_TW
        u"Descriptions",  // cs
        u"Descriptions",  // fr
        u"Descriptions",  // it
        u"Descriptions",  // ja
        u"Descriptions",  // ko
        u"Descriptions",  // pl
        u"Descriptions",  // ru
        u"Descriptions",  // es
        u"Descriptions",  // tr
    }},
    {"g_ScanCompleted", &TLangTables::g_ScanCompleted, {
        u"Scan Completed",  // en
        u"Scan Completed",  // de
        u"Scan Completed",  // zh_CN
        u"Scan Completed",  // zh_TW
        u"Scan Completed",  // cs
        u"Scan Completed",  // fr
        u"Scan Completed",  // it
        u"Scan Completed",  // ja
        u"Scan Completed",  // ko
        u"Scan Completed",  // pl
        u"Scan Completed",  // ru
        u"Scan Completed",  // es
        u"Scan Completed",  // tr
    }},
    {"g_ScanforDeletedFiles", &TLangTables::g_ScanforDeletedFiles, {
        u"Scan for Deleted File(s)",  // en
        u"Scan for Deleted File(s)",  // de
        u"Scan for Deleted File(s)",  // zh_CN
        u"Scan for Deleted File(s)",  // zh_TW
        u"Scan for Deleted File(s)",  // cs
        u"Scan for Deleted File(s)",  // fr
        u"Scan for Deleted File(s)",  // it
        u"Scan for Deleted File(s)",  // ja
        u"Scan for Deleted File(s)",  // ko
        u"Scan for Deleted File(s)",  // pl
        u"Scan for Deleted File(s)",  // ru
        u"Scan for Deleted File(s)",  // es
        u"Scan for Deleted File(s)",  // tr
    }},
    {"g_RAWorFormattedFileSearch", &TLangTables::g_RAWorFormattedFileSearch, {
        u"RAW or Formatted File Search",  // en
        u"RAW or Formatted File Search",  // de
        u"RAW or Formatted File Search",  // zh_CN
        u"RAW or Formatted File Search",  // zh_TW
        u"RAW or Formatted File Search",  // cs
        u"RAW or Formatted File Search",  // fr
        u"RAW or Formatted File Search",  // it
        u"RAW or Formatted File Search",  // ja
        u"RAW or Formatted File Search",  // ko
        u"RAW or Formatted File Search",  // pl
        u"RAW or Formatted File Search",  // ru
        u"RAW or Formatted File Search",  // es
        u"RAW or Formatted File Search",  // tr
    }},
    {"g_ApplicationTools", &TLangTables::g_ApplicationTools, {
        u"Application Tools",  // en
        u"Application Tools",  // de
        u"Application Tools",  // zh_CN
        u"Application Tools",  // zh_TW
        u"Application Tools",  // cs
        u"Application Tools",  // fr
        u"Application Tools",  // it
        u"Application Tools",  // ja
        u"Application Tools",  // ko
        u"Application Tools",  // pl
        u"Application Tools",  // ru
        u"Application Tools",  // es
        u"Application Tools",  // tr
    }},
    {"g_Help", &TLangTables::g_Help, {
        u"Help",  // en
        u"Help",  // de
        u"Help",  // zh_CN
        u"Help",  // zh_TW
        u"Help",  // cs
        u"Help",  // fr
        u"Help",  // it
        u"Help",  // ja
        u"Help",  // ko
        u"Help",  // pl
        u"Help",  // ru
        u"Help",  // es
        u"Help",  // tr
    }},
    {"g_Selectfolderforsavingrecoveredfiles", &TLangTables::g_Selectfolderforsavingrecoveredfiles, {
        u"Select folder for saving recovered file(s)",  // en
        u"Select folder for saving recovered file(s)",  // de
        u"Select folder for saving recovered file(s)",  // zh_CN
        u"Select folder for saving recovered file(s)",  // zh_TW
        u"Select folder for saving recovered file(s)",  // cs
        u"Select folder for saving recovered file(s)",  // fr
        u"Select folder for saving recovered file(s)",  // it
        u"Select folder for saving recovered file(s)",  // ja
        u"Select folder for saving recovered file(s)",  // ko
        u"Select folder for saving recovered file(s)",  // pl
        u"Select folder for saving recovered file(s)",  // ru
        u"Select folder for saving recovered file(s)",  // es
        u"Select folder for saving recovered file(s)",  // tr
    }},
    {"g_OK", &TLangTables::g_OK, {
        u"OK",  // en
        u"OK",  // de
        u"OK",  // zh_CN
        u"OK",  // zh_TW
        u"OK",  // cs
        u"OK",  // fr
        u"OK",  // it
        u"OK",  // ja
        u"OK",  // ko
        u"OK",  // pl
        u"OK",  // ru
        u"OK",  // es
        u"OK",  // tr
    }},
    {"g_Cancel", &TLangTables::g_Cancel, {
        u"Cancel",  // en
        u"Cancel",  // de
        u"Cancel",  // zh_CN
        u"Cancel",  // zh_TW
        u"Cancel",  // cs
        u"Cancel",  // fr
        u"Cancel",  // it
        u"Cancel",  // ja
        u"Cancel",  // ko
        u"Cancel",  // pl
        u"Cancel",  // ru
        u"Cancel",  // es
        u"Cancel",  // tr
    }},
};

}  // namespace

std::span<const TextRow> windowTexts() { return kRows; }

}  // namespace kv::lang
