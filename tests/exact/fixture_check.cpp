// The game's own atan2, sin and cos against the outside reference (mpmath,
// tests/exact/math_reference.py): the table of hard cases value by value,
// and millions of inputs shaped like a run's block by block, through the
// digests of tests/exact/math_fixture.py. No GoogleTest, so that the same
// check runs in the GCC, Clang and WebAssembly builds.
//
//   loopchase_exact_check [--dekker] HARD_CASES DIGESTS
//
// --dekker checks Dekker's products where the processor would take the fused
// multiply-add's. Prints every difference and exits with 1 when there is one.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "exact/dispatch.h"
#include "exact/exact_math.h"

namespace {

// The output depends on the seed alone, so a stream can be reproduced number for number. That also
// makes the count and order of draws part of each stream: one draw more or less shifts all that
// follow.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        // Unsigned arithmetic wraps modulo 2^64, which both this step and the multiplications
        // below rely on.
        state_ += 0x9E3779B97F4A7C15u;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // The top 53 bits times 2^-53 (9007199254740992 is 2^53): every result is an exact double from
    // 0 up to 1 - 2^-53, never 1.
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    std::uint64_t state_;
};

constexpr std::uint64_t seed = 0x6C6F6F70636861u;
// Inputs per digest: the 2^21 aims make 32 blocks, the 2^19 angles 8. Changing this, the seed or a
// stream's length calls for a new digests file.
constexpr std::size_t block = 65536;
constexpr std::size_t aim_count = std::size_t{1} << 21;
constexpr std::size_t angle_count = std::size_t{1} << 19;

// Rounds to float32 and widens again, so later arithmetic is in double but starts from a value a
// float can hold.
double f32(double v) { return static_cast<float>(v); }

// (std::bit_cast is missing from the WebAssembly build's library.)
std::uint64_t bits_of(double v) {
    std::uint64_t out = 0;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

// Draws exactly four numbers, each in a statement of its own, which fixes their order. Every
// intermediate is rounded to float32 before the next step uses it; dropping one rounding would
// change the inputs and with them the digests.
double aim_axis(SplitMix64& g, double centre) {
    const double marker = f32(centre + (g.uniform() * 500.0 - 250.0));
    const double chaser = f32(centre + (g.uniform() * 520.0 - 260.0));
    const double move = f32((g.uniform() * 2.0 - 1.0) * 1.0000457);
    const double r = g.uniform();
    const double gap = f32(marker - chaser);
    return f32(gap + r * move * 0.5);
}

struct Point {
    double y;
    double x;
};

std::vector<Point> aims() {
    SplitMix64 g(seed);
    std::vector<Point> out(aim_count);
    for (Point& p : out) {
        // x is drawn before y from the same generator; swapping the two lines would give other
        // points.
        p.x = aim_axis(g, 320.0);
        p.y = aim_axis(g, 240.0);
    }
    return out;
}

// A full grid without random numbers, x running fastest: 642 rows of 722 make 463524 points, the
// origin among them.
std::vector<Point> creep_offsets() {
    std::vector<Point> out;
    for (int oy = -241; oy <= 400; ++oy) {
        for (int ox = -321; ox <= 400; ++ox) {
            out.push_back({static_cast<double>(oy), static_cast<double>(ox)});
        }
    }
    return out;
}

std::vector<double> angles(std::uint64_t stream_seed, double scale) {
    SplitMix64 g(stream_seed);
    std::vector<double> out(angle_count);
    for (double& a : out) {
        // Only the upper 32 bits of a draw are used, as a fraction in [0, 1) of the scale.
        a = f32(static_cast<double>(g.next() >> 32) * (1.0 / 4294967296.0) * scale);
    }
    return out;
}

std::uint64_t fnv1a(const double* values, std::size_t count) {
    std::uint64_t h = 0xCBF29CE484222325u;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t bits = bits_of(values[i]);
        for (int b = 0; b < 8; ++b) {
            // Bytes are taken from the lowest up by shifting, so the digest does not depend on the
            // machine's byte order. Hashing bit patterns makes 0.0 and -0.0 count as different.
            h = (h ^ ((bits >> (8 * b)) & 0xFF)) * 0x100000001B3u;
        }
    }
    return h;
}

using Digests = std::map<std::string, std::vector<std::uint64_t>>;

// Clears ok when the file cannot be opened or a stream's blocks are out of sequence. Reading ends
// at the first entry that does not parse; blocks lost that way are noticed in compare_stream,
// where the number of blocks must match.
Digests read_digests(const char* path, bool& ok) {
    Digests out;
    std::FILE* file = std::fopen(path, "r");
    ok = file != nullptr;
    if (!ok) {
        return out;
    }
    char name[64];
    unsigned index = 0;
    unsigned count = 0;
    std::uint64_t digest = 0;
    while (std::fscanf(file, "%63s %u %u %" SCNx64, name, &index, &count, &digest) == 4) {
        std::vector<std::uint64_t>& blocks = out[name];
        // A name's first entry creates an empty vector, so its index must be 0, the next 1, and so
        // on.
        ok = ok && index == blocks.size();
        blocks.push_back(digest);
    }
    std::fclose(file);
    return out;
}

// Compares the blocks of one stream; counts the blocks that differ.
int compare_stream(const Digests& digests, const std::string& name, const std::vector<double>& values) {
    const auto found = digests.find(name);
    // Rounded up, so a partial block at the end counts: 463524 values make 8 blocks, the last of
    // 4772 values.
    const std::size_t blocks = (values.size() + block - 1) / block;
    if (found == digests.end() || found->second.size() != blocks) {
        std::printf("%s: the digests file has not the %zu blocks of this stream\n", name.c_str(), blocks);
        // A missing stream or a wrong number of blocks counts as one difference, enough to fail
        // the run.
        return 1;
    }
    int differing = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * block;
        const std::size_t n = values.size() - first < block ? values.size() - first : block;
        if (fnv1a(values.data() + first, n) != found->second[b]) {
            // A digest cannot tell which value is wrong, only that one in this range is.
            std::printf("%s: block %zu (inputs %zu to %zu) differs from the reference\n", name.c_str(), b, first,
                        first + n - 1);
            ++differing;
        }
    }
    std::printf("%-12s %8zu values, %zu blocks, %d differing\n", name.c_str(), values.size(), blocks, differing);
    return differing;
}

int check_points(const Digests& digests, const std::string& prefix, const std::vector<Point>& points,
                 const char* sin_name, const char* cos_name) {
    std::vector<double> angle(points.size());
    std::vector<double> sines(points.size());
    std::vector<double> cosines(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        angle[i] = exact::atan2(points[i].y, points[i].x);
        // The angle is rounded to float32 before its sine and cosine are taken, so a wrong atan2
        // can also show up as differing sine and cosine blocks.
        const exact::SinCos sc = exact::sin_cos(f32(angle[i]));
        sines[i] = sc.sin;
        cosines[i] = sc.cos;
    }
    return compare_stream(digests, prefix + "_atan2", angle) + compare_stream(digests, sin_name, sines) +
           compare_stream(digests, cos_name, cosines);
}

int check_angles(const Digests& digests, const std::string& prefix, std::uint64_t stream_seed, double scale) {
    const std::vector<double> xs = angles(stream_seed, scale);
    std::vector<double> sines(xs.size());
    std::vector<double> cosines(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // Calls sin and cos separately, where check_points goes through sin_cos, so both ways in
        // are held against digests.
        sines[i] = exact::sin(xs[i]);
        cosines[i] = exact::cos(xs[i]);
    }
    return compare_stream(digests, prefix + "_sin", sines) + compare_stream(digests, prefix + "_cos", cosines);
}

bool same(double a, double b) {
    // Equal bits, so the sign of zero matters; any NaN matches any other, whatever its payload.
    return bits_of(a) == bits_of(b) || (a != a && b != b);
}

// Lines "atan2 Y X EXPECTED", "sin X EXPECTED", "cos X EXPECTED", numbers
// in C's hexadecimal floating form; '#' starts a comment line.
int check_hard_cases(const char* path, bool& ok) {
    std::FILE* file = std::fopen(path, "r");
    ok = file != nullptr;
    if (!ok) {
        return 0;
    }
    int differing = 0;
    int cases = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        char function[16];
        double a = 0.0;
        double b = 0.0;
        double expected = 0.0;
        if (line[0] == '#' || line[0] == '\n') {
            continue;
        }
        double got = 0.0;
        // A sin or cos line fails at the literal "atan2" and goes on to the next branch. An atan2
        // line short of a number may parse there, but the name check rejects it.
        if (std::sscanf(line, "atan2 %la %la %la", &a, &b, &expected) == 3) {
            got = exact::atan2(a, b);
        } else if (std::sscanf(line, "%15s %la %la", function, &a, &expected) == 3 &&
                   (std::strcmp(function, "sin") == 0 || std::strcmp(function, "cos") == 0)) {
            got = std::strcmp(function, "sin") == 0 ? exact::sin(a) : exact::cos(a);
            // The matching half of sin_cos must agree with the single function too, so one line
            // can add two differences.
            const exact::SinCos both = exact::sin_cos(a);
            const double paired = std::strcmp(function, "sin") == 0 ? both.sin : both.cos;
            if (!same(paired, got)) {
                std::printf("sin_cos differs from %s at %a\n", function, a);
                ++differing;
            }
        } else {
            std::printf("hard cases: cannot read: %s", line);
            // Reading goes on after a bad line so that the rest is still checked, but main then
            // fails the run.
            ok = false;
            continue;
        }
        ++cases;
        if (!same(got, expected)) {
            std::printf("hard case differs: %.*s -> %a\n", static_cast<int>(std::strcspn(line, "\n")), line, got);
            ++differing;
        }
    }
    std::fclose(file);
    std::printf("hard cases   %8d values, %d differing\n", cases, differing);
    return differing;
}

}  // namespace

int main(int argc, char** argv) {
    const bool dekker = argc == 4 && std::strcmp(argv[1], "--dekker") == 0;
    if (argc != 3 && !dekker) {
        std::fprintf(stderr, "usage: loopchase_exact_check [--dekker] HARD_CASES DIGESTS\n");
        return 2;
    }
    if (dekker) {
        // Must come before the first evaluation, so that all checks use the chosen products.
        exact::detail::use_dekker_products();
        // Puts the two paths at argv[1] and argv[2] in both forms of the command.
        argv += 1;
    }
    std::printf("products: %s\n", exact::detail::fused_products() ? "fused multiply-add" : "Dekker");
    bool hard_ok = false;
    bool digests_ok = false;
    int differing = check_hard_cases(argv[1], hard_ok);
    const Digests digests = read_digests(argv[2], digests_ok);
    if (!hard_ok || !digests_ok) {
        std::printf("cannot read %s\n", !hard_ok ? argv[1] : argv[2]);
        return 1;
    }
    differing += check_points(digests, "aim", aims(), "heading_sin", "heading_cos");
    differing += check_points(digests, "creep", creep_offsets(), "creep_sin", "creep_cos");
    differing += check_angles(digests, "place", seed + 1, 6.282);
    differing += check_angles(digests, "ring", seed + 2, 6.283185307);
    // Three streams each from aim and creep, two each from place and ring. Comparing looks up only
    // these names, so a surplus stream would otherwise go unnoticed.
    if (digests.size() != 10) {
        std::printf("the digests file has %zu streams, not 10\n", digests.size());
        return 1;
    }
    return differing == 0 ? 0 : 1;
}
