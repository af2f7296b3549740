#include "angle.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double PI = 3.141592653589793;
// Not the double nearest 180/pi (57.29577951308232): the printed digits
// depend on this value as written, and on H being its product with PI.
constexpr double K = 57.2957795130823;
constexpr double H = PI * K;

double measureSegment(const Point& from, const Point& to, int fromNumber, int toNumber, bool verbose)
{
    double length = distance(from, to);
    if (verbose)
        std::printf("Segment from %d to %d = %10.18lf\n", fromNumber, toNumber, length);
    return length;
}

bool reportSamePosition(int first, int second)
{
    std::printf("Error: Vertices %d and %d are at the same position. The angle is undefined.\n", first, second);
    return false;
}

// The angle at the end of a base side, from the height h and the signed
// distance d of the foot from that end. On a flat triad h is 0 and
// atan(0 / d) for a negative d is -0, which the correction for negative
// values would miss: the foot lies beyond this end, so the angle is a half turn.
double baseAngle(double h, double d)
{
    double angle = std::atan(h / d);
    if (angle < 0 || (h == 0 && d < 0))
        angle += PI;
    return angle;
}

} // namespace

SideLengths measureSides(const TriadVertices& positions, const Triad& triad, bool verbose)
{
    const Point& p1 = positions.first;
    const Point& p2 = positions.second;
    const Point& p3 = positions.third;
    SideLengths sides;
    sides.c = measureSegment(p1, p2, triad.first, triad.second, verbose);
    sides.a = measureSegment(p2, p3, triad.second, triad.third, verbose);
    sides.b = measureSegment(p3, p1, triad.third, triad.first, verbose);
    return sides;
}

// A side of length 0 leaves nothing to divide by. It is tested rather than
// the coordinates, so a pair whose distance squared underflows is caught too.
bool checkSeparatePositions(const Triad& triad, const SideLengths& sides)
{
    if (sides.c == 0)
        return reportSamePosition(triad.first, triad.second);
    if (sides.a == 0)
        return reportSamePosition(triad.second, triad.third);
    if (sides.b == 0)
        return reportSamePosition(triad.third, triad.first);
    return true;
}

TriadAngles computeAngles(const SideLengths& sides)
{
    const double a = sides.a;
    const double b = sides.b;
    const double c = sides.c;
    double p = (a * a + b * b - c * c) / (2 * b);
    // Points on one line can round this a little below 0.
    double squaredHeight = a * a - p * p;
    double h = std::sqrt(squaredHeight < 0 ? 0.0 : squaredHeight);
    double q = b - p;
    double alpha = baseAngle(h, p);
    double beta = baseAngle(h, q);
    TriadAngles angles;
    angles.A = alpha * K;
    angles.B = beta * K;
    angles.M = (H - angles.B) - angles.A;
    angles.fit = 360 / (180 - angles.M);
    return angles;
}

bool checkMeasurable(const Triad& triad, const TriadAngles& angles)
{
    if (std::isfinite(angles.A) && std::isfinite(angles.B) && std::isfinite(angles.M))
        return true;
    std::printf("Error: The angle at vertex %d cannot be computed from these coordinates.\n", triad.second);
    return false;
}

void printAngles(const Triad& triad, const TriadAngles& angles, bool verbose)
{
    if (verbose) {
        std::printf("\nAngle for Vertex %d at %d\\%d/%d = %10.11lf (degrees)\n", triad.first, triad.third, triad.first,
                    triad.second, angles.B);
        std::printf("Angle for Vertex %d at %d\\%d/%d = %10.11lf (degrees)\n\n", triad.third, triad.second,
                    triad.third, triad.first, angles.A);
    }
    std::printf("Angle for Vertex %d at %d\\%d/%d = %10.11lf (degrees)\n", triad.second, triad.first, triad.second,
                triad.third, angles.M);
    std::printf("Suggested Polygon Fit is a %6.3lf -gon\n", angles.fit);
}
