#pragma once
// One entry of the walk-box path search: crossing one edge of a triangle at a chosen point.
#include <cmath>
#include <cstdint>

#include "core/Vector3.h"

struct SearchElement {
    int32_t mTri = -1;
    // The start triangle for elements made from it, otherwise the triangle beyond the edge.
    int32_t mNextTri = -1;
    int32_t mEdge = -1;
    float mCost = 0.0f;
    float mEstimate = 0.0f;
    SearchElement *mpParent = nullptr;
    Vector3 mCrossing;
    // Creation order: equal sums are taken first come, first served, and none is lost.
    int32_t mOrder = 0;

    // Lowest sum first; a sum that is not a number after every number, so that the order stays
    // strict and weak (a set over an order that is not would lose or corrupt its elements).
    struct Compare {
        bool operator()(const SearchElement *a, const SearchElement *b) const {
            const float sa = a->mCost + a->mEstimate;
            const float sb = b->mCost + b->mEstimate;
            const bool nanA = std::isnan(sa), nanB = std::isnan(sb);
            if (nanA != nanB)
                return nanB;
            if (sa < sb)
                return true;
            if (sb < sa)
                return false;
            return a->mOrder < b->mOrder;
        }
    };
};
