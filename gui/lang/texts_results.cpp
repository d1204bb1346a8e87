// The result views and their heading, the item details, the preview and its picture details, the search dialog
// and the save, in thirteen languages.
#include "lang/texts.h"

namespace kv::lang {
namespace {

// Entries by language number: en, de, zh_CN, zh_TW, cs, fr, it, ja, ko, pl, ru, es, tr.
const TextRow kResultRows[] = {
    {"g_ImagePreview", &TLangTables::g_ImagePreview, {
        u"Image Preview",  // en
        u"Bildvorschau",  // de
        u"图像预览",  // zh_CN
        u"影像預覽",  // zh_TW
        u"Náhled obrázku",  // cs
        u"Aperçu de l'image",  // fr
        u"Anteprima immagine",  // it
        u"画像のプレビュー",  // ja
        u"이미지 미리 보기",  // ko
        u"Podgląd obrazu",  // pl
        u"Просмотр изображения",  // ru
        u"Vista previa de la imagen",  // es
        u"Resim Önizleme",  // tr
    }},
    {"g_AsciiPreview", &TLangTables::g_AsciiPreview, {
        u"Ascii Preview",  // en
        u"ASCII-Vorschau",  // de
        u"ASCII 预览",  // zh_CN
        u"ASCII 預覽",  // zh_TW
        u"Náhled ASCII",  // cs
        u"Aperçu ASCII",  // fr
        u"Anteprima ASCII",  // it
        u"ASCII プレビュー",  // ja
        u"ASCII 미리 보기",  // ko
        u"Podgląd ASCII",  // pl
        u"Просмотр ASCII",  // ru
        u"Vista previa ASCII",  // es
        u"ASCII Önizleme",  // tr
    }},
    {"g_Details", &TLangTables::g_Details, {
        u"Details",  // en
        u"Details",  // de
        u"详细信息",  // zh_CN
        u"詳細資料",  // zh_TW
        u"Podrobnosti",  // cs
        u"Détails",  // fr
        u"Dettagli",  // it
        u"詳細",  // ja
        u"자세히",  // ko
        u"Szczegóły",  // pl
        u"Свойства",  // ru
        u"Detalles",  // es
        u"Ayrıntılar",  // tr
    }},
    {"g_HexDump", &TLangTables::g_HexDump, {
        u"Hex Dump",  // en
        u"Hex-Ansicht",  // de
        u"十六进制视图",  // zh_CN
        u"十六進位檢視",  // zh_TW
        u"Šestnáctkový výpis",  // cs
        u"Vue hexadécimale",  // fr
        u"Visualizzazione esadecimale",  // it
        u"16 進ダンプ",  // ja
        u"16진수 덤프",  // ko
        u"Widok szesnastkowy",  // pl
        u"Шестнадцатеричный вид",  // ru
        u"Vista hexadecimal",  // es
        u"Onaltılık Görünüm",  // tr
    }},
    {"g_Scanning", &TLangTables::g_Scanning, {
        u"Scanning",  // en
        u"Suche läuft",  // de
        u"正在扫描",  // zh_CN
        u"正在掃描",  // zh_TW
        u"Prohledávání",  // cs
        u"Analyse en cours",  // fr
        u"Analisi in corso",  // it
        u"スキャン中",  // ja
        u"검사 중",  // ko
        u"Skanowanie",  // pl
        u"Сканирование",  // ru
        u"Analizando",  // es
        u"Taranıyor",  // tr
    }},
    {"g_SelectAllFiles", &TLangTables::g_SelectAllFiles, {
        u"Select All File(s)",  // en
        u"Alle Dateien auswählen",  // de
        u"选择所有文件",  // zh_CN
        u"選取所有檔案",  // zh_TW
        u"Vybrat všechny soubory",  // cs
        u"Sélectionner tous les fichiers",  // fr
        u"Seleziona tutti i file",  // it
        u"すべてのファイルを選択",  // ja
        u"모든 파일 선택",  // ko
        u"Zaznacz wszystkie pliki",  // pl
        u"Выбрать все файлы",  // ru
        u"Seleccionar todos los archivos",  // es
        u"Tüm Dosyaları Seç",  // tr
    }},
    {"g_Search", &TLangTables::g_Search, {
        u"Search",  // en
        u"Suchen",  // de
        u"搜索",  // zh_CN
        u"搜尋",  // zh_TW
        u"Hledat",  // cs
        u"Rechercher",  // fr
        u"Cerca",  // it
        u"検索",  // ja
        u"검색",  // ko
        u"Szukaj",  // pl
        u"Поиск",  // ru
        u"Buscar",  // es
        u"Ara",  // tr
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
        u"Durchsuchen",  // de
        u"浏览",  // zh_CN
        u"瀏覽",  // zh_TW
        u"Procházet",  // cs
        u"Parcourir",  // fr
        u"Sfoglia",  // it
        u"参照",  // ja
        u"찾아보기",  // ko
        u"Przeglądaj",  // pl
        u"Обзор",  // ru
        u"Examinar",  // es
        u"Gözat",  // tr
    }},
    {"g_Scanningstatus", &TLangTables::g_Scanningstatus, {
        u"Scanning status",  // en
        u"Suchstatus",  // de
        u"扫描状态",  // zh_CN
        u"掃描狀態",  // zh_TW
        u"Stav prohledávání",  // cs
        u"État de l'analyse",  // fr
        u"Stato dell'analisi",  // it
        u"スキャンの状況",  // ja
        u"검사 상태",  // ko
        u"Stan skanowania",  // pl
        u"Ход сканирования",  // ru
        u"Estado del análisis",  // es
        u"Tarama durumu",  // tr
    }},
    {"g_FilesFound", &TLangTables::g_FilesFound, {
        u"File(s) Found:",  // en
        u"Gefundene Datei(en):",  // de
        u"找到的文件：",  // zh_CN
        u"找到的檔案：",  // zh_TW
        u"Nalezené soubory:",  // cs
        u"Fichier(s) trouvé(s) :",  // fr
        u"File trovati:",  // it
        u"見つかったファイル：",  // ja
        u"찾은 파일:",  // ko
        u"Znalezione pliki:",  // pl
        u"Найдено файлов:",  // ru
        u"Archivo(s) encontrado(s):",  // es
        u"Bulunan Dosya(lar):",  // tr
    }},
    {"g_CompletedSave", &TLangTables::g_CompletedSave, {
        u"Completed Save:",  // en
        u"Gespeichert:",  // de
        u"已保存：",  // zh_CN
        u"已儲存：",  // zh_TW
        u"Uloženo:",  // cs
        u"Enregistrés :",  // fr
        u"Salvati:",  // it
        u"保存済み：",  // ja
        u"저장 완료:",  // ko
        u"Zapisane:",  // pl
        u"Сохранено:",  // ru
        u"Guardados:",  // es
        u"Kaydedilen:",  // tr
    }},
    {"g_FailedSave", &TLangTables::g_FailedSave, {
        u"Failed Save:",  // en
        u"Nicht gespeichert:",  // de
        u"保存失败：",  // zh_CN
        u"儲存失敗：",  // zh_TW
        u"Neuloženo:",  // cs
        u"Échecs d'enregistrement :",  // fr
        u"Non salvati:",  // it
        u"保存失敗：",  // ja
        u"저장 실패:",  // ko
        u"Niezapisane:",  // pl
        u"Не сохранено:",  // ru
        u"No guardados:",  // es
        u"Kaydedilemeyen:",  // tr
    }},
    {"g_Name", &TLangTables::g_Name, {
        u"Name:",  // en
        u"Name:",  // de
        u"名称：",  // zh_CN
        u"名稱：",  // zh_TW
        u"Název:",  // cs
        u"Nom :",  // fr
        u"Nome:",  // it
        u"名前：",  // ja
        u"이름:",  // ko
        u"Nazwa:",  // pl
        u"Имя:",  // ru
        u"Nombre:",  // es
        u"Ad:",  // tr
    }},
    {"g_FileDetails", &TLangTables::g_FileDetails, {
        u"File Details",  // en
        u"Dateidetails",  // de
        u"文件详细信息",  // zh_CN
        u"檔案詳細資料",  // zh_TW
        u"Podrobnosti o souboru",  // cs
        u"Détails du fichier",  // fr
        u"Dettagli del file",  // it
        u"ファイルの詳細",  // ja
        u"파일 정보",  // ko
        u"Szczegóły pliku",  // pl
        u"Сведения о файле",  // ru
        u"Detalles del archivo",  // es
        u"Dosya Ayrıntıları",  // tr
    }},
    {"g_File", &TLangTables::g_File, {
        u"File:",  // en
        u"Datei:",  // de
        u"文件：",  // zh_CN
        u"檔案：",  // zh_TW
        u"Soubor:",  // cs
        u"Fichier :",  // fr
        u"File:",  // it
        u"ファイル：",  // ja
        u"파일:",  // ko
        u"Plik:",  // pl
        u"Файл:",  // ru
        u"Archivo:",  // es
        u"Dosya:",  // tr
    }},
    {"g_Size", &TLangTables::g_Size, {
        u"Size:",  // en
        u"Größe:",  // de
        u"大小：",  // zh_CN
        u"大小：",  // zh_TW
        u"Velikost:",  // cs
        u"Taille :",  // fr
        u"Dimensione:",  // it
        u"サイズ：",  // ja
        u"크기:",  // ko
        u"Rozmiar:",  // pl
        u"Размер:",  // ru
        u"Tamaño:",  // es
        u"Boyut:",  // tr
    }},
    {"g_Description", &TLangTables::g_Description, {
        u"Description:",  // en
        u"Beschreibung:",  // de
        u"描述：",  // zh_CN
        u"描述：",  // zh_TW
        u"Popis:",  // cs
        u"Description :",  // fr
        u"Descrizione:",  // it
        u"説明：",  // ja
        u"설명:",  // ko
        u"Opis:",  // pl
        u"Описание:",  // ru
        u"Descripción:",  // es
        u"Açıklama:",  // tr
    }},
    {"g_Location", &TLangTables::g_Location, {
        u"Location:",  // en
        u"Speicherort:",  // de
        u"位置：",  // zh_CN
        u"位置：",  // zh_TW
        u"Umístění:",  // cs
        u"Emplacement :",  // fr
        u"Percorso:",  // it
        u"場所：",  // ja
        u"위치:",  // ko
        u"Lokalizacja:",  // pl
        u"Расположение:",  // ru
        u"Ubicación:",  // es
        u"Konum:",  // tr
    }},
    {"g_Created", &TLangTables::g_Created, {
        u"Created:",  // en
        u"Erstellt:",  // de
        u"创建时间：",  // zh_CN
        u"建立時間：",  // zh_TW
        u"Vytvořeno:",  // cs
        u"Créé le :",  // fr
        u"Creato:",  // it
        u"作成日時：",  // ja
        u"만든 날짜:",  // ko
        u"Utworzono:",  // pl
        u"Создан:",  // ru
        u"Creado:",  // es
        u"Oluşturulma:",  // tr
    }},
    {"g_Modified", &TLangTables::g_Modified, {
        u"Modified:",  // en
        u"Geändert:",  // de
        u"修改时间：",  // zh_CN
        u"修改時間：",  // zh_TW
        u"Změněno:",  // cs
        u"Modifié le :",  // fr
        u"Modificato:",  // it
        u"更新日時：",  // ja
        u"수정한 날짜:",  // ko
        u"Zmodyfikowano:",  // pl
        u"Изменён:",  // ru
        u"Modificado:",  // es
        u"Değiştirilme:",  // tr
    }},
    {"g_Recoverable", &TLangTables::g_Recoverable, {
        u"Recoverable:",  // en
        u"Wiederherstellbar:",  // de
        u"可恢复性：",  // zh_CN
        u"可復原性：",  // zh_TW
        u"Obnovitelnost:",  // cs
        u"Récupérable :",  // fr
        u"Recuperabile:",  // it
        u"復元の可能性：",  // ja
        u"복구 가능 여부:",  // ko
        u"Możliwość odzyskania:",  // pl
        u"Восстановимость:",  // ru
        u"Recuperable:",  // es
        u"Kurtarılabilirlik:",  // tr
    }},
    {"g_Searchforrecoveredfiles", &TLangTables::g_Searchforrecoveredfiles, {
        u"Search for recovered files",  // en
        u"Nach wiederhergestellten Dateien suchen",  // de
        u"搜索已恢复的文件",  // zh_CN
        u"搜尋已復原的檔案",  // zh_TW
        u"Hledat v obnovených souborech",  // cs
        u"Rechercher parmi les fichiers récupérés",  // fr
        u"Cerca tra i file recuperati",  // it
        u"復元されたファイルの検索",  // ja
        u"복구된 파일 검색",  // ko
        u"Szukaj wśród odzyskanych plików",  // pl
        u"Поиск среди восстановленных файлов",  // ru
        u"Buscar en los archivos recuperados",  // es
        u"Kurtarılan dosyalarda ara",  // tr
    }},
    {"g_Filename", &TLangTables::g_Filename, {
        u"File name",  // en
        u"Dateiname",  // de
        u"文件名",  // zh_CN
        u"檔案名稱",  // zh_TW
        u"Název souboru",  // cs
        u"Nom de fichier",  // fr
        u"Nome file",  // it
        u"ファイル名",  // ja
        u"파일 이름",  // ko
        u"Nazwa pliku",  // pl
        u"Имя файла",  // ru
        u"Nombre de archivo",  // es
        u"Dosya adı",  // tr
    }},
    {"g_FilesizeBytes", &TLangTables::g_FilesizeBytes, {
        u"File size (Bytes)",  // en
        u"Dateigröße (Bytes)",  // de
        u"文件大小（字节）",  // zh_CN
        u"檔案大小（位元組）",  // zh_TW
        u"Velikost souboru (bajty)",  // cs
        u"Taille du fichier (octets)",  // fr
        u"Dimensione file (byte)",  // it
        u"ファイル サイズ (バイト)",  // ja
        u"파일 크기(바이트)",  // ko
        u"Rozmiar pliku (bajty)",  // pl
        u"Размер файла (байт)",  // ru
        u"Tamaño del archivo (bytes)",  // es
        u"Dosya boyutu (Bayt)",  // tr
    }},
    {"g_DateTime", &TLangTables::g_DateTime, {
        u"Date/Time",  // en
        u"Datum/Uhrzeit",  // de
        u"日期/时间",  // zh_CN
        u"日期/時間",  // zh_TW
        u"Datum a čas",  // cs
        u"Date/Heure",  // fr
        u"Data/Ora",  // it
        u"日付/時刻",  // ja
        u"날짜/시간",  // ko
        u"Data/godzina",  // pl
        u"Дата/время",  // ru
        u"Fecha/Hora",  // es
        u"Tarih/Saat",  // tr
    }},
    {"g_CreatedTime", &TLangTables::g_CreatedTime, {
        u"Created Time",  // en
        u"Erstellungszeit",  // de
        u"创建时间",  // zh_CN
        u"建立時間",  // zh_TW
        u"Čas vytvoření",  // cs
        u"Date de création",  // fr
        u"Data di creazione",  // it
        u"作成日時",  // ja
        u"만든 시간",  // ko
        u"Czas utworzenia",  // pl
        u"Время создания",  // ru
        u"Fecha de creación",  // es
        u"Oluşturulma Zamanı",  // tr
    }},
    {"g_After", &TLangTables::g_After, {
        u"After",  // en
        u"Nach",  // de
        u"晚于",  // zh_CN
        u"晚於",  // zh_TW
        u"Po",  // cs
        u"Après",  // fr
        u"Dopo",  // it
        u"以降",  // ja
        u"이후",  // ko
        u"Po",  // pl
        u"После",  // ru
        u"Después de",  // es
        u"Sonra",  // tr
    }},
    {"g_Before", &TLangTables::g_Before, {
        u"Before",  // en
        u"Vor",  // de
        u"早于",  // zh_CN
        u"早於",  // zh_TW
        u"Před",  // cs
        u"Avant",  // fr
        u"Prima",  // it
        u"以前",  // ja
        u"이전",  // ko
        u"Przed",  // pl
        u"До",  // ru
        u"Antes de",  // es
        u"Önce",  // tr
    }},
    {"g_ModifiedTime", &TLangTables::g_ModifiedTime, {
        u"Modified Time",  // en
        u"Änderungszeit",  // de
        u"修改时间",  // zh_CN
        u"修改時間",  // zh_TW
        u"Čas změny",  // cs
        u"Date de modification",  // fr
        u"Data di modifica",  // it
        u"更新日時",  // ja
        u"수정한 시간",  // ko
        u"Czas modyfikacji",  // pl
        u"Время изменения",  // ru
        u"Fecha de modificación",  // es
        u"Değiştirilme Zamanı",  // tr
    }},
    {"g_Checkallfile", &TLangTables::g_Checkallfile, {
        u"Check all file(s)",  // en
        u"Alle Dateien markieren",  // de
        u"勾选所有文件",  // zh_CN
        u"勾選所有檔案",  // zh_TW
        u"Označit všechny soubory",  // cs
        u"Cocher tous les fichiers",  // fr
        u"Seleziona tutti i file",  // it
        u"すべてのファイルにチェックを付ける",  // ja
        u"모든 파일에 체크",  // ko
        u"Zaznacz wszystkie pliki",  // pl
        u"Отметить все файлы",  // ru
        u"Marcar todos los archivos",  // es
        u"Tüm dosyaları işaretle",  // tr
    }},
    {"g_Close", &TLangTables::g_Close, {
        u"Close",  // en
        u"Schließen",  // de
        u"关闭",  // zh_CN
        u"關閉",  // zh_TW
        u"Zavřít",  // cs
        u"Fermer",  // fr
        u"Chiudi",  // it
        u"閉じる",  // ja
        u"닫기",  // ko
        u"Zamknij",  // pl
        u"Закрыть",  // ru
        u"Cerrar",  // es
        u"Kapat",  // tr
    }},
    {"g_Takenon", &TLangTables::g_Takenon, {
        u"Taken on",  // en
        u"Aufgenommen am",  // de
        u"拍摄日期",  // zh_CN
        u"拍攝日期",  // zh_TW
        u"Pořízeno",  // cs
        u"Date de prise de vue",  // fr
        u"Scattata il",  // it
        u"撮影日時",  // ja
        u"촬영 날짜",  // ko
        u"Data wykonania",  // pl
        u"Дата съёмки",  // ru
        u"Tomada el",  // es
        u"Çekim tarihi",  // tr
    }},
    {"g_Width", &TLangTables::g_Width, {
        u"Width",  // en
        u"Breite",  // de
        u"宽度",  // zh_CN
        u"寬度",  // zh_TW
        u"Šířka",  // cs
        u"Largeur",  // fr
        u"Larghezza",  // it
        u"幅",  // ja
        u"너비",  // ko
        u"Szerokość",  // pl
        u"Ширина",  // ru
        u"Ancho",  // es
        u"Genişlik",  // tr
    }},
    {"g_Height", &TLangTables::g_Height, {
        u"Height",  // en
        u"Höhe",  // de
        u"高度",  // zh_CN
        u"高度",  // zh_TW
        u"Výška",  // cs
        u"Hauteur",  // fr
        u"Altezza",  // it
        u"高さ",  // ja
        u"높이",  // ko
        u"Wysokość",  // pl
        u"Высота",  // ru
        u"Alto",  // es
        u"Yükseklik",  // tr
    }},
    {"g_Maker", &TLangTables::g_Maker, {
        u"Maker",  // en
        u"Hersteller",  // de
        u"制造商",  // zh_CN
        u"製造商",  // zh_TW
        u"Výrobce",  // cs
        u"Fabricant",  // fr
        u"Produttore",  // it
        u"メーカー",  // ja
        u"제조업체",  // ko
        u"Producent",  // pl
        u"Производитель",  // ru
        u"Fabricante",  // es
        u"Üretici",  // tr
    }},
    {"g_Model", &TLangTables::g_Model, {
        u"Model",  // en
        u"Modell",  // de
        u"型号",  // zh_CN
        u"型號",  // zh_TW
        u"Model",  // cs
        u"Modèle",  // fr
        u"Modello",  // it
        u"機種",  // ja
        u"모델",  // ko
        u"Model",  // pl
        u"Модель",  // ru
        u"Modelo",  // es
        u"Model",  // tr
    }},
    {"g_TreeView", &TLangTables::g_TreeView, {
        u"Tree View",  // en
        u"Baumansicht",  // de
        u"树状视图",  // zh_CN
        u"樹狀檢視",  // zh_TW
        u"Stromové zobrazení",  // cs
        u"Arborescence",  // fr
        u"Visualizzazione ad albero",  // it
        u"ツリー表示",  // ja
        u"트리 보기",  // ko
        u"Widok drzewa",  // pl
        u"Дерево",  // ru
        u"Vista de árbol",  // es
        u"Ağaç Görünümü",  // tr
    }},
    {"g_ListView", &TLangTables::g_ListView, {
        u"List View",  // en
        u"Listenansicht",  // de
        u"列表视图",  // zh_CN
        u"清單檢視",  // zh_TW
        u"Seznam",  // cs
        u"Liste",  // fr
        u"Visualizzazione elenco",  // it
        u"一覧表示",  // ja
        u"목록 보기",  // ko
        u"Widok listy",  // pl
        u"Список",  // ru
        u"Vista de lista",  // es
        u"Liste Görünümü",  // tr
    }},
    {"g_Savefolderisonthescannedmedium", &TLangTables::g_Savefolderisonthescannedmedium, {
        u"The save folder lies on the medium being recovered. Saving there can overwrite the very files you want back. Choose a folder on another drive. Save there anyway?",  // en
        u"Der Speicherordner liegt auf dem Datenträger, der wiederhergestellt wird. Speichern kann genau die Dateien überschreiben, die Sie zurückhaben möchten. Wählen Sie einen Ordner auf einem anderen Laufwerk. Trotzdem dort speichern?",  // de
        u"保存文件夹位于正在恢复的介质上。保存到该处可能会覆盖您要恢复的文件。请选择其他驱动器上的文件夹。仍要保存到该处吗？",  // zh_CN
        u"儲存資料夾位於正在復原的媒體上。儲存到該處可能會覆寫您要復原的檔案。請選擇其他磁碟機上的資料夾。仍要儲存到該處嗎？",  // zh_TW
        u"Složka pro uložení leží na médiu, které se obnovuje. Uložením tam můžete přepsat právě ty soubory, které chcete zpět. Zvolte složku na jiné jednotce. Přesto tam uložit?",  // cs
        u"Le dossier d'enregistrement se trouve sur le support en cours de récupération. Y enregistrer peut écraser les fichiers mêmes que vous voulez récupérer. Choisissez un dossier sur un autre lecteur. Enregistrer quand même ?",  // fr
        u"La cartella di salvataggio si trova sul supporto in fase di recupero. Salvare lì può sovrascrivere proprio i file da recuperare. Scegliere una cartella su un'altra unità. Salvare comunque?",  // it
        u"保存先フォルダーは復元中のメディア上にあります。そこに保存すると、取り戻したいファイルそのものを上書きするおそれがあります。別のドライブのフォルダーを選んでください。それでも保存しますか？",  // ja
        u"저장 폴더가 복구 중인 미디어에 있습니다. 그곳에 저장하면 되찾으려는 파일을 덮어쓸 수 있습니다. 다른 드라이브의 폴더를 선택하십시오. 그래도 저장하시겠습니까?",  // ko
        u"Folder zapisu znajduje się na odzyskiwanym nośniku. Zapis w nim może nadpisać pliki, które chcesz odzyskać. Wybierz folder na innym dysku. Czy mimo to zapisać?",  // pl
        u"Папка сохранения находится на восстанавливаемом носителе. Сохранение туда может затереть те самые файлы, которые нужно вернуть. Выберите папку на другом диске. Всё равно сохранить?",  // ru
        u"La carpeta de destino está en el medio que se está recuperando. Guardar allí puede sobrescribir los mismos archivos que desea recuperar. Elija una carpeta en otra unidad. ¿Guardar allí de todos modos?",  // es
        u"Kayıt klasörü kurtarılan ortamın üzerinde. Oraya kaydetmek, geri almak istediğiniz dosyaların üzerine yazabilir. Başka bir sürücüde bir klasör seçin. Yine de oraya kaydedilsin mi?",  // tr
    }},
    // Whether the save folder lies on the medium cannot be told ("%1" says what could not be followed, and
    // why nothing else answered for it).
    // The wizard's line while the drive rule is asked whether the save folder lies on the drive being recovered.
    {"g_Checkingwhetherthesavefolderliesonthemedium", &TLangTables::g_Checkingwhetherthesavefolderliesonthemedium, {
        u"Checking whether the save folder lies on the drive being recovered…",  // en
        u"Es wird geprüft, ob der Speicherordner auf dem wiederherzustellenden Laufwerk liegt…",  // de
        u"正在检查保存文件夹是否位于正在恢复的驱动器上…",  // zh_CN
        u"正在檢查儲存資料夾是否位於正在復原的磁碟機上…",  // zh_TW
        u"Zjišťuje se, zda cílová složka leží na obnovované jednotce…",  // cs
        u"Vérification que le dossier d'enregistrement n'est pas sur le lecteur en cours de récupération…",  // fr
        u"Verifica se la cartella di salvataggio si trova sull'unità da recuperare…",  // it
        u"保存先フォルダーが復元中のドライブ上にあるかどうかを確認しています…",  // ja
        u"저장 폴더가 복구 중인 드라이브에 있는지 확인하는 중…",  // ko
        u"Sprawdzanie, czy folder zapisu leży na odzyskiwanym dysku…",  // pl
        u"Проверка, не находится ли папка сохранения на восстанавливаемом устройстве…",  // ru
        u"Comprobando si la carpeta de destino está en la unidad que se recupera…",  // es
        u"Kayıt klasörünün kurtarılan sürücüde olup olmadığı denetleniyor…",  // tr
    }},
    {"g_Whetherthesavefolderliesonthemediumcannotbetold", &TLangTables::g_Whetherthesavefolderliesonthemediumcannotbetold, {
        u"Kelvane cannot tell whether the save folder lies on the medium being recovered: %1. If it does, saving there can overwrite the very files you want back. To be safe, choose a folder on another drive. Save there anyway?",  // en
        u"Kelvane kann nicht feststellen, ob der Speicherordner auf dem Datenträger liegt, der wiederhergestellt wird: %1. Falls ja, kann Speichern genau die Dateien überschreiben, die Sie zurückhaben möchten. Wählen Sie sicherheitshalber einen Ordner auf einem anderen Laufwerk. Trotzdem dort speichern?",  // de
        u"Kelvane 无法判断保存文件夹是否位于正在恢复的介质上：%1。如果是，保存到该处可能会覆盖您要恢复的文件。为稳妥起见，请选择其他驱动器上的文件夹。仍要保存到该处吗？",  // zh_CN
        u"Kelvane 無法判斷儲存資料夾是否位於正在復原的媒體上：%1。如果是，儲存到該處可能會覆寫您要復原的檔案。為求穩妥，請選擇其他磁碟機上的資料夾。仍要儲存到該處嗎？",  // zh_TW
        u"Kelvane nemůže zjistit, zda složka pro uložení leží na médiu, které se obnovuje: %1. Pokud ano, uložením tam můžete přepsat právě ty soubory, které chcete zpět. Pro jistotu zvolte složku na jiné jednotce. Přesto tam uložit?",  // cs
        u"Kelvane ne peut pas savoir si le dossier d'enregistrement se trouve sur le support en cours de récupération : %1. Si c'est le cas, y enregistrer peut écraser les fichiers mêmes que vous voulez récupérer. Par précaution, choisissez un dossier sur un autre lecteur. Enregistrer quand même ?",  // fr
        u"Kelvane non può stabilire se la cartella di salvataggio si trova sul supporto in fase di recupero: %1. In tal caso, salvare lì può sovrascrivere proprio i file da recuperare. Per sicurezza, scegliere una cartella su un'altra unità. Salvare comunque?",  // it
        u"保存先フォルダーが復元中のメディア上にあるかどうかを Kelvane は判断できません: %1。メディア上にある場合、そこに保存すると、取り戻したいファイルそのものを上書きするおそれがあります。念のため、別のドライブのフォルダーを選んでください。それでも保存しますか？",  // ja
        u"저장 폴더가 복구 중인 미디어에 있는지 Kelvane이 알 수 없습니다: %1. 미디어에 있다면 그곳에 저장할 때 되찾으려는 파일을 덮어쓸 수 있습니다. 안전하게 다른 드라이브의 폴더를 선택하십시오. 그래도 저장하시겠습니까?",  // ko
        u"Kelvane nie może ustalić, czy folder zapisu znajduje się na odzyskiwanym nośniku: %1. Jeśli tak, zapis w nim może nadpisać pliki, które chcesz odzyskać. Dla pewności wybierz folder na innym dysku. Czy mimo to zapisać?",  // pl
        u"Kelvane не может определить, находится ли папка сохранения на восстанавливаемом носителе: %1. Если это так, сохранение туда может затереть те самые файлы, которые нужно вернуть. Для надёжности выберите папку на другом диске. Всё равно сохранить?",  // ru
        u"Kelvane no puede saber si la carpeta de destino está en el medio que se está recuperando: %1. Si lo está, guardar allí puede sobrescribir los mismos archivos que desea recuperar. Por seguridad, elija una carpeta en otra unidad. ¿Guardar allí de todos modos?",  // es
        u"Kelvane, kayıt klasörünün kurtarılan ortamın üzerinde olup olmadığını anlayamıyor: %1. Öyleyse, oraya kaydetmek geri almak istediğiniz dosyaların üzerine yazabilir. Güvende olmak için başka bir sürücüde bir klasör seçin. Yine de oraya kaydedilsin mi?",  // tr
    }},
    // The results page's heading once a scan has ended.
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
    // The end of a save, and the one question for names already taken in the save folder.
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
    // Browse, when no file manager could be started to show the save folder.
    {"g_Nofilemanagercouldbestarted", &TLangTables::g_Nofilemanagercouldbestarted, {
        u"No file manager could be started to show the save folder:\n%1",  // en
        u"Es konnte kein Dateimanager gestartet werden, um den Speicherordner anzuzeigen:\n%1",  // de
        u"无法启动文件管理器来显示保存文件夹：\n%1",  // zh_CN
        u"無法啟動檔案管理員來顯示儲存資料夾：\n%1",  // zh_TW
        u"Nepodařilo se spustit správce souborů pro zobrazení složky pro uložení:\n%1",  // cs
        u"Aucun gestionnaire de fichiers n'a pu être lancé pour afficher le dossier d'enregistrement :\n%1",  // fr
        u"Impossibile avviare un gestore di file per mostrare la cartella di salvataggio:\n%1",  // it
        u"保存先フォルダーを表示するファイル マネージャーを起動できませんでした:\n%1",  // ja
        u"저장 폴더를 표시할 파일 관리자를 시작할 수 없습니다:\n%1",  // ko
        u"Nie można uruchomić menedżera plików, aby wyświetlić folder zapisu:\n%1",  // pl
        u"Не удалось запустить файловый менеджер для показа папки сохранения:\n%1",  // ru
        u"No se pudo iniciar un administrador de archivos para mostrar la carpeta de destino:\n%1",  // es
        u"Kayıt klasörünü göstermek için bir dosya yöneticisi başlatılamadı:\n%1",  // tr
    }},
    // A save that wrote nothing: why.
    {"g_Nothingwassavedthescanfoundnofiles", &TLangTables::g_Nothingwassavedthescanfoundnofiles, {
        u"Nothing was saved: the scan found no files.",  // en
        u"Es wurde nichts gespeichert: Die Suche hat keine Dateien gefunden.",  // de
        u"未保存任何文件：扫描没有找到文件。",  // zh_CN
        u"未儲存任何檔案：掃描沒有找到檔案。",  // zh_TW
        u"Nic nebylo uloženo: prohledávání nenašlo žádné soubory.",  // cs
        u"Rien n'a été enregistré : l'analyse n'a trouvé aucun fichier.",  // fr
        u"Non è stato salvato nulla: l'analisi non ha trovato alcun file.",  // it
        u"何も保存されませんでした: スキャンでファイルが見つかりませんでした。",  // ja
        u"아무것도 저장되지 않았습니다. 검사에서 파일을 찾지 못했습니다.",  // ko
        u"Nic nie zostało zapisane: skanowanie nie znalazło żadnych plików.",  // pl
        u"Ничего не сохранено: при сканировании не найдено ни одного файла.",  // ru
        u"No se guardó nada: el análisis no encontró ningún archivo.",  // es
        u"Hiçbir şey kaydedilmedi: tarama hiç dosya bulmadı.",  // tr
    }},
    {"g_Nothingwassavedthescancouldnotrun", &TLangTables::g_Nothingwassavedthescancouldnotrun, {
        u"Nothing was saved.\n%1",  // en
        u"Es wurde nichts gespeichert.\n%1",  // de
        u"未保存任何文件。\n%1",  // zh_CN
        u"未儲存任何檔案。\n%1",  // zh_TW
        u"Nic nebylo uloženo.\n%1",  // cs
        u"Rien n'a été enregistré.\n%1",  // fr
        u"Non è stato salvato nulla.\n%1",  // it
        u"何も保存されませんでした。\n%1",  // ja
        u"아무것도 저장되지 않았습니다.\n%1",  // ko
        u"Nic nie zostało zapisane.\n%1",  // pl
        u"Ничего не сохранено.\n%1",  // ru
        u"No se guardó nada.\n%1",  // es
        u"Hiçbir şey kaydedilmedi.\n%1",  // tr
    }},
    {"g_Nothingwassavedeveryfilewasskipped", &TLangTables::g_Nothingwassavedeveryfilewasskipped, {
        u"Nothing was saved: every file to save is already in the save folder and was skipped.\nFiles skipped: %1",  // en
        u"Es wurde nichts gespeichert: Jede zu speichernde Datei ist bereits im Speicherordner und wurde übersprungen.\nÜbersprungene Dateien: %1",  // de
        u"未保存任何文件：要保存的每个文件都已在保存文件夹中，均已跳过。\n跳过的文件：%1",  // zh_CN
        u"未儲存任何檔案：要儲存的每個檔案都已在儲存資料夾中，均已略過。\n略過的檔案：%1",  // zh_TW
        u"Nic nebylo uloženo: každý ukládaný soubor již ve složce pro uložení je a byl přeskočen.\nPřeskočené soubory: %1",  // cs
        u"Rien n'a été enregistré : chaque fichier à enregistrer se trouve déjà dans le dossier d'enregistrement et a été ignoré.\nFichiers ignorés : %1",  // fr
        u"Non è stato salvato nulla: ogni file da salvare è già nella cartella di salvataggio ed è stato saltato.\nFile saltati: %1",  // it
        u"何も保存されませんでした: 保存するファイルはすべて既に保存先フォルダーにあるため、スキップされました。\nスキップしたファイル: %1",  // ja
        u"아무것도 저장되지 않았습니다. 저장할 파일이 모두 이미 저장 폴더에 있어 건너뛰었습니다.\n건너뛴 파일: %1",  // ko
        u"Nic nie zostało zapisane: każdy zapisywany plik już jest w folderze zapisu i został pominięty.\nPominięte pliki: %1",  // pl
        u"Ничего не сохранено: каждый сохраняемый файл уже есть в папке сохранения и был пропущен.\nПропущено файлов: %1",  // ru
        u"No se guardó nada: cada archivo que se iba a guardar ya está en la carpeta de destino y se omitió.\nArchivos omitidos: %1",  // es
        u"Hiçbir şey kaydedilmedi: kaydedilecek her dosya kayıt klasöründe zaten var ve atlandı.\nAtlanan dosyalar: %1",  // tr
    }},
};

}  // namespace

std::span<const TextRow> resultTexts() { return kResultRows; }

}  // namespace kv::lang
