// Code-page round trips with the C library's iconv, and the per-language character settings.
#include "lang/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "lang/langtables.h"

namespace kv::lang {
namespace {

struct LanguageSettingsRow {
    int32_t langId;
    LanguageCharset settings;
};

constexpr std::array<LanguageSettingsRow, 8> kLanguageSettings{{
    {kLangRussian, {204, 1251, true, HintWindowClass::TRussianMyHintWindow}},
    {kLangTurkish, {162, 1254, true, HintWindowClass::Standard}},
    {kLangJapanese, {128, 932, false, HintWindowClass::Standard}},
    // The Chinese character sets stand in for code pages; no code page bears these numbers, so the
    // Chinese texts pass the conversion unchanged.
    {kLangChineseSimplified, {134, 134, false, HintWindowClass::Standard}},
    {kLangChineseTraditional, {136, 136, false, HintWindowClass::Standard}},
    {kLangKorean, {129, 949, false, HintWindowClass::Standard}},
    {kLangPolish, {238, 1250, true, HintWindowClass::TPolishMyHintWindow}},
    {kLangCzech, {238, 1250, true, HintWindowClass::TPolishMyHintWindow}},
}};

struct CodePageName {
    int32_t codePage;
    const char* iconvName;
};

// The Windows code pages we can convert to, by iconv's names for them. A number outside this list is a
// page the system lacks; "CP<n>" alone would reach IBM's EBCDIC pages (930, 933...) instead.
constexpr std::array<CodePageName, 19> kCodePages{{
    {0, "UTF-8"},  // the ANSI code page, which on this platform is UTF-8
    {437, "CP437"},   {850, "CP850"},   {852, "CP852"},   {866, "CP866"},   {874, "WINDOWS-874"},
    {932, "CP932"},   {936, "CP936"},   {949, "CP949"},   {950, "CP950"},   {1250, "CP1250"},
    {1251, "CP1251"}, {1252, "CP1252"}, {1253, "CP1253"}, {1254, "CP1254"}, {1255, "CP1255"},
    {1256, "CP1256"}, {1257, "CP1257"}, {1258, "CP1258"},
}};
constexpr CodePageName kUtf8Page{65001, "UTF-8"};

const char* iconvNameOf(int32_t codePage) {
    if (codePage == kUtf8Page.codePage) {
        return kUtf8Page.iconvName;
    }
    for (const CodePageName& page : kCodePages) {
        if (page.codePage == codePage) {
            return page.iconvName;
        }
    }
    return nullptr;
}

constexpr const char* kUtf16Native = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// One conversion descriptor, closed when it goes out of scope.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) {
            iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of input. A sequence that cannot be converted, or is cut short at the end, is replaced
    // by `substitute` and skipped by `skip(rest)` bytes. Returns false only on an unexpected error.
    template <typename SkipFn>
    bool convert(std::string_view input, std::string_view substitute, SkipFn skip, std::string& output) {
        output.clear();
        std::vector<char> buffer(input.size() * 4 + 16);
        char* in = const_cast<char*>(input.data());  // iconv's interface is not const-correct
        size_t inLeft = input.size();
        bool flushed = false;
        while (!flushed) {
            char* out = buffer.data();
            size_t outLeft = buffer.size();
            size_t result = 0;
            if (inLeft > 0) {
                result = iconv(cd_, &in, &inLeft, &out, &outLeft);
            } else {
                result = iconv(cd_, nullptr, nullptr, &out, &outLeft);  // end any shift state
                flushed = result != static_cast<size_t>(-1);
            }
            const int error = result == static_cast<size_t>(-1) ? errno : 0;
            output.append(buffer.data(), buffer.size() - outLeft);
            if (error == 0 || error == E2BIG) {
                continue;  // E2BIG: the buffer is drained into output, go on
            }
            if ((error != EILSEQ && error != EINVAL) || inLeft == 0) {
                return false;
            }
            const size_t skipped = std::min(inLeft, skip(std::string_view(in, inLeft)));
            output.append(substitute);
            in += skipped;
            inLeft -= skipped;
        }
        return true;
    }

private:
    iconv_t cd_;
};

// How many bytes of UTF-16 make up the character at the start of `rest`: a surrogate pair counts as one.
size_t utf16CharacterBytes(std::string_view rest) {
    if (rest.size() >= 4) {
        char16_t first = 0;
        char16_t second = 0;
        std::memcpy(&first, rest.data(), 2);
        std::memcpy(&second, rest.data() + 2, 2);
        if (first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF) {
            return 4;
        }
    }
    return 2;
}

}  // namespace

int32_t hintWindowCharset(HintWindowClass cls) {
    switch (cls) {
        case HintWindowClass::TRussianMyHintWindow:
            return 204;
        case HintWindowClass::TPolishMyHintWindow:
            return 238;
        case HintWindowClass::Standard:
            break;
    }
    return 0;
}

const LanguageCharset* languageCharset(int32_t langId) {
    for (const LanguageSettingsRow& row : kLanguageSettings) {
        if (row.langId == langId) {
            return &row.settings;
        }
    }
    return nullptr;
}

std::u16string WideStrintToString(int32_t ACodePage, std::u16string_view AValue) {
    const char* page = iconvNameOf(ACodePage);
    if (page == nullptr || AValue.empty()) {
        return std::u16string(AValue);
    }
    Converter encoder(page, kUtf16Native);
    Converter decoder(kUtf16Native, page);
    if (!encoder.valid() || !decoder.valid()) {
        return std::u16string(AValue);  // the system lacks the page
    }
    // UTF-8 lacks only unpaired surrogates; the Windows pages put '?' for what they lack.
    const bool utf8 = std::strcmp(page, "UTF-8") == 0;
    const std::string_view defaultChar = utf8 ? std::string_view("\xEF\xBF\xBD") : std::string_view("?");
    const std::string_view wide(reinterpret_cast<const char*>(AValue.data()), AValue.size() * sizeof(char16_t));
    std::string encoded;
    if (!encoder.convert(wide, defaultChar, utf16CharacterBytes, encoded)) {
        return std::u16string(AValue);
    }
    // What the encoder wrote decodes cleanly; the substitute only guards against a page's odd byte.
    const char16_t replacement = u'\uFFFD';
    const std::string_view replacementBytes(reinterpret_cast<const char*>(&replacement), sizeof replacement);
    std::string decoded;
    if (!decoder.convert(encoded, replacementBytes, [](std::string_view) { return size_t{1}; }, decoded)) {
        return std::u16string(AValue);
    }
    std::u16string result(decoded.size() / sizeof(char16_t), u'\0');
    std::memcpy(result.data(), decoded.data(), result.size() * sizeof(char16_t));
    return result;
}

}  // namespace kv::lang
