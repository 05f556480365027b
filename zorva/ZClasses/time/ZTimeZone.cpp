#include "ZTimeZone.h"

namespace {

constexpr int64_t kDay = 86400;
// Far beyond any calendar; keeps the sums below in range.
constexpr int64_t kFar = int64_t(1) << 50;

bool InRange(int32_t offset) {
    return offset <= ZTimeZone::kMaxOffset && offset >= -ZTimeZone::kMaxOffset;
}

} // namespace

ZTimeZone::~ZTimeZone() {
    m_changes.FreeData();
}

void ZTimeZone::Clear() {
    m_changes.Clear();
    m_before = 0;
    m_hasRule = false;
    m_rule = ZZoneRule();
}

bool ZTimeZone::ReadRule(const char* text, int32_t length) {
    Clear();
    m_hasRule = m_rule.Parse(text, length);
    return m_hasRule;
}

void ZTimeZone::StartTable(int32_t before) {
    Clear();
    m_before = InRange(before) ? before : 0;
}

bool ZTimeZone::AddChange(int64_t utc, int32_t offset) {
    if (!InRange(offset)) return false;
    if (!m_changes.data && !m_changes.Init(sizeof(Change), 8)) return false;
    uint32_t n = m_changes.Count();
    if (n && static_cast<const Change*>(m_changes.At(n - 1))->at > utc) return false;
    Change c{utc, offset, 0};
    return m_changes.Push(&c);
}

int32_t ZTimeZone::OffsetAt(int64_t utc) const {
    uint32_t n = m_changes.Count();
    const auto* changes = static_cast<const Change*>(m_changes.data);
    if (m_hasRule && (n == 0 || utc > changes[n - 1].at)) return m_rule.OffsetAt(utc);
    if (n == 0 || utc < changes[0].at) return m_before;
    // The last change at or before the instant.
    uint32_t lo = 0, hi = n;
    while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (changes[mid].at <= utc)
            lo = mid;
        else
            hi = mid;
    }
    return changes[lo].offset;
}

// Offsets are under a day, so the instants a local time may name lie within
// a day of it: the offsets in force a day before and after, and those at
// the instants they give, cover every change near it.
int64_t ZTimeZone::UtcFromLocal(int64_t local) const {
    if (local > kFar || local < -kFar) {
        local = local > kFar ? kFar : -kFar;
        return local - OffsetAt(local);
    }
    int32_t candidates[4];
    candidates[0] = OffsetAt(local - kDay);
    candidates[1] = OffsetAt(local + kDay);
    candidates[2] = OffsetAt(local - candidates[0]);
    candidates[3] = OffsetAt(local - candidates[1]);
    bool found = false;
    int64_t first = 0;
    int32_t largest = candidates[0];
    for (int32_t offset : candidates) {
        if (offset > largest) largest = offset;
        int64_t utc = local - offset;
        if (OffsetAt(utc) == offset && (!found || utc < first)) {
            first = utc;
            found = true;
        }
    }
    if (found) return first;
    // Skipped: the offset just before the change, at the earliest instant
    // the time could name.
    return local - OffsetAt(local - largest);
}
