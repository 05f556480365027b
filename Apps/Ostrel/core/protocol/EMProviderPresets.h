// The built-in mail-provider presets: the list the account dialog offers,
// and the preset for an address the user types.
#pragma once

#include "EMProviderPreset.h"
#include "ZString.h"

namespace EMProtocol {

// out = a compact JSON array of the presets, in table order.
void ProvidersJson(ZString& out);

// The JSON object of one preset, appended to out (every text escaped).
void AppendPresetJson(ZString& out, const EMProviderPreset& preset);

// The preset for an address (or a bare domain; null counts as empty): the
// one whose domain is the address's (lower-cased, after the first "@",
// blanks trimmed); for a further domain of a provider, its preset with that
// domain; otherwise "custom", with "imap." and "smtp." hosts under the
// domain when there is one. False only for a null out.
bool AutoDetectProvider(const char* address, EMProviderPreset* out);

} // namespace EMProtocol
