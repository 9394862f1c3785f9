#include "base/det_math.h"

#include <limits>

#include "base/det_math_coefficients.h"

namespace torvane::math {

namespace {

using detail::asBits;
using detail::asDouble;
namespace t = detail;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A value carried as an unevaluated sum hi + lo, |lo| far below ulp(hi).
// Its small helpers are forced inline: called out of line they cost more
// than the arithmetic they do.
struct Dd {
    double hi;
    double lo;
};

// Exact a + b (Knuth), any magnitudes.
[[gnu::always_inline]] inline Dd twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// Exact a + b when |a| >= |b| (Dekker).
[[gnu::always_inline]] inline Dd fastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// Exact a * b without FMA: Veltkamp splits into 26-bit halves (Dekker).
// |a|, |b| must stay well below 2^996 and the product clear of underflow.
[[gnu::always_inline]] inline Dd split(double a) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

[[gnu::always_inline]] inline Dd twoSquare(double a) {
    const double p = a * a;
    const Dd as = split(a);
    return {p, ((as.hi * as.hi - p) + 2.0 * as.hi * as.lo) + as.lo * as.lo};
}

[[gnu::always_inline]] inline Dd twoProd(double a, double b) {
    const double p = a * b;
    const Dd as = split(a);
    const Dd bs = split(b);
    const double e = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, e};
}

double absolute(double x) { return asDouble(asBits(x) & ~(1ull << 63)); }
bool signBit(double x) { return (asBits(x) >> 63) != 0; }
bool isNan(double x) { return (asBits(x) & ~(1ull << 63)) > asBits(inf); }
int biasedExponent(double x) { return static_cast<int>((asBits(x) >> 52) & 0x7ff); }
double powerOfTwo(int e) { return asDouble(static_cast<std::uint64_t>(e + 1023) << 52); }  // -1022..1023

// ---------------------------------------------------------------- sin, cos

using namespace detail::sincos;

// x = hi + lo with hi holding the leading 16 bits, so hi^3 (48 bits) and
// hi^3 times a 5-bit constant are exact products.
[[gnu::always_inline]] inline Dd splitHigh16(double x) {
    const double hi = asDouble(asBits(x) & ~((1ull << 37) - 1));
    return {hi, x - hi};
}

// sin(x + y) for |x| <= pi/4 and |y| below half an ulp of x. The x^3/6 term,
// up to a tenth of the result, is formed almost exactly so that only the
// final addition rounds noticeably.
[[gnu::always_inline]] inline double kernelSin(double x, double y) {
    const Dd xs = splitHigh16(x);
    const double h2 = xs.hi * xs.hi;
    const double h3 = h2 * xs.hi;
    const double cubeLo = xs.lo * (3.0 * h2 + xs.lo * (3.0 * xs.hi + xs.lo));  // x^3 - h3
    const double cHi = h3 * S1Hi;
    const double cLo = h3 * S1Lo + cubeLo * S1;
    const double z = x * x;
    const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * (S6 + z * (S7 + z * S8)))));
    const Dd s = fastTwoSum(x, cHi);
    return s.hi + (s.lo + (cLo + (z * x * z * r + y * (1.0 - 0.5 * z))));
}

// cos(x + y) for |x| <= pi/4: 1 - x^2/2 is formed with the rounding errors
// of x^2 and of the subtraction carried, so the result stays close to half
// an ulp.
[[gnu::always_inline]] inline double kernelCos(double x, double y) {
    const Dd xs = splitHigh16(x);
    const double hz = 0.5 * (xs.hi * xs.hi);                  // exact
    const double hzLo = 0.5 * xs.lo * (2.0 * xs.hi + xs.lo);  // x^2/2 - hz
    const double z = x * x;
    const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * (C6 + z * (C7 + z * C8)))))));
    const double w = 1.0 - hz;
    return w + ((((1.0 - w) - hz) - hzLo) + (z * r - x * y));
}

// The 64 bits of 2/pi with weights 2^-(p+1) .. 2^-(p+64); bits above the
// binary point are zero.
std::uint64_t twoOverPiBits(int p) {
    if (p <= -64) return 0;
    if (p < 0) return t::twoOverPi[0] >> (-p);
    const int j = p >> 6;
    const int o = p & 63;
    std::uint64_t v = t::twoOverPi[j] << o;
    if (o != 0) v |= t::twoOverPi[j + 1] >> (64 - o);
    return v;
}

// Payne-Hanek: x * 2/pi modulo 4 in exact integer arithmetic with a
// 192-bit window of 2/pi, which keeps at least 125 significant bits of the
// fraction even for the doubles closest to a multiple of pi/2.
int reduceLarge(double x, Dd& y) {
    const std::uint64_t ix = asBits(x);
    const int ex = biasedExponent(x) - 1075;  // x = m * 2^ex
    const std::uint64_t m = (ix & ((1ull << 52) - 1)) | (1ull << 52);
    // Bits of 2/pi at 2^-i with i <= ex - 2 only add multiples of 4.
    const int s = ex - 2;
    const std::uint64_t w0 = twoOverPiBits(s);
    const std::uint64_t w1 = twoOverPiBits(s + 64);
    const std::uint64_t w2 = twoOverPiBits(s + 128);
    using U128 = unsigned __int128;
    U128 acc = static_cast<U128>(m) * w2;
    std::uint64_t p2 = static_cast<std::uint64_t>(acc);
    acc = static_cast<U128>(m) * w1 + (acc >> 64);
    std::uint64_t p1 = static_cast<std::uint64_t>(acc);
    acc = static_cast<U128>(m) * w0 + (acc >> 64);
    std::uint64_t p0 = static_cast<std::uint64_t>(acc);
    // p0:p1:p2 = x * 2/pi * 2^190 modulo 2^192: quadrant in the top two bits.
    int q = static_cast<int>(p0 >> 62);
    p0 &= (1ull << 62) - 1;
    bool negate = false;
    if (p0 >> 61) {  // fraction >= 1/2: round to the next quadrant
        ++q;
        negate = true;
        p2 = ~p2 + 1;
        p1 = ~p1 + (p2 == 0 ? 1 : 0);
        p0 = (~p0 + ((p2 == 0 && p1 == 0) ? 1 : 0)) & ((1ull << 62) - 1);
    }
    // Normalise so the leading one sits at bit 191.
    int lz = 0;
    while (p0 == 0 && lz < 192) {
        p0 = p1;
        p1 = p2;
        p2 = 0;
        lz += 64;
    }
    if (p0 == 0) {
        y = {0.0, 0.0};
    } else {
        const int sh = std::countl_zero(p0);
        if (sh != 0) {
            p0 = (p0 << sh) | (p1 >> (64 - sh));
            p1 = (p1 << sh) | (p2 >> (64 - sh));
        }
        lz += sh;
        // fraction = p0 * 2^(-62-lz) + p1 * 2^(-126-lz)
        const double a = static_cast<double>(p0 >> 11) * powerOfTwo(-51 - lz);
        const double b = (static_cast<double>(p0 & 0x7ff) * 0x1p64 + static_cast<double>(p1)) * powerOfTwo(-126 - lz);
        const Dd f = fastTwoSum(a, b);
        Dd r = twoProd(f.hi, t::pio2Hi);
        r.lo += f.hi * t::pio2Lo + f.lo * t::pio2Hi;
        y = fastTwoSum(r.hi, r.lo);
    }
    if (negate) y = {-y.hi, -y.lo};
    if (signBit(x)) {
        y = {-y.hi, -y.lo};
        q = -q;
    }
    return q & 3;
}

// x = n pi/2 + y with |y.hi| <= pi/4 (plus rounding); returns n mod 4.
// Cody-Waite in up to three 33-bit parts of pi/2 below 2^20 pi/2,
// Payne-Hanek above.
int reduce(double x, Dd& y) {
    const int j = biasedExponent(x);
    if (absolute(x) < 0x1p20 * t::pio2Hi) {
        constexpr double shift = 0x1.8p52;
        const double fn = (x * t::invPio2 + shift) - shift;
        const int n = static_cast<int>(fn);
        double r = x - fn * t::pio2_1;
        double w = fn * t::pio2_1t;
        double y0 = r - w;
        if (j - biasedExponent(y0) > 16) {  // cancellation: second part
            double tt = r;
            w = fn * t::pio2_2;
            r = tt - w;
            w = fn * t::pio2_2t - ((tt - r) - w);
            y0 = r - w;
            if (j - biasedExponent(y0) > 49) {  // and third
                tt = r;
                w = fn * t::pio2_3;
                r = tt - w;
                w = fn * t::pio2_3t - ((tt - r) - w);
                y0 = r - w;
            }
        }
        y = {y0, (r - y0) - w};
        return n & 3;
    }
    return reduceLarge(x, y);
}

// ---------------------------------------------------------------- log for pow

// log(x) for finite x > 0 as hi + lo, relative error about 2^-68:
// x = 2^k z, z in [0.705, 1.41), log z = log c + log1p(z/c - 1) with 1/c
// from a 128-entry table; z/c - 1 is formed exactly (26-bit 1/c times the
// 26- and 27-bit halves of z).
Dd logDd(double x) {
    double kadj = 0.0;
    if (x < 0x1p-1022) {  // subnormal
        x *= 0x1p52;
        kadj = -52.0;
    }
    const std::uint64_t ix = asBits(x);
    const std::uint64_t tmp = ix - t::logOffset;
    const int i = static_cast<int>((tmp >> 45) % 128);
    const double kd = static_cast<double>(static_cast<std::int64_t>(tmp) >> 52) + kadj;
    const std::uint64_t iz = ix - (tmp & (0xfffull << 52));
    const double z = asDouble(iz);
    const double invc = t::logTable[3 * i];
    const double zh = asDouble(iz & ~((1ull << 27) - 1));
    const double zl = z - zh;
    const Dd r = twoSum(zh * invc - 1.0, zl * invc);

    // Each sum adds a term no larger in exponent than the running total
    // (|log c| >= 0.0039 > |r| outside the subinterval where c = 1).
    Dd acc = fastTwoSum(kd * t::ln2Hi, t::logTable[3 * i + 1]);
    double lo = acc.lo + kd * t::ln2Lo + t::logTable[3 * i + 2];
    acc = fastTwoSum(acc.hi, r.hi);
    lo += acc.lo + r.lo;
    const Dd r2 = twoSquare(r.hi);
    acc = fastTwoSum(acc.hi, -0.5 * r2.hi);
    lo += acc.lo - 0.5 * r2.lo - r.hi * r.lo;
    // log1p(r) - r + r^2/2; |r| <= 0.0053 so the r^10 term is below 2^-75.
    const double u = r.hi;
    lo += u * r2.hi *
          (1.0 / 3 + u * (-1.0 / 4 + u * (1.0 / 5 + u * (-1.0 / 6 + u * (1.0 / 7 + u * (-1.0 / 8 + u * (1.0 / 9)))))));
    return fastTwoSum(acc.hi, lo);
}

// 0 for a non-integer, 1 for an odd integer, 2 for an even one (y finite, nonzero).
int integerKind(double y) {
    const std::uint64_t iy = asBits(y);
    const int e = biasedExponent(y);
    if (e < 0x3ff) return 0;
    if (e > 0x3ff + 52) return 2;
    const int m = 0x3ff + 52 - e;
    if (iy & ((1ull << m) - 1)) return 0;
    return ((iy >> m) & 1) ? 1 : 2;
}

// ---------------------------------------------------------------- atan2

constexpr double A1 = -1.0 / 3, A2 = 1.0 / 5, A3 = -1.0 / 7, A4 = 1.0 / 9, A5 = -1.0 / 11, A6 = 1.0 / 13,
                 A7 = -1.0 / 15, A8 = 1.0 / 17, A9 = -1.0 / 19, A10 = 1.0 / 21, A11 = -1.0 / 23, A12 = 1.0 / 25;

// x = hi + lo with the three lowest significand bits in lo.
[[gnu::always_inline]] inline Dd splitLow3(double x) {
    const double hi = asDouble(asBits(x) & ~std::uint64_t{7});
    return {hi, x - hi};
}

// atan(num/den) for 0 < num <= den, den in [1, 2).
// atan(num/den) = atan(c) + atan(t), t = (num - c den)/(den + c num),
// c = i/8 nearest to num/den (0 below 3/16); t is formed in double-double.
Dd atanRatio(double num, double den) {
    const double invDen = 1.0 / den;
    const double u = num * invDen;
    int i = static_cast<int>(u * 8.0 + 0.5);
    if (i == 1) i = 0;
    Dd n{num, 0.0};
    Dd d{den, 0.0};
    double inv = invDen;
    if (i != 0) {
        // c has at most 3 significant bits, so c times a 50-bit head and
        // c times the 3-bit tail are both exact.
        const double c = i * 0.125;
        const Dd ds = splitLow3(den);
        n = twoSum(num - c * ds.hi, -c * ds.lo);  // num - c ds.hi is exact: they are within 30%
        const Dd ns = splitLow3(num);
        d = twoSum(den, c * ns.hi);
        d.lo += c * ns.lo;
        inv = 1.0 / d.hi;
    }
    // t = n / d in double-double: a reciprocal quotient, then its residual
    // divided out; th need not be correctly rounded.
    const double th = n.hi * inv;
    const Dd m = twoProd(th, d.hi);
    const double tl = (((n.hi - m.hi) - m.lo) + n.lo - th * d.lo) * inv;
    const double z = th * th;
    const double poly =
        th * z *
        (A1 +
         z * (A2 +
              z * (A3 +
                   z * (A4 + z * (A5 + z * (A6 + z * (A7 + z * (A8 + z * (A9 + z * (A10 + z * (A11 + z * A12)))))))))));
    Dd s = fastTwoSum(t::atanTable[2 * i], th);
    s.lo += tl + t::atanTable[2 * i + 1] + poly;
    return s;
}

// atan(small/big) for 0 < small <= big, any magnitudes: scaled exactly by
// a power of two so big lands in [1, 2).
Dd atanOfRatio(double small, double big) {
    if (biasedExponent(big) - biasedExponent(small) > 62) return {small / big, 0.0};
    if (big < 0x1p-900) {  // small >= big 2^-63 or both subnormal: stays exact
        small *= 0x1p600;
        big *= 0x1p600;
    }
    const int e = biasedExponent(big) - 1023;
    const double s1 = powerOfTwo(-(e / 2));
    const double s2 = powerOfTwo(-(e - e / 2));
    return atanRatio(small * s1 * s2, big * s1 * s2);
}

Dd ddSub(double hi, double lo, Dd a) {
    Dd s = twoSum(hi, -a.hi);
    s.lo += lo - a.lo;
    return s;
}

}  // namespace

double sin(double x) {
    const double ax = absolute(x);
    if (ax <= 0x1.921fb54442d18p-1) {  // pi/4
        if (ax < 0x1p-27) return x;
        return kernelSin(x, 0.0);
    }
    if (!(ax < inf)) return x - x;
    Dd y;
    switch (reduce(x, y)) {
        case 0: return kernelSin(y.hi, y.lo);
        case 1: return kernelCos(y.hi, y.lo);
        case 2: return -kernelSin(y.hi, y.lo);
        default: return -kernelCos(y.hi, y.lo);
    }
}

double cos(double x) {
    const double ax = absolute(x);
    if (ax <= 0x1.921fb54442d18p-1) {
        if (ax < 0x1p-27) return 1.0;
        return kernelCos(x, 0.0);
    }
    if (!(ax < inf)) return x - x;
    Dd y;
    switch (reduce(x, y)) {
        case 0: return kernelCos(y.hi, y.lo);
        case 1: return -kernelSin(y.hi, y.lo);
        case 2: return -kernelCos(y.hi, y.lo);
        default: return kernelSin(y.hi, y.lo);
    }
}

// e^x - 1: Taylor series for |x| < 1/4 (first omitted term below 2^-60), else the exp reduction with
// 2^k - 1 split off exactly so nothing cancels.
double expm1(double x) {
    const double ax = absolute(x);
    if (isNan(x)) return x + x;
    if (ax < 0x1p-54) return x;
    if (ax < 0.25) {
        // x + x^2/2 with the square exact, then the cubic and higher terms.
        const Dd xx = twoProd(x, x);
        const double rest =
            x * xx.hi *
            (1.0 / 6 +
             x * (1.0 / 24 +
                  x * (1.0 / 120 +
                       x * (1.0 / 720 +
                            x * (1.0 / 5040 +
                                 x * (1.0 / 40320 + x * (1.0 / 362880 + x * (1.0 / 3628800 +
                                                                             x * (1.0 / 39916800 +
                                                                                  x * (1.0 / 479001600 +
                                                                                       x * (1.0 / 6227020800)))))))))));
        const Dd s = fastTwoSum(x, 0.5 * xx.hi);
        return s.hi + (s.lo + (0.5 * xx.lo + rest));
    }
    if (x < -40.0) return -1.0;   // e^x below half an ulp of 1
    if (x > 40.0) return exp(x);  // e^x - 1 rounds to e^x
    constexpr double shift = 0x1.8p52;
    double kd = x * t::invLn2N + shift;
    const std::uint64_t ki = asBits(kd);
    kd -= shift;
    const double r = x - kd * t::ln2HiN - kd * t::ln2LoN;
    const std::uint64_t idx = 2 * (ki % (1u << t::expTableBits));
    const double tail = asDouble(t::expTable[idx]);
    const double scale = asDouble(t::expTable[idx + 1] + (ki << (52 - t::expTableBits)));
    const double r2 = r * r;
    const double tmp = tail + r + r2 * (1.0 / 2 + r * (1.0 / 6)) + r2 * r2 * (1.0 / 24 + r * (1.0 / 120));
    const Dd s = scale >= 1.0 ? fastTwoSum(scale, -1.0) : fastTwoSum(-1.0, scale);
    return s.hi + (scale * tmp + s.lo);
}

double pow(double x, double y) {
    if ((asBits(y) << 1) == 0) return 1.0;  // y = +-0, even for NaN x
    if (x == 1.0) return 1.0;               // even for NaN y
    if (isNan(x) || isNan(y)) return x + y;
    const double ax = absolute(x);
    const double ay = absolute(y);
    if (ay == inf) {
        if (ax == 1.0) return 1.0;  // (-1)^+-inf
        return ((ax < 1.0) == (y < 0.0)) ? inf : 0.0;
    }
    const int kind = integerKind(y);
    const bool negative = signBit(x) && kind == 1;
    if (ax == 0.0) {
        const double r = y < 0.0 ? inf : 0.0;
        return negative ? -r : r;
    }
    if (ax == inf) {
        const double r = y < 0.0 ? 0.0 : inf;
        return negative ? -r : r;
    }
    if (signBit(x) && kind == 0) return nan;
    if (ax == 1.0) return negative ? -1.0 : 1.0;
    const Dd l = logDd(ax);
    const double e = y * l.hi;
    double r;
    if (e > 1100.0) {
        r = 0x1p1023 * 0x1p1023;
    } else if (e < -1100.0) {
        r = 0x1p-1022 * 0x1p-1022;
    } else {
        Dd yl = twoProd(y, l.hi);
        yl.lo += y * l.lo;
        const Dd arg = fastTwoSum(yl.hi, yl.lo);
        r = detail::expWithTail(arg.hi, arg.lo);
    }
    return negative ? -r : r;
}

double atan2(double y, double x) {
    if (isNan(x) || isNan(y)) return x + y;
    const bool sy = signBit(y);
    const bool sx = signBit(x);
    const double ax = absolute(x);
    const double ay = absolute(y);
    double r;
    if (ay == 0.0) {
        r = sx ? t::piHi : 0.0;
    } else if (ax == 0.0) {
        r = t::pio2Hi;
    } else if (ax == inf) {
        if (ay == inf)
            r = sx ? t::threePio4 : 0.5 * t::pio2Hi;
        else
            r = sx ? t::piHi : 0.0;
    } else if (ay == inf) {
        r = t::pio2Hi;
    } else {
        Dd a = ay <= ax ? atanOfRatio(ay, ax) : ddSub(t::pio2Hi, t::pio2Lo, atanOfRatio(ax, ay));
        if (sx) a = ddSub(t::piHi, t::piLo, a);
        r = a.hi + a.lo;
    }
    return sy ? -r : r;
}

// sqrt(x^2 + y^2) with the squares summed exactly in double-double and one
// Newton correction on the square root; scaled by 2^+-600 out of the
// ranges where the squares would over- or underflow.
double hypot(double x, double y) {
    double ax = absolute(x);
    double ay = absolute(y);
    if (ax == inf || ay == inf) return inf;
    if (isNan(ax) || isNan(ay)) return ax + ay;
    if (ax < ay) {
        const double s = ax;
        ax = ay;
        ay = s;
    }
    if (ay == 0.0) return ax;
    if (biasedExponent(ax) - biasedExponent(ay) > 60) return ax + ay;
    double scale = 1.0;
    if (biasedExponent(ax) > 1023 + 450) {
        ax *= 0x1p-600;
        ay *= 0x1p-600;
        scale = 0x1p600;
    } else if (biasedExponent(ay) < 1023 - 450) {
        ax *= 0x1p600;
        ay *= 0x1p600;
        scale = 0x1p-600;
    }
    const Dd xx = twoProd(ax, ax);
    const Dd yy = twoProd(ay, ay);
    const Dd sum = fastTwoSum(xx.hi, yy.hi);
    const double lo = sum.lo + xx.lo + yy.lo;
    const double r = __builtin_sqrt(sum.hi);
    const Dd rr = twoSquare(r);
    const double c = (((sum.hi - rr.hi) - rr.lo) + lo) / (2.0 * r);
    if (scale < 1.0 && r < 0x1p-422) {
        // Subnormal result: round r + c once, to multiples of 2^-474
        // (ulp of 2^-422), which the scaling turns into 2^-1074 exactly.
        constexpr double bias = 0x1p-422;
        const double s = bias + r;
        const double e = (bias - s) + r;
        return ((s + (e + c)) - bias) * scale;
    }
    return (r + c) * scale;
}

}  // namespace torvane::math
