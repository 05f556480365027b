// Path data: M L H V Q C Z, absolute and relative; other commands consume
// their numbers and draw nothing.
#include "ZSvgPath.h"
#include "ZSvg.h"

namespace {

constexpr int32_t kMaxSubpathPoints = 512;

// The pen (x, y) and the subpath start stay in user units, while points holds coordinates already
// mapped to the canvas. command outlives one Execute call, so numbers without a letter repeat it.
struct PathState {
    ZSvgCanvas* canvas = nullptr;
    const ZSvgStyle* style = nullptr;
    ZSvgMapping map{};
    ZSvgPoint points[kMaxSubpathPoints];
    int32_t count = 0;
    float x = 0, y = 0, startX = 0, startY = 0;
    char command = 0;
};

// Once a subpath has 512 points, further ones are dropped but the pen still moves, so relative
// commands keep their origin.
void Add(PathState* s, float x, float y) {
    if (s->count < kMaxSubpathPoints) s->points[s->count++] = ZSvgMapPoint(s->map, x, y);
}

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
}

bool StartsNumber(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Adds eight points, at t = 1/8 to 1; the curve's start, t = 0, is not added. Each step reads the
// pen as the start, so the caller may move the pen only after this returns.
void Quad(PathState* s, float cx, float cy, float ex, float ey) {
    for (int32_t k = 1; k <= 8; k++) {
        float t = k / 8.0f, u = 1 - t;
        Add(s, u * u * s->x + 2 * u * t * cx + t * t * ex,
            u * u * s->y + 2 * u * t * cy + t * t * ey);
    }
}

// The weights a to d sum to 1: at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125. As in Quad, the
// pen must still be at the start of the curve.
void Cubic(PathState* s, float c1x, float c1y, float c2x, float c2y, float ex, float ey) {
    for (int32_t k = 1; k <= 10; k++) {
        float t = k / 10.0f, u = 1 - t;
        float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        Add(s, a * s->x + b * c1x + c * c2x + d * ex, a * s->y + b * c1y + c * c2y + d * ey);
    }
}

// Runs the current command once on the numbers at *p.
void Execute(PathState* s, const char** p, const char* end) {
    char cmd = s->command;
    bool rel = cmd >= 'a' && cmd <= 'z';
    // Every coordinate of a relative command counts from the pen as it was before the command, the
    // control points of a curve too.
    float ox = rel ? s->x : 0, oy = rel ? s->y : 0;
    auto num = [&] { return ZSvgReadPathNumber(p, end); };
    // Setting bit 0x20 folds upper case to lower; command 0 becomes a space and lands in default.
    switch (cmd | 0x20) {
    case 'm': {
        if (s->count) ZSvgFlushSubpath(s->canvas, *s->style, s->points, &s->count, false);
        float x = ox + num(), y = oy + num();
        Add(s, x, y);
        s->x = s->startX = x, s->y = s->startY = y;
        // Pairs after the first are lines: "M0 0 10 0" moves to (0, 0), then draws to (10, 0).
        s->command = rel ? 'l' : 'L';
        return;
    }
    case 'l': {
        float x = ox + num(), y = oy + num();
        Add(s, x, y);
        s->x = x, s->y = y;
        return;
    }
    case 'h':
        s->x = ox + num();
        Add(s, s->x, s->y);
        return;
    case 'v':
        s->y = oy + num();
        Add(s, s->x, s->y);
        return;
    case 'q': {
        float cx = ox + num(), cy = oy + num(), ex = ox + num(), ey = oy + num();
        Quad(s, cx, cy, ex, ey);
        s->x = ex, s->y = ey;
        return;
    }
    case 'c': {
        float c1x = ox + num(), c1y = oy + num(), c2x = ox + num(), c2y = oy + num();
        float ex = ox + num(), ey = oy + num();
        Cubic(s, c1x, c1y, c2x, c2y, ex, ey);
        s->x = ex, s->y = ey;
        return;
    }
    case 'z':
        ZSvgFlushSubpath(s->canvas, *s->style, s->points, &s->count, true);
        s->x = s->startX, s->y = s->startY;
        // Numbers straight after a close have no command and are dropped one by one.
        s->command = 0;
        return;
    default:
        num(); // no command, or one we do not draw: the number is dropped
    }
}

} // namespace

void ZSvgDrawPath(ZSvgCanvas* canvas, const ZSvgStyle& style, const ZSvgMapping& map, const char* d,
                  const char* end) {
    PathState s;
    s.canvas = canvas;
    s.style = &style;
    s.map = map;
    const char* p = d;
    while (p < end) {
        while (p < end && IsSeparator(*p))
            p++;
        if (p >= end) break;
        const char* before = p;
        if (IsLetter(*p))
            s.command = *p++;
        else if (!StartsNumber(*p))
            break; // would repeat the command on nothing
        Execute(&s, &p, end);
        // A lone "-" passes StartsNumber but yields no number, so p stays put; without this check
        // the loop would not end.
        if (p == before) break;
    }
    if (s.count) ZSvgFlushSubpath(canvas, style, s.points, &s.count, false);
}
