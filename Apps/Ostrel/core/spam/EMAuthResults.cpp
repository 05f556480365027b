/*
 * Turns the Authentication-Results fields of a raw header block into bit sets for SPF, DKIM and
 * DMARC. EMReadAuthResults walks the header lines and hands each matching value to ReadField,
 * which splits it at semicolons. ReadClause then reads one method and result from each piece, and
 * ResultBit maps the result word to a bit. A method that no field mentions stays at zero, which is
 * also how the merge across fields tells that it is still open.
 */
#include "EMAuthResults.h"
#include "ZAscii.h"

#include <string_view>

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return ZAscii::EqualNoCase(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()));
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsTokenByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// Matches whole words without regard to case; "hardfail" counts as "fail", and a word not listed
// here becomes kEMAuthOther rather than being dropped.
uint32_t ResultBit(std::string_view word) {
    if (EqualsNoCase(word, "pass")) return kEMAuthPass;
    if (EqualsNoCase(word, "fail") || EqualsNoCase(word, "hardfail")) return kEMAuthFail;
    if (EqualsNoCase(word, "softfail")) return kEMAuthSoftFail;
    if (EqualsNoCase(word, "none")) return kEMAuthNone;
    if (EqualsNoCase(word, "quarantine")) return kEMAuthQuarantine;
    return kEMAuthOther;
}

// One "method[/version]=result ..." clause, comments already blanked.
void ReadClause(std::string_view clause, EMAuthResults& field) {
    size_t i = 0;
    while (i < clause.size() && IsSpace(clause[i]))
        ++i;
    size_t methodBegin = i;
    while (i < clause.size() && IsTokenByte(clause[i]))
        ++i;
    std::string_view method = clause.substr(methodBegin, i - methodBegin);
    // The version is skipped, so "spf/1 = pass" reads as method "spf" with result "pass".
    if (i < clause.size() && clause[i] == '/') {
        ++i;
        while (i < clause.size() && IsTokenByte(clause[i]))
            ++i;
    }
    while (i < clause.size() && IsSpace(clause[i]))
        ++i;
    if (i >= clause.size() || clause[i] != '=') return;
    ++i;
    while (i < clause.size() && IsSpace(clause[i]))
        ++i;
    size_t resultBegin = i;
    while (i < clause.size() && IsTokenByte(clause[i]))
        ++i;
    if (i == resultBegin) return;
    uint32_t bit = ResultBit(clause.substr(resultBegin, i - resultBegin));
    // Bits add up within a field: "dkim=pass; dkim=fail" sets both, and the caller decides which
    // one counts.
    if (EqualsNoCase(method, "spf"))
        field.spf |= bit;
    else if (EqualsNoCase(method, "dkim"))
        field.dkim |= bit;
    else if (EqualsNoCase(method, "dmarc"))
        field.dmarc |= bit;
}

// Collects a clause with comments and quoted strings blanked; only its
// start ("method=result") matters, so a long clause is cut.
struct Clause {
    char text[128];
    size_t length = 0;
    void Put(char c) {
        // Bytes past 128 are dropped silently; the clause is still read from what fitted.
        if (length < sizeof text) text[length++] = c;
    }
    std::string_view View() const { return std::string_view(text, length); }
};

// The value of one field: comments and quoted strings cannot start a clause.
EMAuthResults ReadField(std::string_view value) {
    EMAuthResults field;
    int depth = 0;
    bool quoted = false;
    bool first = true; // the authserv-id comes before the first ';'
    Clause clause;
    for (size_t i = 0; i <= value.size(); ++i) {
        // One step past the end acts as a closing ';', so the last clause is read even without a
        // trailing semicolon.
        char c = i < value.size() ? value[i] : ';';
        // The escaped character is skipped together with its backslash, so an escaped quote or
        // parenthesis does not end the string or comment.
        if ((depth > 0 || quoted) && c == '\\' && i + 1 < value.size()) {
            ++i; // quoted pair
            clause.Put(' ');
        } else if (quoted) {
            quoted = c != '"';
            clause.Put(' ');
        } else if (depth > 0) {
            // Comments nest: in "(a (b) c)" the depth goes 1, 2, 1, 0, and only the last
            // parenthesis ends the comment.
            depth += c == '(' ? 1 : (c == ')' ? -1 : 0);
            clause.Put(' ');
        } else if (c == '(' || c == '"') {
            depth = c == '(' ? 1 : 0;
            quoted = c == '"';
            clause.Put(' ');
        } else if (c == ';') {
            // The text before the first ';' names the reporting server, not a result, so it is
            // discarded.
            if (!first) ReadClause(clause.View(), field);
            first = false;
            clause.length = 0;
        } else {
            clause.Put(c);
        }
    }
    return field;
}

} // namespace

EMAuthResults EMReadAuthResults(const char* rawHeaders, int32_t length) {
    EMAuthResults results;
    if (rawHeaders == nullptr || length <= 0) return results;
    std::string_view all(rawHeaders, static_cast<size_t>(length));
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        // A newline followed by a space or tab is a fold, so the field continues; the search moves
        // on until a newline that really ends it.
        while (end != std::string_view::npos && end + 1 < all.size() &&
               (all[end + 1] == ' ' || all[end + 1] == '\t'))
            end = all.find('\n', end + 1);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;
        // Lines are cut at '\n', so a blank line in CRLF text still holds its '\r'.
        if (line.empty() || line == "\r") break; // end of the header block
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && IsSpace(name.back()))
            name.remove_suffix(1);
        if (!EqualsNoCase(name, "Authentication-Results")) continue;
        EMAuthResults field = ReadField(line.substr(colon + 1));
        // The earliest field that reports a method wins; later fields only fill in methods still
        // at zero.
        if (results.spf == 0) results.spf = field.spf;
        if (results.dkim == 0) results.dkim = field.dkim;
        if (results.dmarc == 0) results.dmarc = field.dmarc;
    }
    return results;
}
