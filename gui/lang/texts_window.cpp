// The main menu and the help page it opens, the drive page, the wizard's buttons and the scan page, in thirteen
// languages.
#include "lang/texts.h"

namespace kv::lang {
namespace {

// Entries by language number: en, de, zh_CN, zh_TW, cs, fr, it, ja, ko, pl, ru, es, tr.
const TextRow kWindowRows[] = {
    {"g_ScanningFiles", &TLangTables::g_ScanningFiles, {
        u"Scanning files",  // en
        u"Dateien werden durchsucht",  // de
        u"正在扫描文件",  // zh_CN
        u"正在掃描檔案",  // zh_TW
        u"Prohledávání souborů",  // cs
        u"Analyse des fichiers",  // fr
        u"Analisi dei file",  // it
        u"ファイルをスキャンしています",  // ja
        u"파일 검사 중",  // ko
        u"Skanowanie plików",  // pl
        u"Сканирование файлов",  // ru
        u"Analizando archivos",  // es
        u"Dosyalar taranıyor",  // tr
    }},
    {"g_Utilities", &TLangTables::g_Utilities, {
        u"Utilities",  // en
        u"Dienstprogramme",  // de
        u"实用工具",  // zh_CN
        u"公用程式",  // zh_TW
        u"Nástroje",  // cs
        u"Utilitaires",  // fr
        u"Utilità",  // it
        u"ユーティリティ",  // ja
        u"유틸리티",  // ko
        u"Narzędzia",  // pl
        u"Утилиты",  // ru
        u"Utilidades",  // es
        u"Araçlar",  // tr
    }},
    {"g_ScanOption", &TLangTables::g_ScanOption, {
        u"SCAN OPTION: Performs a quick scan for deleted files.",  // en
        u"SUCHE: Führt eine schnelle Suche nach gelöschten Dateien durch.",  // de
        u"扫描：快速扫描已删除的文件。",  // zh_CN
        u"掃描：快速掃描已刪除的檔案。",  // zh_TW
        u"PROHLEDÁNÍ: Provede rychlé hledání smazaných souborů.",  // cs
        u"ANALYSE : Effectue une recherche rapide des fichiers supprimés.",  // fr
        u"ANALISI: esegue una ricerca rapida dei file eliminati.",  // it
        u"スキャン：削除されたファイルをすばやく検索します。",  // ja
        u"검사: 삭제된 파일을 빠르게 검사합니다.",  // ko
        u"SKANOWANIE: szybkie wyszukiwanie usuniętych plików.",  // pl
        u"СКАНИРОВАНИЕ: быстрый поиск удалённых файлов.",  // ru
        u"ANÁLISIS: realiza una búsqueda rápida de archivos eliminados.",  // es
        u"TARAMA: Silinmiş dosyalar için hızlı bir tarama yapar.",  // tr
    }},
    {"g_AdvScanOption", &TLangTables::g_AdvScanOption, {
        u"ADVANCE SCAN OPTION: Performs a search for RAW or formatted files. This search will thoroughly scan sector-by-sector for lost files.",  // en
        u"ERWEITERTE SUCHE: Sucht nach RAW-Dateien und Dateien auf formatierten Datenträgern. Diese Suche durchsucht den Datenträger gründlich Sektor für Sektor nach verlorenen Dateien.",  // de
        u"高级扫描：搜索 RAW 文件或已格式化的文件。此搜索将逐个扇区彻底扫描介质，查找丢失的文件。",  // zh_CN
        u"進階掃描：搜尋 RAW 檔案或已格式化的檔案。此搜尋會逐一磁區徹底掃描媒體，找出遺失的檔案。",  // zh_TW
        u"ROZŠÍŘENÉ PROHLEDÁNÍ: Hledá soubory RAW nebo soubory na naformátovaných médiích. Toto hledání důkladně prochází médium sektor po sektoru a hledá ztracené soubory.",  // cs
        u"ANALYSE AVANCÉE : Recherche les fichiers RAW ou formatés. Cette recherche examine le support en profondeur, secteur par secteur, pour retrouver les fichiers perdus.",  // fr
        u"ANALISI AVANZATA: cerca file RAW o su supporti formattati. Questa ricerca analizza a fondo il supporto, settore per settore, alla ricerca dei file perduti.",  // it
        u"詳細スキャン：RAW ファイルやフォーマットされたファイルを検索します。失われたファイルを探すため、メディアをセクター単位で徹底的にスキャンします。",  // ja
        u"고급 검사: RAW 파일이나 포맷된 파일을 찾습니다. 손실된 파일을 찾기 위해 미디어를 섹터 단위로 철저하게 검사합니다.",  // ko
        u"SKANOWANIE ZAAWANSOWANE: wyszukiwanie plików RAW lub plików na sformatowanych nośnikach. Nośnik jest dokładnie przeszukiwany sektor po sektorze w poszukiwaniu utraconych plików.",  // pl
        u"РАСШИРЕННОЕ СКАНИРОВАНИЕ: поиск файлов RAW и файлов на отформатированных носителях. Носитель тщательно проверяется сектор за сектором в поисках потерянных файлов.",  // ru
        u"ANÁLISIS AVANZADO: busca archivos RAW o formateados. Esta búsqueda analiza a fondo el soporte, sector por sector, en busca de archivos perdidos.",  // es
        u"GELİŞMİŞ TARAMA: RAW veya biçimlendirilmiş dosyaları arar. Bu arama, kayıp dosyaları bulmak için ortamı sektör sektör ayrıntılı olarak tarar.",  // tr
    }},
    {"g_UtilitiesOption", &TLangTables::g_UtilitiesOption, {
        u"UTILITIES: Utilities for restoring corrupt media and for securely deleting files or folders.",  // en
        u"DIENSTPROGRAMME: Programme zum Wiederherstellen beschädigter Datenträger und zum sicheren Löschen von Dateien oder Ordnern.",  // de
        u"实用工具：用于修复损坏的介质以及安全删除文件或文件夹的工具。",  // zh_CN
        u"公用程式：用於修復損毀的媒體，以及安全刪除檔案或資料夾的工具。",  // zh_TW
        u"NÁSTROJE: Nástroje pro obnovení poškozených médií a pro bezpečné mazání souborů nebo složek.",  // cs
        u"UTILITAIRES : Outils pour restaurer les supports endommagés et pour supprimer des fichiers ou des dossiers de façon sécurisée.",  // fr
        u"UTILITÀ: strumenti per ripristinare supporti danneggiati e per eliminare in modo sicuro file o cartelle.",  // it
        u"ユーティリティ：破損したメディアを復旧し、ファイルやフォルダーを安全に削除するためのツールです。",  // ja
        u"유틸리티: 손상된 미디어를 복원하고 파일이나 폴더를 안전하게 삭제하는 도구입니다.",  // ko
        u"NARZĘDZIA: narzędzia do przywracania uszkodzonych nośników oraz bezpiecznego usuwania plików i folderów.",  // pl
        u"УТИЛИТЫ: средства для восстановления повреждённых носителей и надёжного удаления файлов и папок.",  // ru
        u"UTILIDADES: herramientas para restaurar soportes dañados y para eliminar archivos o carpetas de forma segura.",  // es
        u"ARAÇLAR: Bozuk ortamları onarmak ve dosya ya da klasörleri güvenli biçimde silmek için araçlar.",  // tr
    }},
    {"g_HelpforusingKelvane", &TLangTables::g_HelpforusingKelvane, {
        u"HELP: Help for using Kelvane.",  // en
        u"HILFE: Hilfe zur Verwendung von Kelvane.",  // de
        u"帮助：Kelvane 使用帮助。",  // zh_CN
        u"說明：Kelvane 使用說明。",  // zh_TW
        u"NÁPOVĚDA: Nápověda k používání programu Kelvane.",  // cs
        u"AIDE : Aide à l'utilisation de Kelvane.",  // fr
        u"GUIDA: guida all'uso di Kelvane.",  // it
        u"ヘルプ：Kelvane の使い方を表示します。",  // ja
        u"도움말: Kelvane 사용에 관한 도움말입니다.",  // ko
        u"POMOC: pomoc dotycząca korzystania z programu Kelvane.",  // pl
        u"СПРАВКА: справка по работе с Kelvane.",  // ru
        u"AYUDA: ayuda para usar Kelvane.",  // es
        u"YARDIM: Kelvane kullanımı için yardım.",  // tr
    }},
    {"g_ExitProgram", &TLangTables::g_ExitProgram, {
        u"Exit Program.",  // en
        u"Programm beenden.",  // de
        u"退出程序。",  // zh_CN
        u"結束程式。",  // zh_TW
        u"Ukončit program.",  // cs
        u"Quitter le programme.",  // fr
        u"Esci dal programma.",  // it
        u"プログラムを終了します。",  // ja
        u"프로그램을 종료합니다.",  // ko
        u"Zakończ program.",  // pl
        u"Выход из программы.",  // ru
        u"Salir del programa.",  // es
        u"Programdan çık.",  // tr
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
        u"Laufwerk(e) bereit zur Suche.",  // de
        u"可扫描的驱动器。",  // zh_CN
        u"可供掃描的磁碟機。",  // zh_TW
        u"Jednotky připravené k prohledání.",  // cs
        u"Lecteur(s) prêt(s) pour l'analyse.",  // fr
        u"Unità pronte per l'analisi.",  // it
        u"スキャンできるドライブ",  // ja
        u"검사할 준비가 된 드라이브",  // ko
        u"Dyski gotowe do skanowania.",  // pl
        u"Устройства, готовые к сканированию.",  // ru
        u"Unidad(es) preparada(s) para el análisis.",  // es
        u"Taramaya hazır sürücü(ler).",  // tr
    }},
    {"g_MediaDetails", &TLangTables::g_MediaDetails, {
        u"Media Details",  // en
        u"Datenträgerdetails",  // de
        u"介质详细信息",  // zh_CN
        u"媒體詳細資料",  // zh_TW
        u"Podrobnosti o médiu",  // cs
        u"Détails du support",  // fr
        u"Dettagli del supporto",  // it
        u"メディアの詳細",  // ja
        u"미디어 정보",  // ko
        u"Szczegóły nośnika",  // pl
        u"Сведения о носителе",  // ru
        u"Detalles del soporte",  // es
        u"Ortam Ayrıntıları",  // tr
    }},
    {"g_Media", &TLangTables::g_Media, {
        u"Media",  // en
        u"Datenträger",  // de
        u"介质",  // zh_CN
        u"媒體",  // zh_TW
        u"Médium",  // cs
        u"Support",  // fr
        u"Supporto",  // it
        u"メディア",  // ja
        u"미디어",  // ko
        u"Nośnik",  // pl
        u"Носитель",  // ru
        u"Soporte",  // es
        u"Ortam",  // tr
    }},
    {"g_VolumeName", &TLangTables::g_VolumeName, {
        u"Volume name:",  // en
        u"Volumebezeichnung:",  // de
        u"卷标：",  // zh_CN
        u"磁碟區標籤：",  // zh_TW
        u"Název svazku:",  // cs
        u"Nom du volume :",  // fr
        u"Nome del volume:",  // it
        u"ボリューム名：",  // ja
        u"볼륨 이름:",  // ko
        u"Etykieta woluminu:",  // pl
        u"Метка тома:",  // ru
        u"Nombre del volumen:",  // es
        u"Birim adı:",  // tr
    }},
    {"g_DriveType", &TLangTables::g_DriveType, {
        u"Drive type:",  // en
        u"Laufwerkstyp:",  // de
        u"驱动器类型：",  // zh_CN
        u"磁碟機類型：",  // zh_TW
        u"Typ jednotky:",  // cs
        u"Type de lecteur :",  // fr
        u"Tipo di unità:",  // it
        u"ドライブの種類：",  // ja
        u"드라이브 종류:",  // ko
        u"Typ dysku:",  // pl
        u"Тип устройства:",  // ru
        u"Tipo de unidad:",  // es
        u"Sürücü türü:",  // tr
    }},
    {"g_SerialNumber", &TLangTables::g_SerialNumber, {
        u"Serial number:",  // en
        u"Seriennummer:",  // de
        u"序列号：",  // zh_CN
        u"序號：",  // zh_TW
        u"Sériové číslo:",  // cs
        u"Numéro de série :",  // fr
        u"Numero di serie:",  // it
        u"シリアル番号：",  // ja
        u"일련 번호:",  // ko
        u"Numer seryjny:",  // pl
        u"Серийный номер:",  // ru
        u"Número de serie:",  // es
        u"Seri numarası:",  // tr
    }},
    {"g_SectorsPerCluster", &TLangTables::g_SectorsPerCluster, {
        u"Sectors per cluster:",  // en
        u"Sektoren pro Cluster:",  // de
        u"每簇扇区数：",  // zh_CN
        u"每叢集磁區數：",  // zh_TW
        u"Sektorů na cluster:",  // cs
        u"Secteurs par cluster :",  // fr
        u"Settori per cluster:",  // it
        u"クラスターあたりのセクター数：",  // ja
        u"클러스터당 섹터 수:",  // ko
        u"Sektorów na klaster:",  // pl
        u"Секторов в кластере:",  // ru
        u"Sectores por clúster:",  // es
        u"Küme başına sektör:",  // tr
    }},
    {"g_BytesPerSector", &TLangTables::g_BytesPerSector, {
        u"Bytes per sector:",  // en
        u"Bytes pro Sektor:",  // de
        u"每扇区字节数：",  // zh_CN
        u"每磁區位元組數：",  // zh_TW
        u"Bajtů na sektor:",  // cs
        u"Octets par secteur :",  // fr
        u"Byte per settore:",  // it
        u"セクターあたりのバイト数：",  // ja
        u"섹터당 바이트 수:",  // ko
        u"Bajtów na sektor:",  // pl
        u"Байт в секторе:",  // ru
        u"Bytes por sector:",  // es
        u"Sektör başına bayt:",  // tr
    }},
    {"g_NumberOfFreeClusters", &TLangTables::g_NumberOfFreeClusters, {
        u"Number of free clusters:",  // en
        u"Anzahl freier Cluster:",  // de
        u"空闲簇数：",  // zh_CN
        u"可用叢集數：",  // zh_TW
        u"Počet volných clusterů:",  // cs
        u"Nombre de clusters libres :",  // fr
        u"Numero di cluster liberi:",  // it
        u"空きクラスター数：",  // ja
        u"사용 가능한 클러스터 수:",  // ko
        u"Liczba wolnych klastrów:",  // pl
        u"Свободных кластеров:",  // ru
        u"Número de clústeres libres:",  // es
        u"Boş küme sayısı:",  // tr
    }},
    {"g_TotalNumberOfClusters", &TLangTables::g_TotalNumberOfClusters, {
        u"Total number of clusters:",  // en
        u"Gesamtzahl der Cluster:",  // de
        u"总簇数：",  // zh_CN
        u"叢集總數：",  // zh_TW
        u"Celkový počet clusterů:",  // cs
        u"Nombre total de clusters :",  // fr
        u"Numero totale di cluster:",  // it
        u"総クラスター数：",  // ja
        u"전체 클러스터 수:",  // ko
        u"Całkowita liczba klastrów:",  // pl
        u"Всего кластеров:",  // ru
        u"Número total de clústeres:",  // es
        u"Toplam küme sayısı:",  // tr
    }},
    {"g_DiskFreeSpace", &TLangTables::g_DiskFreeSpace, {
        u"Disk free space:",  // en
        u"Freier Speicherplatz:",  // de
        u"可用磁盘空间：",  // zh_CN
        u"磁碟可用空間：",  // zh_TW
        u"Volné místo na disku:",  // cs
        u"Espace libre :",  // fr
        u"Spazio libero su disco:",  // it
        u"ディスクの空き領域：",  // ja
        u"디스크 여유 공간:",  // ko
        u"Wolne miejsce na dysku:",  // pl
        u"Свободно на диске:",  // ru
        u"Espacio libre en disco:",  // es
        u"Boş disk alanı:",  // tr
    }},
    {"g_TotalDiskSpace", &TLangTables::g_TotalDiskSpace, {
        u"Total disk space:",  // en
        u"Gesamter Speicherplatz:",  // de
        u"磁盘总空间：",  // zh_CN
        u"磁碟總空間：",  // zh_TW
        u"Celková kapacita disku:",  // cs
        u"Espace disque total :",  // fr
        u"Spazio totale su disco:",  // it
        u"ディスクの総容量：",  // ja
        u"전체 디스크 공간:",  // ko
        u"Całkowita pojemność dysku:",  // pl
        u"Ёмкость диска:",  // ru
        u"Espacio total en disco:",  // es
        u"Toplam disk alanı:",  // tr
    }},
    {"g_Refresh", &TLangTables::g_Refresh, {
        u"Refresh",  // en
        u"Aktualisieren",  // de
        u"刷新",  // zh_CN
        u"重新整理",  // zh_TW
        u"Obnovit",  // cs
        u"Actualiser",  // fr
        u"Aggiorna",  // it
        u"最新の情報に更新",  // ja
        u"새로 고침",  // ko
        u"Odśwież",  // pl
        u"Обновить",  // ru
        u"Actualizar",  // es
        u"Yenile",  // tr
    }},
    {"g_Home", &TLangTables::g_Home, {
        u"Home",  // en
        u"Startseite",  // de
        u"主页",  // zh_CN
        u"首頁",  // zh_TW
        u"Úvodní stránka",  // cs
        u"Accueil",  // fr
        u"Pagina iniziale",  // it
        u"ホーム",  // ja
        u"홈",  // ko
        u"Strona główna",  // pl
        u"На главную",  // ru
        u"Inicio",  // es
        u"Ana Sayfa",  // tr
    }},
    {"g_Next", &TLangTables::g_Next, {
        u"Next",  // en
        u"Weiter",  // de
        u"下一步",  // zh_CN
        u"下一步",  // zh_TW
        u"Další",  // cs
        u"Suivant",  // fr
        u"Avanti",  // it
        u"次へ",  // ja
        u"다음",  // ko
        u"Dalej",  // pl
        u"Далее",  // ru
        u"Siguiente",  // es
        u"İleri",  // tr
    }},
    {"g_SaveOptions", &TLangTables::g_SaveOptions, {
        u"Save Options",  // en
        u"Speicheroptionen",  // de
        u"保存选项",  // zh_CN
        u"儲存選項",  // zh_TW
        u"Možnosti uložení",  // cs
        u"Options d'enregistrement",  // fr
        u"Opzioni di salvataggio",  // it
        u"保存オプション",  // ja
        u"저장 옵션",  // ko
        u"Opcje zapisu",  // pl
        u"Параметры сохранения",  // ru
        u"Opciones de guardado",  // es
        u"Kaydetme Seçenekleri",  // tr
    }},
    {"g_SavePath", &TLangTables::g_SavePath, {
        u"Save Path",  // en
        u"Speicherpfad",  // de
        u"保存路径",  // zh_CN
        u"儲存路徑",  // zh_TW
        u"Cesta pro uložení",  // cs
        u"Dossier d'enregistrement",  // fr
        u"Percorso di salvataggio",  // it
        u"保存先",  // ja
        u"저장 경로",  // ko
        u"Ścieżka zapisu",  // pl
        u"Папка для сохранения",  // ru
        u"Ruta de guardado",  // es
        u"Kayıt Yolu",  // tr
    }},
    {"g_Back", &TLangTables::g_Back, {
        u"Back",  // en
        u"Zurück",  // de
        u"上一步",  // zh_CN
        u"上一步",  // zh_TW
        u"Zpět",  // cs
        u"Précédent",  // fr
        u"Indietro",  // it
        u"戻る",  // ja
        u"뒤로",  // ko
        u"Wstecz",  // pl
        u"Назад",  // ru
        u"Atrás",  // es
        u"Geri",  // tr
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
        u"Wiederherstellungsmethode",  // de
        u"恢复方式",  // zh_CN
        u"復原方式",  // zh_TW
        u"Způsob obnovení",  // cs
        u"Méthode de récupération",  // fr
        u"Metodo di recupero",  // it
        u"復元方法",  // ja
        u"복구 방법",  // ko
        u"Metoda odzyskiwania",  // pl
        u"Способ восстановления",  // ru
        u"Método de recuperación",  // es
        u"Kurtarma Yöntemi",  // tr
    }},
    {"g_MediaName", &TLangTables::g_MediaName, {
        u"Media Name:",  // en
        u"Datenträgername:",  // de
        u"介质名称：",  // zh_CN
        u"媒體名稱：",  // zh_TW
        u"Název média:",  // cs
        u"Nom du support :",  // fr
        u"Nome del supporto:",  // it
        u"メディア名：",  // ja
        u"미디어 이름:",  // ko
        u"Nazwa nośnika:",  // pl
        u"Имя носителя:",  // ru
        u"Nombre del soporte:",  // es
        u"Ortam Adı:",  // tr
    }},
    {"g_StartingSector", &TLangTables::g_StartingSector, {
        u"Starting Sector:",  // en
        u"Startsektor:",  // de
        u"起始扇区：",  // zh_CN
        u"起始磁區：",  // zh_TW
        u"Počáteční sektor:",  // cs
        u"Secteur de début :",  // fr
        u"Settore iniziale:",  // it
        u"開始セクター：",  // ja
        u"시작 섹터:",  // ko
        u"Sektor początkowy:",  // pl
        u"Начальный сектор:",  // ru
        u"Sector inicial:",  // es
        u"Başlangıç Sektörü:",  // tr
    }},
    {"g_TotalSectors", &TLangTables::g_TotalSectors, {
        u"Total Sectors:",  // en
        u"Sektoren gesamt:",  // de
        u"扇区总数：",  // zh_CN
        u"磁區總數：",  // zh_TW
        u"Celkem sektorů:",  // cs
        u"Nombre total de secteurs :",  // fr
        u"Settori totali:",  // it
        u"総セクター数：",  // ja
        u"전체 섹터 수:",  // ko
        u"Liczba sektorów:",  // pl
        u"Всего секторов:",  // ru
        u"Total de sectores:",  // es
        u"Toplam Sektör:",  // tr
    }},
    {"g_TotalPartitionSpace", &TLangTables::g_TotalPartitionSpace, {
        u"Total Partition Space:",  // en
        u"Gesamtgröße der Partition:",  // de
        u"分区总空间：",  // zh_CN
        u"分割區總空間：",  // zh_TW
        u"Celková velikost oddílu:",  // cs
        u"Taille totale de la partition :",  // fr
        u"Spazio totale della partizione:",  // it
        u"パーティションの総容量：",  // ja
        u"전체 파티션 공간:",  // ko
        u"Całkowity rozmiar partycji:",  // pl
        u"Размер раздела:",  // ru
        u"Tamaño total de la partición:",  // es
        u"Toplam Bölüm Alanı:",  // tr
    }},
    {"g_Pause", &TLangTables::g_Pause, {
        u"Pause",  // en
        u"Pause",  // de
        u"暂停",  // zh_CN
        u"暫停",  // zh_TW
        u"Pozastavit",  // cs
        u"Pause",  // fr
        u"Pausa",  // it
        u"一時停止",  // ja
        u"일시 중지",  // ko
        u"Wstrzymaj",  // pl
        u"Пауза",  // ru
        u"Pausa",  // es
        u"Duraklat",  // tr
    }},
    {"g_Stop", &TLangTables::g_Stop, {
        u"Stop",  // en
        u"Stopp",  // de
        u"停止",  // zh_CN
        u"停止",  // zh_TW
        u"Zastavit",  // cs
        u"Arrêter",  // fr
        u"Interrompi",  // it
        u"停止",  // ja
        u"중지",  // ko
        u"Zatrzymaj",  // pl
        u"Остановить",  // ru
        u"Detener",  // es
        u"Durdur",  // tr
    }},
    {"g_ScanSectorNo", &TLangTables::g_ScanSectorNo, {
        u"Scan Sector No",  // en
        u"Durchsuchter Sektor Nr.",  // de
        u"正在扫描的扇区号",  // zh_CN
        u"正在掃描的磁區編號",  // zh_TW
        u"Prohledávaný sektor č.",  // cs
        u"Secteur analysé n°",  // fr
        u"Settore analizzato n.",  // it
        u"スキャン中のセクター番号",  // ja
        u"검사 중인 섹터 번호",  // ko
        u"Skanowany sektor nr",  // pl
        u"Сканируется сектор №",  // ru
        u"Sector analizado n.º",  // es
        u"Taranan Sektör No",  // tr
    }},
    {"g_TimeRemaining", &TLangTables::g_TimeRemaining, {
        u"Time Remaining:",  // en
        u"Verbleibende Zeit:",  // de
        u"剩余时间：",  // zh_CN
        u"剩餘時間：",  // zh_TW
        u"Zbývající čas:",  // cs
        u"Temps restant :",  // fr
        u"Tempo rimanente:",  // it
        u"残り時間：",  // ja
        u"남은 시간:",  // ko
        u"Pozostały czas:",  // pl
        u"Осталось времени:",  // ru
        u"Tiempo restante:",  // es
        u"Kalan Süre:",  // tr
    }},
    {"g_Descriptions", &TLangTables::g_Descriptions, {
        u"Descriptions",  // en
        u"Beschreibungen",  // de
        u"说明",  // zh_CN
        u"功能說明",  // zh_TW
        u"Popisy",  // cs
        u"Descriptions",  // fr
        u"Descrizioni",  // it
        u"説明",  // ja
        u"설명",  // ko
        u"Opisy",  // pl
        u"Описание",  // ru
        u"Descripciones",  // es
        u"Açıklamalar",  // tr
    }},
    {"g_ScanCompleted", &TLangTables::g_ScanCompleted, {
        u"Scan Completed",  // en
        u"Suche abgeschlossen",  // de
        u"扫描完成",  // zh_CN
        u"掃描完成",  // zh_TW
        u"Prohledání dokončeno",  // cs
        u"Analyse terminée",  // fr
        u"Analisi completata",  // it
        u"スキャンが完了しました",  // ja
        u"검사 완료",  // ko
        u"Skanowanie zakończone",  // pl
        u"Сканирование завершено",  // ru
        u"Análisis completado",  // es
        u"Tarama Tamamlandı",  // tr
    }},
    {"g_ScanforDeletedFiles", &TLangTables::g_ScanforDeletedFiles, {
        u"Scan for Deleted File(s)",  // en
        u"Nach gelöschten Dateien suchen",  // de
        u"扫描已删除的文件",  // zh_CN
        u"掃描已刪除的檔案",  // zh_TW
        u"Hledat smazané soubory",  // cs
        u"Rechercher les fichiers supprimés",  // fr
        u"Cerca file eliminati",  // it
        u"削除されたファイルのスキャン",  // ja
        u"삭제된 파일 검사",  // ko
        u"Wyszukaj usunięte pliki",  // pl
        u"Поиск удалённых файлов",  // ru
        u"Buscar archivos eliminados",  // es
        u"Silinmiş Dosyaları Tara",  // tr
    }},
    {"g_RAWorFormattedFileSearch", &TLangTables::g_RAWorFormattedFileSearch, {
        u"RAW or Formatted File Search",  // en
        u"Suche nach RAW- oder formatierten Dateien",  // de
        u"搜索 RAW 或已格式化的文件",  // zh_CN
        u"搜尋 RAW 或已格式化的檔案",  // zh_TW
        u"Hledání souborů RAW nebo naformátovaných souborů",  // cs
        u"Recherche de fichiers RAW ou formatés",  // fr
        u"Ricerca di file RAW o formattati",  // it
        u"RAW またはフォーマットされたファイルの検索",  // ja
        u"RAW 또는 포맷된 파일 검색",  // ko
        u"Wyszukiwanie plików RAW lub sformatowanych",  // pl
        u"Поиск RAW и отформатированных файлов",  // ru
        u"Búsqueda de archivos RAW o formateados",  // es
        u"RAW veya Biçimlendirilmiş Dosya Arama",  // tr
    }},
    {"g_ApplicationTools", &TLangTables::g_ApplicationTools, {
        u"Application Tools",  // en
        u"Programmwerkzeuge",  // de
        u"应用程序工具",  // zh_CN
        u"應用程式工具",  // zh_TW
        u"Nástroje aplikace",  // cs
        u"Outils de l'application",  // fr
        u"Strumenti dell'applicazione",  // it
        u"アプリケーション ツール",  // ja
        u"응용 프로그램 도구",  // ko
        u"Narzędzia programu",  // pl
        u"Сервис",  // ru
        u"Herramientas de la aplicación",  // es
        u"Uygulama Araçları",  // tr
    }},
    {"g_Help", &TLangTables::g_Help, {
        u"Help",  // en
        u"Hilfe",  // de
        u"帮助",  // zh_CN
        u"說明",  // zh_TW
        u"Nápověda",  // cs
        u"Aide",  // fr
        u"Guida",  // it
        u"ヘルプ",  // ja
        u"도움말",  // ko
        u"Pomoc",  // pl
        u"Справка",  // ru
        u"Ayuda",  // es
        u"Yardım",  // tr
    }},
    {"g_Selectfolderforsavingrecoveredfiles", &TLangTables::g_Selectfolderforsavingrecoveredfiles, {
        u"Select folder for saving recovered file(s)",  // en
        u"Ordner zum Speichern der wiederhergestellten Datei(en) auswählen",  // de
        u"选择用于保存已恢复文件的文件夹",  // zh_CN
        u"選取用來儲存已復原檔案的資料夾",  // zh_TW
        u"Vyberte složku pro uložení obnovených souborů",  // cs
        u"Sélectionnez le dossier où enregistrer le(s) fichier(s) récupéré(s)",  // fr
        u"Selezionare la cartella in cui salvare i file recuperati",  // it
        u"復元したファイルの保存先フォルダーを選択してください",  // ja
        u"복구된 파일을 저장할 폴더를 선택하십시오",  // ko
        u"Wybierz folder do zapisania odzyskanych plików",  // pl
        u"Выберите папку для сохранения восстановленных файлов",  // ru
        u"Seleccione la carpeta donde guardar los archivos recuperados",  // es
        u"Kurtarılan dosyaların kaydedileceği klasörü seçin",  // tr
    }},
    {"g_OK", &TLangTables::g_OK, {
        u"OK",  // en
        u"OK",  // de
        u"确定",  // zh_CN
        u"確定",  // zh_TW
        u"OK",  // cs
        u"OK",  // fr
        u"OK",  // it
        u"OK",  // ja
        u"확인",  // ko
        u"OK",  // pl
        u"ОК",  // ru
        u"Aceptar",  // es
        u"Tamam",  // tr
    }},
    {"g_Cancel", &TLangTables::g_Cancel, {
        u"Cancel",  // en
        u"Abbrechen",  // de
        u"取消",  // zh_CN
        u"取消",  // zh_TW
        u"Storno",  // cs
        u"Annuler",  // fr
        u"Annulla",  // it
        u"キャンセル",  // ja
        u"취소",  // ko
        u"Anuluj",  // pl
        u"Отмена",  // ru
        u"Cancelar",  // es
        u"İptal",  // tr
    }},
    // The scan page's Resume and the help page that Help shows.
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
};

}  // namespace

std::span<const TextRow> windowTexts() { return kWindowRows; }

}  // namespace kv::lang
