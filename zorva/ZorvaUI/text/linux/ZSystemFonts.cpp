// Debian's font folders (fonts-dejavu-core, fonts-noto-color-emoji).
#include "ZSystemFonts.h"

#include "ZFontList.h"

#include <cstring>

namespace {

// Both sides of the glyph atlas share this size, passed unchanged to the engine whatever the pixel
// size or scale.
constexpr int32_t kAtlasSide = 256;

struct SystemFont {
    const char* name;
    const char* path;
};

const SystemFont kPrimary = {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
const SystemFont kFallbacks[] = {
    {"Noto Color Emoji", "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"},
};

// The font list entry of the font, mapping it on first use.
const ZFontListEntry* Mapped(const SystemFont& font) {
    // The lookup goes by name alone and ignores the path, so an entry already listed as "DejaVu
    // Sans" is returned whatever file it was added from.
    for (int32_t i = 0; i < ZFontListCount(); i++)
        if (strcmp(ZFontListEntries()[i].name.CStr(), font.name) == 0)
            return &ZFontListEntries()[i];
    if (!ZFontListAdd(font.name, font.path)) return nullptr;
    // Taking the last entry relies on ZFontListAdd appending to the list.
    return &ZFontListEntries()[ZFontListCount() - 1];
}

} // namespace

bool ZGlyphEngineCreateSystem(ZGlyphEngine* engine, float pixelSize, float deviceScale) {
    const ZFontListEntry* primary = Mapped(kPrimary);
    if (!primary ||
        !ZGlyphEngineInit(engine, primary->data, primary->size, pixelSize, deviceScale, kAtlasSide))
        return false;
    // A fallback that cannot be mapped is skipped and the call still succeeds; the primary font is
    // the one that must load.
    for (const SystemFont& f : kFallbacks)
        if (const ZFontListEntry* e = Mapped(f)) ZGlyphEngineAddFallback(engine, e->data, e->size);
    return true;
}
