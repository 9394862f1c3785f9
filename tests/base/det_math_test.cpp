/*
 * Holds the scalar functions of torvane::math to two references at once, the C library's double
 * versions and its long double versions, over seeded random arguments. A test hands named argument
 * generators to checkUnary or checkBinary, which feed every sample into a Stats and let
 * expectAccurate judge the totals. Other tests use fixed arguments: exact results, hard reductions
 * by pi/2 and a table of special cases compared bit by bit. One more hashes results over a
 * reproducible argument sequence and compares with recorded constants, which catches a changed bit
 * even where the accuracy bounds still hold.
 */
#include "base/det_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

namespace m = torvane::math;

#if defined(__SANITIZE_ADDRESS__)
// Each sample evaluates three functions, and address-sanitized code runs much slower, so that
// build draws a twentieth of the samples.
constexpr int samplesPerRange = 10000;
#else
constexpr int samplesPerRange = 200000;
#endif

// Besides being an argument, this is the error Stats records for a result of the wrong kind, which
// no finite bound accepts.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Distance in representable doubles; +0 and -0 count as neighbours of each other.
std::int64_t ordered(double x) {
    // Read as integers, negative doubles run backwards from the minimum, so they are mirrored to
    // make the integers rise with the doubles. The smallest negative subnormal has the bits min +
    // 1 and maps to -1; both zeros map to 0, so a wrong sign of zero goes unnoticed here and is
    // left to sameBits.
    const auto b = std::bit_cast<std::int64_t>(x);
    return b < 0 ? std::numeric_limits<std::int64_t>::min() - b : b;
}
std::int64_t ulpDistance(double a, double b) {
    // NaNs are settled before the bits are used, since their patterns have no place in the
    // ordering. Two NaNs agree whatever their payload; a single one is as far away as the type can
    // express.
    if (std::isnan(a) && std::isnan(b)) return 0;
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<std::int64_t>::max();
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// Error of a double result in ulps of the exact value, the 64-bit x87
// result standing in for the exact one.
double ulpError(double got, long double exact) {
    // frexp writes the value as m * 2^e with m in [0.5, 1), so a 53-bit double there has spacing
    // 2^(e-53): for 1.0, e is 1 and the ulp 2^-52. Below the normal range the spacing stops
    // shrinking, hence the floor of -1074. Both arguments must be finite, because frexp leaves e
    // unspecified for infinities and NaNs.
    int e = 0;
    std::frexp(static_cast<double>(exact), &e);
    const long double ulp = std::ldexp(1.0L, std::max(e - 53, -1074));
    return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
}

// Magnitude log-uniform in [2^lo, 2^hi), random sign when signed.
struct LogUniform {
    // Exponents of two, not magnitudes: {-60, 3} spans 2^-60 to 8.
    double lo, hi;
    bool bothSigns;
    double operator()(std::mt19937_64& rng) const {
        std::uniform_real_distribution<double> e(lo, hi);
        double v = std::exp2(e(rng));
        // The sign takes a second draw from the generator, made only when bothSigns is set, so
        // flipping that flag also shifts every argument drawn afterwards.
        return bothSigns && (rng() & 1) ? -v : v;
    }
};

// Running worst case of one function over one argument range. It keeps maxima and counts only, so
// a failure reports how far off the range got but not at which argument.
struct Stats {
    std::int64_t maxGlibc = 0;  // largest distance from glibc
    double maxError = 0.0;      // largest error against the 64-bit reference
    // Samples whose distance from glibc is not zero; this is reported but not bounded.
    long differing = 0;
    long samples = 0;
    void add(double got, double glibc, long double exact) {
        ++samples;
        const std::int64_t d = ulpDistance(got, glibc);
        maxGlibc = std::max(maxGlibc, d);
        differing += d != 0;
        // The long double reference has a wider exponent range, so it is rounded to double to see
        // overflow as a double would. exp(709.8) is finite as a long double but rounds to infinity
        // here, and then got must be infinite too.
        const double rounded = static_cast<double>(exact);
        if (std::isfinite(got) && std::isfinite(rounded))
            maxError = std::max(maxError, ulpError(got, exact));
        else if (ulpDistance(got, rounded) != 0)
            maxError = inf;  // an overflow, or a NaN, that the exact value does not have
    }
};

// Prints for passing ranges as well, so the measured accuracy can be read from the log without a
// failure.
void report(const std::string& name, const Stats& s) {
    std::cout << name << ": " << s.samples << " samples, max " << s.maxGlibc << " ulp from glibc (" << s.differing
              << " differ), max error " << s.maxError << " ulp\n";
}

// Faithful: under 1 ulp from the exact value, and so at most 2 ulps from
// glibc, whose variants are themselves within 1 ulp.
void expectAccurate(const std::string& name, const Stats& s) {
    // Reported before the checks so the figures appear either way. The checks are EXPECTs, so one
    // bad range does not stop the ranges after it.
    report(name, s);
    EXPECT_LE(s.maxGlibc, 2) << name;
    EXPECT_LT(s.maxError, 1.0) << name;
}

// One argument range: the name labels its report line, and arg draws the next argument from the
// generator it is given.
struct UnaryCase {
    std::string name;
    std::function<double(std::mt19937_64&)> arg;
};

// Runs each case through the three implementations with the same x; widening x to long double for
// the exact one loses nothing, so all three see the same argument.
void checkUnary(const std::string& fn, double (*mine)(double), double (*glibc)(double),
                long double (*exact)(long double), const std::vector<UnaryCase>& cases) {
    // Seeded once per call and shared by the cases in order. Adding, reordering or resizing a case
    // therefore changes the samples of those after it, while two calls with the same cases, as for
    // sin and cos, test the same arguments.
    std::mt19937_64 rng(20261218);
    for (const UnaryCase& c : cases) {
        Stats s;
        for (int i = 0; i < samplesPerRange; ++i) {
            const double x = c.arg(rng);
            s.add(mine(x), glibc(x), exact(x));
        }
        expectAccurate(fn + " " + c.name, s);
    }
}

// The bounds are captured by value because the returned function outlives this call.
std::function<double(std::mt19937_64&)> uniform(double lo, double hi) {
    return [lo, hi](std::mt19937_64& rng) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
}

// The std functions are overloaded; these wrappers give each one a single signature that can be
// passed as a plain function pointer.
double glibcExp(double x) { return std::exp(x); }
double glibcExp2(double x) { return std::exp2(x); }
double glibcExpm1(double x) { return std::expm1(x); }
double glibcSin(double x) { return std::sin(x); }
double glibcCos(double x) { return std::cos(x); }
// The long double argument selects the long double overload, which supplies the extra bits that
// ulpError relies on.
long double exactExp(long double x) { return std::exp(x); }
long double exactExp2(long double x) { return std::exp2(x); }
long double exactExpm1(long double x) { return std::expm1(x); }
long double exactSin(long double x) { return std::sin(x); }
long double exactCos(long double x) { return std::cos(x); }

// The ranges run slightly past both thresholds, about 709.78 for overflow and -745.13 for
// underflow to zero, so the switch to infinity and the subnormal results are sampled too.
TEST(DetMath, ExpMatchesReference) {
    checkUnary("exp", m::exp, glibcExp, exactExp,
               {{"small", LogUniform{-60, 3, true}},
                {"full range", uniform(-745.2, 709.8)},
                {"near overflow", uniform(700.0, 709.79)},
                {"near underflow", uniform(-745.2, -700.0)}});
}

TEST(DetMath, Exp2MatchesReference) {
    checkUnary("exp2", m::exp2, glibcExp2, exactExp2,
               {{"small", LogUniform{-60, 3, true}},
                {"full range", uniform(-1075.0, 1024.0)},
                {"subnormal results", uniform(-1075.0, -1020.0)}});
}

// The upper exponent 9.47 gives magnitudes up to about 709.2, just short of overflow.
TEST(DetMath, Expm1MatchesReference) {
    checkUnary("expm1", m::expm1, glibcExpm1, exactExpm1,
               {{"log-uniform", LogUniform{-60, 9.47, true}}, {"unit interval", uniform(-1.0, 1.0)}});
}

// Doubles within a few ulps of n pi/2, where reduction cancels hardest.
std::function<double(std::mt19937_64&)> nearMultiplesOfHalfPi(double maxN) {
    return [maxN](std::mt19937_64& rng) {
        // n is a whole number of at least 1, so x starts out positive and the stepping below can
        // treat 0.0 as down and infinity as up.
        const double n = std::floor(std::uniform_real_distribution<double>(1.0, maxN)(rng));
        double x = n * 1.5707963267948966;
        // Gives -4 to 4. The remainder is cast to int before the subtraction, which would wrap
        // around in the generator's unsigned type. A remainder of 1 gives -3, three doubles
        // towards zero.
        const int steps = static_cast<int>(rng() % 9) - 4;
        for (int i = 0; i < std::abs(steps); ++i) x = std::nextafter(x, steps < 0 ? 0.0 : inf);
        return (rng() & 1) ? -x : x;
    };
}

TEST(DetMath, SinCosMatchReference) {
    const std::vector<UnaryCase> cases = {
        {"below pi/4", LogUniform{-30, -0.33, true}}, {"up to 2^20", LogUniform{-1, 20, true}},
        {"2^20 to 2^30", LogUniform{20, 30, true}},   {"huge", LogUniform{30, 1023.9, true}},
        {"near n pi/2", nearMultiplesOfHalfPi(1e6)},  {"near n pi/2, large n", nearMultiplesOfHalfPi(1e15)}};
    checkUnary("sin", m::sin, glibcSin, exactSin, cases);
    checkUnary("cos", m::cos, glibcCos, exactCos, cases);
}

// One range for a function of two arguments, each with its own generator; a and b follow the
// parameter order of the function, so for atan2 a is y and b is x.
struct BinaryCase {
    std::string name;
    std::function<double(std::mt19937_64&)> a, b;
};

void checkBinary(const std::string& fn, double (*mine)(double, double), double (*glibc)(double, double),
                 long double (*exact)(long double, long double), const std::vector<BinaryCase>& cases) {
    std::mt19937_64 rng(1218);
    for (const BinaryCase& c : cases) {
        Stats s;
        for (int i = 0; i < samplesPerRange; ++i) {
            // Drawn in separate statements because the evaluation order of function arguments is
            // unspecified; drawing both inside a call could swap a and b between compilers.
            const double a = c.a(rng);
            const double b = c.b(rng);
            s.add(mine(a, b), glibc(a, b), exact(a, b));
        }
        expectAccurate(fn + " " + c.name, s);
    }
}

double glibcPow(double x, double y) { return std::pow(x, y); }
double glibcAtan2(double y, double x) { return std::atan2(y, x); }
double glibcHypot(double x, double y) { return std::hypot(x, y); }
long double exactPow(long double x, long double y) { return std::pow(x, y); }
long double exactAtan2(long double y, long double x) { return std::atan2(y, x); }
long double exactHypot(long double x, long double y) { return std::hypot(x, y); }

// Every int is exact as a double, so pow sees true integer exponents and a negative base gives a
// real result instead of NaN.
std::function<double(std::mt19937_64&)> integers(int lo, int hi) {
    return [lo, hi](std::mt19937_64& rng) { return double(std::uniform_int_distribution<int>(lo, hi)(rng)); };
}

// 1 +- 2^-k, where log x is tiny and only its relative accuracy keeps x^y right.
std::function<double(std::mt19937_64&)> nearOne() {
    return [](std::mt19937_64& rng) {
        // With d = 2^-40 and an exponent of 2^45, the result is about e^32: the exponent magnifies
        // any relative error in the logarithm by the same 32.
        const double d = std::exp2(-std::uniform_real_distribution<double>(10.0, 52.0)(rng));
        return (rng() & 1) ? 1.0 + d : 1.0 - d;
    };
}

// Negative bases appear only with integer exponents; the other ranges keep the base positive, so
// their results are numbers and not NaN.
TEST(DetMath, PowMatchesReference) {
    checkBinary("pow", m::pow, glibcPow, exactPow,
                {{"any base, moderate exponent", LogUniform{-1074, 1024, false}, uniform(-1.0, 1.0)},
                 {"results over- and underflowing", LogUniform{-1074, 1024, false}, uniform(-2.0, 2.0)},
                 {"moderate base and exponent", LogUniform{-8, 8, false}, uniform(-60.0, 60.0)},
                 {"base near 1, big exponent", uniform(0.5, 2.0), uniform(-1000.0, 1000.0)},
                 {"base within 2^-10 of 1, huge exponent", nearOne(), LogUniform{10, 60, true}},
                 {"negative base, integer exponent", LogUniform{-6, 6, true}, integers(-100, 100)},
                 {"half-integer exponent", LogUniform{-30, 30, false},
                  [](std::mt19937_64& rng) { return std::uniform_int_distribution<int>(-40, 40)(rng) + 0.5; }}});
}

TEST(DetMath, Atan2MatchesReference) {
    checkBinary("atan2", m::atan2, glibcAtan2, exactAtan2,
                {{"all quadrants, moderate", LogUniform{-10, 10, true}, LogUniform{-10, 10, true}},
                 {"all quadrants, any magnitude", LogUniform{-1074, 1024, true}, LogUniform{-1074, 1024, true}},
                 {"close ratios", LogUniform{-1, 1, true}, LogUniform{-1, 1, true}}});
}

// In the two extreme ranges squaring the arguments directly would fail: 2^1020 squared overflows a
// double and 2^-1000 squared underflows to zero. Some sums near the upper limit do exceed the
// double range, and there infinity is the expected result.
TEST(DetMath, HypotMatchesReference) {
    checkBinary(
        "hypot", m::hypot, glibcHypot, exactHypot,
        {{"moderate", LogUniform{-10, 10, true}, LogUniform{-10, 10, true}},
         {"any magnitude", LogUniform{-1074, 1024, true}, LogUniform{-1074, 1024, true}},
         {"similar magnitudes near the limits", LogUniform{1020, 1023.99, true}, LogUniform{1020, 1023.99, true}},
         {"tiny", LogUniform{-1074, -1000, true}, LogUniform{-1074, -1000, true}}});
}

// Arguments whose reduction by pi/2 cancels most: 6381956970095103 * 2^797
// is the double closest to a multiple of pi/2 (61 bits cancel).
TEST(DetMath, HardestReductions) {
    // The first entry is the double named above: its 53-bit integer has its leading bit at 2^52,
    // and 52 + 797 gives the exponent 849.
    const double hard[] = {0x1.6ac5b262ca1ffp+849,  1e22,    0x1.921fb54442d18p+0, 0x1.921fb54442d18p+1,
                           0x1.921fb54442d18p+1023, 1.79e308};
    for (double x : hard) {
        EXPECT_LT(ulpError(m::sin(x), std::sin(static_cast<long double>(x))), 1.0) << x;
        EXPECT_LT(ulpError(m::cos(x), std::cos(static_cast<long double>(x))), 1.0) << x;
        EXPECT_LT(ulpError(m::sin(-x), std::sin(-static_cast<long double>(x))), 1.0) << x;
    }
}

// EXPECT_EQ compares by value, so the zeros here match with either sign. Only atan2(1, 1) is given
// a tolerance, of one ulp.
TEST(DetMath, ExactlyKnownValues) {
    EXPECT_EQ(m::exp(0.0), 1.0);
    EXPECT_EQ(m::exp(-0.0), 1.0);
    EXPECT_EQ(m::sin(0.0), 0.0);
    EXPECT_EQ(m::cos(0.0), 1.0);
    EXPECT_EQ(m::pow(2.0, 10.0), 1024.0);
    EXPECT_EQ(m::pow(3.0, 2.0), 9.0);
    EXPECT_EQ(m::pow(-2.0, 3.0), -8.0);
    EXPECT_EQ(m::pow(10.0, -1.0), 0.1);
    EXPECT_EQ(m::pow(4.0, 0.5), 2.0);
    EXPECT_EQ(m::hypot(3.0, 4.0), 5.0);
    EXPECT_EQ(m::hypot(-5.0, 12.0), 13.0);
    EXPECT_LE(ulpDistance(m::atan2(1.0, 1.0), 0.78539816339744830962), 1);
    EXPECT_EQ(m::expm1(0.0), 0.0);
    // Covers every power of two a double can hold, from the smallest subnormal to the top
    // exponent. ASSERT stops at the first mismatch, so a broken exp2 does not report some two
    // thousand failures.
    for (int n = -1074; n <= 1023; ++n) {
        ASSERT_EQ(m::exp2(double(n)), std::ldexp(1.0, n)) << n;
        if (n >= -60 && n <= 60) {
            ASSERT_EQ(m::pow(2.0, double(n)), std::ldexp(1.0, n)) << n;
        }
    }
}

// Results hashed over fixed arguments: the recorded values were taken on
// one machine, and any other x86-64 machine must reproduce them bit for bit.
std::uint64_t splitMix(std::uint64_t& state) {
    // Unsigned arithmetic wraps modulo 2^64 by definition, so the sequence is the same with any
    // compiler. The standard leaves the algorithms of its random distributions to each library, so
    // the recorded hashes could not rest on them.
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Arguments with magnitudes 2^-20 .. 2^(-20 + span), both signs.
double fixedArgument(std::uint64_t& state, int span) {
    const std::uint64_t r = splitMix(state);
    // The top 12 bits of r choose a biased exponent from 1003 to 1002 + span. With span 30, top
    // bits of 100 leave 10, giving 1013 and a magnitude from 2^-10 up to 2^-9. span must be at
    // least 1, and at most 1044 to stay clear of the exponent that encodes infinities and NaNs.
    const std::uint64_t exponent = 1023 - 20 + (r >> 52) % static_cast<std::uint64_t>(span);
    return std::bit_cast<double>((r & (1ull << 63)) | (exponent << 52) | (r & ((1ull << 52) - 1)));
}

// Folds the bits of 20000 results into one number. The xor and the multiplication by an odd
// constant are both reversible modulo 2^64, so if exactly one result changes, the final hash is
// certain to change. f gets the state by reference and may draw as many arguments as it needs;
// each hash starts from the same state, so the functions do not affect one another.
template <class F>
std::uint64_t resultHash(F f) {
    std::uint64_t state = 42;
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 20000; ++i) {
        h ^= std::bit_cast<std::uint64_t>(f(state));
        h *= 0x100000001b3ull;
    }
    return h;
}

TEST(DetMath, SameBitsOnEveryMachine) {
    const auto u = [](double (*fn)(double), int span) {
        return resultHash([fn, span](std::uint64_t& st) { return fn(fixedArgument(st, span)); });
    };
    const auto b = [](double (*fn)(double, double), int span) {
        return resultHash([fn, span](std::uint64_t& st) {
            // x is drawn first in its own statement; with both draws inside the call, the compiler
            // could choose their order and the hash would differ.
            const double x = fixedArgument(st, span);
            return fn(x, fixedArgument(st, span));
        });
    };
    // A negative base with a fractional exponent gives NaN, whose sign and payload bits would
    // enter the hash; taking the magnitude keeps NaNs out.
    const auto absPow = [](double x, double y) { return m::pow(std::fabs(x), y); };
    // This list, recorded and names are matched by index, so an entry must be added or moved in
    // all three. The spans belong to the recorded values as well: changing one, the iteration
    // count or the starting state changes the hash without any change in the function.
    const std::uint64_t hashes[] = {u(m::exp, 30), u(m::exp2, 31), u(m::expm1, 30), u(m::sin, 80),
                                    u(m::cos, 80), b(absPow, 25),  b(m::atan2, 60), b(m::hypot, 60)};
    const std::uint64_t recorded[] = {0x58c677f32e27f703ull, 0xd72e303ba7430e3eull, 0x525c5444033c0e2bull,
                                      0x0d05b7a80a8cad5cull, 0x105532807e531d4cull, 0x895dac7944b25161ull,
                                      0x570f51063a78f140ull, 0x00914dee4c7bfcc9ull};
    const char* names[] = {"exp", "exp2", "expm1", "sin", "cos", "pow", "atan2", "hypot"};
    for (std::size_t i = 0; i < std::size(hashes); ++i)
        EXPECT_EQ(hashes[i], recorded[i]) << names[i] << " now hashes to 0x" << std::hex << hashes[i];
}

// Stricter than ==, which takes +0 and -0 as equal, and looser for NaN, which == never matches;
// any two NaNs pass.
bool sameBits(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// got is computed while the table is built, so the call text is what identifies the expression in
// a failure message.
struct SpecialCase {
    const char* call;
    double got;
    double want;
};

TEST(DetMath, SpecialValues) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double big = std::numeric_limits<double>::max();
    const double pi = 3.141592653589793;
    // The nearest doubles to pi and pi/2. Results are compared to the bit, so expected angles
    // derived from them count with their own rounding: pi / 4 is an exact scaling, while 3 * pi /
    // 4 rounds in the product.
    const double pio2 = 1.5707963267948966;
    // Several rows sit on a rounding or parity edge. 2^-1074.5 is about 0.71 of the smallest
    // subnormal and rounds up to it, while 2^-1075 is exactly half and ties to the even neighbour,
    // zero. For pow(-1, y), 2^52 + 1 is still an odd integer, but from 2^53 on every double is
    // even, so the sign is lost.
    const SpecialCase cases[] = {
        {"exp(nan)", m::exp(nan), nan},
        {"exp(+inf)", m::exp(inf), inf},
        {"exp(-inf)", m::exp(-inf), 0.0},
        {"exp(710)", m::exp(710.0), inf},
        {"exp(-746)", m::exp(-746.0), 0.0},
        {"exp(-745.1)", m::exp(-745.1), tiny},
        {"exp(tiny)", m::exp(tiny), 1.0},
        {"exp2(1024)", m::exp2(1024.0), inf},
        {"exp2(-1075)", m::exp2(-1075.0), 0.0},
        {"exp2(-1074.5)", m::exp2(-1074.5), tiny},
        {"exp2(-inf)", m::exp2(-inf), 0.0},
        {"exp2(nan)", m::exp2(nan), nan},
        {"expm1(-0)", m::expm1(-0.0), -0.0},
        {"expm1(+inf)", m::expm1(inf), inf},
        {"expm1(-inf)", m::expm1(-inf), -1.0},
        {"expm1(710)", m::expm1(710.0), inf},
        {"expm1(nan)", m::expm1(nan), nan},
        {"expm1(tiny)", m::expm1(tiny), tiny},
        {"sin(-0)", m::sin(-0.0), -0.0},
        {"sin(+inf)", m::sin(inf), nan},
        {"sin(-inf)", m::sin(-inf), nan},
        {"sin(nan)", m::sin(nan), nan},
        {"sin(-tiny)", m::sin(-tiny), -tiny},
        {"cos(-0)", m::cos(-0.0), 1.0},
        {"cos(1e-30)", m::cos(1e-30), 1.0},
        {"cos(inf)", m::cos(inf), nan},
        {"cos(nan)", m::cos(nan), nan},
        {"pow(nan, 0)", m::pow(nan, 0.0), 1.0},
        {"pow(inf, -0)", m::pow(inf, -0.0), 1.0},
        {"pow(1, nan)", m::pow(1.0, nan), 1.0},
        {"pow(1, inf)", m::pow(1.0, inf), 1.0},
        {"pow(nan, 1)", m::pow(nan, 1.0), nan},
        {"pow(2, nan)", m::pow(2.0, nan), nan},
        {"pow(-1, inf)", m::pow(-1.0, inf), 1.0},
        {"pow(-1, -inf)", m::pow(-1.0, -inf), 1.0},
        {"pow(0.5, inf)", m::pow(0.5, inf), 0.0},
        {"pow(0.5, -inf)", m::pow(0.5, -inf), inf},
        {"pow(-2, inf)", m::pow(-2.0, inf), inf},
        {"pow(-2, -inf)", m::pow(-2.0, -inf), 0.0},
        {"pow(+0, -3)", m::pow(0.0, -3.0), inf},
        {"pow(-0, -3)", m::pow(-0.0, -3.0), -inf},
        {"pow(-0, -2)", m::pow(-0.0, -2.0), inf},
        {"pow(-0, -0.5)", m::pow(-0.0, -0.5), inf},
        {"pow(-0, 3)", m::pow(-0.0, 3.0), -0.0},
        {"pow(-0, 2)", m::pow(-0.0, 2.0), 0.0},
        {"pow(-0, 0.5)", m::pow(-0.0, 0.5), 0.0},
        {"pow(-inf, -3)", m::pow(-inf, -3.0), -0.0},
        {"pow(-inf, -2)", m::pow(-inf, -2.0), 0.0},
        {"pow(-inf, 3)", m::pow(-inf, 3.0), -inf},
        {"pow(-inf, 2.5)", m::pow(-inf, 2.5), inf},
        {"pow(inf, -1)", m::pow(inf, -1.0), 0.0},
        {"pow(inf, 0.1)", m::pow(inf, 0.1), inf},
        {"pow(-8, 1/3)", m::pow(-8.0, 1.0 / 3.0), nan},
        {"pow(-2, 2^60)", m::pow(-2.0, 0x1p60), inf},
        {"pow(-2, 1023)", m::pow(-2.0, 1023.0), -0x1p1023},
        {"pow(-2, 1025)", m::pow(-2.0, 1025.0), -inf},
        {"pow(-2, -1075)", m::pow(-2.0, -1075.0), -0.0},
        {"pow(-2, -1074)", m::pow(-2.0, -1074.0), tiny},
        {"pow(-1, 2^53 + 2)", m::pow(-1.0, 0x1p53 + 2.0), 1.0},
        {"pow(-1, 2^52 + 1)", m::pow(-1.0, 0x1p52 + 1.0), -1.0},
        {"pow(tiny, 0.5)", m::pow(tiny, 0.5), 0x1p-537},
        {"pow(big, 2)", m::pow(big, 2.0), inf},
        {"pow(+0, -inf)", m::pow(0.0, -inf), inf},
        {"pow(-0, -inf)", m::pow(-0.0, -inf), inf},
        {"pow(-0, inf)", m::pow(-0.0, inf), 0.0},
        {"pow(2, -1074)", m::pow(2.0, -1074.0), tiny},
        {"pow(2, -1075)", m::pow(2.0, -1075.0), 0.0},
        {"pow(2, 1024)", m::pow(2.0, 1024.0), inf},
        {"pow(0.1, 1)", m::pow(0.1, 1.0), 0.1},
        {"pow(-3.7, 1)", m::pow(-3.7, 1.0), -3.7},
        {"pow(-3.7, -1)", m::pow(-3.7, -1.0), 1 / -3.7},
        {"pow(1 + 2^-52, 2^62)", m::pow(1.0 + 0x1p-52, 0x1p62), inf},
        {"pow(big, -1)", m::pow(big, -1.0), 0x1p-1024},
        {"atan2(+0, +0)", m::atan2(0.0, 0.0), 0.0},
        {"atan2(-0, +0)", m::atan2(-0.0, 0.0), -0.0},
        {"atan2(+0, -0)", m::atan2(0.0, -0.0), pi},
        {"atan2(-0, -0)", m::atan2(-0.0, -0.0), -pi},
        {"atan2(+0, -1)", m::atan2(0.0, -1.0), pi},
        {"atan2(-0, -1)", m::atan2(-0.0, -1.0), -pi},
        {"atan2(+0, 1)", m::atan2(0.0, 1.0), 0.0},
        {"atan2(-0, 1)", m::atan2(-0.0, 1.0), -0.0},
        {"atan2(1, 0)", m::atan2(1.0, 0.0), pio2},
        {"atan2(-1, -0)", m::atan2(-1.0, -0.0), -pio2},
        {"atan2(1, -inf)", m::atan2(1.0, -inf), pi},
        {"atan2(-1, -inf)", m::atan2(-1.0, -inf), -pi},
        {"atan2(1, inf)", m::atan2(1.0, inf), 0.0},
        {"atan2(-1, inf)", m::atan2(-1.0, inf), -0.0},
        {"atan2(inf, 1)", m::atan2(inf, 1.0), pio2},
        {"atan2(-inf, -1)", m::atan2(-inf, -1.0), -pio2},
        {"atan2(inf, inf)", m::atan2(inf, inf), pi / 4},
        {"atan2(-inf, -inf)", m::atan2(-inf, -inf), -3 * pi / 4},
        {"atan2(nan, 1)", m::atan2(nan, 1.0), nan},
        {"atan2(tiny, big)", m::atan2(tiny, big), 0.0},
        {"atan2(-tiny, -big)", m::atan2(-tiny, -big), -pi},
        {"atan2(tiny, tiny)", m::atan2(tiny, tiny), pi / 4},
        {"atan2(big, -big)", m::atan2(big, -big), 3 * pi / 4},
        {"hypot(big, 1)", m::hypot(big, 1.0), big},
        {"hypot(inf, nan)", m::hypot(inf, nan), inf},
        {"hypot(nan, -inf)", m::hypot(nan, -inf), inf},
        {"hypot(nan, 1)", m::hypot(nan, 1.0), nan},
        {"hypot(-0, -0)", m::hypot(-0.0, -0.0), 0.0},
        {"hypot(-3, 0)", m::hypot(-3.0, 0.0), 3.0},
        {"hypot(big, big)", m::hypot(big, big), inf},
        {"hypot(tiny, tiny)", m::hypot(tiny, tiny), tiny},
        {"hypot(3 tiny, 4 tiny)", m::hypot(3 * tiny, 4 * tiny), 5 * tiny},
    };
    for (const SpecialCase& c : cases)
        EXPECT_TRUE(sameBits(c.got, c.want)) << c.call << " = " << c.got << ", want " << c.want;
}

}  // namespace
