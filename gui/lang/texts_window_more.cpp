// The help page, the end of a save, the one question for names already taken, the results page's
// heading once a scan has ended, the preview's stand-in pictures and the drive's ready state, in thirteen
// languages.
#include "lang/texts.h"

namespace kv::lang {
namespace {

// Entries by language number: en, de, zh_CN, zh_TW, cs, fr, it, ja, ko, pl, ru, es, tr.
const TextRow kRows[] = {
    {"g_ScanResults", &TLangTables::g_ScanResults, {
        u"Scan Results",  // en
        u"Suchergebnisse",  // de
        u"扫描结果",  // zh_CN
        u"掃描結果",  // zh_TW
        u"Výsledky prohledávání",  // cs
        u"Résultats de l'analyse",  // fr
        u"Risultati dell'analisi",  // it
        u"スキャン結果",  // ja
        u"검사 결과",  // ko
        u"Wyniki skanowania",  // pl
        u"Результаты сканирования",  // ru
        u"Resultados del análisis",  // es
        u"Tarama Sonuçları",  // tr
    }},
    {"g_Resume", &TLangTables::g_Resume, {
        u"Resume",  // en
        u"Fortsetzen",  // de
        u"继续",  // zh_CN
        u"繼續",  // zh_TW
        u"Pokračovat",  // cs
        u"Reprendre",  // fr
        u"Riprendi",  // it
        u"再開",  // ja
        u"계속",  // ko
        u"Wznów",  // pl
        u"Продолжить",  // ru
        u"Reanudar",  // es
        u"Devam",  // tr
    }},
    {"g_Nofilecouldbesaved", &TLangTables::g_Nofilecouldbesaved, {
        u"No file could be saved.",  // en
        u"Keine Datei konnte gespeichert werden.",  // de
        u"没有任何文件能够保存。",  // zh_CN
        u"沒有任何檔案能夠儲存。",  // zh_TW
        u"Žádný soubor nebylo možné uložit.",  // cs
        u"Aucun fichier n'a pu être enregistré.",  // fr
        u"Non è stato possibile salvare alcun file.",  // it
        u"ファイルを 1 つも保存できませんでした。",  // ja
        u"파일을 하나도 저장하지 못했습니다.",  // ko
        u"Nie udało się zapisać żadnego pliku.",  // pl
        u"Не удалось сохранить ни одного файла.",  // ru
        u"No se pudo guardar ningún archivo.",  // es
        u"Hiçbir dosya kaydedilemedi.",  // tr
    }},
    {"g_Filesalreadyexist", &TLangTables::g_Filesalreadyexist, {
        u"%1 of the files to save are already in the save folder. What should happen to them?",  // en
        u"%1 der zu speichernden Dateien sind bereits im Speicherordner. Was soll mit ihnen geschehen?",  // de
        u"要保存的文件中有 %1 个已在保存文件夹中。如何处理这些文件？",  // zh_CN
        u"要儲存的檔案中有 %1 個已在儲存資料夾中。如何處理這些檔案？",  // zh_TW
        u"%1 z ukládaných souborů již ve složce pro uložení je. Co se s nimi má stát?",  // cs
        u"%1 des fichiers à enregistrer se trouvent déjà dans le dossier d'enregistrement. Que faut-il en faire ?",  // fr
        u"%1 dei file da salvare sono già nella cartella di salvataggio. Cosa fare con questi file?",  // it
        u"保存するファイルのうち %1 個は既に保存先フォルダーにあります。これらをどうしますか？",  // ja
        u"저장할 파일 중 %1개가 이미 저장 폴더에 있습니다. 이 파일들을 어떻게 하시겠습니까?",  // ko
        u"%1 z zapisywanych plików już jest w folderze zapisu. Co z nimi zrobić?",  // pl
        u"%1 из сохраняемых файлов уже есть в папке сохранения. Что с ними сделать?",  // ru
        u"%1 de los archivos que se van a guardar ya están en la carpeta de destino. ¿Qué hacer con ellos?",  // es
        u"Kaydedilecek dosyalardan %1 tanesi kayıt klasöründe zaten var. Bunlara ne yapılsın?",  // tr
    }},
    {"g_ReplaceAll", &TLangTables::g_ReplaceAll, {
        u"Replace All",  // en
        u"Alle ersetzen",  // de
        u"全部替换",  // zh_CN
        u"全部取代",  // zh_TW
        u"Nahradit vše",  // cs
        u"Tout remplacer",  // fr
        u"Sostituisci tutti",  // it
        u"すべて置き換え",  // ja
        u"모두 바꾸기",  // ko
        u"Zastąp wszystkie",  // pl
        u"Заменить все",  // ru
        u"Reemplazar todos",  // es
        u"Tümünü Değiştir",  // tr
    }},
    {"g_RenameAll", &TLangTables::g_RenameAll, {
        u"Rename All",  // en
        u"Alle umbenennen",  // de
        u"全部重命名",  // zh_CN
        u"全部重新命名",  // zh_TW
        u"Přejmenovat vše",  // cs
        u"Tout renommer",  // fr
        u"Rinomina tutti",  // it
        u"すべて名前を変更",  // ja
        u"모두 이름 바꾸기",  // ko
        u"Zmień nazwy wszystkich",  // pl
        u"Переименовать все",  // ru
        u"Cambiar el nombre de todos",  // es
        u"Tümünü Yeniden Adlandır",  // tr
    }},
    {"g_SkipAll", &TLangTables::g_SkipAll, {
        u"Skip All",  // en
        u"Alle überspringen",  // de
        u"全部跳过",  // zh_CN
        u"全部略過",  // zh_TW
        u"Přeskočit vše",  // cs
        u"Tout ignorer",  // fr
        u"Salta tutti",  // it
        u"すべてスキップ",  // ja
        u"모두 건너뛰기",  // ko
        u"Pomiń wszystkie",  // pl
        u"Пропустить все",  // ru
        u"Omitir todos",  // es
        u"Tümünü Atla",  // tr
    }},
    {"g_Thehelppagecouldnotbefound", &TLangTables::g_Thehelppagecouldnotbefound, {
        u"The help page could not be found:\n%1",  // en
        u"Die Hilfeseite wurde nicht gefunden:\n%1",  // de
        u"找不到帮助页面：\n%1",  // zh_CN
        u"找不到說明頁面：\n%1",  // zh_TW
        u"Stránku nápovědy se nepodařilo najít:\n%1",  // cs
        u"La page d'aide est introuvable :\n%1",  // fr
        u"Impossibile trovare la pagina della guida:\n%1",  // it
        u"ヘルプ ページが見つかりません:\n%1",  // ja
        u"도움말 페이지를 찾을 수 없습니다:\n%1",  // ko
        u"Nie znaleziono strony pomocy:\n%1",  // pl
        u"Страница справки не найдена:\n%1",  // ru
        u"No se encontró la página de ayuda:\n%1",  // es
        u"Yardım sayfası bulunamadı:\n%1",  // tr
    }},
    {"g_Thehelppagecouldnotbeopened", &TLangTables::g_Thehelppagecouldnotbeopened, {
        u"No web browser could be started to show the help page:\n%1",  // en
        u"Es konnte kein Webbrowser gestartet werden, um die Hilfeseite anzuzeigen:\n%1",  // de
        u"无法启动网页浏览器来显示帮助页面：\n%1",  // zh_CN
        u"無法啟動網頁瀏覽器來顯示說明頁面：\n%1",  // zh_TW
        u"Nepodařilo se spustit webový prohlížeč pro zobrazení stránky nápovědy:\n%1",  // cs
        u"Aucun navigateur Web n'a pu être lancé pour afficher la page d'aide :\n%1",  // fr
        u"Impossibile avviare un browser Web per mostrare la pagina della guida:\n%1",  // it
        u"ヘルプ ページを表示する Web ブラウザーを起動できませんでした:\n%1",  // ja
        u"도움말 페이지를 표시할 웹 브라우저를 시작할 수 없습니다:\n%1",  // ko
        u"Nie można uruchomić przeglądarki internetowej, aby wyświetlić stronę pomocy:\n%1",  // pl
        u"Не удалось запустить веб-браузер для показа страницы справки:\n%1",  // ru
        u"No se pudo iniciar un navegador web para mostrar la página de ayuda:\n%1",  // es
        u"Yardım sayfasını göstermek için bir web tarayıcısı başlatılamadı:\n%1",  // tr
    }},
    // The pictures drawn when none beside the program stands in for the preview.
    {"g_Nopreview", &TLangTables::g_Nopreview, {
        u"No preview",  // en
        u"Keine Vorschau",  // de
        u"无法预览",  // zh_CN
        u"無法預覽",  // zh_TW
        u"Bez náhledu",  // cs
        u"Pas d'aperçu",  // fr
        u"Nessuna anteprima",  // it
        u"プレビューなし",  // ja
        u"미리 보기 없음",  // ko
        u"Brak podglądu",  // pl
        u"Нет просмотра",  // ru
        u"Sin vista previa",  // es
        u"Önizleme yok",  // tr
    }},
    {"g_Preparingpreview", &TLangTables::g_Preparingpreview, {
        u"Preparing preview ...",  // en
        u"Vorschau wird vorbereitet ...",  // de
        u"正在准备预览...",  // zh_CN
        u"正在準備預覽...",  // zh_TW
        u"Příprava náhledu ...",  // cs
        u"Préparation de l'aperçu ...",  // fr
        u"Preparazione dell'anteprima ...",  // it
        u"プレビューを準備しています...",  // ja
        u"미리 보기를 준비하는 중...",  // ko
        u"Przygotowywanie podglądu ...",  // pl
        u"Подготовка просмотра ...",  // ru
        u"Preparando la vista previa ...",  // es
        u"Önizleme hazırlanıyor ...",  // tr
    }},
    // The drive's state in the media details.
    {"g_Ready", &TLangTables::g_Ready, {
        u"Ready",  // en
        u"Bereit",  // de
        u"就绪",  // zh_CN
        u"就緒",  // zh_TW
        u"Připraveno",  // cs
        u"Prêt",  // fr
        u"Pronto",  // it
        u"準備完了",  // ja
        u"준비됨",  // ko
        u"Gotowy",  // pl
        u"Готов",  // ru
        u"Listo",  // es
        u"Hazır",  // tr
    }},
    {"g_NotReady", &TLangTables::g_NotReady, {
        u"Not Ready",  // en
        u"Nicht bereit",  // de
        u"未就绪",  // zh_CN
        u"未就緒",  // zh_TW
        u"Nepřipraveno",  // cs
        u"Pas prêt",  // fr
        u"Non pronto",  // it
        u"準備ができていません",  // ja
        u"준비 안 됨",  // ko
        u"Niegotowy",  // pl
        u"Не готов",  // ru
        u"No está listo",  // es
        u"Hazır değil",  // tr
    }},
    {"g_NeedsRights", &TLangTables::g_NeedsRights, {
        u"Needs rights",  // en
        u"Braucht Rechte",  // de
        u"需要权限",  // zh_CN
        u"需要權限",  // zh_TW
        u"Vyžaduje oprávnění",  // cs
        u"Droits nécessaires",  // fr
        u"Richiede permessi",  // it
        u"権限が必要",  // ja
        u"권한 필요",  // ko
        u"Wymaga uprawnień",  // pl
        u"Нужны права",  // ru
        u"Requiere permisos",  // es
        u"Yetki gerekli",  // tr
    }},
};

}  // namespace

std::span<const TextRow> windowMoreTexts() { return kRows; }

}  // namespace kv::lang
