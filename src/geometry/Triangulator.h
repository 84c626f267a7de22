#pragma once
// Ear-clipping triangulation of a simple polygon (a room's floor or ceiling outline).
//
// Triangulate returns indices into the given points, three per triangle, each triangle running
// clockwise in the (x, y) plane of the input, whichever way the outline runs. For an outline in
// the scene's x-z plane ((x, z) passed as (x, y)) the triangles are front-facing from above.
// Consecutive repeats of a point (and a last point repeating the first) are dropped first; the
// triangles index the given points all the same. Outlines that are not simple polygons then
// give no triangles and one log line: fewer than three points, a point repeated elsewhere,
// edges that cross, touch or fold back, no area at all, or more points than MaxPoints().
// The crossing check is a sweep, O(n log n) whatever the shape.
//
// Only reflex (and straight) corners can block an ear, so the ear test looks just at those,
// through a grid over the outline; the working buffers are kept between calls. Outlines of
// SweepFrom() corners or more are cut into monotone pieces instead, by the crossing check's
// own sweep in the same pass, O(n log n) whatever the shape (ear clipping slows on long thin
// ears through crowds of corners); should that ever fail its own check of the result, the ear
// clipper takes over.
// An instance is used from one thread at a time.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "geometry/OutlineSettings.h"
#include "geometry/TriangulatorSweepTree.h"
#include "platform/Math.h"

class Triangulator {
public:
    Triangulator();
    // With its own cap, and without log lines when logging is false (LastError still tells).
    Triangulator(size_t maxPoints, bool logging);
    std::vector<int> Triangulate(std::span<const Platform::Vector2> points);

    // Why the last Triangulate gave no triangles (empty after a success).
    const std::string& LastError() const { return lastError_; }

    // The most points an outline may have; more are refused (the outline-points setting,
    // OutlineSettings::maxOutlinePoints).
    size_t MaxPoints() const { return maxPoints_; }
    void SetMaxPoints(size_t maxPoints) { maxPoints_ = maxPoints; }

    // Outlines with at least this many corners go through the sweep (default 64).
    size_t SweepFrom() const { return sweepFrom_; }
    void SetSweepFrom(size_t corners) { sweepFrom_ = corners; }
    // Whether the last Triangulate's triangles came from the sweep.
    bool LastUsedSweep() const { return lastUsedSweep_; }

private:
    bool CheckSimple(std::span<const Platform::Vector2> points);
    void BuildBlockerGrid();
    bool IsEar(int u, int v, int w, bool strict) const;
    double Corner(int u, int v, int w) const;
    bool CoversArea(const std::vector<int>& indices, double doubleArea) const;

    std::vector<Platform::Vector2> points_;  // the points of the current call
    std::string lastError_;
    size_t maxPoints_;
    bool logging_ = true;
    void Warn(const std::string& line) const;
    std::vector<int> kept_;                   // given index of each point after dropping repeats
    std::vector<Platform::Vector2> cleaned_;  // the given points without repeats

    // Working ring (positions into points_).
    std::vector<int> prev_, next_;
    std::vector<char> blocker_;  // reflex or straight corner still in the ring

    // Blocker corners bucketed by a uniform grid over the outline's box; a cell's live items
    // are cellItems_[cellStart_[c] .. cellStart_[c] + cellCount_[c]). The live blockers are
    // also listed in live_, so a large ear with few blockers left does not walk many cells.
    int gridSize_ = 1;
    float minX_ = 0, minY_ = 0, cellW_ = 1, cellH_ = 1, invCellW_ = 1, invCellH_ = 1;
    std::vector<int> cellStart_, cellCount_, cellItems_, cellOf_, posInCell_;
    std::vector<Platform::Vector2> cellPoints_;  // the point of each cell item, beside it in memory
    std::vector<int> live_, posInLive_;
    void RemoveBlocker(int v);

    // Monotone pieces (TriangulatorSweep.cpp).
    size_t sweepFrom_ = 64;
    bool lastUsedSweep_ = false;
    bool cutting_ = false;           // the crossing check's sweep also cuts monotone pieces
    bool counterClockwise_ = true;   // the outline's turn (its area's sign)
    bool cutOk_ = false;             // the cut found every diagonal
    // below: the edge cut by the sweep just below the corner (-1: none).
    bool CutAt(int corner, std::span<const Platform::Vector2> points, int below);
    bool TriangulateBySweep(std::vector<int>& indices);
    bool TriangulateMonotonePiece(std::vector<int>& indices);
    std::vector<int> ring_, helper_, adjStart_, adj_, adjFill_, piece_;
    std::vector<char> isMerge_, used_;
    std::vector<std::pair<int, int>> diagonals_, sorted_, stack_;

    // Sweep of the simplicity check; both sweeps keep the edges they cut in sweepTree_.
    bool SweepEdges(std::span<const Platform::Vector2> points);
    std::vector<int> order_;
    void SortBySweepOrder(std::span<const Platform::Vector2> points);
    struct SortItem {
        std::uint64_t key;
        int index;
    };
    std::vector<SortItem> sortItems_;
    std::vector<std::uint64_t> radixItems_, radixSpare_;  // x's bits, then the corner's number
    using SweepTree = TriangulatorSweepTree;
    SweepTree sweepTree_;
};
