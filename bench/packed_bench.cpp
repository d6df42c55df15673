// The packed recording's codec, headless:
//
//   loopchase_packed_bench [MINUTES]
//
// A script of MINUTES minutes of play (default 10) at the game's 4.01 ms
// frames, the pointer on a circle around the centre, a new reading every
// frame, with a check every 250 frames, is packed and unpacked five times
// each; then three minutes of it, as a link's fragment.
//
//   figure pack_mb_per_s     MB (10^6 bytes) of script text packed a second
//   figure unpack_mb_per_s   MB of script text unpacked a second
//   figure link_fragment_chars_3min_moving   "#r=" and the base64url of a
//                                             three-minute recording, the
//                                             pointer moving every frame
//   figure link_fragment_chars_3min_60hz     the same, every fourth frame
//   detail packed_bytes_per_min_moving, packed_bytes_per_min_60hz
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/report.h"
#include "platform/internal/packed.h"

namespace {

constexpr platform::script::ScreenSize screen{640, 480};
constexpr long long frame_ns = 4'010'000;
constexpr int frames_a_minute = 14963;  // 60 s / 4.01 ms

std::string time_text(long long ns) {
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%02lld", ns / 1'000'000, ns % 1'000'000 / 10'000);
    return text;
}

// The game's input as a recorder would write it, with made-up digests.
std::string script_of(int minutes, int move_every) {
    std::string text = "rules 1\nprogram bench\nseed 1766650000.1234567\n";
    long long now = 700'000'000;
    int step = 0;
    for (int frame = 1; frame <= minutes * frames_a_minute; ++frame) {
        now += frame_ns;
        if (frame % move_every == 0) {
            ++step;
            const double angle = step * 0.05;
            const long x = 320 + std::lround(100.0 * std::cos(angle));
            const long y = 240 + std::lround(100.0 * std::sin(angle));
            text += time_text(now) + " mouse " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
        }
        if (frame % 250 == 0) {
            char line[64];
            std::snprintf(line, sizeof line, " check %d %04x\n", frame, (frame * 40503u) & 0xFFFFu);
            text += time_text(now) + line;
        }
    }
    return text;
}

std::string base64url(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t a = bytes[i];
        const std::uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const std::uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const std::uint32_t group = a << 16 | b << 8 | c;
        const std::size_t count = std::min<std::size_t>(4, (bytes.size() - i) * 4 / 3 + ((bytes.size() - i) % 3 != 0));
        for (std::size_t k = 0; k < count && k < 4; ++k) {
            text += digits[group >> (18 - 6 * k) & 63];
        }
    }
    return text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::uint8_t> packed_of(const std::string& text) {
    std::vector<std::uint8_t> packed;
    std::string reason;
    if (!platform::packed::pack(text, screen, packed, reason)) {
        std::fprintf(stderr, "packed_bench: %s\n", reason.c_str());
        std::exit(1);
    }
    return packed;
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string text = script_of(minutes, 1);
    std::vector<std::uint8_t> packed;
    std::vector<double> pack_seconds;
    std::vector<double> unpack_seconds;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        packed = packed_of(text);
        pack_seconds.push_back(seconds_since(start));
        std::string unpacked;
        std::string reason;
        const auto unpack_start = std::chrono::steady_clock::now();
        if (!platform::packed::unpack(packed, screen, unpacked, reason) || unpacked.size() < text.size() / 2) {
            std::fprintf(stderr, "packed_bench: does not unpack: %s\n", reason.c_str());
            return 1;
        }
        unpack_seconds.push_back(seconds_since(unpack_start));
    }
    const double megabytes = static_cast<double>(text.size()) / 1e6;
    bench::figure("pack_mb_per_s", megabytes / bench::median(pack_seconds), "MB/s");
    bench::figure("unpack_mb_per_s", megabytes / bench::median(unpack_seconds), "MB/s");
    bench::detail("packed_bytes_per_min_moving", static_cast<double>(packed.size()) / minutes, "bytes/min");
    const std::size_t link_moving = 3 + base64url(packed_of(script_of(3, 1))).size();
    const std::vector<std::uint8_t> at_60hz = packed_of(script_of(3, 4));
    bench::detail("packed_bytes_per_min_60hz", static_cast<double>(at_60hz.size()) / 3, "bytes/min");
    bench::figure("link_fragment_chars_3min_moving", static_cast<double>(link_moving), "chars");
    bench::figure("link_fragment_chars_3min_60hz", static_cast<double>(3 + base64url(at_60hz).size()), "chars");
    return 0;
}
