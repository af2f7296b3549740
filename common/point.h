// A point of a model or an OFF file, and the limit on how many a tool holds.
#pragma once

#include <cmath>
#include <cstdio>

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

// Like every limit message, without a line end.
inline void reportTooManyPoints()
{
    std::printf("Error: Maximum Number of Coordinates is  %d", MAX_POINTS);
}
