// The tools page: format, wipe and secure delete, in thirteen languages.
#include "lang/texts.h"

namespace kv::lang {
namespace {

// Entries by language number: en, de, zh_CN, zh_TW, cs, fr, it, ja, ko, pl, ru, es, tr.
const TextRow kToolRows[] = {
    {"g_SelectDrive", &TLangTables::g_SelectDrive, {
        u"Select Drive",  // en
        u"Laufwerk auswählen",  // de
        u"选择驱动器",  // zh_CN
        u"選取磁碟機",  // zh_TW
        u"Vyberte jednotku",  // cs
        u"Sélectionner le lecteur",  // fr
        u"Seleziona unità",  // it
        u"ドライブの選択",  // ja
        u"드라이브 선택",  // ko
        u"Wybierz dysk",  // pl
        u"Выберите устройство",  // ru
        u"Seleccionar unidad",  // es
        u"Sürücü Seçin",  // tr
    }},
    {"g_Format", &TLangTables::g_Format, {
        u"Format",  // en
        u"Formatieren",  // de
        u"格式化",  // zh_CN
        u"格式化",  // zh_TW
        u"Formátovat",  // cs
        u"Formater",  // fr
        u"Formatta",  // it
        u"フォーマット",  // ja
        u"포맷",  // ko
        u"Formatuj",  // pl
        u"Форматировать",  // ru
        u"Formatear",  // es
        u"Biçimlendir",  // tr
    }},
    {"g_WARNING", &TLangTables::g_WARNING, {
        u"WARNING! Use this tool if your camera asks you to format your media card. This utility corrects corrupted digital camera media. Run the Format option and then perform a Scan to recover files from a corruped media card.",  // en
        u"WARNUNG! Verwenden Sie dieses Werkzeug, wenn Ihre Kamera Sie auffordert, die Speicherkarte zu formatieren. Dieses Programm repariert beschädigte Speichermedien von Digitalkameras. Formatieren Sie die Karte und starten Sie danach eine Suche, um die Dateien der beschädigten Speicherkarte wiederherzustellen.",  // de
        u"警告！如果相机提示您格式化存储卡，请使用此工具。此实用工具可修复损坏的数码相机介质。请先运行格式化选项，然后执行扫描，以从损坏的存储卡中恢复文件。",  // zh_CN
        u"警告！如果相機要求您格式化記憶卡，請使用此工具。此公用程式可修正損毀的數位相機媒體。請先執行格式化選項，再進行掃描，以便從損毀的記憶卡中復原檔案。",  // zh_TW
        u"UPOZORNĚNÍ! Tento nástroj použijte, pokud vás fotoaparát vyzve k naformátování paměťové karty. Nástroj opravuje poškozená média digitálních fotoaparátů. Spusťte možnost Formátovat a poté proveďte prohledání, abyste obnovili soubory z poškozené paměťové karty.",  // cs
        u"ATTENTION ! Utilisez cet outil si votre appareil photo vous demande de formater votre carte mémoire. Cet utilitaire répare les supports d'appareils photo numériques endommagés. Lancez l'option Formater, puis effectuez une analyse pour récupérer les fichiers de la carte mémoire endommagée.",  // fr
        u"ATTENZIONE! Usare questo strumento se la fotocamera chiede di formattare la scheda di memoria. Questa utilità ripara i supporti danneggiati delle fotocamere digitali. Eseguire l'opzione Formatta e poi un'analisi per recuperare i file dalla scheda di memoria danneggiata.",  // it
        u"警告！カメラからメモリー カードのフォーマットを求められた場合は、このツールを使用してください。このユーティリティは、破損したデジタル カメラのメディアを修復します。フォーマットを実行してからスキャンを行い、破損したメモリー カードからファイルを復元してください。",  // ja
        u"경고! 카메라에서 메모리 카드를 포맷하라는 메시지가 표시되면 이 도구를 사용하십시오. 이 유틸리티는 손상된 디지털 카메라 미디어를 수정합니다. 포맷 옵션을 실행한 다음 검사를 수행하여 손상된 메모리 카드에서 파일을 복구하십시오.",  // ko
        u"UWAGA! Użyj tego narzędzia, jeśli aparat prosi o sformatowanie karty pamięci. To narzędzie naprawia uszkodzone nośniki aparatów cyfrowych. Uruchom opcję Formatuj, a następnie wykonaj skanowanie, aby odzyskać pliki z uszkodzonej karty pamięci.",  // pl
        u"ВНИМАНИЕ! Используйте это средство, если фотоаппарат требует отформатировать карту памяти. Эта утилита исправляет повреждённые носители цифровых фотоаппаратов. Выполните форматирование, а затем сканирование, чтобы восстановить файлы с повреждённой карты памяти.",  // ru
        u"¡ADVERTENCIA! Use esta herramienta si su cámara le pide que formatee la tarjeta de memoria. Esta utilidad repara los soportes dañados de las cámaras digitales. Ejecute la opción Formatear y después realice un análisis para recuperar los archivos de la tarjeta de memoria dañada.",  // es
        u"UYARI! Fotoğraf makineniz bellek kartınızı biçimlendirmenizi isterse bu aracı kullanın. Bu araç, bozulmuş dijital fotoğraf makinesi ortamlarını onarır. Biçimlendir seçeneğini çalıştırın, ardından bozuk bellek kartındaki dosyaları kurtarmak için bir tarama yapın.",  // tr
    }},
    {"g_Wipe", &TLangTables::g_Wipe, {
        u"Wipe",  // en
        u"Bereinigen",  // de
        u"彻底擦除",  // zh_CN
        u"徹底清除",  // zh_TW
        u"Vymazat",  // cs
        u"Effacer",  // fr
        u"Cancella",  // it
        u"完全消去",  // ja
        u"완전 삭제",  // ko
        u"Wyczyść",  // pl
        u"Очистка",  // ru
        u"Borrar",  // es
        u"Temizle",  // tr
    }},
    {"g_WARNINGCompletelyerases", &TLangTables::g_WARNINGCompletelyerases, {
        u"WARNING! Completely erases all data. Use the Wipe option to completely clean and restore digital camera media.",  // en
        u"WARNUNG! Löscht alle Daten vollständig. Verwenden Sie die Option Bereinigen, um Speichermedien von Digitalkameras vollständig zu leeren und wieder nutzbar zu machen.",  // de
        u"警告！将彻底擦除所有数据。使用彻底擦除选项可完全清理并恢复数码相机介质。",  // zh_CN
        u"警告！將徹底清除所有資料。使用徹底清除選項可完全清理並還原數位相機媒體。",  // zh_TW
        u"UPOZORNĚNÍ! Úplně vymaže všechna data. Možnost Vymazat použijte k úplnému vyčištění a obnovení médií digitálních fotoaparátů.",  // cs
        u"ATTENTION ! Efface complètement toutes les données. Utilisez l'option Effacer pour nettoyer entièrement et remettre en état les supports d'appareils photo numériques.",  // fr
        u"ATTENZIONE! Cancella completamente tutti i dati. Usare l'opzione Cancella per ripulire completamente e ripristinare i supporti delle fotocamere digitali.",  // it
        u"警告！すべてのデータを完全に消去します。デジタル カメラのメディアを完全に消去して使える状態に戻すには、完全消去を使用してください。",  // ja
        u"경고! 모든 데이터를 완전히 지웁니다. 디지털 카메라 미디어를 완전히 정리하고 복원하려면 완전 삭제 옵션을 사용하십시오.",  // ko
        u"UWAGA! Całkowicie usuwa wszystkie dane. Użyj opcji Wyczyść, aby całkowicie wyczyścić i przywrócić do użytku nośnik aparatu cyfrowego.",  // pl
        u"ВНИМАНИЕ! Все данные будут полностью уничтожены. Используйте очистку, чтобы полностью очистить и восстановить носитель цифрового фотоаппарата.",  // ru
        u"¡ADVERTENCIA! Borra todos los datos por completo. Use la opción Borrar para limpiar por completo y restaurar los soportes de las cámaras digitales.",  // es
        u"UYARI! Tüm verileri tamamen siler. Dijital fotoğraf makinesi ortamlarını tamamen temizleyip yeniden kullanılır hâle getirmek için Temizle seçeneğini kullanın.",  // tr
    }},
    {"g_SecureDelete", &TLangTables::g_SecureDelete, {
        u"Secure Delete",  // en
        u"Sicheres Löschen",  // de
        u"安全删除",  // zh_CN
        u"安全刪除",  // zh_TW
        u"Bezpečné mazání",  // cs
        u"Suppression sécurisée",  // fr
        u"Eliminazione sicura",  // it
        u"安全な削除",  // ja
        u"보안 삭제",  // ko
        u"Bezpieczne usuwanie",  // pl
        u"Надёжное удаление",  // ru
        u"Eliminación segura",  // es
        u"Güvenli Silme",  // tr
    }},
    {"g_DescSecureDelete", &TLangTables::g_DescSecureDelete, {
        u"Kelvane allows the user to optionally install a special feature that enables quick, easy, and extremely secure deletion of any file from windows explorer. The higher the number of passes, the more secure the file deletion.",  // en
        u"Kelvane kann auf Wunsch eine besondere Funktion installieren, mit der sich jede Datei schnell, einfach und äußerst sicher aus dem Windows-Explorer löschen lässt. Je höher die Anzahl der Durchgänge, desto sicherer wird die Datei gelöscht.",  // de
        u"Kelvane 允许用户选择安装一项特殊功能，可从 Windows 资源管理器中快速、简便且极其安全地删除任何文件。覆盖次数越多，文件删除就越安全。",  // zh_CN
        u"Kelvane 可讓使用者選擇安裝一項特殊功能，從 Windows 檔案總管中快速、輕鬆且極為安全地刪除任何檔案。覆寫次數越多，檔案刪除就越安全。",  // zh_TW
        u"Kelvane umožňuje volitelně nainstalovat zvláštní funkci pro rychlé, snadné a mimořádně bezpečné smazání libovolného souboru z Průzkumníka Windows. Čím vyšší je počet průchodů, tím bezpečněji je soubor smazán.",  // cs
        u"Kelvane permet d'installer en option une fonction spéciale qui assure la suppression rapide, simple et extrêmement sûre de n'importe quel fichier depuis l'Explorateur Windows. Plus le nombre de passes est élevé, plus la suppression est sûre.",  // fr
        u"Kelvane consente di installare una funzione speciale facoltativa che permette di eliminare qualsiasi file da Esplora risorse di Windows in modo rapido, semplice ed estremamente sicuro. Più alto è il numero di passaggi, più sicura è l'eliminazione del file.",  // it
        u"Kelvane では、Windows エクスプローラーから任意のファイルをすばやく、簡単に、きわめて安全に削除できる特別な機能をオプションでインストールできます。パス数が多いほど、ファイルはより安全に削除されます。",  // ja
        u"Kelvane에서는 Windows 탐색기에서 모든 파일을 빠르고 쉽고 매우 안전하게 삭제할 수 있는 특수 기능을 선택적으로 설치할 수 있습니다. 패스 수가 많을수록 파일이 더 안전하게 삭제됩니다.",  // ko
        u"Kelvane umożliwia opcjonalne zainstalowanie specjalnej funkcji, która pozwala szybko, łatwo i niezwykle bezpiecznie usunąć dowolny plik z poziomu Eksploratora Windows. Im większa liczba przebiegów, tym bezpieczniejsze usunięcie pliku.",  // pl
        u"Kelvane позволяет дополнительно установить специальную функцию для быстрого, простого и исключительно надёжного удаления любого файла из Проводника Windows. Чем больше число проходов, тем надёжнее удаление файла.",  // ru
        u"Kelvane permite instalar de forma opcional una función especial que elimina cualquier archivo desde el Explorador de Windows de manera rápida, sencilla y extremadamente segura. Cuanto mayor sea el número de pasadas, más segura será la eliminación del archivo.",  // es
        u"Kelvane, herhangi bir dosyanın Windows Gezgini'nden hızlı, kolay ve son derece güvenli biçimde silinmesini sağlayan özel bir özelliği isteğe bağlı olarak kurmanıza olanak tanır. Geçiş sayısı ne kadar yüksekse dosya o kadar güvenli silinir.",  // tr
    }},
    {"g_EnableSecureDelete", &TLangTables::g_EnableSecureDelete, {
        u"Enable Secure Delete",  // en
        u"Sicheres Löschen aktivieren",  // de
        u"启用安全删除",  // zh_CN
        u"啟用安全刪除",  // zh_TW
        u"Povolit bezpečné mazání",  // cs
        u"Activer la suppression sécurisée",  // fr
        u"Attiva eliminazione sicura",  // it
        u"安全な削除を有効にする",  // ja
        u"보안 삭제 사용",  // ko
        u"Włącz bezpieczne usuwanie",  // pl
        u"Включить надёжное удаление",  // ru
        u"Activar la eliminación segura",  // es
        u"Güvenli Silmeyi Etkinleştir",  // tr
    }},
    {"g_NoOfPasses", &TLangTables::g_NoOfPasses, {
        u"No. Of Passes",  // en
        u"Anzahl der Durchgänge",  // de
        u"覆盖次数",  // zh_CN
        u"覆寫次數",  // zh_TW
        u"Počet průchodů",  // cs
        u"Nombre de passes",  // fr
        u"Numero di passaggi",  // it
        u"パス数",  // ja
        u"패스 수",  // ko
        u"Liczba przebiegów",  // pl
        u"Число проходов",  // ru
        u"Número de pasadas",  // es
        u"Geçiş Sayısı",  // tr
    }},
};

}  // namespace

// Returns a span over all of kToolRows, nine rows, with the length taken from the array's own
// type, so adding or removing a row needs no count kept anywhere else. The array has static
// storage, so the span stays valid for as long as the program runs. In every row here, the key
// string spells the same name as the TLangTables member its pointer names, and that pointer is
// followed by thirteen translations in the order listed above. A new row follows the same pattern
// only if its key and member agree and its entries keep that order.
std::span<const TextRow> toolTexts() { return kToolRows; }

}  // namespace kv::lang
