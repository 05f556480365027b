// The fields the readers look up, and the room a block makes for them.
#include "EMReadFields.h"

#include "ZAscii.h"

namespace {

struct ReadName {
    const char* text;
    int32_t length;
};

// N counts the literal's closing zero, so "From" arrives with N = 5 and is stored with length 4.
template <int32_t N>
constexpr ReadName Name(const char (&text)[N]) {
    return {text, N - 1};
}

constexpr ReadName kReadFields[] = {
    Name("From"),
    Name("To"),
    Name("Cc"),
    Name("Bcc"),
    Name("Reply-To"),
    Name("Subject"),
    Name("Date"),
    Name("Message-ID"),
    Name("In-Reply-To"),
    Name("References"),
    Name("X-Priority"),
    Name("Disposition-Notification-To"),
    Name("MIME-Version"),
    Name("Content-Type"),
    Name("Content-Transfer-Encoding"),
    Name("Content-Disposition"),
    Name("Content-ID"),
};
constexpr int32_t kReadFieldCount = int32_t(sizeof kReadFields / sizeof kReadFields[0]);
static_assert(kReadFieldCount <= 32, "one bit each");

} // namespace

int32_t EMReadField(const char* name, int32_t length) {
    if (length <= 0) return -1;
    char first = ZAscii::Lower(name[0]);
    for (int32_t i = 0; i < kReadFieldCount; i++) {
        const ReadName& field = kReadFields[i];
        // Length and first letter are compared first, so the full comparison runs only for a
        // likely match.
        if (field.length == length && ZAscii::Lower(field.text[0]) == first &&
            ZAscii::EqualNoCase(field.text, name, length))
            return i;
    }
    return -1;
}

bool EMDropLastUnread(EMHeaderPair* pairs, int32_t* count) {
    // Walks from the back, so the latest pair that can be spared goes. With Subject, X-A, Subject
    // the lookup over all three pairs finds the first Subject, not the one at i = 2, so that last
    // one is dropped and X-A stays.
    for (int32_t i = *count - 1; i >= 0; i--) {
        const ZString& name = pairs[i].name;
        bool taken = EMReadField(name.CStr(), name.Length()) >= 0 &&
                     EMMime::FindHeaderPair(pairs, i + 1, name.CStr()) == &pairs[i];
        if (taken) continue;
        // Swapping carries the dropped strings to the slot just past the new count, while that
        // slot's cut flag keeps its old value. A caller that refills the slot must set name, value
        // and cut.
        for (int32_t j = i; j + 1 < *count; j++) {
            pairs[j].name.Swap(pairs[j + 1].name);
            pairs[j].value.Swap(pairs[j + 1].value);
            pairs[j].cut = pairs[j + 1].cut;
        }
        (*count)--;
        return true;
    }
    return false;
}
