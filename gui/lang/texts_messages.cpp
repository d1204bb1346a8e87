// The message boxes and the new-name dialog, in thirteen languages.
#include "lang/texts.h"

namespace kv::lang {
namespace {

// Entries by language number: en, de, zh_CN, zh_TW, cs, fr, it, ja, ko, pl, ru, es, tr.
const TextRow kMessageRows[] = {
    {"g_Cannotsavethefiles", &TLangTables::g_Cannotsavethefiles, {
        u"Can not save the files due to insufficient memory in the selected drive. Please deselect some of the files or select different drive to save files.",  // en
        u"Die Dateien können nicht gespeichert werden, weil auf dem ausgewählten Laufwerk nicht genügend Speicherplatz frei ist. Bitte heben Sie die Auswahl einiger Dateien auf oder wählen Sie ein anderes Laufwerk zum Speichern.",  // de
        u"所选驱动器空间不足，无法保存文件。请取消选择部分文件，或选择其他驱动器保存文件。",  // zh_CN
        u"所選磁碟機的空間不足，無法儲存檔案。請取消選取部分檔案，或選取其他磁碟機來儲存檔案。",  // zh_TW
        u"Soubory nelze uložit, protože na vybrané jednotce není dostatek volného místa. Zrušte výběr některých souborů nebo vyberte pro uložení jinou jednotku.",  // cs
        u"Impossible d'enregistrer les fichiers : l'espace libre du lecteur sélectionné est insuffisant. Désélectionnez certains fichiers ou choisissez un autre lecteur pour l'enregistrement.",  // fr
        u"Impossibile salvare i file: lo spazio libero sull'unità selezionata non è sufficiente. Deselezionare alcuni file o scegliere un'altra unità in cui salvarli.",  // it
        u"選択したドライブの空き容量が不足しているため、ファイルを保存できません。一部のファイルの選択を解除するか、保存先に別のドライブを選択してください。",  // ja
        u"선택한 드라이브의 공간이 부족하여 파일을 저장할 수 없습니다. 일부 파일의 선택을 해제하거나 파일을 저장할 다른 드라이브를 선택하십시오.",  // ko
        u"Nie można zapisać plików, ponieważ na wybranym dysku brakuje wolnego miejsca. Odznacz część plików lub wybierz inny dysk do zapisu.",  // pl
        u"Не удаётся сохранить файлы: на выбранном диске недостаточно свободного места. Снимите выделение с части файлов или выберите для сохранения другой диск.",  // ru
        u"No se pueden guardar los archivos porque no hay espacio suficiente en la unidad seleccionada. Deseleccione algunos archivos o elija otra unidad para guardarlos.",  // es
        u"Seçilen sürücüde yeterli boş alan olmadığı için dosyalar kaydedilemiyor. Lütfen bazı dosyaların seçimini kaldırın ya da dosyaları kaydetmek için başka bir sürücü seçin.",  // tr
    }},
    {"g_Pleaseselect", &TLangTables::g_Pleaseselect, {
        u"Please select a valid folder",  // en
        u"Bitte wählen Sie einen gültigen Ordner",  // de
        u"请选择有效的文件夹",  // zh_CN
        u"請選取有效的資料夾",  // zh_TW
        u"Vyberte platnou složku",  // cs
        u"Veuillez sélectionner un dossier valide",  // fr
        u"Selezionare una cartella valida",  // it
        u"有効なフォルダーを選択してください",  // ja
        u"올바른 폴더를 선택하십시오",  // ko
        u"Wybierz prawidłowy folder",  // pl
        u"Выберите допустимую папку",  // ru
        u"Seleccione una carpeta válida",  // es
        u"Lütfen geçerli bir klasör seçin",  // tr
    }},
    {"g_DriveisDisconnected", &TLangTables::g_DriveisDisconnected, {
        u"Drive is Disconnected",  // en
        u"Das Laufwerk ist nicht mehr verbunden",  // de
        u"驱动器已断开连接",  // zh_CN
        u"磁碟機已中斷連線",  // zh_TW
        u"Jednotka je odpojena",  // cs
        u"Le lecteur est déconnecté",  // fr
        u"L'unità è scollegata",  // it
        u"ドライブが切断されました",  // ja
        u"드라이브 연결이 끊어졌습니다",  // ko
        u"Dysk został odłączony",  // pl
        u"Устройство отключено",  // ru
        u"La unidad está desconectada",  // es
        u"Sürücünün bağlantısı kesildi",  // tr
    }},
    {"g_Pleaseentervalidpath", &TLangTables::g_Pleaseentervalidpath, {
        u"Please enter valid path",  // en
        u"Bitte geben Sie einen gültigen Pfad ein",  // de
        u"请输入有效的路径",  // zh_CN
        u"請輸入有效的路徑",  // zh_TW
        u"Zadejte platnou cestu",  // cs
        u"Veuillez saisir un chemin valide",  // fr
        u"Immettere un percorso valido",  // it
        u"有効なパスを入力してください",  // ja
        u"올바른 경로를 입력하십시오",  // ko
        u"Podaj prawidłową ścieżkę",  // pl
        u"Введите допустимый путь",  // ru
        u"Escriba una ruta válida",  // es
        u"Lütfen geçerli bir yol girin",  // tr
    }},
    {"g_Donotemptynewfilename", &TLangTables::g_Donotemptynewfilename, {
        u"Do not empty new filename.",  // en
        u"Der neue Dateiname darf nicht leer sein.",  // de
        u"新文件名不能为空。",  // zh_CN
        u"新檔案名稱不可空白。",  // zh_TW
        u"Nový název souboru nesmí být prázdný.",  // cs
        u"Le nouveau nom de fichier ne doit pas être vide.",  // fr
        u"Il nuovo nome del file non può essere vuoto.",  // it
        u"新しいファイル名を空にしないでください。",  // ja
        u"새 파일 이름을 비워 둘 수 없습니다.",  // ko
        u"Nowa nazwa pliku nie może być pusta.",  // pl
        u"Новое имя файла не может быть пустым.",  // ru
        u"El nuevo nombre de archivo no puede estar vacío.",  // es
        u"Yeni dosya adı boş bırakılamaz.",  // tr
    }},
    {"g_Doyouwanttoreplace", &TLangTables::g_Doyouwanttoreplace, {
        u"Do you want to replace?",  // en
        u"Möchten Sie die Datei ersetzen?",  // de
        u"是否要替换？",  // zh_CN
        u"是否要取代？",  // zh_TW
        u"Chcete soubor nahradit?",  // cs
        u"Voulez-vous le remplacer ?",  // fr
        u"Sostituire il file esistente?",  // it
        u"置き換えますか？",  // ja
        u"바꾸시겠습니까?",  // ko
        u"Czy chcesz zastąpić plik?",  // pl
        u"Заменить существующий файл?",  // ru
        u"¿Desea reemplazarlo?",  // es
        u"Dosyayı değiştirmek istiyor musunuz?",  // tr
    }},
    {"g_SaveSucceeded", &TLangTables::g_SaveSucceeded, {
        u"Save Succeeded",  // en
        u"Speichern erfolgreich",  // de
        u"保存成功",  // zh_CN
        u"儲存成功",  // zh_TW
        u"Uložení proběhlo úspěšně",  // cs
        u"Enregistrement réussi",  // fr
        u"Salvataggio riuscito",  // it
        u"保存が完了しました",  // ja
        u"저장했습니다",  // ko
        u"Zapisano pomyślnie",  // pl
        u"Сохранение выполнено",  // ru
        u"Guardado correctamente",  // es
        u"Kaydetme Başarılı",  // tr
    }},
    {"g_Youhavenotselectedanyfilestosave", &TLangTables::g_Youhavenotselectedanyfilestosave, {
        u"You have not selected any files to save.",  // en
        u"Sie haben keine Dateien zum Speichern ausgewählt.",  // de
        u"您没有选择任何要保存的文件。",  // zh_CN
        u"您尚未選取任何要儲存的檔案。",  // zh_TW
        u"Nevybrali jste žádné soubory k uložení.",  // cs
        u"Vous n'avez sélectionné aucun fichier à enregistrer.",  // fr
        u"Non è stato selezionato alcun file da salvare.",  // it
        u"保存するファイルが選択されていません。",  // ja
        u"저장할 파일을 선택하지 않았습니다.",  // ko
        u"Nie wybrano żadnych plików do zapisania.",  // pl
        u"Не выбрано ни одного файла для сохранения.",  // ru
        u"No ha seleccionado ningún archivo para guardar.",  // es
        u"Kaydedilecek hiçbir dosya seçmediniz.",  // tr
    }},
    {"g_IncompleteFilenameforSearching", &TLangTables::g_IncompleteFilenameforSearching, {
        u"Incomplete Filename for Searching.",  // en
        u"Unvollständiger Dateiname für die Suche.",  // de
        u"要搜索的文件名不完整。",  // zh_CN
        u"要搜尋的檔案名稱不完整。",  // zh_TW
        u"Neúplný název souboru pro hledání.",  // cs
        u"Nom de fichier incomplet pour la recherche.",  // fr
        u"Nome file incompleto per la ricerca.",  // it
        u"検索するファイル名が不完全です。",  // ja
        u"검색할 파일 이름이 완전하지 않습니다.",  // ko
        u"Niepełna nazwa pliku do wyszukania.",  // pl
        u"Имя файла для поиска указано не полностью.",  // ru
        u"Nombre de archivo incompleto para la búsqueda.",  // es
        u"Arama için dosya adı eksik.",  // tr
    }},
    {"g_Filesizeforsearchingmustbeintegervalueonly", &TLangTables::g_Filesizeforsearchingmustbeintegervalueonly, {
        u"File size for searching must be integer value only.",  // en
        u"Die Dateigröße für die Suche muss eine ganze Zahl sein.",  // de
        u"要搜索的文件大小只能是整数。",  // zh_CN
        u"要搜尋的檔案大小只能是整數。",  // zh_TW
        u"Velikost souboru pro hledání musí být celé číslo.",  // cs
        u"La taille de fichier recherchée doit être un nombre entier.",  // fr
        u"La dimensione del file da cercare deve essere un numero intero.",  // it
        u"検索するファイル サイズには整数のみを指定してください。",  // ja
        u"검색할 파일 크기는 정수만 입력할 수 있습니다.",  // ko
        u"Rozmiar pliku do wyszukania musi być liczbą całkowitą.",  // pl
        u"Размер файла для поиска должен быть целым числом.",  // ru
        u"El tamaño de archivo de la búsqueda debe ser un número entero.",  // es
        u"Aranacak dosya boyutu yalnızca tam sayı olmalıdır.",  // tr
    }},
    {"g_IncompleteFileSizeforSearching", &TLangTables::g_IncompleteFileSizeforSearching, {
        u"Incomplete FileSize for Searching.",  // en
        u"Unvollständige Dateigröße für die Suche.",  // de
        u"要搜索的文件大小不完整。",  // zh_CN
        u"要搜尋的檔案大小不完整。",  // zh_TW
        u"Neúplná velikost souboru pro hledání.",  // cs
        u"Taille de fichier incomplète pour la recherche.",  // fr
        u"Dimensione del file incompleta per la ricerca.",  // it
        u"検索するファイル サイズが不完全です。",  // ja
        u"검색할 파일 크기가 완전하지 않습니다.",  // ko
        u"Niepełny rozmiar pliku do wyszukania.",  // pl
        u"Размер файла для поиска указан не полностью.",  // ru
        u"Tamaño de archivo incompleto para la búsqueda.",  // es
        u"Arama için dosya boyutu eksik.",  // tr
    }},
    {"g_DeletedFilesCannotBeListed", &TLangTables::g_DeletedFilesCannotBeListed, {
        u"Deleted files of %1 drives cannot be listed. \"%2\" recovers the files of this drive.",  // en
        u"Gelöschte Dateien von %1-Laufwerken können nicht aufgelistet werden. „%2“ stellt die Dateien dieses Laufwerks wieder her.",  // de
        u"无法列出 %1 驱动器上已删除的文件。“%2”可以恢复此驱动器上的文件。",  // zh_CN
        u"無法列出 %1 磁碟機上已刪除的檔案。「%2」可以復原此磁碟機上的檔案。",  // zh_TW
        u"Smazané soubory jednotek %1 nelze vypsat. Soubory této jednotky obnoví „%2“.",  // cs
        u"Les fichiers supprimés des lecteurs %1 ne peuvent pas être listés. « %2 » récupère les fichiers de ce lecteur.",  // fr
        u"Non è possibile elencare i file eliminati delle unità %1. \"%2\" recupera i file di questa unità.",  // it
        u"%1 ドライブの削除されたファイルは一覧表示できません。「%2」でこのドライブのファイルを復元できます。",  // ja
        u"%1 드라이브의 삭제된 파일은 나열할 수 없습니다. \"%2\"(으)로 이 드라이브의 파일을 복구할 수 있습니다.",  // ko
        u"Nie można wyświetlić usuniętych plików z dysków %1. „%2” odzyskuje pliki z tego dysku.",  // pl
        u"Удалённые файлы дисков %1 не могут быть показаны. «%2» восстанавливает файлы этого диска.",  // ru
        u"No se pueden mostrar los archivos eliminados de las unidades %1. \"%2\" recupera los archivos de esta unidad.",  // es
        u"%1 sürücülerindeki silinmiş dosyalar listelenemez. \"%2\" bu sürücünün dosyalarını kurtarır.",  // tr
    }},
    {"g_QuickScanCannotRead", &TLangTables::g_QuickScanCannotRead, {
        u"The quick scan cannot read %1 drives. \"%2\" recovers the files of this drive.",  // en
        u"Die Schnellsuche kann %1-Laufwerke nicht lesen. „%2“ stellt die Dateien dieses Laufwerks wieder her.",  // de
        u"快速扫描无法读取 %1 驱动器。“%2”可以恢复此驱动器上的文件。",  // zh_CN
        u"快速掃描無法讀取 %1 磁碟機。「%2」可以復原此磁碟機上的檔案。",  // zh_TW
        u"Rychlé prohledávání nemůže číst jednotky %1. Soubory této jednotky obnoví „%2“.",  // cs
        u"L'analyse rapide ne peut pas lire les lecteurs %1. « %2 » récupère les fichiers de ce lecteur.",  // fr
        u"La scansione rapida non può leggere le unità %1. \"%2\" recupera i file di questa unità.",  // it
        u"クイック スキャンでは %1 ドライブを読み取れません。「%2」でこのドライブのファイルを復元できます。",  // ja
        u"빠른 검사는 %1 드라이브를 읽을 수 없습니다. \"%2\"(으)로 이 드라이브의 파일을 복구할 수 있습니다.",  // ko
        u"Szybkie skanowanie nie może odczytać dysków %1. „%2” odzyskuje pliki z tego dysku.",  // pl
        u"Быстрое сканирование не может прочитать диски %1. «%2» восстанавливает файлы этого диска.",  // ru
        u"El análisis rápido no puede leer unidades %1. \"%2\" recupera los archivos de esta unidad.",  // es
        u"Hızlı tarama %1 sürücülerini okuyamaz. \"%2\" bu sürücünün dosyalarını kurtarır.",  // tr
    }},
    {"g_ScanPartMissing", &TLangTables::g_ScanPartMissing, {
        u"The scan could not run: a part of Kelvane that it needs is missing. Please install Kelvane again.",  // en
        u"Die Suche konnte nicht ausgeführt werden: Ein benötigter Teil von Kelvane fehlt. Bitte installieren Sie Kelvane erneut.",  // de
        u"无法执行扫描：缺少扫描所需的 Kelvane 组件。请重新安装 Kelvane。",  // zh_CN
        u"無法執行掃描：缺少掃描所需的 Kelvane 元件。請重新安裝 Kelvane。",  // zh_TW
        u"Prohledávání nelze spustit: chybí potřebná součást programu Kelvane. Nainstalujte Kelvane znovu.",  // cs
        u"L'analyse n'a pas pu être effectuée : un composant de Kelvane dont elle a besoin est absent. Veuillez réinstaller Kelvane.",  // fr
        u"Impossibile eseguire la scansione: manca un componente di Kelvane necessario. Reinstallare Kelvane.",  // it
        u"スキャンを実行できませんでした。必要な Kelvane のコンポーネントが見つかりません。Kelvane を再インストールしてください。",  // ja
        u"검사를 실행할 수 없습니다. 필요한 Kelvane 구성 요소가 없습니다. Kelvane을 다시 설치하십시오.",  // ko
        u"Nie można przeprowadzić skanowania: brak potrzebnego składnika programu Kelvane. Zainstaluj Kelvane ponownie.",  // pl
        u"Не удалось выполнить сканирование: отсутствует нужный компонент Kelvane. Установите Kelvane заново.",  // ru
        u"No se pudo realizar el análisis: falta un componente de Kelvane necesario. Vuelva a instalar Kelvane.",  // es
        u"Tarama çalıştırılamadı: Kelvane'ın gerekli bir bileşeni eksik. Lütfen Kelvane'ı yeniden yükleyin.",  // tr
    }},
    {"g_SignatureListMissing", &TLangTables::g_SignatureListMissing, {
        u"The scan could not run: the list of file signatures (KVHeaders.dat) is missing or damaged. Please install Kelvane again.",  // en
        u"Die Suche konnte nicht ausgeführt werden: Die Liste der Dateisignaturen (KVHeaders.dat) fehlt oder ist beschädigt. Bitte installieren Sie Kelvane erneut.",  // de
        u"无法执行扫描：文件签名列表 (KVHeaders.dat) 缺失或已损坏。请重新安装 Kelvane。",  // zh_CN
        u"無法執行掃描：檔案簽章清單 (KVHeaders.dat) 遺失或已損毀。請重新安裝 Kelvane。",  // zh_TW
        u"Prohledávání nelze spustit: seznam signatur souborů (KVHeaders.dat) chybí nebo je poškozený. Nainstalujte Kelvane znovu.",  // cs
        u"L'analyse n'a pas pu être effectuée : la liste des signatures de fichiers (KVHeaders.dat) est absente ou endommagée. Veuillez réinstaller Kelvane.",  // fr
        u"Impossibile eseguire la scansione: l'elenco delle firme dei file (KVHeaders.dat) manca o è danneggiato. Reinstallare Kelvane.",  // it
        u"スキャンを実行できませんでした。ファイル シグネチャの一覧 (KVHeaders.dat) が見つからないか、破損しています。Kelvane を再インストールしてください。",  // ja
        u"검사를 실행할 수 없습니다. 파일 서명 목록(KVHeaders.dat)이 없거나 손상되었습니다. Kelvane을 다시 설치하십시오.",  // ko
        u"Nie można przeprowadzić skanowania: brak listy sygnatur plików (KVHeaders.dat) lub jest ona uszkodzona. Zainstaluj Kelvane ponownie.",  // pl
        u"Не удалось выполнить сканирование: список сигнатур файлов (KVHeaders.dat) отсутствует или повреждён. Установите Kelvane заново.",  // ru
        u"No se pudo realizar el análisis: falta la lista de firmas de archivo (KVHeaders.dat) o está dañada. Vuelva a instalar Kelvane.",  // es
        u"Tarama çalıştırılamadı: dosya imzaları listesi (KVHeaders.dat) eksik ya da bozuk. Lütfen Kelvane'ı yeniden yükleyin.",  // tr
    }},
    {"g_DriveCouldNotBeRead", &TLangTables::g_DriveCouldNotBeRead, {
        u"The scan could not run: the drive could not be opened or read (error %1).",  // en
        u"Die Suche konnte nicht ausgeführt werden: Das Laufwerk konnte nicht geöffnet oder gelesen werden (Fehler %1).",  // de
        u"无法执行扫描：无法打开或读取该驱动器（错误 %1）。",  // zh_CN
        u"無法執行掃描：無法開啟或讀取此磁碟機（錯誤 %1）。",  // zh_TW
        u"Prohledávání nelze spustit: jednotku nelze otevřít ani přečíst (chyba %1).",  // cs
        u"L'analyse n'a pas pu être effectuée : le lecteur n'a pas pu être ouvert ni lu (erreur %1).",  // fr
        u"Impossibile eseguire la scansione: non è stato possibile aprire o leggere l'unità (errore %1).",  // it
        u"スキャンを実行できませんでした。ドライブを開くことも読み取ることもできませんでした (エラー %1)。",  // ja
        u"검사를 실행할 수 없습니다. 드라이브를 열거나 읽을 수 없습니다(오류 %1).",  // ko
        u"Nie można przeprowadzić skanowania: nie można otworzyć ani odczytać dysku (błąd %1).",  // pl
        u"Не удалось выполнить сканирование: не удалось открыть или прочитать диск (ошибка %1).",  // ru
        u"No se pudo realizar el análisis: no se pudo abrir ni leer la unidad (error %1).",  // es
        u"Tarama çalıştırılamadı: sürücü açılamadı ya da okunamadı (hata %1).",  // tr
    }},
    {"g_NoFileSystemFound", &TLangTables::g_NoFileSystemFound, {
        u"The scan could not run: no file system that Kelvane reads was found on this drive. \"%1\" recovers the files of this drive.",  // en
        u"Die Suche konnte nicht ausgeführt werden: Auf diesem Laufwerk wurde kein Dateisystem gefunden, das Kelvane lesen kann. „%1“ stellt die Dateien dieses Laufwerks wieder her.",  // de
        u"无法执行扫描：此驱动器上未找到 Kelvane 可读取的文件系统。“%1”可以恢复此驱动器上的文件。",  // zh_CN
        u"無法執行掃描：此磁碟機上找不到 Kelvane 可讀取的檔案系統。「%1」可以復原此磁碟機上的檔案。",  // zh_TW
        u"Prohledávání nelze spustit: na této jednotce nebyl nalezen žádný systém souborů, který Kelvane umí číst. Soubory této jednotky obnoví „%1“.",  // cs
        u"L'analyse n'a pas pu être effectuée : aucun système de fichiers lisible par Kelvane n'a été trouvé sur ce lecteur. « %1 » récupère les fichiers de ce lecteur.",  // fr
        u"Impossibile eseguire la scansione: su questa unità non è stato trovato alcun file system leggibile da Kelvane. \"%1\" recupera i file di questa unità.",  // it
        u"スキャンを実行できませんでした。このドライブには Kelvane が読み取れるファイル システムが見つかりません。「%1」でこのドライブのファイルを復元できます。",  // ja
        u"검사를 실행할 수 없습니다. 이 드라이브에서 Kelvane이 읽을 수 있는 파일 시스템을 찾지 못했습니다. \"%1\"(으)로 이 드라이브의 파일을 복구할 수 있습니다.",  // ko
        u"Nie można przeprowadzić skanowania: na tym dysku nie znaleziono systemu plików, który Kelvane potrafi odczytać. „%1” odzyskuje pliki z tego dysku.",  // pl
        u"Не удалось выполнить сканирование: на этом диске не найдена файловая система, которую может прочитать Kelvane. «%1» восстанавливает файлы этого диска.",  // ru
        u"No se pudo realizar el análisis: no se encontró en esta unidad ningún sistema de archivos que Kelvane pueda leer. \"%1\" recupera los archivos de esta unidad.",  // es
        u"Tarama çalıştırılamadı: bu sürücüde Kelvane'ın okuyabildiği bir dosya sistemi bulunamadı. \"%1\" bu sürücünün dosyalarını kurtarır.",  // tr
    }},
    {"g_ScanEndedOnReadError", &TLangTables::g_ScanEndedOnReadError, {
        u"The scan did not complete: part of the drive could not be read (error %1). The files found in the rest are listed.",  // en
        u"Die Suche wurde nicht abgeschlossen: Ein Teil des Laufwerks konnte nicht gelesen werden (Fehler %1). Die im Rest gefundenen Dateien sind aufgeführt.",  // de
        u"扫描未完成：驱动器的部分内容无法读取（错误 %1）。已列出在其余部分中找到的文件。",  // zh_CN
        u"掃描未完成：磁碟機的部分內容無法讀取（錯誤 %1）。已列出在其餘部分中找到的檔案。",  // zh_TW
        u"Prohledávání nebylo dokončeno: část jednotky nelze přečíst (chyba %1). Jsou uvedeny soubory nalezené ve zbytku.",  // cs
        u"L'analyse ne s'est pas terminée : une partie du lecteur n'a pas pu être lue (erreur %1). Les fichiers trouvés dans le reste sont listés.",  // fr
        u"La scansione non è stata completata: non è stato possibile leggere una parte dell'unità (errore %1). Sono elencati i file trovati nel resto.",  // it
        u"スキャンは完了しませんでした。ドライブの一部を読み取れませんでした (エラー %1)。残りの部分で見つかったファイルを一覧表示しています。",  // ja
        u"검사가 완료되지 않았습니다. 드라이브의 일부를 읽을 수 없습니다(오류 %1). 나머지 부분에서 찾은 파일이 나열됩니다.",  // ko
        u"Skanowanie nie zostało ukończone: części dysku nie można odczytać (błąd %1). Wyświetlono pliki znalezione w pozostałej części.",  // pl
        u"Сканирование не завершено: часть диска не удалось прочитать (ошибка %1). Показаны файлы, найденные в остальной части.",  // ru
        u"El análisis no se completó: no se pudo leer una parte de la unidad (error %1). Se muestran los archivos encontrados en el resto.",  // es
        u"Tarama tamamlanmadı: sürücünün bir bölümü okunamadı (hata %1). Kalan bölümde bulunan dosyalar listelenmiştir.",  // tr
    }},
    {"g_ScanFoundRecordsThatDisagree", &TLangTables::g_ScanFoundRecordsThatDisagree, {
        u"The scan read the whole drive, but two records of some files disagree and nothing on the drive tells which is newer. Those files are listed; they cannot be saved.",  // en
        u"Die Suche hat das ganze Laufwerk gelesen, aber zwei Einträge einiger Dateien widersprechen sich, und nichts auf dem Laufwerk zeigt, welcher neuer ist. Diese Dateien sind aufgeführt; sie können nicht gespeichert werden.",  // de
        u"扫描已读取整个驱动器，但某些文件的两条记录互相矛盾，驱动器上没有任何信息表明哪一条更新。这些文件已列出，但无法保存。",  // zh_CN
        u"掃描已讀取整個磁碟機，但某些檔案的兩筆記錄互相矛盾，磁碟機上沒有任何資訊表明哪一筆較新。這些檔案已列出，但無法儲存。",  // zh_TW
        u"Prohledávání přečetlo celou jednotku, ale dva záznamy některých souborů si odporují a nic na jednotce neukazuje, který je novější. Tyto soubory jsou uvedeny; nelze je uložit.",  // cs
        u"L'analyse a lu tout le lecteur, mais deux enregistrements de certains fichiers se contredisent et rien sur le lecteur n'indique lequel est le plus récent. Ces fichiers sont listés ; ils ne peuvent pas être enregistrés.",  // fr
        u"La scansione ha letto l'intera unità, ma due record di alcuni file non concordano e nulla sull'unità indica quale sia il più recente. Questi file sono elencati; non possono essere salvati.",  // it
        u"スキャンはドライブ全体を読み取りましたが、一部のファイルの 2 つのレコードが食い違っており、どちらが新しいかを示す情報がドライブにありません。これらのファイルは一覧に表示されますが、保存できません。",  // ja
        u"검사가 드라이브 전체를 읽었지만 일부 파일의 두 레코드가 서로 일치하지 않으며, 어느 쪽이 최신인지 드라이브에서 알 수 없습니다. 해당 파일은 목록에 표시되지만 저장할 수 없습니다.",  // ko
        u"Skanowanie odczytało cały dysk, ale dwa rekordy niektórych plików są ze sobą sprzeczne i nic na dysku nie wskazuje, który jest nowszy. Te pliki są wyświetlone; nie można ich zapisać.",  // pl
        u"Сканирование прочитало весь диск, но две записи некоторых файлов расходятся, и ничто на диске не показывает, какая из них новее. Эти файлы показаны в списке; их нельзя сохранить.",  // ru
        u"El análisis leyó toda la unidad, pero dos registros de algunos archivos no coinciden y nada en la unidad indica cuál es más reciente. Esos archivos se muestran; no se pueden guardar.",  // es
        u"Tarama sürücünün tamamını okudu, ancak bazı dosyaların iki kaydı birbiriyle çelişiyor ve sürücüde hangisinin daha yeni olduğunu gösteren bir şey yok. Bu dosyalar listelenmiştir; kaydedilemezler.",  // tr
    }},
};

}  // namespace

// Returns a read-only view of the whole message array without copying any row; the span's length
// comes from the array itself, so it is 19 now and follows any row added or removed without a
// change here. The array has static storage, so the span stays valid for the life of the program.
// Several texts carry %1 or %2 placeholders (an error number, a drive kind, a tool name), and
// every language's text in a row keeps the same placeholders. A caller that fills them in must
// therefore treat each row alike, whatever the language.
std::span<const TextRow> messageTexts() { return kMessageRows; }

namespace {

// The texts SetCaptions fills itself, anew on each of its calls.
const TextRow kCaptionRows[] = {
    {"g_AdvancedScanrecoveredfilesdonothavefilesdatesYoucannotsearchbydate", &TLangTables::g_AdvancedScanrecoveredfilesdonothavefilesdatesYoucannotsearchbydate, {
        u"Advanced Scan recovered files do not have files dates. You cannot search by date.",  // en
        u"Dateien aus der erweiterten Suche haben kein Dateidatum. Sie können nicht nach Datum suchen.",  // de
        u"高级扫描恢复的文件没有文件日期。无法按日期搜索。",  // zh_CN
        u"進階掃描所復原的檔案沒有檔案日期。無法依日期搜尋。",  // zh_TW
        u"Soubory obnovené rozšířeným prohledáním nemají datum. Podle data nelze hledat.",  // cs
        u"Les fichiers récupérés par l'analyse avancée n'ont pas de date. Vous ne pouvez pas effectuer de recherche par date.",  // fr
        u"I file recuperati con l'analisi avanzata non hanno date. Non è possibile cercare per data.",  // it
        u"詳細スキャンで復元したファイルには日付がありません。日付で検索することはできません。",  // ja
        u"고급 검사로 복구된 파일에는 날짜 정보가 없습니다. 날짜로 검색할 수 없습니다.",  // ko
        u"Pliki odzyskane skanowaniem zaawansowanym nie mają dat. Nie można wyszukiwać według daty.",  // pl
        u"У файлов, восстановленных расширенным сканированием, нет дат. Поиск по дате невозможен.",  // ru
        u"Los archivos recuperados con el análisis avanzado no tienen fechas. No se puede buscar por fecha.",  // es
        u"Gelişmiş Tarama ile kurtarılan dosyaların tarih bilgisi yoktur. Tarihe göre arama yapamazsınız.",  // tr
    }},
    {"g_Nofiletosave", &TLangTables::g_Nofiletosave, {
        u"No file to save.",  // en
        u"Keine Datei zum Speichern.",  // de
        u"没有要保存的文件。",  // zh_CN
        u"沒有要儲存的檔案。",  // zh_TW
        u"Žádný soubor k uložení.",  // cs
        u"Aucun fichier à enregistrer.",  // fr
        u"Nessun file da salvare.",  // it
        u"保存するファイルがありません。",  // ja
        u"저장할 파일이 없습니다.",  // ko
        u"Brak plików do zapisania.",  // pl
        u"Нет файлов для сохранения.",  // ru
        u"No hay ningún archivo para guardar.",  // es
        u"Kaydedilecek dosya yok.",  // tr
    }},
    {"g_Youhavetoselectatleastoneitemtosave", &TLangTables::g_Youhavetoselectatleastoneitemtosave, {
        u"You have to select at least one item to save.",  // en
        u"Sie müssen mindestens ein Element zum Speichern auswählen.",  // de
        u"必须至少选择一个要保存的项目。",  // zh_CN
        u"必須至少選取一個要儲存的項目。",  // zh_TW
        u"Musíte vybrat alespoň jednu položku k uložení.",  // cs
        u"Vous devez sélectionner au moins un élément à enregistrer.",  // fr
        u"Selezionare almeno un elemento da salvare.",  // it
        u"保存する項目を少なくとも 1 つ選択してください。",  // ja
        u"저장할 항목을 하나 이상 선택해야 합니다.",  // ko
        u"Musisz wybrać co najmniej jeden element do zapisania.",  // pl
        u"Выберите хотя бы один элемент для сохранения.",  // ru
        u"Debe seleccionar al menos un elemento para guardar.",  // es
        u"Kaydetmek için en az bir öğe seçmelisiniz.",  // tr
    }},
    {"g_SaveIncomplete", &TLangTables::g_SaveIncomplete, {
        u"Save Incomplete",  // en
        u"Speichern unvollständig",  // de
        u"保存未完成",  // zh_CN
        u"儲存未完成",  // zh_TW
        u"Uložení nedokončeno",  // cs
        u"Enregistrement incomplet",  // fr
        u"Salvataggio incompleto",  // it
        u"保存が完了しませんでした",  // ja
        u"저장이 완료되지 않았습니다",  // ko
        u"Zapis niepełny",  // pl
        u"Сохранение не завершено",  // ru
        u"Guardado incompleto",  // es
        u"Kaydetme Tamamlanamadı",  // tr
    }},
    {"g_SelectedMediaisCorrupted", &TLangTables::g_SelectedMediaisCorrupted, {
        u"Selected Media is Corrupted.Use Advance Scan to recover files",  // en
        u"Der ausgewählte Datenträger ist beschädigt. Verwenden Sie die erweiterte Suche, um Dateien wiederherzustellen.",  // de
        u"所选介质已损坏。请使用高级扫描恢复文件。",  // zh_CN
        u"所選媒體已損毀。請使用進階掃描來復原檔案。",  // zh_TW
        u"Vybrané médium je poškozené. K obnovení souborů použijte rozšířené prohledání.",  // cs
        u"Le support sélectionné est endommagé. Utilisez l'analyse avancée pour récupérer les fichiers.",  // fr
        u"Il supporto selezionato è danneggiato. Usare l'analisi avanzata per recuperare i file.",  // it
        u"選択したメディアは破損しています。詳細スキャンを使用してファイルを復元してください。",  // ja
        u"선택한 미디어가 손상되었습니다. 고급 검사를 사용하여 파일을 복구하십시오.",  // ko
        u"Wybrany nośnik jest uszkodzony. Użyj skanowania zaawansowanego, aby odzyskać pliki.",  // pl
        u"Выбранный носитель повреждён. Для восстановления файлов используйте расширенное сканирование.",  // ru
        u"El soporte seleccionado está dañado. Use el análisis avanzado para recuperar los archivos.",  // es
        u"Seçilen ortam bozuk. Dosyaları kurtarmak için Gelişmiş Tarama'yı kullanın.",  // tr
    }},
    {"g_Destinationpath", &TLangTables::g_Destinationpath, {
        u"Destination path you have selected does not exist",  // en
        u"Der ausgewählte Zielpfad existiert nicht",  // de
        u"您选择的目标路径不存在",  // zh_CN
        u"您選取的目的地路徑不存在",  // zh_TW
        u"Vybraná cílová cesta neexistuje",  // cs
        u"Le dossier de destination sélectionné n'existe pas",  // fr
        u"Il percorso di destinazione selezionato non esiste",  // it
        u"選択した保存先のパスは存在しません",  // ja
        u"선택한 대상 경로가 없습니다",  // ko
        u"Wybrana ścieżka docelowa nie istnieje",  // pl
        u"Выбранная папка назначения не существует",  // ru
        u"La ruta de destino seleccionada no existe",  // es
        u"Seçtiğiniz hedef yol mevcut değil",  // tr
    }},
    {"g_Inputboxfornewfilename", &TLangTables::g_Inputboxfornewfilename, {
        u"Input box for new filename.",  // en
        u"Eingabe des neuen Dateinamens.",  // de
        u"输入新文件名。",  // zh_CN
        u"輸入新檔案名稱。",  // zh_TW
        u"Zadání nového názvu souboru.",  // cs
        u"Saisie du nouveau nom de fichier.",  // fr
        u"Inserimento del nuovo nome del file.",  // it
        u"新しいファイル名の入力",  // ja
        u"새 파일 이름 입력",  // ko
        u"Podaj nową nazwę pliku.",  // pl
        u"Ввод нового имени файла.",  // ru
        u"Introduzca el nuevo nombre de archivo.",  // es
        u"Yeni dosya adı giriş kutusu.",  // tr
    }},
    {"g_Newfilename", &TLangTables::g_Newfilename, {
        u"New filename",  // en
        u"Neuer Dateiname",  // de
        u"新文件名",  // zh_CN
        u"新檔案名稱",  // zh_TW
        u"Nový název souboru",  // cs
        u"Nouveau nom de fichier",  // fr
        u"Nuovo nome del file",  // it
        u"新しいファイル名",  // ja
        u"새 파일 이름",  // ko
        u"Nowa nazwa pliku",  // pl
        u"Новое имя файла",  // ru
        u"Nuevo nombre de archivo",  // es
        u"Yeni dosya adı",  // tr
    }},
};

}  // namespace

// Returns the caption rows as a span of their own, 8 rows now, sized by the array like the message
// span above. These rows are not part of messageTexts, so a caller that walks only that span never
// reaches them, and moving a row between the two arrays changes which span carries it. None of the
// caption texts holds a placeholder. Each row's pointer to member still names the TLangTables
// field that the row's texts belong to, exactly as in the message rows.
std::span<const TextRow> setCaptionsRows() { return kCaptionRows; }

}  // namespace kv::lang
