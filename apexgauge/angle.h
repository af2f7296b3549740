// The angle at the middle vertex of a triad and the regular polygon it fits.
#pragma once

#include "offfile.h"

// c from vertex 1 to vertex 2, a from vertex 2 to vertex 3, b from vertex 3 to vertex 1.
struct SideLengths {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

// Angles in degrees: A at vertex 3, B at vertex 1, M at vertex 2.
struct TriadAngles {
    double A = 0.0;
    double B = 0.0;
    double M = 0.0;
    double fit = 0.0;  // sides of the regular polygon whose interior angle is M
};

SideLengths measureSides(const TriadVertices& positions);

// Fails when two of the vertices share a position.
Failure checkSeparatePositions(const Triad& triad, const SideLengths& sides);

TriadAngles computeAngles(const SideLengths& sides);

// Fails when the arithmetic gave no angle (not a number): a triad too thin
// for double precision, or coordinates beyond its range.
Failure checkMeasurable(const Triad& triad, const TriadAngles& angles);

// The verbose lines of the three sides, in the order they are measured.
void printSegments(const Triad& triad, const SideLengths& sides);

void printAngles(const Triad& triad, const TriadAngles& angles, bool verbose);
