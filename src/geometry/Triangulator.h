#pragma once
// Ear-clipping triangulation of a simple polygon (a room's floor or ceiling outline).
//
// Triangulate returns indices into the given points, three per triangle, each triangle running
// clockwise in the (x, y) plane of the input, whichever way the outline runs. For an outline in
// the scene's x-z plane ((x, z) passed as (x, y)) the triangles are front-facing from above.
// Outlines that are not simple polygons give no triangles and one log line: fewer than three
// points, a repeated point, edges that cross, touch or fold back, or no area at all.
//
// Only reflex (and straight) corners can block an ear, so the ear test looks just at those,
// through a grid over the outline; the working buffers are kept between calls.
// An instance is used from one thread at a time.
#include <span>
#include <string>
#include <vector>

#include "platform/Math.h"

class Triangulator {
public:
    std::vector<int> Triangulate(std::span<const Platform::Vector2> points);

    // Why the last Triangulate gave no triangles (empty after a success).
    const std::string& LastError() const { return lastError_; }

private:
    bool CheckSimple(std::span<const Platform::Vector2> points);
    void BuildBlockerGrid();
    bool IsEar(int u, int v, int w, bool strict) const;
    double Corner(int u, int v, int w) const;

    std::vector<Platform::Vector2> points_;  // the points of the current call
    std::string lastError_;

    // Working ring (positions into points_).
    std::vector<int> prev_, next_;
    std::vector<char> blocker_;  // reflex or straight corner still in the ring

    // Blocker corners bucketed by a uniform grid over the outline's box; a cell's live items
    // are cellItems_[cellStart_[c] .. cellStart_[c] + cellCount_[c]). The live blockers are
    // also listed in live_, so a large ear with few blockers left does not walk many cells.
    int gridSize_ = 1;
    float minX_ = 0, minY_ = 0, cellW_ = 1, cellH_ = 1, invCellW_ = 1, invCellH_ = 1;
    std::vector<int> cellStart_, cellCount_, cellItems_, cellOf_, posInCell_;
    std::vector<int> live_, posInLive_;
    void RemoveBlocker(int v);

    // Edge grid of the simplicity check.
    struct EdgeBox {
        float loX, hiX, loY, hiY;
        int x0, x1, y0, y1;  // cells covered
    };
    std::vector<EdgeBox> edgeBox_;
    std::vector<int> edgeCellStart_, edgeCellItems_, edgeCellFill_, edgeCells_;
};
