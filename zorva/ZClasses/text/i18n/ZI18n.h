// The process-wide Chinese -> English dictionary of native texts and the
// choice of language. Texts are written in Chinese; with English in effect
// Translate looks them up by exact bytes, with Chinese they pass unchanged.
// The page receives the whole dictionary as one JSON object (BundleJson).
//
// Start-up order: SetDictionary(table), then SetLang(ParseLang(setting)),
// so the setting's default "zh-CN" means automatic.
#pragma once

#include <cstdint>

#include "ZString.h"

// Both texts are NUL-terminated UTF-8 owned by the caller; the dictionary
// keeps a pointer to the caller's array, which must outlive its use.
struct ZI18nEntry {
    const char* key;
    const char* translation;
};

namespace ZI18n {

enum Lang : int32_t { kAuto = 0, kChinese = 1, kEnglish = 2 };

// Exactly "zh" -> kChinese, exactly "en" -> kEnglish, anything else
// (null, "zh-CN", "ZH") -> kAuto.
int32_t ParseLang(const char* text);

// kChinese when the user's locale name begins with "zh", else kEnglish;
// detected once per process.
int32_t SystemLang();

// Mode 0, 1 or 2 (other values mean automatic). The effective language
// becomes the mode, or the system language for automatic.
void SetLang(int32_t mode);
int32_t EffectiveLang();

// Installs the table and rebuilds the index; a null table or count <= 0
// installs nothing.
void SetDictionary(const ZI18nEntry* entries, int32_t count);

// The translation, or the text itself (same pointer) when Chinese is in
// effect, the text is null or empty, or it is not in the table.
const char* Translate(const char* text);

// {"lang":"auto|zh|en","eff":"zh|en","dict":{...}}; the dictionary lists
// the entries only when English is in effect.
ZString BundleJson();

// Appends text escaped for a JSON string literal (without the quotes);
// bytes of multi-byte UTF-8 are copied as they are.
void AppendEscaped(ZString& out, const char* text);

} // namespace ZI18n
