// The packed recording: the same text and the same entries after a trip
// through the packed form, its header's bytes and limits, cut and damaged
// files, and the range coder under it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "packed/packed_fixture.h"
#include "platform/internal/packed.h"
#include "platform/internal/range_coder.h"

using namespace packed_test;

namespace {

using platform::packed::Entry;
using platform::packed::ReadStatus;
using platform::packed::Reader;

std::vector<Entry> entries_of(std::string_view text, platform::script::ScriptHeading& heading) {
    std::vector<Entry> entries;
    platform::script::ScriptError error;
    EXPECT_TRUE(platform::script::parse_script(text, screen, entries, heading, error))
        << "line " << error.line << ": " << error.reason;
    return entries;
}

void expect_same_entries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(a[i].is_mark, b[i].is_mark);
        EXPECT_EQ(a[i].time_ns(), b[i].time_ns());
        if (a[i].is_mark) {
            EXPECT_EQ(a[i].mark.kind, b[i].mark.kind);
            EXPECT_EQ(a[i].mark.frame, b[i].mark.frame);
            EXPECT_EQ(a[i].mark.digest, b[i].mark.digest);
        } else {
            const auto& x = a[i].event;
            const auto& y = b[i].event;
            EXPECT_EQ(x.kind, y.kind);
            EXPECT_EQ(x.x, y.x);
            EXPECT_EQ(x.y, y.y);
            EXPECT_EQ(x.buttons, y.buttons);
            EXPECT_EQ(x.scan_code, y.scan_code);
            EXPECT_EQ(x.registers_stroke, y.registers_stroke);
            EXPECT_EQ(x.file, y.file);
        }
    }
}

// Packed and unpacked, a script reads back as the same heading and entries,
// its unpacked text packs to the same bytes, and unpacks to itself.
void expect_round_trip(const std::string& script) {
    const Bytes packed = packed_of(script);
    const std::string text = unpacked_of(packed);
    platform::script::ScriptHeading before;
    platform::script::ScriptHeading after;
    const std::vector<Entry> entries = entries_of(script, before);
    expect_same_entries(entries, entries_of(text, after));
    EXPECT_EQ(before.seed, after.seed);
    EXPECT_EQ(before.best, after.best);
    EXPECT_EQ(before.rules, after.rules);
    EXPECT_EQ(before.program, after.program);
    EXPECT_EQ(packed_of(text), packed);
    EXPECT_EQ(unpacked_of(packed_of(text)), text);
}

TEST(PackedRoundTrip, EveryReplayScriptReadsBackTheSame) {
    int scripts = 0;
    for (const auto& file : fs::directory_iterator(LOOPCHASE_REPLAY_SCRIPTS)) {
        if (file.path().extension() != ".script") {
            continue;
        }
        SCOPED_TRACE(file.path().filename().string());
        const std::string text = read_text(file.path());
        std::vector<Entry> entries;
        platform::script::ScriptHeading heading;
        platform::script::ScriptError error;
        if (!platform::script::parse_script(text, screen, entries, heading, error)) {
            continue;  // not one game's script (the regression records hold several)
        }
        expect_round_trip(text);
        ++scripts;
    }
    EXPECT_GE(scripts, 4);
}

// A random script of every kind of line: times whole steps of the virtual
// clock, or not, now and then far apart; the pointer anywhere; marks in
// their order; an end, a cut or neither.
std::string random_script(std::mt19937& random) {
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string text;
    if (below(2) == 0) {
        text += "seed " + std::to_string(below(100000)) + ".25\n";
    }
    if (below(2) == 0) {
        text += "best " + std::to_string(below(50)) + " -2147483648 2147483647\n";
    }
    if (below(2) == 0) {
        text += "rules " + std::to_string(1 + below(65535)) + "\nprogram loopchase 9.8.7 (test)\n";
    }
    std::int64_t time_ns = 0;
    std::int64_t frame = 0;
    const char* keys[] = {"esc", "1", "a", "f12", "shift", "space"};
    const int lines = below(3000);
    for (int i = 0; i < lines; ++i) {
        const int step = below(10);
        time_ns += step < 5 ? 401 * 10'000 : step < 8 ? below(3) * 10'000 : step < 9 ? below(1'000'000'000) : 0;
        char time[40];
        std::snprintf(time, sizeof time, "%lld.%06lld ", static_cast<long long>(time_ns / 1'000'000),
                      static_cast<long long>(time_ns % 1'000'000));
        const int kind = below(40);
        text += time;
        if (kind < 30) {
            text += "mouse " + std::to_string(below(640)) + " " + std::to_string(below(480)) + " " +
                    std::to_string(kind < 25 ? 0 : below(8)) + "\n";
        } else if (kind < 32) {
            text += std::string(kind == 30 ? "press " : "release ") + keys[below(6)] + "\n";
        } else if (kind < 34) {
            text += kind == 32 ? "away\n" : "close\n";
        } else if (kind < 35) {
            text += "shot pictures/shot " + std::to_string(i) + ".bmp\n";
        } else {
            frame += 1 + (below(4) == 0 ? below(1000) : 249);
            char line[64];
            std::snprintf(line, sizeof line, "check %lld %04x\n", static_cast<long long>(frame),
                          static_cast<unsigned>(random() & 0xFFFF));
            text += line;
        }
    }
    const int ending = below(3);
    if (ending == 0) {
        text += std::to_string(time_ns / 1'000'000 + 7) + " end " + std::to_string(frame + below(250)) +
                " 0123456789abcdef\n";
    } else if (ending == 1) {
        text += std::to_string(time_ns / 1'000'000 + 1) + " cut\n";
    }
    return text;
}

TEST(PackedRoundTrip, RandomScriptsReadBackTheSame) {
    std::mt19937 random(2026);
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE("random script " + std::to_string(i));
        expect_round_trip(random_script(random));
    }
}

TEST(PackedRoundTrip, ScriptsOfManyBlocksReadBackTheSame) {
    // More entries than one packed block takes, and a cut after them.
    std::string script = "seed 3\n";
    for (int i = 0; i < 10'000; ++i) {
        script += std::to_string(i * 4) + ".01 mouse " + std::to_string(i % 640) + " " +
                  std::to_string((i * 7) % 480) + " 0\n";
    }
    script += "40000 cut\n";
    expect_round_trip(script);
}

}  // namespace
