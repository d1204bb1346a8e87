// The tools page's wipe and format: refusals, the questions, the suggestion after a wipe and the format
// dialog, in thirteen languages.
#include "lang/texts.h"

namespace kv::lang {
namespace {

// Entries by language number: en, de, zh_CN, zh_TW, cs, fr, it, ja, ko, pl, ru, es, tr.
const TextRow kDriveToolRows[] = {
    {"g_Youcanformatonlyremovabledrivetype", &TLangTables::g_Youcanformatonlyremovabledrivetype, {
        u"You can format only removable drive type.",  // en
        u"Sie können nur Wechseldatenträger formatieren.",  // de
        u"只能格式化可移动驱动器。",  // zh_CN
        u"只能格式化卸除式磁碟機。",  // zh_TW
        u"Formátovat lze pouze vyměnitelné jednotky.",  // cs
        u"Vous ne pouvez formater que des lecteurs amovibles.",  // fr
        u"È possibile formattare solo unità rimovibili.",  // it
        u"フォーマットできるのはリムーバブル ドライブだけです。",  // ja
        u"이동식 드라이브만 포맷할 수 있습니다.",  // ko
        u"Można formatować tylko dyski wymienne.",  // pl
        u"Форматировать можно только съёмные устройства.",  // ru
        u"Solo puede formatear unidades extraíbles.",  // es
        u"Yalnızca çıkarılabilir sürücüleri biçimlendirebilirsiniz.",  // tr
    }},
    {"g_Youcanwipeonlyremovabledrivetype", &TLangTables::g_Youcanwipeonlyremovabledrivetype, {
        u"You can wipe only removable drive type.",  // en
        u"Sie können nur Wechseldatenträger bereinigen.",  // de
        u"只能彻底擦除可移动驱动器。",  // zh_CN
        u"只能徹底清除卸除式磁碟機。",  // zh_TW
        u"Vymazat lze pouze vyměnitelné jednotky.",  // cs
        u"Vous ne pouvez effacer que des lecteurs amovibles.",  // fr
        u"È possibile cancellare solo unità rimovibili.",  // it
        u"完全消去できるのはリムーバブル ドライブだけです。",  // ja
        u"이동식 드라이브만 완전 삭제할 수 있습니다.",  // ko
        u"Można wymazywać tylko dyski wymienne.",  // pl
        u"Стирать можно только съёмные устройства.",  // ru
        u"Solo puede borrar unidades extraíbles.",  // es
        u"Yalnızca çıkarılabilir sürücüleri silebilirsiniz.",  // tr
    }},
    {"g_PleaseFormatorInsertthedisktocontinuewiping", &TLangTables::g_PleaseFormatorInsertthedisktocontinuewiping, {
        u"Please Format or Insert the disk to continue wiping",  // en
        u"Bitte formatieren Sie den Datenträger oder legen Sie ihn ein, um das Bereinigen fortzusetzen",  // de
        u"请格式化或插入磁盘以继续擦除",  // zh_CN
        u"請格式化或插入磁碟以繼續清除",  // zh_TW
        u"Chcete-li pokračovat ve vymazání, naformátujte nebo vložte disk",  // cs
        u"Veuillez formater ou insérer le disque pour poursuivre l'effacement",  // fr
        u"Formattare o inserire il disco per continuare la cancellazione",  // it
        u"消去を続けるには、ディスクをフォーマットするか挿入してください",  // ja
        u"완전 삭제를 계속하려면 디스크를 포맷하거나 삽입하십시오",  // ko
        u"Aby kontynuować wymazywanie, sformatuj lub włóż dysk",  // pl
        u"Чтобы продолжить стирание, отформатируйте или вставьте диск",  // ru
        u"Formatee o inserte el disco para continuar el borrado",  // es
        u"Silmeye devam etmek için diski biçimlendirin veya takın",  // tr
    }},
    {"g_Areyousureyouwanttocompletelywipedrive", &TLangTables::g_Areyousureyouwanttocompletelywipedrive, {
        u"Are you sure you want to completely wipe drive : ",  // en
        u"Möchten Sie das Laufwerk wirklich vollständig bereinigen: ",  // de
        u"是否确实要彻底擦除驱动器: ",  // zh_CN
        u"確定要徹底清除磁碟機: ",  // zh_TW
        u"Opravdu chcete úplně vymazat jednotku: ",  // cs
        u"Voulez-vous vraiment effacer entièrement le lecteur : ",  // fr
        u"Cancellare completamente l'unità: ",  // it
        u"次のドライブを完全に消去しますか: ",  // ja
        u"다음 드라이브를 완전히 삭제하시겠습니까: ",  // ko
        u"Czy na pewno całkowicie wymazać dysk: ",  // pl
        u"Вы действительно хотите полностью стереть устройство: ",  // ru
        u"¿Seguro que desea borrar por completo la unidad: ",  // es
        u"Sürücüyü tamamen silmek istediğinizden emin misiniz: ",  // tr
    }},
    {"g_Alldatawillbeoverwrittenandlost", &TLangTables::g_Alldatawillbeoverwrittenandlost, {
        u"All data will be overwritten and lost!",  // en
        u"Alle Daten werden überschrieben und gehen verloren!",  // de
        u"所有数据都将被覆盖并丢失！",  // zh_CN
        u"所有資料都會被覆寫並遺失！",  // zh_TW
        u"Všechna data budou přepsána a ztracena!",  // cs
        u"Toutes les données seront écrasées et perdues !",  // fr
        u"Tutti i dati verranno sovrascritti e persi!",  // it
        u"すべてのデータが上書きされ、失われます。",  // ja
        u"모든 데이터를 덮어쓰므로 데이터가 손실됩니다!",  // ko
        u"Wszystkie dane zostaną nadpisane i utracone!",  // pl
        u"Все данные будут перезаписаны и потеряны!",  // ru
        u"¡Todos los datos se sobrescribirán y se perderán!",  // es
        u"Tüm veriler üzerine yazılacak ve kaybolacak!",  // tr
    }},
    {"g_Thewipeendedbeforethewholedrivewasoverwritten", &TLangTables::g_Thewipeendedbeforethewholedrivewasoverwritten, {
        u"The wipe ended before the whole drive was overwritten. Data on it may still be readable.",  // en
        u"Das Bereinigen wurde beendet, bevor das ganze Laufwerk überschrieben war. Daten darauf können noch lesbar sein.",  // de
        u"擦除在整个驱动器被覆盖之前结束。驱动器上的数据可能仍可读取。",  // zh_CN
        u"清除在整個磁碟機被覆寫之前結束。磁碟機上的資料可能仍可讀取。",  // zh_TW
        u"Vymazání skončilo dříve, než byla přepsána celá jednotka. Data na ní mohou být stále čitelná.",  // cs
        u"L'effacement s'est arrêté avant que tout le lecteur soit écrasé. Ses données peuvent encore être lisibles.",  // fr
        u"La cancellazione è terminata prima che l'intera unità fosse sovrascritta. I dati potrebbero essere ancora leggibili.",  // it
        u"ドライブ全体を上書きする前に消去が終了しました。データがまだ読み取れる可能性があります。",  // ja
        u"드라이브 전체를 덮어쓰기 전에 완전 삭제가 끝났습니다. 데이터를 아직 읽을 수 있습니다.",  // ko
        u"Wymazywanie zakończyło się przed nadpisaniem całego dysku. Dane mogą być nadal czytelne.",  // pl
        u"Стирание завершилось раньше, чем было перезаписано всё устройство. Данные на нём могут быть ещё читаемы.",  // ru
        u"El borrado terminó antes de sobrescribir toda la unidad. Sus datos aún pueden ser legibles.",  // es
        u"Silme işlemi sürücünün tamamının üzerine yazılmadan bitti. Üzerindeki veriler hâlâ okunabilir.",  // tr
    }},
    {"g_Thisdriveholdsthesystemorthesavefolder", &TLangTables::g_Thisdriveholdsthesystemorthesavefolder, {
        u"This drive holds the system or the save folder. Kelvane never formats or wipes it.",  // en
        u"Dieses Laufwerk enthält das System oder den Speicherordner. Kelvane formatiert oder bereinigt es nie.",  // de
        u"此驱动器包含系统或保存文件夹。Kelvane 绝不会格式化或擦除它。",  // zh_CN
        u"此磁碟機包含系統或儲存資料夾。Kelvane 絕不會格式化或清除它。",  // zh_TW
        u"Tato jednotka obsahuje systém nebo složku pro ukládání. Kelvane ji nikdy neformátuje ani nevymaže.",  // cs
        u"Ce lecteur contient le système ou le dossier d'enregistrement. Kelvane ne le formate ni ne l'efface jamais.",  // fr
        u"Questa unità contiene il sistema o la cartella di salvataggio. Kelvane non la formatta né la cancella mai.",  // it
        u"このドライブにはシステムまたは保存フォルダーがあります。Kelvane はこのドライブをフォーマットも消去もしません。",  // ja
        u"이 드라이브에는 시스템 또는 저장 폴더가 있습니다. Kelvane은 이 드라이브를 포맷하거나 삭제하지 않습니다.",  // ko
        u"Ten dysk zawiera system lub folder zapisu. Kelvane nigdy go nie formatuje ani nie wymazuje.",  // pl
        u"На этом устройстве находится система или папка сохранения. Kelvane никогда не форматирует и не стирает его.",  // ru
        u"Esta unidad contiene el sistema o la carpeta de guardado. Kelvane nunca la formatea ni la borra.",  // es
        u"Bu sürücüde sistem veya kayıt klasörü var. Kelvane onu asla biçimlendirmez veya silmez.",  // tr
    }},
    // Whether the drive is in use cannot be told ("%1" says what could not be followed, and why nothing else
    // answered for it), so nothing is written onto it.
    {"g_Whatthisdriveholdscannotbetold", &TLangTables::g_Whatthisdriveholdscannotbetold, {
        u"Kelvane cannot tell whether this drive is in use or holds the system or the save folder: %1. Nothing was written to the drive.",  // en
        u"Kelvane kann nicht feststellen, ob dieses Laufwerk benutzt wird oder das System oder den Speicherordner enthält: %1. Auf das Laufwerk wurde nichts geschrieben.",  // de
        u"Kelvane 无法判断此驱动器是否正在使用或包含系统或保存文件夹：%1。未向该驱动器写入任何内容。",  // zh_CN
        u"Kelvane 無法判斷此磁碟機是否正在使用或包含系統或儲存資料夾：%1。未向該磁碟機寫入任何內容。",  // zh_TW
        u"Kelvane nemůže zjistit, zda se tato jednotka používá nebo obsahuje systém či složku pro ukládání: %1. Na jednotku nebylo nic zapsáno.",  // cs
        u"Kelvane ne peut pas savoir si ce lecteur est utilisé ou contient le système ou le dossier d'enregistrement : %1. Rien n'a été écrit sur le lecteur.",  // fr
        u"Kelvane non può stabilire se questa unità è in uso o contiene il sistema o la cartella di salvataggio: %1. Sull'unità non è stato scritto nulla.",  // it
        u"このドライブが使用中か、システムまたは保存フォルダーを含むかを Kelvane は判断できません: %1。ドライブには何も書き込まれていません。",  // ja
        u"이 드라이브가 사용 중인지, 시스템 또는 저장 폴더가 있는지 Kelvane이 알 수 없습니다: %1. 드라이브에는 아무것도 쓰지 않았습니다.",  // ko
        u"Kelvane nie może ustalić, czy ten dysk jest używany lub zawiera system albo folder zapisu: %1. Na dysku nic nie zapisano.",  // pl
        u"Kelvane не может определить, используется ли это устройство и есть ли на нём система или папка сохранения: %1. На устройство ничего не записано.",  // ru
        u"Kelvane no puede saber si esta unidad está en uso o contiene el sistema o la carpeta de guardado: %1. No se escribió nada en la unidad.",  // es
        u"Kelvane bu sürücünün kullanımda olup olmadığını veya sistemi ya da kayıt klasörünü içerip içermediğini anlayamıyor: %1. Sürücüye hiçbir şey yazılmadı.",  // tr
    }},
    // Why the drive rule cannot tell: the mount table or sysfs cannot be read.
    {"g_UntoldSystem", &TLangTables::g_UntoldSystem, {
        u"the mount table or /sys cannot be read",  // en
        u"die Einhängetabelle oder /sys ist nicht lesbar",  // de
        u"无法读取挂载表或 /sys",  // zh_CN
        u"無法讀取掛載表或 /sys",  // zh_TW
        u"tabulku připojení nebo /sys nelze přečíst",  // cs
        u"la table des montages ou /sys est illisible",  // fr
        u"la tabella dei mount o /sys non è leggibile",  // it
        u"マウント表または /sys を読み取れません",  // ja
        u"마운트 테이블 또는 /sys를 읽을 수 없습니다",  // ko
        u"nie można odczytać tablicy montowań ani /sys",  // pl
        u"таблица монтирования или /sys не читается",  // ru
        u"no se puede leer la tabla de montajes ni /sys",  // es
        u"bağlama tablosu veya /sys okunamıyor",  // tr
    }},
    // Why the drive rule cannot tell: sysfs does not show the drive ("%1" its device).
    {"g_UntoldDriveHidden", &TLangTables::g_UntoldDriveHidden, {
        u"/sys does not show %1",  // en
        u"/sys zeigt %1 nicht",  // de
        u"/sys 中没有 %1",  // zh_CN
        u"/sys 中沒有 %1",  // zh_TW
        u"/sys nezobrazuje %1",  // cs
        u"/sys n'affiche pas %1",  // fr
        u"/sys non mostra %1",  // it
        u"/sys に %1 がありません",  // ja
        u"/sys에 %1이(가) 없습니다",  // ko
        u"/sys nie pokazuje %1",  // pl
        u"/sys не показывает %1",  // ru
        u"/sys no muestra %1",  // es
        u"/sys %1 aygıtını göstermiyor",  // tr
    }},
    // Why the drive rule cannot tell: the drive's name cannot be resolved ("%1" the name as given).
    {"g_UntoldDriveUnresolved", &TLangTables::g_UntoldDriveUnresolved, {
        u"%1 is not a full path to a device or file that can be looked at, so Kelvane cannot tell what it names",  // en
        u"%1 ist kein vollständiger Pfad zu einem Gerät oder einer Datei, die eingesehen werden kann, daher kann Kelvane nicht feststellen, was damit benannt ist",  // de
        u"%1 不是指向可查看的设备或文件的完整路径，因此 Kelvane 无法判断它指的是什么",  // zh_CN
        u"%1 不是指向可查看的裝置或檔案的完整路徑，因此 Kelvane 無法判斷它指的是什麼",  // zh_TW
        u"%1 není úplná cesta k zařízení nebo souboru, do kterého lze nahlédnout, takže Kelvane nemůže zjistit, co tento název označuje",  // cs
        u"%1 n'est pas un chemin complet vers un périphérique ou un fichier qui puisse être examiné, Kelvane ne peut donc pas savoir ce qu'il désigne",  // fr
        u"%1 non è un percorso completo di un dispositivo o di un file che si possa esaminare, quindi Kelvane non può stabilire che cosa indichi",  // it
        u"%1 は参照できるデバイスまたはファイルへの完全なパスではないため、Kelvane はそれが何を指すのか判断できません",  // ja
        u"%1은(는) 확인할 수 있는 장치나 파일의 전체 경로가 아니므로 Kelvane이 무엇을 가리키는지 알 수 없습니다",  // ko
        u"%1 nie jest pełną ścieżką do urządzenia ani pliku, do którego można zajrzeć, więc Kelvane nie może ustalić, co ta nazwa oznacza",  // pl
        u"%1 не является полным путём к устройству или файлу, доступному для просмотра, поэтому Kelvane не может определить, что он обозначает",  // ru
        u"%1 no es una ruta completa a un dispositivo o archivo que se pueda examinar, así que Kelvane no puede saber qué designa",  // es
        u"%1 incelenebilen bir aygıta veya dosyaya giden tam bir yol değil, bu yüzden Kelvane neyi gösterdiğini anlayamıyor",  // tr
    }},
    // Why the drive rule cannot tell: a FUSE mount's source names nothing that can be found ("%1" its mount point).
    {"g_UntoldSource", &TLangTables::g_UntoldSource, {
        u"the mount at %1 names a source that is no folder, file or device Kelvane can find",  // en
        u"die Einhängung unter %1 nennt als Quelle keinen Ordner, keine Datei und kein Gerät, das Kelvane finden kann",  // de
        u"挂载于 %1 的文件系统所给的来源不是 Kelvane 能找到的文件夹、文件或设备",  // zh_CN
        u"掛載於 %1 的檔案系統所給的來源不是 Kelvane 能找到的資料夾、檔案或裝置",  // zh_TW
        u"připojení v %1 uvádí jako zdroj něco, co není složka, soubor ani zařízení, které by Kelvane našel",  // cs
        u"le montage sur %1 indique une source qui n'est ni un dossier, ni un fichier, ni un périphérique que Kelvane peut trouver",  // fr
        u"il mount su %1 indica una sorgente che non è una cartella, un file o un dispositivo che Kelvane riesca a trovare",  // it
        u"%1 のマウントのソースは、Kelvane が見つけられるフォルダー、ファイル、デバイスのいずれでもありません",  // ja
        u"%1의 마운트가 가리키는 원본은 Kelvane이 찾을 수 있는 폴더, 파일 또는 장치가 아닙니다",  // ko
        u"montowanie w %1 podaje jako źródło coś, co nie jest folderem, plikiem ani urządzeniem, które Kelvane może znaleźć",  // pl
        u"монтирование в %1 указывает источник, который не является папкой, файлом или устройством, доступным Kelvane",  // ru
        u"el montaje en %1 indica un origen que no es una carpeta, un archivo ni un dispositivo que Kelvane pueda encontrar",  // es
        u"%1 bağlamasının kaynağı Kelvane'in bulabileceği bir klasör, dosya veya aygıt değil",  // tr
    }},
    // Why the drive rule cannot tell: the folders a mount reads cannot be found or read ("%1" its mount point).
    {"g_UntoldLayer", &TLangTables::g_UntoldLayer, {
        u"the folders that the mount at %1 reads cannot be found or read",  // en
        u"die Ordner, die die Einhängung unter %1 liest, sind nicht auffindbar oder nicht lesbar",  // de
        u"无法找到或读取挂载于 %1 的文件系统所读取的文件夹",  // zh_CN
        u"無法找到或讀取掛載於 %1 的檔案系統所讀取的資料夾",  // zh_TW
        u"složky, které čte připojení v %1, nelze najít ani přečíst",  // cs
        u"les dossiers que lit le montage sur %1 sont introuvables ou illisibles",  // fr
        u"le cartelle lette dal mount su %1 non si trovano o non sono leggibili",  // it
        u"%1 のマウントが読み取るフォルダーが見つからないか、読み取れません",  // ja
        u"%1의 마운트가 읽는 폴더를 찾거나 읽을 수 없습니다",  // ko
        u"folderów, które odczytuje montowanie w %1, nie można znaleźć ani odczytać",  // pl
        u"папки, которые читает монтирование в %1, не найдены или не читаются",  // ru
        u"no se pueden encontrar ni leer las carpetas que lee el montaje en %1",  // es
        u"%1 bağlamasının okuduğu klasörler bulunamıyor veya okunamıyor",  // tr
    }},
    // Why the drive rule cannot tell: a loop device's file cannot be found ("%1" the loop device).
    {"g_UntoldLoop", &TLangTables::g_UntoldLoop, {
        u"the file that the loop device %1 reads cannot be found",  // en
        u"die Datei, die das Loop-Gerät %1 liest, ist nicht auffindbar",  // de
        u"找不到环回设备 %1 所读取的文件",  // zh_CN
        u"找不到迴圈裝置 %1 所讀取的檔案",  // zh_TW
        u"soubor, který čte zařízení loop %1, nelze najít",  // cs
        u"le fichier que lit le périphérique loop %1 est introuvable",  // fr
        u"il file letto dal dispositivo loop %1 non si trova",  // it
        u"ループ デバイス %1 が読み取るファイルが見つかりません",  // ja
        u"루프 장치 %1이(가) 읽는 파일을 찾을 수 없습니다",  // ko
        u"nie można znaleźć pliku, który odczytuje urządzenie loop %1",  // pl
        u"файл, который читает loop-устройство %1, не найден",  // ru
        u"no se encuentra el archivo que lee el dispositivo loop %1",  // es
        u"%1 loop aygıtının okuduğu dosya bulunamıyor",  // tr
    }},
    // Why the drive rule cannot tell: what lies under a mount or device goes deeper than the rule follows ("%1" the mount point or device).
    {"g_UntoldLimit", &TLangTables::g_UntoldLimit, {
        u"what lies under %1 goes deeper than Kelvane follows",  // en
        u"was unter %1 liegt, reicht tiefer, als Kelvane es verfolgt",  // de
        u"%1 之下的层次超出了 Kelvane 追踪的深度",  // zh_CN
        u"%1 之下的層次超出了 Kelvane 追蹤的深度",  // zh_TW
        u"to, co leží pod %1, sahá hlouběji, než Kelvane sleduje",  // cs
        u"ce qui se trouve sous %1 va plus loin que Kelvane ne le suit",  // fr
        u"ciò che sta sotto %1 va più in profondità di quanto Kelvane segua",  // it
        u"%1 の下にあるものは Kelvane がたどる深さを超えています",  // ja
        u"%1 아래에 있는 것이 Kelvane이 따라가는 깊이를 넘습니다",  // ko
        u"to, co leży pod %1, sięga głębiej, niż Kelvane śledzi",  // pl
        u"то, что лежит под %1, уходит глубже, чем прослеживает Kelvane",  // ru
        u"lo que hay bajo %1 va más hondo de lo que Kelvane sigue",  // es
        u"%1 altındakiler Kelvane'in izlediğinden daha derine iniyor",  // tr
    }},
    // Why the drive rule cannot tell: follows an Untold text: the drive cannot be opened to ask for its exclusive claim.
    {"g_UnsettledClaim", &TLangTables::g_UnsettledClaim, {
        u", and the drive cannot be opened to ask the system whether anything else holds it",  // en
        u", und das Laufwerk lässt sich nicht öffnen, um das System zu fragen, ob etwas anderes es belegt",  // de
        u"，且无法打开该驱动器来询问系统是否有其他程序占用它",  // zh_CN
        u"，且無法開啟該磁碟機來詢問系統是否有其他程式佔用它",  // zh_TW
        u", a jednotku nelze otevřít, aby se systém dotázal, zda ji něco jiného nedrží",  // cs
        u", et le lecteur ne peut pas être ouvert pour demander au système si autre chose le tient",  // fr
        u", e l'unità non può essere aperta per chiedere al sistema se qualcos'altro la occupa",  // it
        u"。また、ドライブを開けないため、ほかに使用しているものがあるかをシステムに確認できません",  // ja
        u". 또한 드라이브를 열 수 없어 다른 것이 드라이브를 사용 중인지 시스템에 확인할 수 없습니다",  // ko
        u", a dysku nie można otworzyć, by zapytać system, czy coś innego go zajmuje",  // pl
        u", и устройство нельзя открыть, чтобы спросить систему, не занято ли оно чем-то ещё",  // ru
        u", y la unidad no se puede abrir para preguntar al sistema si otra cosa la ocupa",  // es
        u" ve başka bir şeyin onu tutup tutmadığını sisteme sormak için sürücü açılamıyor",  // tr
    }},
    // Why the drive rule cannot tell: follows an Untold text: the drive is in use, so what could not be followed may read it.
    {"g_UnsettledHeld", &TLangTables::g_UnsettledHeld, {
        u", and the drive is in use, so that mount may read it",  // en
        u", und das Laufwerk wird verwendet, diese Einhängung kann es also lesen",  // de
        u"，且该驱动器正在使用中，因此该挂载可能读取它",  // zh_CN
        u"，且該磁碟機正在使用中，因此該掛載可能讀取它",  // zh_TW
        u", a jednotka se používá, takže ji toto připojení může číst",  // cs
        u", et le lecteur est utilisé : ce montage peut donc le lire",  // fr
        u", e l'unità è in uso, quindi quel mount può leggerla",  // it
        u"。また、ドライブは使用中のため、そのマウントがドライブを読み取っている可能性があります",  // ja
        u". 또한 드라이브가 사용 중이므로 그 마운트가 드라이브를 읽을 수 있습니다",  // ko
        u", a dysk jest używany, więc to montowanie może go odczytywać",  // pl
        u", а устройство используется, так что это монтирование может его читать",  // ru
        u", y la unidad está en uso, así que ese montaje puede leerla",  // es
        u" ve sürücü kullanımda, bu yüzden o bağlama onu okuyor olabilir",  // tr
    }},
    // Why the drive rule cannot tell: follows an Untold text: other users' processes cannot be seen without root.
    {"g_UnsettledUnseen", &TLangTables::g_UnsettledUnseen, {
        u", and the open files of other users' programs cannot be seen without root",  // en
        u", und die geöffneten Dateien der Programme anderer Benutzer sind ohne Root-Rechte nicht einsehbar",  // de
        u"，且没有 root 权限无法看到其他用户的程序打开的文件",  // zh_CN
        u"，且沒有 root 權限無法看到其他使用者的程式開啟的檔案",  // zh_TW
        u", a otevřené soubory programů jiných uživatelů nejsou bez oprávnění root vidět",  // cs
        u", et les fichiers ouverts par les programmes d'autres utilisateurs ne sont pas visibles sans root",  // fr
        u", e i file aperti dai programmi di altri utenti non sono visibili senza root",  // it
        u"。また、root 権限がないと、ほかのユーザーのプログラムが開いているファイルを確認できません",  // ja
        u". 또한 root 권한 없이는 다른 사용자의 프로그램이 연 파일을 볼 수 없습니다",  // ko
        u", a otwartych plików programów innych użytkowników nie widać bez uprawnień root",  // pl
        u", а открытые файлы программ других пользователей не видны без прав root",  // ru
        u", y los archivos abiertos por programas de otros usuarios no se ven sin root",  // es
        u" ve root olmadan diğer kullanıcıların programlarının açık dosyaları görülemiyor",  // tr
    }},
    // Something uses the drive (a file system on it mounted, a loop device reading it): nothing is written
    // until the user has unmounted or detached it.
    {"g_Thisdriveisinuse", &TLangTables::g_Thisdriveisinuse, {
        u"This drive is in use: a file system on it is mounted, or a loop device reads it. Unmount it or detach the loop device first (in the file manager, or with umount or losetup -d), then try again. Nothing was written to the drive.",  // en
        u"Dieses Laufwerk wird verwendet: Ein Dateisystem darauf ist eingehängt, oder ein Loop-Gerät liest es. Hängen Sie es zuerst aus oder lösen Sie das Loop-Gerät (im Dateimanager oder mit umount bzw. losetup -d), und versuchen Sie es dann erneut. Auf das Laufwerk wurde nichts geschrieben.",  // de
        u"此驱动器正在使用中：其上的文件系统已挂载，或有环回设备正在读取它。请先卸载它或分离环回设备（在文件管理器中，或使用 umount 或 losetup -d），然后重试。未向该驱动器写入任何内容。",  // zh_CN
        u"此磁碟機正在使用中：其上的檔案系統已掛載，或有迴圈裝置正在讀取它。請先卸載它或中斷迴圈裝置（在檔案管理員中，或使用 umount 或 losetup -d），然後再試一次。未向該磁碟機寫入任何內容。",  // zh_TW
        u"Tato jednotka se používá: systém souborů na ní je připojen nebo ji čte zařízení loop. Nejprve ji odpojte nebo uvolněte zařízení loop (ve správci souborů nebo příkazem umount či losetup -d) a zkuste to znovu. Na jednotku nebylo nic zapsáno.",  // cs
        u"Ce lecteur est utilisé : un système de fichiers qu'il contient est monté, ou un périphérique loop le lit. Démontez-le ou détachez d'abord le périphérique loop (dans le gestionnaire de fichiers, ou avec umount ou losetup -d), puis réessayez. Rien n'a été écrit sur le lecteur.",  // fr
        u"Questa unità è in uso: un file system che contiene è montato, oppure un dispositivo loop la sta leggendo. Smontarla o scollegare prima il dispositivo loop (nel file manager, oppure con umount o losetup -d), quindi riprovare. Sull'unità non è stato scritto nulla.",  // it
        u"このドライブは使用中です: ドライブ上のファイル システムがマウントされているか、ループ デバイスがドライブを読み取っています。先にマウントを解除するかループ デバイスを切り離してから (ファイル マネージャーで、または umount か losetup -d で)、もう一度実行してください。ドライブには何も書き込まれていません。",  // ja
        u"이 드라이브는 사용 중입니다. 드라이브의 파일 시스템이 마운트되어 있거나 루프 장치가 드라이브를 읽고 있습니다. 먼저 마운트를 해제하거나 루프 장치를 분리한 후(파일 관리자에서 또는 umount나 losetup -d로) 다시 시도하십시오. 드라이브에는 아무것도 쓰지 않았습니다.",  // ko
        u"Ten dysk jest używany: system plików na nim jest zamontowany lub odczytuje go urządzenie loop. Najpierw go odmontuj lub odłącz urządzenie loop (w menedżerze plików albo poleceniem umount lub losetup -d), a następnie spróbuj ponownie. Na dysku nic nie zapisano.",  // pl
        u"Это устройство используется: файловая система на нём смонтирована или его читает loop-устройство. Сначала отмонтируйте его или отключите loop-устройство (в файловом менеджере или командой umount или losetup -d), затем повторите попытку. На устройство ничего не записано.",  // ru
        u"Esta unidad está en uso: un sistema de archivos que contiene está montado o un dispositivo loop la está leyendo. Desmóntela o desconecte primero el dispositivo loop (en el gestor de archivos, o con umount o losetup -d) y vuelva a intentarlo. No se escribió nada en la unidad.",  // es
        u"Bu sürücü kullanımda: üzerindeki bir dosya sistemi bağlı ya da bir loop aygıtı onu okuyor. Önce bağlantısını kesin veya loop aygıtını ayırın (dosya yöneticisinde ya da umount veya losetup -d ile), ardından yeniden deneyin. Sürücüye hiçbir şey yazılmadı.",  // tr
    }},
    // The tools page's line while the drive rule is asked whether the drive may be wiped or formatted.
    {"g_Checkingwhetherthedriveisinuse", &TLangTables::g_Checkingwhetherthedriveisinuse, {
        u"Checking whether the drive is in use…",  // en
        u"Es wird geprüft, ob das Laufwerk verwendet wird…",  // de
        u"正在检查该驱动器是否正在使用…",  // zh_CN
        u"正在檢查該磁碟機是否正在使用…",  // zh_TW
        u"Zjišťuje se, zda se jednotka používá…",  // cs
        u"Vérification de l'utilisation du lecteur…",  // fr
        u"Verifica dell'uso dell'unità in corso…",  // it
        u"ドライブが使用中かどうかを確認しています…",  // ja
        u"드라이브가 사용 중인지 확인하는 중…",  // ko
        u"Sprawdzanie, czy dysk jest używany…",  // pl
        u"Проверка, используется ли устройство…",  // ru
        u"Comprobando si la unidad está en uso…",  // es
        u"Sürücünün kullanımda olup olmadığı denetleniyor…",  // tr
    }},
    // The tools page's line while the drive is formatted, from the yes in the format dialog to the end.
    {"g_Formattingthedrive", &TLangTables::g_Formattingthedrive, {
        u"Formatting the drive…",  // en
        u"Das Laufwerk wird formatiert…",  // de
        u"正在格式化驱动器…",  // zh_CN
        u"正在格式化磁碟機…",  // zh_TW
        u"Jednotka se formátuje…",  // cs
        u"Formatage du lecteur en cours…",  // fr
        u"Formattazione dell'unità in corso…",  // it
        u"ドライブをフォーマットしています…",  // ja
        u"드라이브를 포맷하는 중…",  // ko
        u"Formatowanie dysku…",  // pl
        u"Форматирование устройства…",  // ru
        u"Formateando la unidad…",  // es
        u"Sürücü biçimlendiriliyor…",  // tr
    }},
    {"g_Informations", &TLangTables::g_Informations, {
        u"Informations",  // en
        u"Informationen",  // de
        u"信息",  // zh_CN
        u"資訊",  // zh_TW
        u"Informace",  // cs
        u"Informations",  // fr
        u"Informazioni",  // it
        u"情報",  // ja
        u"정보",  // ko
        u"Informacje",  // pl
        u"Сведения",  // ru
        u"Información",  // es
        u"Bilgiler",  // tr
    }},
    {"g_AFTERWIPESUGGESTION", &TLangTables::g_AFTERWIPESUGGESTION, {
        u"AFTER WIPE SUGGESTION",  // en
        u"EMPFEHLUNG NACH DEM BEREINIGEN",  // de
        u"擦除后的建议",  // zh_CN
        u"清除後的建議",  // zh_TW
        u"DOPORUČENÍ PO VYMAZÁNÍ",  // cs
        u"CONSEIL APRÈS L'EFFACEMENT",  // fr
        u"SUGGERIMENTO DOPO LA CANCELLAZIONE",  // it
        u"消去後の推奨事項",  // ja
        u"완전 삭제 후 권장 사항",  // ko
        u"ZALECENIE PO WYMAZANIU",  // pl
        u"РЕКОМЕНДАЦИЯ ПОСЛЕ СТИРАНИЯ",  // ru
        u"SUGERENCIA DESPUÉS DEL BORRADO",  // es
        u"SİLME SONRASI ÖNERİ",  // tr
    }},
    {"g_Kelvanesuggeststhatafterthewipeprocess", &TLangTables::g_Kelvanesuggeststhatafterthewipeprocess, {
        u"Kelvane suggests that after the wipe process. you should format your digital camera media in your PC. if you do not, your camera or computer may not be read your digital camera media.",  // en
        u"Kelvane empfiehlt, das Speichermedium Ihrer Digitalkamera nach dem Bereinigen im PC zu formatieren. Andernfalls können Kamera oder Computer das Medium möglicherweise nicht lesen.",  // de
        u"Kelvane 建议在擦除之后，在电脑中格式化数码相机介质。否则，相机或电脑可能无法读取该介质。",  // zh_CN
        u"Kelvane 建議在清除之後，在電腦中格式化數位相機媒體。否則，相機或電腦可能無法讀取該媒體。",  // zh_TW
        u"Kelvane doporučuje po vymazání naformátovat médium digitálního fotoaparátu v počítači. Jinak je fotoaparát nebo počítač nemusí přečíst.",  // cs
        u"Kelvane vous conseille de formater le support de votre appareil photo sur votre PC après l'effacement. Sinon, l'appareil photo ou l'ordinateur risque de ne pas pouvoir le lire.",  // fr
        u"Kelvane consiglia di formattare il supporto della fotocamera digitale nel PC dopo la cancellazione. In caso contrario, la fotocamera o il computer potrebbero non leggerlo.",  // it
        u"Kelvane では、消去の後にデジタル カメラのメディアをパソコンでフォーマットすることをお勧めします。フォーマットしないと、カメラやパソコンでメディアを読み取れない場合があります。",  // ja
        u"Kelvane은 완전 삭제 후 PC에서 디지털 카메라 미디어를 포맷할 것을 권장합니다. 포맷하지 않으면 카메라나 컴퓨터에서 미디어를 읽지 못할 수 있습니다.",  // ko
        u"Kelvane zaleca sformatowanie nośnika aparatu cyfrowego w komputerze po wymazaniu. W przeciwnym razie aparat lub komputer może nie odczytać nośnika.",  // pl
        u"Kelvane рекомендует после стирания отформатировать носитель цифрового фотоаппарата на компьютере. Иначе фотоаппарат или компьютер может не прочитать его.",  // ru
        u"Kelvane le sugiere formatear el soporte de su cámara digital en el PC después del borrado. Si no lo hace, es posible que la cámara o el equipo no puedan leerlo.",  // es
        u"Kelvane, silme işleminden sonra dijital fotoğraf makinesi ortamınızı bilgisayarınızda biçimlendirmenizi önerir. Aksi halde fotoğraf makineniz veya bilgisayarınız ortamı okuyamayabilir.",  // tr
    }},
    {"g_Doyouwanttoformatyourremovablemedianow", &TLangTables::g_Doyouwanttoformatyourremovablemedianow, {
        u" Do you want to format your removable media now ?",  // en
        u"Möchten Sie Ihr Wechselmedium jetzt formatieren?",  // de
        u"是否立即格式化可移动介质？",  // zh_CN
        u"是否立即格式化卸除式媒體？",  // zh_TW
        u"Chcete nyní naformátovat vyměnitelné médium?",  // cs
        u"Voulez-vous formater votre support amovible maintenant ?",  // fr
        u"Formattare ora il supporto rimovibile?",  // it
        u"リムーバブル メディアを今すぐフォーマットしますか?",  // ja
        u"지금 이동식 미디어를 포맷하시겠습니까?",  // ko
        u"Czy sformatować teraz nośnik wymienny?",  // pl
        u"Отформатировать съёмный носитель сейчас?",  // ru
        u"¿Desea formatear ahora el soporte extraíble?",  // es
        u"Çıkarılabilir ortamınızı şimdi biçimlendirmek istiyor musunuz?",  // tr
    }},
    {"g_Filesystem", &TLangTables::g_Filesystem, {
        u"File system",  // en
        u"Dateisystem",  // de
        u"文件系统",  // zh_CN
        u"檔案系統",  // zh_TW
        u"Systém souborů",  // cs
        u"Système de fichiers",  // fr
        u"File system",  // it
        u"ファイル システム",  // ja
        u"파일 시스템",  // ko
        u"System plików",  // pl
        u"Файловая система",  // ru
        u"Sistema de archivos",  // es
        u"Dosya sistemi",  // tr
    }},
    {"g_Volumelabel", &TLangTables::g_Volumelabel, {
        u"Volume label",  // en
        u"Volumebezeichnung",  // de
        u"卷标",  // zh_CN
        u"磁碟區標籤",  // zh_TW
        u"Jmenovka svazku",  // cs
        u"Nom de volume",  // fr
        u"Etichetta volume",  // it
        u"ボリューム ラベル",  // ja
        u"볼륨 레이블",  // ko
        u"Etykieta woluminu",  // pl
        u"Метка тома",  // ru
        u"Etiqueta del volumen",  // es
        u"Birim etiketi",  // tr
    }},
    {"g_QuickFormat", &TLangTables::g_QuickFormat, {
        u"Quick Format",  // en
        u"Schnellformatierung",  // de
        u"快速格式化",  // zh_CN
        u"快速格式化",  // zh_TW
        u"Rychlé formátování",  // cs
        u"Formatage rapide",  // fr
        u"Formattazione rapida",  // it
        u"クイック フォーマット",  // ja
        u"빠른 포맷",  // ko
        u"Szybkie formatowanie",  // pl
        u"Быстрое форматирование",  // ru
        u"Formato rápido",  // es
        u"Hızlı Biçimlendirme",  // tr
    }},
    {"g_Start", &TLangTables::g_Start, {
        u"Start",  // en
        u"Starten",  // de
        u"开始",  // zh_CN
        u"開始",  // zh_TW
        u"Spustit",  // cs
        u"Démarrer",  // fr
        u"Avvia",  // it
        u"開始",  // ja
        u"시작",  // ko
        u"Rozpocznij",  // pl
        u"Начать",  // ru
        u"Iniciar",  // es
        u"Başlat",  // tr
    }},
    {"g_FormattingwillerasealldataonthisdiskToformatclickStart", &TLangTables::g_FormattingwillerasealldataonthisdiskToformatclickStart, {
        u"WARNING: Formatting will erase ALL data on this disk. To format the disk, click Start.",  // en
        u"WARNUNG: Beim Formatieren werden ALLE Daten auf diesem Datenträger gelöscht. Klicken Sie zum Formatieren auf Starten.",  // de
        u"警告: 格式化将删除此磁盘上的所有数据。要格式化磁盘，请单击“开始”。",  // zh_CN
        u"警告: 格式化將清除此磁碟上的所有資料。若要格式化磁碟，請按一下 [開始]。",  // zh_TW
        u"UPOZORNĚNÍ: Formátováním se vymažou VŠECHNA data na tomto disku. Disk naformátujete klepnutím na Spustit.",  // cs
        u"ATTENTION : le formatage effacera TOUTES les données de ce disque. Pour formater le disque, cliquez sur Démarrer.",  // fr
        u"ATTENZIONE: la formattazione cancellerà TUTTI i dati sul disco. Per formattare il disco, fare clic su Avvia.",  // it
        u"警告: フォーマットするとこのディスクのデータはすべて消去されます。フォーマットするには [開始] をクリックしてください。",  // ja
        u"경고: 포맷하면 이 디스크의 모든 데이터가 지워집니다. 디스크를 포맷하려면 [시작]을 클릭하십시오.",  // ko
        u"UWAGA: formatowanie wymaże WSZYSTKIE dane na tym dysku. Aby sformatować dysk, kliknij Rozpocznij.",  // pl
        u"ВНИМАНИЕ: форматирование уничтожит ВСЕ данные на этом диске. Чтобы отформатировать диск, нажмите \"Начать\".",  // ru
        u"ADVERTENCIA: al formatear se borrarán TODOS los datos del disco. Para formatear el disco, haga clic en Iniciar.",  // es
        u"UYARI: Biçimlendirme bu diskteki TÜM verileri silecek. Diski biçimlendirmek için Başlat'a tıklayın.",  // tr
    }},
    {"g_FormatComplete", &TLangTables::g_FormatComplete, {
        u"Format Complete.",  // en
        u"Formatierung abgeschlossen.",  // de
        u"格式化完毕。",  // zh_CN
        u"格式化完成。",  // zh_TW
        u"Formátování bylo dokončeno.",  // cs
        u"Formatage terminé.",  // fr
        u"Formattazione completata.",  // it
        u"フォーマットが完了しました。",  // ja
        u"포맷이 완료되었습니다.",  // ko
        u"Formatowanie zakończone.",  // pl
        u"Форматирование завершено.",  // ru
        u"Formato completado.",  // es
        u"Biçimlendirme tamamlandı.",  // tr
    }},
    {"g_Thedrivecouldnotbeformatted", &TLangTables::g_Thedrivecouldnotbeformatted, {
        u"The drive could not be formatted. Unmount it, make sure no program uses it, and try again.",  // en
        u"Das Laufwerk konnte nicht formatiert werden. Hängen Sie es aus, schließen Sie alle Programme, die es verwenden, und versuchen Sie es erneut.",  // de
        u"无法格式化该驱动器。请卸载它，确认没有程序正在使用它，然后重试。",  // zh_CN
        u"無法格式化該磁碟機。請卸載它，確認沒有程式正在使用它，然後再試一次。",  // zh_TW
        u"Jednotku nelze naformátovat. Odpojte ji, ověřte, že ji žádný program nepoužívá, a zkuste to znovu.",  // cs
        u"Impossible de formater le lecteur. Démontez-le, vérifiez qu'aucun programme ne l'utilise et réessayez.",  // fr
        u"Impossibile formattare l'unità. Smontarla, verificare che nessun programma la usi e riprovare.",  // it
        u"ドライブをフォーマットできませんでした。マウントを解除し、使用中のプログラムがないことを確認してから、もう一度実行してください。",  // ja
        u"드라이브를 포맷할 수 없습니다. 마운트를 해제하고 사용 중인 프로그램이 없는지 확인한 후 다시 시도하십시오.",  // ko
        u"Nie można sformatować dysku. Odmontuj go, upewnij się, że żaden program go nie używa, i spróbuj ponownie.",  // pl
        u"Не удалось отформатировать устройство. Отключите его, убедитесь, что его не использует ни одна программа, и повторите попытку.",  // ru
        u"No se pudo formatear la unidad. Desmóntela, compruebe que ningún programa la esté usando y vuelva a intentarlo.",  // es
        u"Sürücü biçimlendirilemedi. Bağlantısını kesin, hiçbir programın kullanmadığından emin olun ve yeniden deneyin.",  // tr
    }},
};

}  // namespace

std::span<const TextRow> driveToolTexts() { return kDriveToolRows; }

}  // namespace kv::lang
