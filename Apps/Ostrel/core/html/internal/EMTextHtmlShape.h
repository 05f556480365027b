// The frame TextToHtml puts around converted plain text, and the one tag it
// writes inside (a line break). SanitizeHtml recognises HTML of exactly
// this shape and writes it without going through it tag by tag.
#pragma once

namespace EMTextHtmlShape {

inline constexpr char kOpening[] =
    "<div style=\"font-family:-apple-system,BlinkMacSystemFont,'Segoe UI','PingFang "
    "SC',sans-serif;font-size:14px;line-height:1.65;color:#1e293b;\">";
inline constexpr char kClosing[] = "</div>";
inline constexpr char kBreak[] = "<br/>";

} // namespace EMTextHtmlShape
