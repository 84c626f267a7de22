#include "geometry/Triangulator.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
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

std::string PointText(const Vector2& p) { return Join({"(", std::to_string(p.x), ", ", std::to_string(p.y), ")"}); }

}  // namespace

double Triangulator::Corner(int u, int v, int w) const { return Cross(points_[u], points_[v], points_[w]); }

bool Triangulator::CheckSimple(std::span<const Vector2> points) {
    const int n = static_cast<int>(points.size());
    if (n < 3) {
        lastError_ = Join({"outline has ", std::to_string(n), " points, needs at least 3"});
        return false;
    }
    float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (int i = 0; i < n; ++i) {
        const Vector2& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            lastError_ = Join({"outline point ", std::to_string(i), " is not a finite number"});
            return false;
        }
        if (p == points[i + 1 == n ? 0 : i + 1]) {
            lastError_ = Join({"outline repeats point ", PointText(p)});
            return false;
        }
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Edges bucketed by a grid; a pair is tested once, in the cell holding the lower corner of
    // the overlap of the two edges' boxes (edges within one cell can only meet there).
    const int g = std::clamp(static_cast<int>(2 * std::sqrt(static_cast<double>(n))), 1, 256);
    const float cw = (maxX - minX) / g > 0 ? (maxX - minX) / g : 1.0f;
    const float ch = (maxY - minY) / g > 0 ? (maxY - minY) / g : 1.0f;
    const float invW = 1.0f / cw, invH = 1.0f / ch;
    auto cellX = [&](float x) { return std::clamp(static_cast<int>((x - minX) * invW), 0, g - 1); };
    auto cellY = [&](float y) { return std::clamp(static_cast<int>((y - minY) * invH), 0, g - 1); };
    auto after = [n](int i) { return i + 1 == n ? 0 : i + 1; };
    edgeBox_.resize(n);
    edgeCellStart_.assign(static_cast<size_t>(g) * g + 1, 0);
    edgeCells_.clear();  // the cells holding some edge, so that empty ones are not walked
    for (int i = 0; i < n; ++i) {
        const Vector2& a = points[i];
        const Vector2& b = points[after(i)];
        EdgeBox& box = edgeBox_[i];
        box.loX = std::min(a.x, b.x), box.hiX = std::max(a.x, b.x);
        box.loY = std::min(a.y, b.y), box.hiY = std::max(a.y, b.y);
        box.x0 = cellX(box.loX), box.x1 = cellX(box.hiX), box.y0 = cellY(box.loY), box.y1 = cellY(box.hiY);
        for (int y = box.y0; y <= box.y1; ++y) {
            for (int x = box.x0; x <= box.x1; ++x) {
                if (edgeCellStart_[y * g + x + 1]++ == 0) {
                    edgeCells_.push_back(y * g + x);
                }
            }
        }
    }
    for (size_t c = 1; c < edgeCellStart_.size(); ++c) {
        edgeCellStart_[c] += edgeCellStart_[c - 1];
    }
    edgeCellItems_.resize(edgeCellStart_.back());
    edgeCellFill_.assign(edgeCellStart_.begin(), edgeCellStart_.end() - 1);
    for (int i = 0; i < n; ++i) {
        const EdgeBox& box = edgeBox_[i];
        for (int y = box.y0; y <= box.y1; ++y) {
            for (int x = box.x0; x <= box.x1; ++x) {
                edgeCellItems_[edgeCellFill_[y * g + x]++] = i;
            }
        }
    }
    for (int cell : edgeCells_) {
        const int begin = edgeCellStart_[cell], end = edgeCellStart_[cell + 1];
        if (end - begin < 2) {
            continue;
        }
        for (int s = begin; s < end; ++s) {
            const int i = edgeCellItems_[s];
            const EdgeBox& bi = edgeBox_[i];
            const bool iSingle = bi.x0 == bi.x1 && bi.y0 == bi.y1;
            for (int t = s + 1; t < end; ++t) {
                const int j = edgeCellItems_[t];
                const EdgeBox& bj = edgeBox_[j];
                if (bi.loX > bj.hiX || bj.loX > bi.hiX || bi.loY > bj.hiY || bj.loY > bi.hiY) {
                    continue;
                }
                if (!(iSingle && bj.x0 == bj.x1 && bj.y0 == bj.y1) &&
                    cellY(std::max(bi.loY, bj.loY)) * g + cellX(std::max(bi.loX, bj.loX)) != cell) {
                    continue;
                }
                const Vector2& a = points[i];
                const Vector2& b = points[after(i)];
                const Vector2& c = points[j];
                const Vector2& d = points[after(j)];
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
                        return false;
                    }
                    continue;
                }
                if (SegmentsTouch(a, b, c, d)) {
                    if (a == c || a == d || b == c || b == d) {
                        lastError_ = Join({"outline repeats point ", PointText(a == c || a == d ? a : b)});
                    } else {
                        lastError_ = Join({"outline edges ", std::to_string(i), " and ", std::to_string(j), " cross"});
                    }
                    return false;
                }
            }
        }
    }
    return true;
}

void Triangulator::BuildBlockerGrid() {
    const int n = static_cast<int>(points_.size());
    int blockers = 0;
    float minX = points_[0].x, maxX = minX, minY = points_[0].y, maxY = minY;
    for (int i = 0; i < n; ++i) {
        minX = std::min(minX, points_[i].x);
        maxX = std::max(maxX, points_[i].x);
        minY = std::min(minY, points_[i].y);
        maxY = std::max(maxY, points_[i].y);
        blockers += blocker_[i] ? 1 : 0;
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
            const int x = std::clamp(static_cast<int>((points_[i].x - minX_) * invCellW_), 0, gridSize_ - 1);
            const int y = std::clamp(static_cast<int>((points_[i].y - minY_) * invCellH_), 0, gridSize_ - 1);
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
    for (int i : live_) {
        const int cell = cellOf_[i];
        posInCell_[i] = cellStart_[cell] + cellCount_[cell];
        cellItems_[posInCell_[i]] = i;
        ++cellCount_[cell];
    }
}

void Triangulator::RemoveBlocker(int v) {
    blocker_[v] = 0;
    const int cell = cellOf_[v];
    const int last = cellItems_[cellStart_[cell] + --cellCount_[cell]];
    cellItems_[posInCell_[v]] = last;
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
    auto blocks = [&](int p) {
        const Vector2& q = points_[p];
        if (q.x < loX || q.x > hiX || q.y < loY || q.y > hiY || p == u || p == v || p == w) {
            return false;
        }
        const double e1 = Cross(b, c, q), e2 = Cross(c, a, q), e3 = Cross(a, b, q);
        return strict ? (e1 > 0 && e2 > 0 && e3 > 0) : (e1 >= 0 && e2 >= 0 && e3 >= 0);
    };
    const int x0 = std::clamp(static_cast<int>((loX - minX_) * invCellW_), 0, gridSize_ - 1);
    const int x1 = std::clamp(static_cast<int>((hiX - minX_) * invCellW_), 0, gridSize_ - 1);
    const int y0 = std::clamp(static_cast<int>((loY - minY_) * invCellH_), 0, gridSize_ - 1);
    const int y1 = std::clamp(static_cast<int>((hiY - minY_) * invCellH_), 0, gridSize_ - 1);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > static_cast<int>(live_.size())) {
        for (int p : live_) {
            if (blocks(p)) {
                return false;
            }
        }
        return true;
    }
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const int cell = y * gridSize_ + x;
            const int begin = cellStart_[cell], end = begin + cellCount_[cell];
            for (int s = begin; s < end; ++s) {
                if (blocks(cellItems_[s])) {
                    return false;
                }
            }
        }
    }
    return true;
}

std::vector<int> Triangulator::Triangulate(std::span<const Vector2> points) {
    lastError_.clear();
    std::vector<int> indices;
    if (!CheckSimple(points)) {
        Platform::Log::Warning(Join({"[Triangulator.Triangulate] no floor: ", lastError_}));
        return indices;
    }
    const int n = static_cast<int>(points.size());
    points_.assign(points.begin(), points.end());
    double area = 0;
    for (int p = n - 1, q = 0; q < n; p = q++) {
        area += double(points_[p].x) * points_[q].y - double(points_[q].x) * points_[p].y;
    }
    if (area == 0) {
        lastError_ = "outline has no area";
        Platform::Log::Warning(Join({"[Triangulator.Triangulate] no floor: ", lastError_}));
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
                Platform::Log::Warning(Join({"[Triangulator.Triangulate] incomplete floor: ", lastError_}));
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
    std::reverse(indices.begin(), indices.end());
    return indices;
}
