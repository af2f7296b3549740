#include "angle.h"

#include "messages.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double PI = 3.141592653589793;
// Not the double nearest 180/pi (57.29577951308232): the printed digits
// depend on this value as written, and on H being its product with PI.
constexpr double K = 57.2957795130823;
constexpr double H = PI * K;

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

}  // namespace

SideLengths measureSides(const TriadVertices& positions)
{
    SideLengths sides;
    sides.c = distance(positions.first, positions.second);
    sides.a = distance(positions.second, positions.third);
    sides.b = distance(positions.third, positions.first);
    return sides;
}

// A side of length 0 leaves nothing to divide by. It is tested rather than
// the coordinates, so a pair whose distance squared underflows is caught too.
Failure checkSeparatePositions(const Triad& triad, const SideLengths& sides)
{
    if (sides.c == 0)
        return failure(Message::SAME_POSITION, triad.first, triad.second);
    if (sides.a == 0)
        return failure(Message::SAME_POSITION, triad.second, triad.third);
    if (sides.b == 0)
        return failure(Message::SAME_POSITION, triad.third, triad.first);
    return {};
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

Failure checkMeasurable(const Triad& triad, const TriadAngles& angles)
{
    if (std::isfinite(angles.A) && std::isfinite(angles.B) && std::isfinite(angles.M))
        return {};
    return failure(Message::NOT_MEASURABLE, triad.second);
}

void printSegments(const Triad& triad, const SideLengths& sides)
{
    std::printf(SEGMENT_LINE, triad.first, triad.second, sides.c);
    std::printf(SEGMENT_LINE, triad.second, triad.third, sides.a);
    std::printf(SEGMENT_LINE, triad.third, triad.first, sides.b);
}

void printAngles(const Triad& triad, const TriadAngles& angles, bool verbose)
{
    if (verbose) {
        std::printf(FIRST_ANGLE_LINE, triad.first, triad.third, triad.first, triad.second, angles.B);
        std::printf(THIRD_ANGLE_LINE, triad.third, triad.second, triad.third, triad.first, angles.A);
    }
    std::printf(MIDDLE_ANGLE_LINE, triad.second, triad.first, triad.second, triad.third, angles.M);
    std::printf(FIT_LINE, angles.fit);
}
