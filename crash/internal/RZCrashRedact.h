// Breadcrumb redaction: a text that merely contains one of the names below
// is never stored, only the marker in its place.
#pragma once

// What a redacted field holds.
extern const char kRZCrashRedacted[];

// Whether the text holds, anywhere, one of the 22 secret-looking names
// ("password", "token", "pin", the quoted "\"key\""...). Upper-case ASCII
// letters of the text match their lower-case forms; nothing else is folded.
// Null reads as "".
bool RZCrashLooksSensitive(const char* text);
