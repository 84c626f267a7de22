// Triangulation of large outlines by a sweep: the outline is cut into x-monotone pieces by
// diagonals (the crossing check's sweep meets each corner once, with the edges it cuts ordered
// by height, and CutAt adds the diagonals there), and each piece is triangulated with a stack
// in one pass. O(n log n) whatever the shape, where ear clipping spends time on long thin ears
// (a star's spikes cross the whole crowd of reflex corners at its centre).
#include "geometry/Triangulator.h"

#include <algorithm>
#include <cmath>

using Platform::Vector2;

namespace {

double Cross(const Vector2& a, const Vector2& b, const Vector2& c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Sweep order: by x, then y (a vertical edge counts as going on towards its upper end).
bool Before(const Vector2& a, const Vector2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

}  // namespace

// One corner of the monotone cut, met by the crossing check's sweep (de Berg et al., 3.2, turned
// a quarter: the sweep runs along x, so "left of" is "below"). Corners and edges are the outline's own numbers; an
// edge's helper is the corner last seen with the edge as the nearest one below it.
bool Triangulator::CutAt(int v, std::span<const Vector2> points, int below) {
    const int n = static_cast<int>(points.size());
    const Vector2& sweep = points[v];
    const int before = v == 0 ? n - 1 : v - 1, after = v + 1 == n ? 0 : v + 1;
    // Counter-clockwise neighbours, and the edges from prev to v and from v to next.
    const int prev = counterClockwise_ ? before : after, next = counterClockwise_ ? after : before;
    const int edgeIn = counterClockwise_ ? before : v, edgeOut = counterClockwise_ ? v : before;
    auto precedes = [](const Vector2& a, const Vector2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    const bool prevLater = precedes(sweep, points[prev]), nextLater = precedes(sweep, points[next]);
    const bool convex = Cross(points[prev], sweep, points[next]) > 0;
    auto diagonalToHelperIfMerge = [&](int e) {
        const int h = helper_[e];
        if (h >= 0 && isMerge_[h]) {
            diagonals_.push_back({v, h});
        }
    };
    if (prevLater && nextLater) {
        if (!convex) {  // split: joined to the corner last seen between its neighbours
            const int e = below;
            if (e < 0 || helper_[e] < 0) {
                return false;
            }
            diagonals_.push_back({v, helper_[e]});
            helper_[e] = v;
        }
        helper_[edgeOut] = v;
    } else if (!prevLater && !nextLater) {
        diagonalToHelperIfMerge(edgeIn);
        if (!convex) {  // merge
            isMerge_[v] = 1;
            const int e = below;
            if (e < 0) {
                return false;
            }
            diagonalToHelperIfMerge(e);
            helper_[e] = v;
        }
    } else if (!prevLater) {  // the inside is above: the chain goes on from prev to next
        diagonalToHelperIfMerge(edgeIn);
        helper_[edgeOut] = v;
    } else {  // the inside is below
        const int e = below;
        if (e < 0) {
            return false;
        }
        diagonalToHelperIfMerge(e);
        helper_[e] = v;
    }
    return true;
}

// The pieces between the outline's edges and the diagonals of the cut, each triangulated.
bool Triangulator::TriangulateBySweep(std::vector<int>& indices) {
    const int n = static_cast<int>(points_.size());
    const std::vector<Vector2>& p = points_;
    // ring_[k]: the k-th corner counter-clockwise; edge k runs from ring_[k] to ring_[k + 1].
    ring_.resize(n);
    int start = 0;
    for (int k = 0; k < n; ++k) {
        ring_[k] = start;
        start = next_[start];
    }
    auto ringNext = [n](int k) { return k + 1 == n ? 0 : k + 1; };

    // The pieces: walk the faces of the outline's edges and the diagonals, each corner's
    // neighbours sorted counter-clockwise; from a half-edge a->b the face goes on to the neighbour
    // of b just before a.
    adjStart_.assign(static_cast<size_t>(n) + 1, 0);
    for (int v = 0; v < n; ++v) {
        adjStart_[v + 1] = 2;
    }
    for (const auto& d : diagonals_) {
        ++adjStart_[d.first + 1];
        ++adjStart_[d.second + 1];
    }
    for (int v = 0; v < n; ++v) {
        adjStart_[v + 1] += adjStart_[v];
    }
    adj_.assign(adjStart_[n], -1);
    adjFill_.assign(adjStart_.begin(), adjStart_.end() - 1);
    for (int k = 0; k < n; ++k) {
        const int a = ring_[k], b = ring_[ringNext(k)];
        adj_[adjFill_[a]++] = b;
        adj_[adjFill_[b]++] = a;
    }
    for (const auto& d : diagonals_) {
        adj_[adjFill_[d.first]++] = d.second;
        adj_[adjFill_[d.second]++] = d.first;
    }
    for (int v = 0; v < n; ++v) {
        const int begin = adjStart_[v], end = adjStart_[v + 1];
        if (end - begin <= 2) {
            continue;
        }
        const Vector2 c = p[v];
        auto half = [&](int q) {
            const double dx = double(p[q].x) - c.x, dy = double(p[q].y) - c.y;
            return dx < 0 || (dx == 0 && dy > 0) ? 0 : 1;
        };
        std::sort(adj_.begin() + begin, adj_.begin() + end, [&](int a, int b) {
            const int ha = half(a), hb = half(b);
            if (ha != hb) {
                return ha < hb;
            }
            return Cross(c, p[a], p[b]) > 0;
        });
    }
    // Half-edge v -> adj_[s] is slot s; used_ marks the walked ones.
    used_.assign(adj_.size(), 0);
    auto slotOf = [&](int from, int to) {
        for (int s = adjStart_[from]; s < adjStart_[from + 1]; ++s) {
            if (adj_[s] == to) {
                return s;
            }
        }
        return -1;
    };
    // Slots that face the inside: the outline's edges counter-clockwise, and both ways along
    // each diagonal.
    auto walk = [&](int from, int to) -> bool {
        int s = slotOf(from, to);
        if (s < 0 || used_[s]) {
            return true;
        }
        piece_.clear();
        int a = from, b = to;
        while (!used_[s]) {
            used_[s] = 1;
            piece_.push_back(a);
            const int back = slotOf(b, a);
            const int begin = adjStart_[b], end = adjStart_[b + 1];
            const int nextSlot = back == begin ? end - 1 : back - 1;
            a = b;
            b = adj_[nextSlot];
            s = slotOf(a, b);
            if (piece_.size() > static_cast<size_t>(n)) {
                return false;
            }
        }
        return TriangulateMonotonePiece(indices);
    };
    for (int k = 0; k < n; ++k) {
        if (!walk(ring_[k], ring_[ringNext(k)])) {
            return false;
        }
    }
    for (const auto& d : diagonals_) {
        if (!walk(d.first, d.second) || !walk(d.second, d.first)) {
            return false;
        }
    }
    return true;
}

// An x-monotone piece, counter-clockwise in piece_: its corners merged into sweep order from
// its two chains, then a stack of corners not yet cut off (de Berg et al., 3.3, turned a
// quarter: their "top" is the piece's first corner in sweep order, "bottom" its last).
bool Triangulator::TriangulateMonotonePiece(std::vector<int>& indices) {
    const int m = static_cast<int>(piece_.size());
    if (m < 3) {
        return m == 0;
    }
    const std::vector<Vector2>& p = points_;
    int top = 0, bottom = 0;
    for (int i = 1; i < m; ++i) {
        if (Before(p[piece_[i]], p[piece_[top]])) top = i;
        if (Before(p[piece_[bottom]], p[piece_[i]])) bottom = i;
    }
    // Counter-clockwise from the first corner the lower chain (0) runs on to the last; the upper
    // chain (1) runs from the last back to the first.
    sorted_.clear();
    int l = top + 1 == m ? 0 : top + 1, r = top == 0 ? m - 1 : top - 1;
    sorted_.push_back({piece_[top], 0});
    while (static_cast<int>(sorted_.size()) < m) {
        const int lv = piece_[l], rv = piece_[r];
        // The bottom belongs to both chains; take it last.
        if (l != bottom && (r == bottom || Before(p[lv], p[rv]))) {
            sorted_.push_back({lv, 0});
            l = l + 1 == m ? 0 : l + 1;
        } else if (r != bottom) {
            sorted_.push_back({rv, 1});
            r = r == 0 ? m - 1 : r - 1;
        } else {
            sorted_.push_back({piece_[bottom], 0});
        }
    }
    auto emit = [&](int a, int b, int c) {
        if (Cross(p[a], p[b], p[c]) < 0) {
            std::swap(b, c);
        }
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    };
    stack_.clear();
    stack_.push_back(sorted_[0]);
    stack_.push_back(sorted_[1]);
    for (int j = 2; j < m - 1; ++j) {
        const auto u = sorted_[j];
        if (u.second != stack_.back().second) {
            for (size_t t = stack_.size() - 1; t > 0; --t) {
                emit(u.first, stack_[t].first, stack_[t - 1].first);
            }
            const auto last = stack_.back();
            stack_.clear();
            stack_.push_back(last);
            stack_.push_back(u);
        } else {
            auto last = stack_.back();
            stack_.pop_back();
            while (!stack_.empty()) {
                const auto t = stack_.back();
                // Lower chain: t, last, u run counter-clockwise; upper chain: u, last, t.
                const double turn = u.second == 0 ? Cross(p[t.first], p[last.first], p[u.first])
                                                  : Cross(p[u.first], p[last.first], p[t.first]);
                if (!(turn > 0)) {
                    break;
                }
                emit(u.first, last.first, t.first);
                last = t;
                stack_.pop_back();
            }
            stack_.push_back(last);
            stack_.push_back(u);
        }
    }
    const int u = sorted_[m - 1].first;
    for (size_t t = stack_.size() - 1; t > 0; --t) {
        emit(u, stack_[t].first, stack_[t - 1].first);
    }
    return true;
}
