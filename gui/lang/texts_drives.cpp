// The drive lists and the media details: the kinds of drive, the device behind a letter, the drive's ready
// state and the rights a device needs, in thirteen languages.
#include "lang/texts.h"

namespace kv::lang {
namespace {

// Entries by language number: en, de, zh_CN, zh_TW, cs, fr, it, ja, ko, pl, ru, es, tr.
const TextRow kDriveRows[] = {
    {"g_LocalDisk", &TLangTables::g_LocalDisk, {
        u"Local Disk",  // en
        u"Lokaler Datenträger",  // de
        u"本地磁盘",  // zh_CN
        u"本機磁碟",  // zh_TW
        u"Místní disk",  // cs
        u"Disque local",  // fr
        u"Disco locale",  // it
        u"ローカル ディスク",  // ja
        u"로컬 디스크",  // ko
        u"Dysk lokalny",  // pl
        u"Локальный диск",  // ru
        u"Disco local",  // es
        u"Yerel Disk",  // tr
    }},
    {"g_RemovableDisk", &TLangTables::g_RemovableDisk, {
        u"Removable Disk",  // en
        u"Wechseldatenträger",  // de
        u"可移动磁盘",  // zh_CN
        u"卸除式磁碟",  // zh_TW
        u"Vyměnitelný disk",  // cs
        u"Disque amovible",  // fr
        u"Disco rimovibile",  // it
        u"リムーバブル ディスク",  // ja
        u"이동식 디스크",  // ko
        u"Dysk wymienny",  // pl
        u"Съёмный диск",  // ru
        u"Disco extraíble",  // es
        u"Çıkarılabilir Disk",  // tr
    }},
    {"g_Removable", &TLangTables::g_Removable, {
        u"Removable",  // en
        u"Wechselmedium",  // de
        u"可移动",  // zh_CN
        u"卸除式",  // zh_TW
        u"Vyměnitelné",  // cs
        u"Amovible",  // fr
        u"Rimovibile",  // it
        u"リムーバブル",  // ja
        u"이동식",  // ko
        u"Wymienny",  // pl
        u"Съёмный",  // ru
        u"Extraíble",  // es
        u"Çıkarılabilir",  // tr
    }},
    {"g_Fixed", &TLangTables::g_Fixed, {
        u"Fixed",  // en
        u"Fest",  // de
        u"固定",  // zh_CN
        u"固定",  // zh_TW
        u"Pevné",  // cs
        u"Fixe",  // fr
        u"Fisso",  // it
        u"固定",  // ja
        u"고정",  // ko
        u"Stały",  // pl
        u"Несъёмный",  // ru
        u"Fijo",  // es
        u"Sabit",  // tr
    }},
    {"g_MediaType", &TLangTables::g_MediaType, {
        u"Media Type:",  // en
        u"Datenträgertyp:",  // de
        u"介质类型：",  // zh_CN
        u"媒體類型：",  // zh_TW
        u"Typ média:",  // cs
        u"Type de support :",  // fr
        u"Tipo di supporto:",  // it
        u"メディアの種類:",  // ja
        u"미디어 종류:",  // ko
        u"Typ nośnika:",  // pl
        u"Тип носителя:",  // ru
        u"Tipo de soporte:",  // es
        u"Ortam türü:",  // tr
    }},
    {"g_Device", &TLangTables::g_Device, {
        u"Device:",  // en
        u"Gerät:",  // de
        u"设备：",  // zh_CN
        u"裝置：",  // zh_TW
        u"Zařízení:",  // cs
        u"Périphérique :",  // fr
        u"Dispositivo:",  // it
        u"デバイス:",  // ja
        u"장치:",  // ko
        u"Urządzenie:",  // pl
        u"Устройство:",  // ru
        u"Dispositivo:",  // es
        u"Aygıt:",  // tr
    }},
    {"g_Deviceorimage", &TLangTables::g_Deviceorimage, {
        u"Device or image",  // en
        u"Gerät oder Abbild",  // de
        u"设备或映像",  // zh_CN
        u"裝置或映像",  // zh_TW
        u"Zařízení nebo obraz",  // cs
        u"Périphérique ou image",  // fr
        u"Dispositivo o immagine",  // it
        u"デバイスまたはイメージ",  // ja
        u"장치 또는 이미지",  // ko
        u"Urządzenie lub obraz",  // pl
        u"Устройство или образ",  // ru
        u"Dispositivo o imagen",  // es
        u"Aygıt veya kalıp",  // tr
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
    {"g_Needsrightsthedesktopwillask", &TLangTables::g_Needsrightsthedesktopwillask, {
        u"needs rights: the desktop will ask",  // en
        u"braucht Rechte: der Desktop fragt danach",  // de
        u"需要权限：桌面将请求授权",  // zh_CN
        u"需要權限：桌面將要求授權",  // zh_TW
        u"vyžaduje oprávnění: plocha o ně požádá",  // cs
        u"droits requis : le bureau les demandera",  // fr
        u"servono i diritti: il desktop li chiederà",  // it
        u"権限が必要: デスクトップが確認します",  // ja
        u"권한 필요: 데스크톱이 요청합니다",  // ko
        u"wymaga uprawnień: pulpit o nie zapyta",  // pl
        u"нужны права: рабочий стол запросит их",  // ru
        u"requiere permisos: el escritorio los pedirá",  // es
        u"yetki gerekir: masaüstü isteyecek",  // tr
    }},
    {"g_Needsrightsnoudisks2toask", &TLangTables::g_Needsrightsnoudisks2toask, {
        u"needs rights: no udisks2 to ask",  // en
        u"braucht Rechte: kein udisks2 zum Fragen",  // de
        u"需要权限：没有可请求的 udisks2",  // zh_CN
        u"需要權限：沒有可要求的 udisks2",  // zh_TW
        u"vyžaduje oprávnění: není udisks2, kdo by o ně požádal",  // cs
        u"droits requis : aucun udisks2 pour les demander",  // fr
        u"servono i diritti: nessun udisks2 a cui chiederli",  // it
        u"権限が必要: 確認できる udisks2 がありません",  // ja
        u"권한 필요: 요청할 udisks2가 없습니다",  // ko
        u"wymaga uprawnień: brak udisks2, by o nie zapytać",  // pl
        u"нужны права: нет udisks2, чтобы запросить их",  // ru
        u"requiere permisos: no hay udisks2 para pedirlos",  // es
        u"yetki gerekir: isteyecek udisks2 yok",  // tr
    }},
    {"g_Readingneedsrightsthedesktopwillask", &TLangTables::g_Readingneedsrightsthedesktopwillask, {
        u"Reading %1 needs rights: the desktop will ask for your authorisation when you choose this drive.",  // en
        u"Das Lesen von %1 braucht Rechte: der Desktop fragt nach Ihrer Zustimmung, wenn Sie dieses Laufwerk wählen.",  // de
        u"读取 %1 需要权限：选择此驱动器时，桌面将请求您的授权。",  // zh_CN
        u"讀取 %1 需要權限：選擇此磁碟機時，桌面將要求您的授權。",  // zh_TW
        u"Čtení %1 vyžaduje oprávnění: po výběru této jednotky vás plocha požádá o ověření.",  // cs
        u"La lecture de %1 requiert des droits : le bureau demandera votre autorisation quand vous choisirez ce lecteur.",  // fr
        u"La lettura di %1 richiede dei diritti: il desktop chiederà la sua autorizzazione quando sceglierà questa unità.",  // it
        u"%1 の読み取りには権限が必要です。このドライブを選択すると、デスクトップが認証を求めます。",  // ja
        u"%1을(를) 읽으려면 권한이 필요합니다. 이 드라이브를 선택하면 데스크톱이 인증을 요청합니다.",  // ko
        u"Odczyt %1 wymaga uprawnień: po wybraniu tego dysku pulpit poprosi o autoryzację.",  // pl
        u"Для чтения %1 нужны права: когда вы выберете этот диск, рабочий стол запросит подтверждение.",  // ru
        u"Leer %1 requiere permisos: el escritorio pedirá su autorización cuando elija esta unidad.",  // es
        u"%1 okumak için yetki gerekir: bu sürücüyü seçtiğinizde masaüstü yetkilendirme isteyecek.",  // tr
    }},
    {"g_Readingneedsrightsandnoudisks2serviceanswers", &TLangTables::g_Readingneedsrightsandnoudisks2serviceanswers, {
        u"Reading %1 needs rights, and no udisks2 service answers to ask the desktop for them. Start Kelvane as a user who may read %1.",  // en
        u"Das Lesen von %1 braucht Rechte, und kein udisks2-Dienst antwortet, um den Desktop danach zu fragen. Starten Sie Kelvane als ein Benutzer, der %1 lesen darf.",  // de
        u"读取 %1 需要权限，但没有 udisks2 服务应答，无法向桌面请求授权。请以可读取 %1 的用户身份启动 Kelvane。",  // zh_CN
        u"讀取 %1 需要權限，但沒有 udisks2 服務回應，無法向桌面要求授權。請以可讀取 %1 的使用者身分啟動 Kelvane。",  // zh_TW
        u"Čtení %1 vyžaduje oprávnění a žádná služba udisks2 neodpovídá, aby o ně plochu požádala. Spusťte Kelvane jako uživatel, který smí %1 číst.",  // cs
        u"La lecture de %1 requiert des droits, et aucun service udisks2 ne répond pour les demander au bureau. Lancez Kelvane sous un utilisateur qui peut lire %1.",  // fr
        u"La lettura di %1 richiede dei diritti e nessun servizio udisks2 risponde per chiederli al desktop. Avvii Kelvane come un utente che può leggere %1.",  // it
        u"%1 の読み取りには権限が必要ですが、デスクトップに認証を求める udisks2 サービスが応答しません。%1 を読み取れるユーザーで Kelvane を起動してください。",  // ja
        u"%1을(를) 읽으려면 권한이 필요하지만 데스크톱에 요청할 udisks2 서비스가 응답하지 않습니다. %1을(를) 읽을 수 있는 사용자로 Kelvane을 시작하십시오.",  // ko
        u"Odczyt %1 wymaga uprawnień, a żadna usługa udisks2 nie odpowiada, by poprosić o nie pulpit. Uruchom Kelvane jako użytkownik, który może czytać %1.",  // pl
        u"Для чтения %1 нужны права, а служба udisks2 не отвечает, чтобы запросить их у рабочего стола. Запустите Kelvane от имени пользователя, который может читать %1.",  // ru
        u"Leer %1 requiere permisos y ningún servicio udisks2 responde para pedirlos al escritorio. Inicie Kelvane como un usuario que pueda leer %1.",  // es
        u"%1 okumak için yetki gerekir ve masaüstünden isteyecek bir udisks2 hizmeti yanıt vermiyor. Kelvane'ı %1 okuyabilen bir kullanıcı olarak başlatın.",  // tr
    }},
};

}  // namespace

std::span<const TextRow> driveTexts() { return kDriveRows; }

}  // namespace kv::lang
