#pragma once
// The sweeps' ordered set of the edges the sweep line cuts: a red-black tree whose node for edge e
// is slot e of one array, so that an edge needs no allocation and no handle, and the tree's
// working set stays small (a star's sweep holds half its edges at once; std::set's nodes of
// three pointers beside the key, spread over a buffer of their own, fell out of the core's cache
// at 5,000 corners). Each node keeps the edge's ends and slope, the one thing an order
// comparison reads, and its neighbours in the order, so that the sweep's many steps to a
// neighbour read one node instead of walking the tree (at 5,000 corners those walks missed the
// cache on most steps). The order is given by the caller at each search, as less(a, b) on edge
// numbers; where the caller knows an edge's neighbour it inserts it beside that one.
#include <cstdint>
#include <vector>

#include "platform/Math.h"

class TriangulatorSweepTree {
public:
    struct Node {
        Platform::Vector2 a, b;  // the edge's ends, the one met first by the sweep in a
        double slope;
        int left, right, parent;
        int before, after;  // the neighbours in the order (-1: none), kept beside the links
        std::int8_t red, in;
    };

    // n edges, none in the tree; the caller then gives each edge its ends and slope (Set).
    void Reset(int n) {
        nil_ = n;
        nodes_.resize(static_cast<size_t>(n) + 1);
        Node& nil = nodes_[n];
        nil.left = nil.right = nil.parent = n;
        nil.red = 0;
        nil.in = 0;
        root_ = n;
    }
    // Edge e, not in the tree, with its ends (the one met first by the sweep in a) and slope.
    void Set(int e, const Platform::Vector2& a, const Platform::Vector2& b, double slope) {
        Node& node = nodes_[e];
        node.a = a;
        node.b = b;
        node.slope = slope;
        node.red = 0;
        node.in = 0;
    }
    Node& Edge(int e) { return nodes_[e]; }
    const Node& Edge(int e) const { return nodes_[e]; }
    bool Contains(int e) const { return nodes_[e].in != 0; }

    template <class Less>
    void Insert(int z, const Less& less) {
        int y = nil_, x = root_;
        bool goLeft = false;
        while (x != nil_) {
            y = x;
            goLeft = less(z, x);
            x = goLeft ? nodes_[x].left : nodes_[x].right;
        }
        Attach(z, y, goLeft);
    }

    void Erase(int z) {
        if (!nodes_[z].in) {
            return;
        }
        nodes_[z].in = 0;
        {
            const int b = nodes_[z].before, a = nodes_[z].after;
            if (b >= 0) nodes_[b].after = a;
            if (a >= 0) nodes_[a].before = b;
        }
        int y = z, x;
        bool yWasRed = nodes_[y].red;
        if (nodes_[z].left == nil_) {
            x = nodes_[z].right;
            Transplant(z, x);
        } else if (nodes_[z].right == nil_) {
            x = nodes_[z].left;
            Transplant(z, x);
        } else {
            y = Minimum(nodes_[z].right);
            yWasRed = nodes_[y].red;
            x = nodes_[y].right;
            if (nodes_[y].parent == z) {
                nodes_[x].parent = y;
            } else {
                Transplant(y, x);
                nodes_[y].right = nodes_[z].right;
                nodes_[nodes_[y].right].parent = y;
            }
            Transplant(z, y);
            nodes_[y].left = nodes_[z].left;
            nodes_[nodes_[y].left].parent = y;
            nodes_[y].red = nodes_[z].red;
        }
        if (!yWasRed) {
            EraseFixup(x);
        }
        nodes_[nil_].parent = nil_;
        nodes_[nil_].red = 0;
    }

    // The edge just before / after e (in the tree) in the order, -1 at either end.
    int Prev(int e) const { return nodes_[e].before; }
    int Next(int e) const { return nodes_[e].after; }
    // Edge z put just after edge p in the order (p = -1: first), or just before edge q (q = -1:
    // last), where the caller knows it belongs: no comparisons.
    void InsertAfter(int z, int p) {
        if (p < 0) {
            if (root_ == nil_) {
                Attach(z, nil_, false);
            } else {
                Attach(z, Minimum(root_), true);
            }
        } else if (nodes_[p].right == nil_) {
            Attach(z, p, false);
        } else {
            Attach(z, Minimum(nodes_[p].right), true);
        }
    }
    void InsertBefore(int z, int q) {
        if (q < 0) {
            if (root_ == nil_) {
                Attach(z, nil_, false);
            } else {
                Attach(z, Maximum(root_), false);
            }
        } else if (nodes_[q].left == nil_) {
            Attach(z, q, true);
        } else {
            Attach(z, Maximum(nodes_[q].left), false);
        }
    }

private:
    // z as a new leaf under y (nil_: the root), on its left or right, and the tree rebalanced.
    void Attach(int z, int y, bool onLeft) {
        Node& node = nodes_[z];
        node.parent = y;
        node.left = node.right = nil_;
        node.red = 1;
        node.in = 1;
        if (y == nil_) {
            root_ = z;
            node.before = node.after = -1;
        } else if (onLeft) {
            nodes_[y].left = z;
            node.after = y;
            node.before = nodes_[y].before;
        } else {
            nodes_[y].right = z;
            node.before = y;
            node.after = nodes_[y].after;
        }
        if (node.before >= 0) nodes_[node.before].after = z;
        if (node.after >= 0) nodes_[node.after].before = z;
        InsertFixup(z);
    }
    int Minimum(int x) const {
        while (nodes_[x].left != nil_) {
            x = nodes_[x].left;
        }
        return x;
    }
    int Maximum(int x) const {
        while (nodes_[x].right != nil_) {
            x = nodes_[x].right;
        }
        return x;
    }
    void Transplant(int u, int v) {
        const int p = nodes_[u].parent;
        if (p == nil_) {
            root_ = v;
        } else if (u == nodes_[p].left) {
            nodes_[p].left = v;
        } else {
            nodes_[p].right = v;
        }
        nodes_[v].parent = p;
    }
    void RotateLeft(int x) {
        const int y = nodes_[x].right;
        nodes_[x].right = nodes_[y].left;
        if (nodes_[y].left != nil_) {
            nodes_[nodes_[y].left].parent = x;
        }
        Transplant(x, y);
        nodes_[y].left = x;
        nodes_[x].parent = y;
    }
    void RotateRight(int x) {
        const int y = nodes_[x].left;
        nodes_[x].left = nodes_[y].right;
        if (nodes_[y].right != nil_) {
            nodes_[nodes_[y].right].parent = x;
        }
        Transplant(x, y);
        nodes_[y].right = x;
        nodes_[x].parent = y;
    }
    void InsertFixup(int z) {
        while (nodes_[nodes_[z].parent].red) {
            const int p = nodes_[z].parent, g = nodes_[p].parent;
            if (p == nodes_[g].left) {
                const int u = nodes_[g].right;
                if (nodes_[u].red) {
                    nodes_[p].red = nodes_[u].red = 0;
                    nodes_[g].red = 1;
                    z = g;
                    continue;
                }
                if (z == nodes_[p].right) {
                    z = p;
                    RotateLeft(z);
                }
                const int p2 = nodes_[z].parent, g2 = nodes_[p2].parent;
                nodes_[p2].red = 0;
                nodes_[g2].red = 1;
                RotateRight(g2);
            } else {
                const int u = nodes_[g].left;
                if (nodes_[u].red) {
                    nodes_[p].red = nodes_[u].red = 0;
                    nodes_[g].red = 1;
                    z = g;
                    continue;
                }
                if (z == nodes_[p].left) {
                    z = p;
                    RotateRight(z);
                }
                const int p2 = nodes_[z].parent, g2 = nodes_[p2].parent;
                nodes_[p2].red = 0;
                nodes_[g2].red = 1;
                RotateLeft(g2);
            }
        }
        nodes_[root_].red = 0;
    }
    void EraseFixup(int x) {
        while (x != root_ && !nodes_[x].red) {
            const int p = nodes_[x].parent;
            if (x == nodes_[p].left) {
                int w = nodes_[p].right;
                if (nodes_[w].red) {
                    nodes_[w].red = 0;
                    nodes_[p].red = 1;
                    RotateLeft(p);
                    w = nodes_[p].right;
                }
                if (!nodes_[nodes_[w].left].red && !nodes_[nodes_[w].right].red) {
                    nodes_[w].red = 1;
                    x = p;
                } else {
                    if (!nodes_[nodes_[w].right].red) {
                        nodes_[nodes_[w].left].red = 0;
                        nodes_[w].red = 1;
                        RotateRight(w);
                        w = nodes_[p].right;
                    }
                    nodes_[w].red = nodes_[p].red;
                    nodes_[p].red = 0;
                    nodes_[nodes_[w].right].red = 0;
                    RotateLeft(p);
                    x = root_;
                }
            } else {
                int w = nodes_[p].left;
                if (nodes_[w].red) {
                    nodes_[w].red = 0;
                    nodes_[p].red = 1;
                    RotateRight(p);
                    w = nodes_[p].left;
                }
                if (!nodes_[nodes_[w].right].red && !nodes_[nodes_[w].left].red) {
                    nodes_[w].red = 1;
                    x = p;
                } else {
                    if (!nodes_[nodes_[w].left].red) {
                        nodes_[nodes_[w].right].red = 0;
                        nodes_[w].red = 1;
                        RotateLeft(w);
                        w = nodes_[p].left;
                    }
                    nodes_[w].red = nodes_[p].red;
                    nodes_[p].red = 0;
                    nodes_[nodes_[w].left].red = 0;
                    RotateRight(p);
                    x = root_;
                }
            }
        }
        nodes_[x].red = 0;
    }

    std::vector<Node> nodes_;  // slot nil_ (the last) is the sentinel leaf
    int root_ = 0, nil_ = 0;
};
