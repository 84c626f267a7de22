#include "geometry/Triangulator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "platform/Log.h"

using Platform::Vector2;

namespace {

double Cross(const Vector2& a, const Vector2& b, const Vector2& c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Closed segments ab and cd share at least one point.
bool SegmentsTouch(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& d) {
    const double d1 = Cross(a, b, c), d2 = Cross(a, b, d), d3 = Cross(c, d, a), d4 = Cross(c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
        return true;
    }
    auto onSegment = [](const Vector2& p, const Vector2& q, const Vector2& r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    return (d1 == 0 && onSegment(a, b, c)) || (d2 == 0 && onSegment(a, b, d)) || (d3 == 0 && onSegment(c, d, a)) ||
           (d4 == 0 && onSegment(c, d, b));
}

// Joins the pieces (appending avoids a false -Wrestrict of GCC 12 on literal + string chains).
std::string Join(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) {
        out.append(piece);
    }
    return out;
}

// The grid cell of a coordinate, clamped to the grid (in float first: outline points may lie
// far outside the grid, beyond what an int holds).
int GridCell(float v, float min, float inverseCell, int cells) {
    const float c = (v - min) * inverseCell;
    if (!(c > 0.0f)) {
        return 0;
    }
    if (c >= static_cast<float>(cells - 1)) {
        return cells - 1;
    }
    return static_cast<int>(c);
}

std::string PointText(const Vector2& p) { return Join({"(", std::to_string(p.x), ", ", std::to_string(p.y), ")"}); }

// Height of an edge where a vertical sweep line through `at` stands; a vertical edge is taken at
// the point's height, clamped to its extent.
double HeightAt(const TriangulatorSweepTree::Node& edge, const Vector2& at) {
    const Vector2& a = edge.a;
    const Vector2& b = edge.b;
    if (a.x == b.x) {
        return std::clamp(double(at.y), double(a.y), double(b.y));
    }
    if (at.x <= a.x) {
        return a.y;
    }
    if (at.x >= b.x) {
        return b.y;
    }
    return double(a.y) + (double(at.x) - a.x) * edge.slope;
}

}  // namespace

Triangulator::Triangulator() : maxPoints_(Velto::OutlineSettings::Active().maxOutlinePoints) {}

Triangulator::Triangulator(size_t maxPoints, bool logging) : maxPoints_(maxPoints), logging_(logging) {}

void Triangulator::Warn(const std::string& line) const {
    if (logging_) {
        Platform::Log::Warning(line);
    }
}

double Triangulator::Corner(int u, int v, int w) const { return Cross(points_[u], points_[v], points_[w]); }

bool Triangulator::CheckSimple(std::span<const Vector2> points) {
    const int n = static_cast<int>(points.size());
    if (n < 3) {
        lastError_ = Join({"outline has ", std::to_string(n), " points, needs at least 3"});
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
            lastError_ = Join({"outline point ", std::to_string(i), " is not a finite number"});
            return false;
        }
    }
    // Points in sweep order (x, then y). Equal neighbours in that order are a repeated point;
    // with none, two edges can share a point only where they meet at a corner of the outline.
    SortBySweepOrder(points);
    for (int k = 1; k < n; ++k) {
        if (points[order_[k]] == points[order_[k - 1]]) {
            lastError_ = Join({"outline repeats point ", PointText(points[order_[k]])});
            return false;
        }
    }
    return SweepEdges(points);
}

namespace {

// A float's bits as an unsigned number in the float's order (-0 taken as 0, so the two compare equal).
std::uint32_t OrderedBits(float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v + 0.0f);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

}  // namespace

// order_: the corners by x, then y, the order of the sweeps, sorted by the coordinates' bits as
// unsigned numbers. Many corners go through a radix sort of x alone (one 64-bit word per corner:
// x's bits above the corner's number, so that the sort is stable), a byte at a time: linear in
// the corners, where a comparison sort's misses through the points grew faster than their count;
// corners with the same x are then put in order of y. The same order as sorting by (x, y, index).
void Triangulator::SortBySweepOrder(std::span<const Vector2> points) {
    const int n = static_cast<int>(points.size());
    order_.resize(n);
    if (n < 256) {
        // Few corners: the radix sort's tables would cost more than the comparisons.
        sortItems_.resize(n);
        for (int i = 0; i < n; ++i) {
            sortItems_[i] = {(std::uint64_t{OrderedBits(points[i].x)} << 32) | OrderedBits(points[i].y), i};
        }
        std::sort(sortItems_.begin(), sortItems_.end(),
                  [](const SortItem& a, const SortItem& b) { return a.key < b.key; });
        for (int k = 0; k < n; ++k) {
            order_[k] = sortItems_[k].index;
        }
        return;
    }
    radixItems_.resize(n);
    radixSpare_.resize(n);
    std::array<std::array<int, 257>, 4> counts{};
    for (int i = 0; i < n; ++i) {
        const std::uint32_t key = OrderedBits(points[i].x);
        radixItems_[i] = (std::uint64_t{key} << 32) | static_cast<std::uint32_t>(i);
        for (int d = 0; d < 4; ++d) {
            ++counts[d][((key >> (8 * d)) & 0xff) + 1];
        }
    }
    for (int d = 0; d < 4; ++d) {
        auto& count = counts[d];
        const int shift = 32 + 8 * d;
        if (count[((radixItems_[0] >> shift) & 0xff) + 1] == n) {
            continue;  // every key has the same byte here
        }
        for (int b = 1; b <= 256; ++b) {
            count[b] += count[b - 1];
        }
        for (const std::uint64_t item : radixItems_) {
            radixSpare_[count[(item >> shift) & 0xff]++] = item;
        }
        radixItems_.swap(radixSpare_);
    }
    for (int k = 0; k < n; ++k) {
        order_[k] = static_cast<int>(radixItems_[k] & 0xffffffffu);
    }
    // Runs of the same x, in order of y (then of the corner's number, as the radix sort left them).
    for (int k = 0; k + 1 < n;) {
        const std::uint32_t x = static_cast<std::uint32_t>(radixItems_[k] >> 32);
        int end = k + 1;
        while (end < n && static_cast<std::uint32_t>(radixItems_[end] >> 32) == x) {
            ++end;
        }
        if (end - k > 1) {
            std::sort(order_.begin() + k, order_.begin() + end, [&](int a, int b) {
                const std::uint32_t ya = OrderedBits(points[a].y), yb = OrderedBits(points[b].y);
                return ya < yb || (ya == yb && a < b);
            });
        }
        k = end;
    }
}

// Shamos-Hoey: sweep a vertical line over the corners, keeping the edges it cuts ordered by
// height; two edges that touch are neighbours in that order at some moment before the sweep
// passes their first common point, so testing each new pair of neighbours finds a touch if
// there is one. O(n log n) for any shape (a star's edges all crowd its centre, which defeats
// a grid).
bool Triangulator::SweepEdges(std::span<const Vector2> points) {
    const int n = static_cast<int>(points.size());
    auto after = [n](int i) { return i + 1 == n ? 0 : i + 1; };
    auto precedes = [&](const Vector2& a, const Vector2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    // Edge i runs from points[i] to points[i + 1]. Its node keeps its ends in sweep order and
    // its slope (infinite when vertical, so that a height is one multiplication).
    SweepTree& cut = sweepTree_;
    cut.Reset(n);
    for (int e = 0; e < n; ++e) {
        const bool forward = precedes(points[e], points[after(e)]);
        const Vector2& a = points[forward ? e : after(e)];
        const Vector2& b = points[forward ? after(e) : e];
        cut.Set(e, a, b, a.x == b.x ? std::numeric_limits<double>::infinity() : (double(b.y) - a.y) / (double(b.x) - a.x));
    }

    Vector2 sweep(0.0f);
    auto heightAt = [&](const SweepTree::Node& edge) { return HeightAt(edge, sweep); };
    auto below = [&](int i, int j) {
        if (i == j) {
            return false;
        }
        const SweepTree::Node& e = cut.Edge(i);
        const SweepTree::Node& f = cut.Edge(j);
        const double he = heightAt(e), hf = heightAt(f);
        if (he != hf) {
            return he < hf;
        }
        if (e.slope != f.slope) {  // order just right of the sweep
            return e.slope < f.slope;
        }
        return i < j;
    };

    // Edge e put beside edge c when that is where it belongs (c's neighbour on that side is on
    // e's other side): the outline's next edges along often are its neighbours in the order too,
    // and two comparisons there save a search from the top.
    auto insertBeside = [&](int e, int c) {
        if (!cut.Contains(c)) {
            return false;
        }
        if (below(c, e)) {
            const int up = cut.Next(c);
            if (up >= 0 && !below(e, up)) {
                return false;
            }
            cut.InsertAfter(e, c);
        } else {
            const int down = cut.Prev(c);
            if (down >= 0 && !below(down, e)) {
                return false;
            }
            cut.InsertBefore(e, c);
        }
        return true;
    };

    auto conflict = [&](int i, int j) {
        const int lo = std::min(i, j), hi = std::max(i, j);
        const bool adjacent = hi == lo + 1 || (lo == 0 && hi == n - 1);
        if (adjacent) {
            // They share a corner; they only meet elsewhere when the outline folds back.
            const Vector2& shared = hi == lo + 1 ? points[hi] : points[0];
            const Vector2& p = hi == lo + 1 ? points[lo] : points[n - 1];
            const Vector2& q = hi == lo + 1 ? points[after(hi)] : points[1];
            const double dot = (double(p.x) - shared.x) * (double(q.x) - shared.x) +
                               (double(p.y) - shared.y) * (double(q.y) - shared.y);
            if (Cross(shared, p, q) == 0 && dot > 0) {
                lastError_ = Join({"outline folds back on itself at ", PointText(shared)});
                return true;
            }
            return false;
        }
        if (SegmentsTouch(points[i], points[after(i)], points[j], points[after(j)])) {
            lastError_ = Join({"outline edges ", std::to_string(lo), " and ", std::to_string(hi), " cross"});
            return true;
        }
        return false;
    };

    // The corners in sweep order (order_, sorted by CheckSimple); at each corner the edges
    // leaving the sweep first, then those entering it (each corner has two edges). For a large
    // outline the same sweep cuts it into monotone pieces (CutAt), told the edge just below the
    // corner: the edges cut are ordered as long as none crossed so far, and a crossing ends the
    // sweep.
    if (cutting_) {
        helper_.assign(n, -1);
        isMerge_.assign(n, 0);
        diagonals_.clear();
        cutOk_ = true;
    }
    for (int k : order_) {
        sweep = points[k];
        const int before = k == 0 ? n - 1 : k - 1;
        const int pair[2] = {std::min(before, k), std::max(before, k)};
        bool enters[2];
        for (int s = 0; s < 2; ++s) {
            const int e = pair[s];
            const int other = e == k ? after(k) : e;  // edge e's end that is not corner k
            enters[s] = precedes(sweep, points[other]);
        }
        // Corner k's edges are neighbours in the order where the sweep stands on k (a third
        // edge through k touches them, and is found beside them): those leaving leave a gap
        // between the edges just below and above k, and those entering fill it.
        int gapBelow = -1, gapAbove = -1;
        bool gap = false;
        for (int s = 0; s < 2; ++s) {
            const int e = pair[s];
            if (enters[s] || !cut.Contains(e)) {
                continue;
            }
            const int down = cut.Prev(e), up = cut.Next(e);
            const int sibling = pair[1 - s];
            if (down != sibling) {
                gapBelow = down;
            }
            if (up != sibling) {
                gapAbove = up;
            }
            gap = true;
            cut.Erase(e);
            if (down >= 0 && up >= 0 && conflict(down, up)) {
                return false;
            }
        }
        int first = -1;  // the edge entering first
        for (int s = 0; s < 2; ++s) {
            const int e = pair[s];
            if (!enters[s]) {
                continue;
            }
            if (gap) {
                if (gapBelow >= 0) {
                    cut.InsertAfter(e, gapBelow);
                } else {
                    cut.InsertBefore(e, gapAbove);
                }
            } else if (first >= 0) {
                if (below(e, first)) {
                    cut.InsertBefore(e, first);
                } else {
                    cut.InsertAfter(e, first);
                }
            } else if (!insertBeside(e, before == 0 ? n - 1 : before - 1) && !insertBeside(e, after(k))) {
                cut.Insert(e, below);
            }
            const int down = cut.Prev(e), up = cut.Next(e);
            if (down >= 0 && conflict(down, e)) {
                return false;
            }
            if (up >= 0 && conflict(e, up)) {
                return false;
            }
            if (first < 0) {
                first = e;
                gapBelow = gap ? gapBelow : down;  // the second goes beside the first
            }
        }
        if (cutting_ && cutOk_) {
            cutOk_ = CutAt(k, points, gapBelow);
        }
    }
    return true;
}

void Triangulator::BuildBlockerGrid() {
    const int n = static_cast<int>(points_.size());
    // The grid spans the blockers only: where they crowd one part of the outline (a star's
    // inner corners round its centre) its cells stay small there.
    int blockers = 0;
    float minX = points_[0].x, maxX = minX, minY = points_[0].y, maxY = minY;
    for (int i = 0; i < n; ++i) {
        if (!blocker_[i]) {
            continue;
        }
        if (blockers == 0) {
            minX = maxX = points_[i].x;
            minY = maxY = points_[i].y;
        }
        minX = std::min(minX, points_[i].x);
        maxX = std::max(maxX, points_[i].x);
        minY = std::min(minY, points_[i].y);
        maxY = std::max(maxY, points_[i].y);
        ++blockers;
    }
    gridSize_ = std::clamp(static_cast<int>(std::sqrt(blockers * 0.5)), 1, 128);
    minX_ = minX;
    minY_ = minY;
    cellW_ = (maxX - minX) / gridSize_ > 0 ? (maxX - minX) / gridSize_ : 1.0f;
    cellH_ = (maxY - minY) / gridSize_ > 0 ? (maxY - minY) / gridSize_ : 1.0f;
    invCellW_ = 1.0f / cellW_;
    invCellH_ = 1.0f / cellH_;
    const int cells = gridSize_ * gridSize_;
    cellStart_.assign(static_cast<size_t>(cells) + 1, 0);
    cellCount_.assign(static_cast<size_t>(cells), 0);
    cellOf_.resize(n);
    posInCell_.resize(n);
    posInLive_.resize(n);
    live_.clear();
    for (int i = 0; i < n; ++i) {
        if (blocker_[i]) {
            const int x = GridCell(points_[i].x, minX_, invCellW_, gridSize_);
            const int y = GridCell(points_[i].y, minY_, invCellH_, gridSize_);
            cellOf_[i] = y * gridSize_ + x;
            ++cellStart_[cellOf_[i] + 1];
            posInLive_[i] = static_cast<int>(live_.size());
            live_.push_back(i);
        }
    }
    for (int c = 1; c <= cells; ++c) {
        cellStart_[c] += cellStart_[c - 1];
    }
    cellItems_.resize(cellStart_.back());
    cellPoints_.resize(cellStart_.back());
    for (int i : live_) {
        const int cell = cellOf_[i];
        posInCell_[i] = cellStart_[cell] + cellCount_[cell];
        cellItems_[posInCell_[i]] = i;
        cellPoints_[posInCell_[i]] = points_[i];
        ++cellCount_[cell];
    }
}

void Triangulator::RemoveBlocker(int v) {
    blocker_[v] = 0;
    const int cell = cellOf_[v];
    const int lastSlot = cellStart_[cell] + --cellCount_[cell];
    const int last = cellItems_[lastSlot];
    cellItems_[posInCell_[v]] = last;
    cellPoints_[posInCell_[v]] = cellPoints_[lastSlot];
    posInCell_[last] = posInCell_[v];
    const int lastLive = live_.back();
    live_[posInLive_[v]] = lastLive;
    posInLive_[lastLive] = posInLive_[v];
    live_.pop_back();
}

bool Triangulator::IsEar(int u, int v, int w, bool strict) const {
    if (!(Corner(u, v, w) > 0)) {
        return false;
    }
    if (live_.empty()) {
        return true;  // no reflex corner left: every convex corner is an ear
    }
    const Vector2& a = points_[u];
    const Vector2& b = points_[v];
    const Vector2& c = points_[w];
    const float loX = std::min({a.x, b.x, c.x}), hiX = std::max({a.x, b.x, c.x});
    const float loY = std::min({a.y, b.y, c.y}), hiY = std::max({a.y, b.y, c.y});
    auto blocksAt = [&](int p, const Vector2& q) {
        if (q.x < loX || q.x > hiX || q.y < loY || q.y > hiY || p == u || p == v || p == w) {
            return false;
        }
        const double e1 = Cross(b, c, q), e2 = Cross(c, a, q), e3 = Cross(a, b, q);
        return strict ? (e1 > 0 && e2 > 0 && e3 > 0) : (e1 >= 0 && e2 >= 0 && e3 >= 0);
    };
    auto blocks = [&](int p) { return blocksAt(p, points_[p]); };
    const int x0 = GridCell(loX, minX_, invCellW_, gridSize_);
    const int x1 = GridCell(hiX, minX_, invCellW_, gridSize_);
    const int y0 = GridCell(loY, minY_, invCellH_, gridSize_);
    const int y1 = GridCell(hiY, minY_, invCellH_, gridSize_);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > static_cast<int>(live_.size())) {
        for (int p : live_) {
            if (blocks(p)) {
                return false;
            }
        }
        return true;
    }
    // Row by row, only the cells under the triangle itself: a thin ear lying across the grid
    // (a star's spike) covers few of the cells of its box. Each row's slab is widened a little
    // so that a corner on the triangle's edge is never missed by rounding; within the slab the
    // triangle spans the x of its edges at the slab's bounds and of its middle corner.
    // The corners from lowest to highest: the long edge runs from lo to hi, the short chain
    // through mid. x along an edge at height y is x0 + (y - y0) * dx/dy.
    const Vector2* lo = &a;
    const Vector2* mid = &b;
    const Vector2* hi = &c;
    if (mid->y < lo->y) std::swap(lo, mid);
    if (hi->y < mid->y) std::swap(mid, hi);
    if (mid->y < lo->y) std::swap(lo, mid);
    auto inverseSlope = [](const Vector2& p, const Vector2& q) { return q.y != p.y ? (q.x - p.x) / (q.y - p.y) : 0.0f; };
    const float longSlope = inverseSlope(*lo, *hi), lowSlope = inverseSlope(*lo, *mid), highSlope = inverseSlope(*mid, *hi);
    auto longX = [&](float y) { return lo->x + (y - lo->y) * longSlope; };
    auto shortX = [&](float y) { return y <= mid->y ? lo->x + (y - lo->y) * lowSlope : mid->x + (y - mid->y) * highSlope; };
    const float marginY = 0.01f * cellH_, marginX = 0.01f * cellW_;
    for (int y = y0; y <= y1; ++y) {
        const float slabLo = std::max(loY, y == y0 ? loY : minY_ + static_cast<float>(y) * cellH_ - marginY);
        const float slabHi = std::min(hiY, y == y1 ? hiY : minY_ + static_cast<float>(y + 1) * cellH_ + marginY);
        if (slabLo > slabHi) {
            continue;
        }
        float rowLo = std::min({longX(slabLo), longX(slabHi), shortX(slabLo), shortX(slabHi)});
        float rowHi = std::max({longX(slabLo), longX(slabHi), shortX(slabLo), shortX(slabHi)});
        if (mid->y >= slabLo && mid->y <= slabHi) {
            rowLo = std::min(rowLo, mid->x);
            rowHi = std::max(rowHi, mid->x);
        }
        if (lo->y == hi->y) {  // flat: the whole triangle lies in this row
            rowLo = loX;
            rowHi = hiX;
        }
        if (rowLo > rowHi) {
            continue;
        }
        const int rx0 = std::max(x0, GridCell(rowLo - marginX, minX_, invCellW_, gridSize_));
        const int rx1 = std::min(x1, GridCell(rowHi + marginX, minX_, invCellW_, gridSize_));
        // Corners outside the row's part of the triangle (widened by the margin) cannot block.
        const float keepLo = rowLo - marginX, keepHi = rowHi + marginX;
        for (int x = rx0; x <= rx1; ++x) {
            const int cell = y * gridSize_ + x;
            const int begin = cellStart_[cell], end = begin + cellCount_[cell];
            for (int s = begin; s < end; ++s) {
                const Vector2& q = cellPoints_[s];
                if (q.x < keepLo || q.x > keepHi) {
                    continue;
                }
                if (blocksAt(cellItems_[s], q)) {
                    return false;
                }
            }
        }
    }
    return true;
}

std::vector<int> Triangulator::Triangulate(std::span<const Vector2> given) {
    lastError_.clear();
    lastUsedSweep_ = false;
    std::vector<int> indices;
    if (given.size() > maxPoints_) {
        lastError_ = Join({"outline has ", std::to_string(given.size()), " points, more than the ",
                           std::to_string(maxPoints_), " allowed"});
        Warn(Join({"[Triangulator.Triangulate] no floor: ", lastError_}));
        return indices;
    }
    // Plan data often repeats a point (the closing corner, or a point entered twice): such a
    // repeat is no corner. Drop consecutive repeats and a closing repeat; the triangles still
    // index the given points.
    kept_.clear();
    for (int i = 0; i < static_cast<int>(given.size()); ++i) {
        if (kept_.empty() || !(given[i] == given[kept_.back()])) {
            kept_.push_back(i);
        }
    }
    while (kept_.size() > 1 && given[kept_.back()] == given[kept_.front()]) {
        kept_.pop_back();
    }
    const bool cleaned = kept_.size() != given.size();
    if (cleaned) {
        cleaned_.clear();
        for (int i : kept_) {
            cleaned_.push_back(given[i]);
        }
    }
    std::span<const Vector2> points = cleaned ? std::span<const Vector2>(cleaned_) : given;
    const int n = static_cast<int>(points.size());
    double area = 0;
    for (int p = n - 1, q = 0; q < n; p = q++) {
        area += double(points[p].x) * points[q].y - double(points[q].x) * points[p].y;
    }
    // Large outlines are cut into monotone pieces by the crossing check's own sweep.
    cutting_ = static_cast<size_t>(n) >= sweepFrom_ && area != 0;
    counterClockwise_ = area > 0;
    cutOk_ = false;
    if (!CheckSimple(points)) {
        Warn(Join({"[Triangulator.Triangulate] no floor: ", lastError_}));
        return indices;
    }
    points_.assign(points.begin(), points.end());
    if (area == 0) {
        lastError_ = "outline has no area";
        Warn(Join({"[Triangulator.Triangulate] no floor: ", lastError_}));
        return indices;
    }
    // Ring in counter-clockwise order: as given when the area is positive, else reversed.
    auto at = [&](int k) { return area > 0 ? k : n - 1 - k; };
    prev_.resize(n);
    next_.resize(n);
    for (int k = 0; k < n; ++k) {
        next_[at(k)] = at(k + 1 == n ? 0 : k + 1);
        prev_[at(k)] = at(k == 0 ? n - 1 : k - 1);
    }
    auto finish = [&](std::vector<int>& triangles) {
        std::reverse(triangles.begin(), triangles.end());
        if (cleaned) {
            for (int& index : triangles) {
                index = kept_[index];
            }
        }
    };
    if (static_cast<size_t>(n) >= sweepFrom_) {
        indices.reserve(static_cast<size_t>(n - 2) * 3);
        if (cutOk_ && TriangulateBySweep(indices) && CoversArea(indices, std::fabs(area))) {
            lastUsedSweep_ = true;
            finish(indices);
            return indices;
        }
        Platform::Log::Debug(Join({"[Triangulator.Triangulate] sweep gave no clean cover of ", std::to_string(n),
                                   " corners; ear clipping instead"}));
        indices.clear();
    }
    blocker_.resize(n);
    for (int i = 0; i < n; ++i) {
        blocker_[i] = Corner(prev_[i], i, next_[i]) > 0 ? 0 : 1;
    }
    BuildBlockerGrid();

    indices.reserve(static_cast<size_t>(n - 2) * 3);
    int nv = n;
    int count = 2 * nv;
    int tip = at(0);
    bool strict = false;
    while (nv > 2) {
        if (count <= 0) {
            if (strict) {
                lastError_ = Join({"no ear found with ", std::to_string(nv), " corners left"});
                Warn(Join({"[Triangulator.Triangulate] incomplete floor: ", lastError_}));
                break;
            }
            // Corners touching a candidate ear's edge blocked every ear; try again ignoring them.
            strict = true;
            count = 2 * nv;
        }
        --count;
        const int u = prev_[tip], w = next_[tip];
        if (blocker_[tip] || !IsEar(u, tip, w, strict)) {
            tip = w;
            continue;
        }
        indices.push_back(u);
        indices.push_back(tip);
        indices.push_back(w);
        if (blocker_[tip]) {
            RemoveBlocker(tip);
        }
        next_[u] = w;
        prev_[w] = u;
        --nv;
        count = 2 * nv;
        strict = false;
        if (blocker_[u] && Corner(prev_[u], u, w) > 0) {
            RemoveBlocker(u);
        }
        if (blocker_[w] && Corner(u, w, next_[w]) > 0) {
            RemoveBlocker(w);
        }
        tip = next_[w];
    }
    finish(indices);
    return indices;
}

// Counter-clockwise (or flat) triangles whose areas add up to the outline's.
bool Triangulator::CoversArea(const std::vector<int>& indices, double doubleArea) const {
    if (indices.size() != 3 * (points_.size() - 2)) {
        return false;
    }
    double total = 0;
    for (size_t i = 0; i < indices.size(); i += 3) {
        const double a = Corner(indices[i], indices[i + 1], indices[i + 2]);
        if (a < 0) {
            return false;
        }
        total += a;
    }
    return std::fabs(total - doubleArea) <= 1e-7 * doubleArea;
}
