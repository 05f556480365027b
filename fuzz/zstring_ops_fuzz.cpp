// Sequences of ZString operations on four values that share blocks, checked
// after every step against std::string models: a change to one value must
// never show in another (copy-on-write), also when arguments alias the
// string's own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZString.h"

namespace {

// Each input is a small program for four slots. A turn of the loop reads an operation byte and a
// number byte, applies one operation to z[a] with the same effect on the model m[a], and then
// Check compares all slots. Case 0 puts the same text in two slots that later turns change
// separately, so a write that reaches a shared block shows up as a mismatch in a slot the turn did
// not target.
constexpr int kSlots = 4;

struct Reader {
    const uint8_t* p;
    size_t left;
    uint8_t Byte() {
        // Past the end the answer is 0, so an operation cut short by the input still runs to its
        // end.
        if (!left) return 0;
        left--;
        return *p++;
    }
};

// Text without NUL bytes, so the C-string based operations see all of it.
std::string Piece(Reader& r) {
    static const char alphabet[] = "ab \tAx\r";
    std::string s(r.Byte() % 12, 'a');
    for (char& c : s)
        c = alphabet[r.Byte() % 7];
    return s;
}

bool IsSpace(char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

void ModelReplace(std::string& s, const std::string& find, const std::string& with) {
    if (find.empty()) return;
    std::string out;
    size_t at = 0;
    // The search goes on behind each hit, so hits do not overlap and inserted text is not searched
    // again: aaa with aa replaced by b gives ba.
    for (size_t hit; (hit = s.find(find, at)) != std::string::npos; at = hit + find.size())
        out += s.substr(at, hit - at) + with;
    s = out + s.substr(at);
}

void Check(const ZString* z, const std::string* m) {
    for (int i = 0; i < kSlots; i++) {
        if (z[i].Length() != int32_t(m[i].size())) abort();
        if (memcmp(z[i].CStr(), m[i].data(), m[i].size()) != 0 || z[i].CStr()[m[i].size()] != 0)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    ZString z[kSlots];
    std::string m[kSlots];
    while (r.left) {
        uint8_t op = r.Byte();
        // Bits 0-1 pick a, bits 2-3 pick b and the high nibble picks the case, where 14 and 15
        // wrap to 0 and 1. 0xD6 gives a = 2, b = 1 and the default case; a and b may be equal.
        int a = op % kSlots, b = (op / kSlots) % kSlots;
        int32_t n = r.Byte() % 16;
        if (z[a].Length() > 4096) {
            // Self-appends and Printf double the text: keep it small.
            z[a].Clear();
            m[a].clear();
        }
        switch ((op >> 4) % 14) {
        case 0:
            z[a] = z[b], m[a] = m[b];
            break;
        case 1: {
            std::string t = Piece(r);
            z[a].AppendData(t.data(), int32_t(t.size()));
            m[a] += t;
            break;
        }
        case 2:
            z[a].Append(z[b]), m[a] += std::string(m[b]);
            break;
        case 3: {
            int32_t from = n < z[a].Length() ? n : z[a].Length();
            z[a].AppendRaw(z[a].Length() - from, z[a].CStr() + from); // from itself
            m[a] += m[a].substr(size_t(from));
            break;
        }
        case 4: {
            int32_t from = n < z[a].Length() ? n : z[a].Length();
            z[a].AssignCString(z[a].CStr() + from);
            m[a] = m[a].substr(size_t(from));
            break;
        }
        case 5: {
            std::string find = Piece(r), with = Piece(r);
            z[a].Replace(find.c_str(), with.c_str());
            ModelReplace(m[a], find, with);
            break;
        }
        case 6: {
            // Find and replacement texts inside the string itself.
            int32_t from = n < z[a].Length() ? n : z[a].Length();
            // Copied before the text changes. For abxb and n = 3, find is b and with is xb, which
            // gives axbxxb.
            std::string find = m[a].substr(size_t(from)),
                        with = m[a].substr(size_t(z[a].Length() / 2));
            z[a].Replace(z[a].CStr() + from, z[a].CStr() + z[a].Length() / 2);
            ModelReplace(m[a], find, with);
            break;
        }
        case 7: {
            z[a].Trim();
            size_t s = 0, e = m[a].size();
            while (s < e && IsSpace(m[a][s]))
                s++;
            while (e > s && IsSpace(m[a][e - 1]))
                e--;
            m[a] = m[a].substr(s, e - s);
            break;
        }
        case 8:
            z[a].MakeUpper();
            for (char& c : m[a])
                c = c >= 'a' && c <= 'z' ? char(c - 32) : c;
            break;
        case 9: {
            int32_t start = int32_t(r.Byte() % 20) - 4;
            z[b].Substr(z[a], start, n);
            // A negative start counts as 0 and does not shorten n: start -2 with n = 3 on abx
            // gives abx.
            size_t s = size_t(start < 0 ? 0 : start);
            m[a] = s >= m[b].size() ? std::string() : m[b].substr(s, size_t(n));
            break;
        }
        case 10:
            z[a].Printf("%s|%s", z[a].CStr(), z[b].CStr());
            m[a] = m[a] + "|" + m[b];
            break;
        case 11:
            z[a].SecureClear(), m[a].clear();
            break;
        case 12:
            // The model has no step here: reserving, even less than the current length, must not
            // change the text.
            z[a].Reserve(n * 4);
            break;
        default: {
            int32_t found = z[a].Find(m[b].c_str());
            // std::string finds an empty m[b] at 0, so Find must return 0 for it too.
            size_t want = m[a].find(m[b]);
            if (found != (want == std::string::npos ? -1 : int32_t(want))) abort();
            z[a].ReplaceChar('a', 'b');
            for (char& c : m[a])
                c = c == 'a' ? 'b' : c;
            break;
        }
        }
        Check(z, m);
    }
    return 0;
}
