#pragma once

#include <cmath>
#include <limits>

namespace torvane {

// A rectangle of canonical image points outside which a shot instance gives
// exactly nothing, so the compositor need not sample it there. Starts empty;
// anything that cannot be bounded makes it the whole plane.
struct ScreenReach {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    static ScreenReach everywhere() {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return {-inf, -inf, inf, inf};
    }

    // A point that is not finite counts as reached: only finite points are ever skipped.
    bool contains(double x, double y) const {
        if (!std::isfinite(x) || !std::isfinite(y)) return true;
        return x >= minX && x <= maxX && y >= minY && y <= maxY;
    }

    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) {
            *this = everywhere();
            return;
        }
        minX = x < minX ? x : minX;
        minY = y < minY ? y : minY;
        maxX = x > maxX ? x : maxX;
        maxY = y > maxY ? y : maxY;
    }

    // The square of half-width `half` about (x, y); a NaN or infinite one reaches everywhere.
    void addSquare(double x, double y, double half) {
        if (!(half >= 0.0 && half < std::numeric_limits<double>::infinity())) {
            *this = everywhere();
            return;
        }
        add(x - half, y - half);
        add(x + half, y + half);
    }

    // Widened on every side by a relative and an absolute margin for rounding.
    void widen(double relative, double absolute) {
        if (!(minX <= maxX && minY <= maxY)) return;  // empty stays empty
        const double size = std::abs(minX) + std::abs(maxX) + std::abs(minY) + std::abs(maxY);
        const double m = size * relative + absolute;
        minX -= m;
        minY -= m;
        maxX += m;
        maxY += m;
    }
};

}  // namespace torvane
