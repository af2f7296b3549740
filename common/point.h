// A point of a model or an OFF file, and the limit on how many a tool holds.
#pragma once

#include "messages.h"

#include <cmath>

constexpr int MAX_POINTS = 50000;

struct Point {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline double distance(const Point& a, const Point& b)
{
    double dx = a.x - b.x;
    double dy = a.y - b.y;
    double dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

inline Failure tooManyPoints()
{
    return failure(Shared::TOO_MANY_POINTS, MAX_POINTS);
}
