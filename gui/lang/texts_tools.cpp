// The tools page: format, wipe and secure delete, in thirteen languages.
#include "lang/texts.h"

namespace kv::lang {
namespace {

// Entries by language number: en, de, zh_CN, zh_TW, cs, fr, it, ja, ko, pl, ru, es, tr.
const TextRow kRows[] = {
    {"g_SelectDrive", &TLangTables::g_SelectDrive, {
        u"Select Drive",  // en
        u"Select Drive",  // de
        u"Select Drive",  // zh_CN
        u"Select Drive",  // zh_TW
        u"Select Drive",  // cs
        u"Select Drive",  // fr
        u"Select Drive",  // it
        u"Select Drive",  // ja
        u"Select Drive",  // ko
        u"Select Drive",  // pl
        u"Select Drive",  // ru
        u"Select Drive",  // es
        u"Select Drive",  // tr
    }},
    {"g_Format", &TLangTables::g_Format, {
        u"Format",  // en
        u"Format",  // de
        u"Format",  // zh_CN
        u"Format",  // zh_TW
        u"Format",  // cs
        u"Format",  // fr
        u"Format",  // it
        u"Format",  // ja
        u"Format",  // ko
        u"Format",  // pl
        u"Format",  // ru
        u"Format",  // es
        u"Format",  // tr
    }},
    {"g_WARNING", &TLangTables::g_WARNING, {
        u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects corrupted digital camera media. Run the Format option and then perform a Scan to recover files from a corruped media card.",  // en
        u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects corrupted digital camera media. Run the Format option and then perform a Scan to recover files from a corruped media card.",  // de
        u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects corrupted digital camera media. Run the Format option and then perform a Scan to recover files from a corruped media card.",  // zh_CN
        u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects corrupted digital camera media. Run the Format option and then perform a Scan to recover files from a corruped media card.",  // zh_TW
        u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects corrupted digital camera media. Run the Format option and then perform a Scan to recover files from a corruped media card.",  // cs
        u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects corrupted digital camera media. Run the Format option and then perform a Scan to recover files from a corruped media card.",  // fr
        u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects corrupted digital camera media. Run the Format option and then perform a Scan to recover files from a corruped media card.",  // it
        u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects corrupted digital camera media. Run the Format option and then perform a Scan to recover files from a corruped media card.",  // ja
        u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects corrupted digital camera media. Run the Format option and then perform a Scan to recover files from a corruped media card.",  // ko
        u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects corrupted digital camera media. Run the Format option and then perform a Scan to recover files from a corruped media card.",  // pl
        u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects corrupted digital camera media. Run the Format option and then perform a Scan to recover files from a corruped media card.",  // ru
        u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects corrupted digital camera media. Run the Format option and then perform a Scan to recover files from a corruped media card.",  // es
        u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects corrupted digital camera media. Run the Format option and then perform a Scan to recover files from a corruped media card.",  // tr
    }},
    {"g_Wipe", &TLangTables::g_Wipe, {
        u"Wipe",  // en
        u"Wipe",  // de
        u"Wipe",  // zh_CN
        u"Wipe",  // zh_TW
        u"Wipe",  // cs
        u"Wipe",  // fr
        u"Wipe",  // it
        u"Wipe",  // ja
        u"Wipe",  // ko
        u"Wipe",  // pl
        u"Wipe",  // ru
        u"Wipe",  // es
        u"Wipe",  // tr
    }},
    {"g_WARNINGCompletelyerases", &TLangTables::g_WARNINGCompletelyerases, {
        u"WARNING! Completely erases all data. Use the Wipe option to completely clean and restore digital camera media.",  // en
        u"WARNING! Completely erases all data. Use the Wipe option to completely clean and restore digital camera media.",  // de
        u"WARNING! Completely erases all data. Use the Wipe option to completely clean and restore digital camera media.",  // zh_CN
        u"WARNING! Completely erases all data. Use the Wipe option to completely clean and restore digital camera media.",  // zh_TW
        u"WARNING! Completely erases all data. Use the Wipe option to completely clean and restore digital camera media.",  // cs
        u"WARNING! Completely erases all data. Use the Wipe option to completely clean and restore digital camera media.",  // fr
        u"WARNING! Completely erases all data. Use the Wipe option to completely clean and restore digital camera media.",  // it
        u"WARNING! Completely erases all data. Use the Wipe option to completely clean and restore digital camera media.",  // ja
        u"WARNING! Completely erases all data. Use the Wipe option to completely clean and restore digital camera media.",  // ko
        u"WARNING! Completely erases all data. Use the Wipe option to completely clean and restore digital camera media.",  // pl
        u"WARNING! Completely erases all data. Use the Wipe option to completely clean and restore digital camera media.",  // ru
        u"WARNING! Completely erases all data. Use the Wipe option to completely clean and restore digital camera media.",  // es
        u"WARNING! Completely erases all data. Use the Wipe option to completely clean and restore digital camera media.",  // tr
    }},
    {"g_SecureDelete", &TLangTables::g_SecureDelete, {
        u"Secure Delete",  // en
        u"Secure Delete",  // de
        u"Secure Delete",  // zh_CN
        u"Secure Delete",  // zh_TW
        u"Secure Delete",  // cs
        u"Secure Delete",  // fr
        u"Secure Delete",  // it
        u"Secure Delete",  // ja
        u"Secure Delete",  // ko
        u"Secure Delete",  // pl
        u"Secure Delete",  // ru
        u"Secure Delete",  // es
        u"Secure Delete",  // tr
    }},
    {"g_DescSecureDelete", &TLangTables::g_DescSecureDelete, {
        u"Kelvane allows the user to optionally install a special feature that enables quick, easy, and extremely secure deletion of any file from windows explorer. The higher the number of passes, the more secure the file deletion.",  // en
        u"Kelvane allows the user to optionally install a special feature that enables quick, easy, and extremely secure deletion of any file from windows explorer. The higher the number of passes, the more secure the file deletion.",  // de
        u"Kelvane allows the user to optionally install a special feature that enables quick, easy, and extremely secure deletion of any file from windows explorer. The higher the number of passes, the more secure the file deletion.",  // zh_CN
        u"Kelvane allows the user to optionally install a special feature that enables quick, easy, and extremely secure deletion of any file from windows explorer. The higher the number of passes, the more secure the file deletion.",  // zh_TW
        u"Kelvane allows the user to optionally install a special feature that enables quick, easy, and extremely secure deletion of any file from windows explorer. The higher the number of passes, the more secure the file deletion.",  // cs
        u"Kelvane allows the user to optionally install a special feature that enables quick, easy, and extremely secure deletion of any file from windows explorer. The higher the number of passes, the more secure the file deletion.",  // fr
        u"Kelvane allows the user to optionally install a special feature that enables quick, easy, and extremely secure deletion of any file from windows explorer. The higher the number of passes, the more secure the file deletion.",  // it
        u"Kelvane allows the user to optionally install a special feature that enables quick, easy, and extremely secure deletion of any file from windows explorer. The higher the number of passes, the more secure the file deletion.",  // ja
        u"Kelvane allows the user to optionally install a special feature that enables quick, easy, and extremely secure deletion of any file from windows explorer. The higher the number of passes, the more secure the file deletion.",  // ko
        u"Kelvane allows the user to optionally install a special feature that enables quick, easy, and extremely secure deletion of any file from windows explorer. The higher the number of passes, the more secure the file deletion.",  // pl
        u"Kelvane allows the user to optionally install a special feature that enables quick, easy, and extremely secure deletion of any file from windows explorer. The higher the number of passes, the more secure the file deletion.",  // ru
        u"Kelvane allows the user to optionally install a special feature that enables quick, easy, and extremely secure deletion of any file from windows explorer. The higher the number of passes, the more secure the file deletion.",  // es
        u"Kelvane allows the user to optionally install a special feature that enables quick, easy, and extremely secure deletion of any file from windows explorer. The higher the number of passes, the more secure the file deletion.",  // tr
    }},
    {"g_EnableSecureDelete", &TLangTables::g_EnableSecureDelete, {
        u"Enable Secure Delete",  // en
        u"Enable Secure Delete",  // de
        u"Enable Secure Delete",  // zh_CN
        u"Enable Secure Delete",  // zh_TW
        u"Enable Secure Delete",  // cs
        u"Enable Secure Delete",  // fr
        u"Enable Secure Delete",  // it
        u"Enable Secure Delete",  // ja
        u"Enable Secure Delete",  // ko
        u"Enable Secure Delete",  // pl
        u"Enable Secure Delete",  // ru
        u"Enable Secure Delete",  // es
        u"Enable Secure Delete",  // tr
    }},
    {"g_NoOfPasses", &TLangTables::g_NoOfPasses, {
        u"No. Of Passes",  // en
        u"No. Of Passes",  // de
        u"No. Of Passes",  // zh_CN
        u"No. Of Passes",  // zh_TW
        u"No. Of Passes",  // cs
        u"No. Of Passes",  // fr
        u"No. Of Passes",  // it
        u"No. Of Passes",  // ja
        u"No. Of Passes",  // ko
        u"No. Of Passes",  // pl
        u"No. Of Passes",  // ru
        u"No. Of Passes",  // es
        u"No. Of Passes",  // tr
    }},
};

}  // namespace

std::span<const TextRow> toolTexts() { return kRows; }

}  // namespace kv::lang
