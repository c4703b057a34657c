// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>

// A 2x3 affine matrix in GDI+'s convention: a point is a row vector multiplied from the left,
// x' = x m11 + y m21 + dx, y' = x m12 + y m22 + dy. Held in double precision so that turning and
// composing keep edges where single precision would drift them.
struct Affine {
    double m11 = 1.0;
    double m12 = 0.0;
    double m21 = 0.0;
    double m22 = 1.0;
    double dx = 0.0;
    double dy = 0.0;

    double MapX(double x, double y) const { return x * m11 + y * m21 + dx; }
    double MapY(double x, double y) const { return x * m12 + y * m22 + dy; }
    double Determinant() const { return m11 * m22 - m12 * m21; }

    bool IsFinite() const
    {
        return std::isfinite(m11) && std::isfinite(m12) && std::isfinite(m21) && std::isfinite(m22)
            && std::isfinite(dx) && std::isfinite(dy);
    }

    bool IsIdentity() const { return IsIdentityLinear() && dx == 0.0 && dy == 0.0; }
    bool IsIdentityLinear() const { return m11 == 1.0 && m12 == 0.0 && m21 == 0.0 && m22 == 1.0; }

    static Affine Translation(double x, double y) { return {1.0, 0.0, 0.0, 1.0, x, y}; }

    // Quarter turns are exact, so that a rectangle turned by 90 degrees keeps integer corners.
    static Affine Rotation(double degrees)
    {
        const double turn = std::fmod(degrees, 360.0);
        double c = 0.0;
        double s = 0.0;
        if (turn == 0.0) {
            c = 1.0;
        } else if (turn == 90.0 || turn == -270.0) {
            s = 1.0;
        } else if (turn == 180.0 || turn == -180.0) {
            c = -1.0;
        } else if (turn == 270.0 || turn == -90.0) {
            s = -1.0;
        } else {
            const double radians = turn * (3.14159265358979323846 / 180.0);
            c = std::cos(radians);
            s = std::sin(radians);
        }
        // With y growing downwards this turns clockwise on the screen for a positive angle.
        return {c, s, -s, c, 0.0, 0.0};
    }
};

// a * b maps a point through a first, then through b.
inline Affine operator*(const Affine& a, const Affine& b)
{
    return {a.m11 * b.m11 + a.m12 * b.m21,      a.m11 * b.m12 + a.m12 * b.m22,
            a.m21 * b.m11 + a.m22 * b.m21,      a.m21 * b.m12 + a.m22 * b.m22,
            a.dx * b.m11 + a.dy * b.m21 + b.dx, a.dx * b.m12 + a.dy * b.m22 + b.dy};
}
