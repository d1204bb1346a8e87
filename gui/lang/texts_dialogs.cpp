// The small dialogs and the search dialog: texts that the older tables do not hold, in thirteen
// languages.
#include "lang/texts.h"

namespace kv::lang {
namespace {

// Entries by language number: en, de, zh_CN, zh_TW, cs, fr, it, ja, ko, pl, ru, es, tr.
const TextRow kDialogRows[] = {
    {"g_AboutKelvane", &TLangTables::g_AboutKelvane, {
        u"About Kelvane",  // en
        u"Über Kelvane",  // de
        u"关于 Kelvane",  // zh_CN
        u"關於 Kelvane",  // zh_TW
        u"O programu Kelvane",  // cs
        u"À propos de Kelvane",  // fr
        u"Informazioni su Kelvane",  // it
        u"Kelvane について",  // ja
        u"Kelvane 정보",  // ko
        u"O programie Kelvane",  // pl
        u"О программе Kelvane",  // ru
        u"Acerca de Kelvane",  // es
        u"Kelvane Hakkında",  // tr
    }},
    {"g_Version", &TLangTables::g_Version, {
        u"Version",  // en
        u"Version",  // de
        u"版本",  // zh_CN
        u"版本",  // zh_TW
        u"Verze",  // cs
        u"Version",  // fr
        u"Versione",  // it
        u"バージョン",  // ja
        u"버전",  // ko
        u"Wersja",  // pl
        u"Версия",  // ru
        u"Versión",  // es
        u"Sürüm",  // tr
    }},
    {"g_SmallerThan", &TLangTables::g_SmallerThan, {
        u"Smaller Than",  // en
        u"Kleiner als",  // de
        u"小于",  // zh_CN
        u"小於",  // zh_TW
        u"Menší než",  // cs
        u"Plus petit que",  // fr
        u"Minore di",  // it
        u"より小さい",  // ja
        u"보다 작음",  // ko
        u"Mniejszy niż",  // pl
        u"Меньше",  // ru
        u"Menor que",  // es
        u"Küçük",  // tr
    }},
    {"g_Equal", &TLangTables::g_Equal, {
        u"Equal",  // en
        u"Gleich",  // de
        u"等于",  // zh_CN
        u"等於",  // zh_TW
        u"Rovno",  // cs
        u"Égal à",  // fr
        u"Uguale a",  // it
        u"等しい",  // ja
        u"같음",  // ko
        u"Równy",  // pl
        u"Равно",  // ru
        u"Igual a",  // es
        u"Eşit",  // tr
    }},
    {"g_BiggerThan", &TLangTables::g_BiggerThan, {
        u"Bigger Than",  // en
        u"Größer als",  // de
        u"大于",  // zh_CN
        u"大於",  // zh_TW
        u"Větší než",  // cs
        u"Plus grand que",  // fr
        u"Maggiore di",  // it
        u"より大きい",  // ja
        u"보다 큼",  // ko
        u"Większy niż",  // pl
        u"Больше",  // ru
        u"Mayor que",  // es
        u"Büyük",  // tr
    }},
    {"g_CreatedOn", &TLangTables::g_CreatedOn, {
        u"Created",  // en
        u"Erstellt",  // de
        u"创建时间",  // zh_CN
        u"建立時間",  // zh_TW
        u"Vytvořeno",  // cs
        u"Création",  // fr
        u"Creazione",  // it
        u"作成日時",  // ja
        u"만든 날짜",  // ko
        u"Utworzono",  // pl
        u"Создан",  // ru
        u"Creación",  // es
        u"Oluşturulma",  // tr
    }},
    {"g_ModifiedOn", &TLangTables::g_ModifiedOn, {
        u"Modified",  // en
        u"Geändert",  // de
        u"修改时间",  // zh_CN
        u"修改時間",  // zh_TW
        u"Změněno",  // cs
        u"Modification",  // fr
        u"Modifica",  // it
        u"更新日時",  // ja
        u"수정한 날짜",  // ko
        u"Zmodyfikowano",  // pl
        u"Изменён",  // ru
        u"Modificación",  // es
        u"Değiştirilme",  // tr
    }},
    {"g_FoundFiles", &TLangTables::g_FoundFiles, {
        u"Found %1 Files",  // en
        u"%1 Dateien gefunden",  // de
        u"找到 %1 个文件",  // zh_CN
        u"找到 %1 個檔案",  // zh_TW
        u"Nalezeno souborů: %1",  // cs
        u"%1 fichiers trouvés",  // fr
        u"Trovati %1 file",  // it
        u"%1 個のファイルが見つかりました",  // ja
        u"%1개의 파일을 찾았습니다",  // ko
        u"Znaleziono plików: %1",  // pl
        u"Найдено файлов: %1",  // ru
        u"Se encontraron %1 archivos",  // es
        u"%1 dosya bulundu",  // tr
    }},
    {"g_IncompleteSearchCriteria", &TLangTables::g_IncompleteSearchCriteria, {
        u"Incomplete Search Criteria",  // en
        u"Unvollständige Suchkriterien",  // de
        u"搜索条件不完整",  // zh_CN
        u"搜尋條件不完整",  // zh_TW
        u"Neúplná kritéria hledání",  // cs
        u"Critères de recherche incomplets",  // fr
        u"Criteri di ricerca incompleti",  // it
        u"検索条件が不完全です",  // ja
        u"검색 조건이 불완전합니다",  // ko
        u"Niepełne kryteria wyszukiwania",  // pl
        u"Неполные условия поиска",  // ru
        u"Criterios de búsqueda incompletos",  // es
        u"Eksik arama ölçütleri",  // tr
    }},
    {"g_Pleaseenterafterdatelessthanbeforedate", &TLangTables::g_Pleaseenterafterdatelessthanbeforedate, {
        u"Please enter after date less than before date",  // en
        u"Das Datum \"Nach\" muss vor dem Datum \"Vor\" liegen",  // de
        u"请输入早于“之前”日期的“之后”日期",  // zh_CN
        u"請輸入早於「之前」日期的「之後」日期",  // zh_TW
        u"Zadejte datum \"Po\" menší než datum \"Před\"",  // cs
        u"La date \"Après\" doit précéder la date \"Avant\"",  // fr
        u"Immettere una data \"Dopo\" precedente alla data \"Prima\"",  // it
        u"「以降」の日付には「以前」の日付より前の日付を入力してください",  // ja
        u"\"이후\" 날짜를 \"이전\" 날짜보다 앞선 날짜로 입력하십시오",  // ko
        u"Data \"Po\" musi być wcześniejsza niż data \"Przed\"",  // pl
        u"Дата \"После\" должна быть раньше даты \"До\"",  // ru
        u"La fecha \"Después\" debe ser anterior a la fecha \"Antes\"",  // es
        u"\"Sonra\" tarihi \"Önce\" tarihinden küçük olmalıdır",  // tr
    }},
};

}  // namespace

std::span<const TextRow> dialogTexts() { return kDialogRows; }

}  // namespace kv::lang
