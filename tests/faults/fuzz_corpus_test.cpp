// The seeds of the record-file and replay-script fuzzers, and any input that
// once crashed one of them (kept beside the seeds as crash_*), played again:
// the record reader takes each file as "high.dat" and the script parser
// reads each as a script, without a fault.
#include <filesystem>

#include "game/game_fixture.h"
#include "platform/internal/packed.h"
#include "records/record_file.h"
#include "records/records_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr platform::script::ScreenSize game_screen{game_screen_width, game_screen_height};

// Subfolders are skipped, and a missing directory throws from the iterator, which fails the
// calling test. The order of the files is unspecified, so no test may depend on it; each names its
// current file with SCOPED_TRACE instead.
std::vector<fs::path> corpus(const char* directory) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    return files;
}

class FuzzCorpus : public records_test::RecordsTest {};

TEST_F(FuzzCorpus, RecordFilesAreReadAsTheirFirstBytesAtEachOffset) {
    const std::vector<fs::path> files = corpus(LOOPCHASE_FUZZ_CORPUS "/record_file");
    // With no files the loop below would check nothing and the test would still pass.
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const records_test::Bytes bytes = records_test::read_file(file).value();
        // load_records takes no path, so each input has to replace "high.dat" in the current
        // directory before the call.
        records_test::write_file("high.dat", bytes);
        // A fresh zeroed table for each file keeps one file's scores from standing in for the next
        // one's.
        RecordTable table{};
        load_records(table);
        // Indexed by mode, so it needs an entry for each of the mode_count modes.
        const std::size_t offsets[] = {0, 384, 896};
        for (int mode = 0; mode < mode_count; ++mode) {
            std::uint32_t expected = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                const std::size_t at = offsets[mode] + i;
                // Little-endian, with bytes past the end read as 0: a file ending after 2C 01 at
                // the offset gives 0x0000012C, or 300. The sum is kept unsigned so that a high
                // fourth byte can be shifted by 24, and becomes a negative score only in the final
                // cast.
                expected |= static_cast<std::uint32_t>(at < bytes.size() ? bytes[at] : 0) << (8 * i);
            }
            EXPECT_EQ(table.best[mode], static_cast<std::int32_t>(expected)) << "mode " << mode;
        }
    }
}

TEST(FuzzCorpusScripts, EveryScriptIsReadOrRefusedWithItsLine) {
    const std::vector<fs::path> files = corpus(LOOPCHASE_FUZZ_CORPUS "/script");
    ASSERT_FALSE(files.empty());
    int accepted = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const records_test::Bytes bytes = records_test::read_file(file).value();
        std::vector<platform::script::Event> events;
        platform::script::ScriptError error;
        // The file's bytes have no terminating zero, so the view carries their length; it borrows
        // from bytes, which outlives the call.
        if (platform::script::parse_script(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                 game_screen, events, error)) {
            ++accepted;
        } else {
            // Line numbers count from 1, so a 0 here would mean a refusal that names no line.
            EXPECT_GE(error.line, 1);
            EXPECT_FALSE(error.reason.empty());
        }
    }
    // A parser that refused every script with a line and a reason would pass the loop; this
    // catches it.
    EXPECT_GT(accepted, 0);
}

// Packed recordings: each unpacks, to a script that packs and unpacks to
// itself, or is refused with a reason.
constexpr platform::script::ScreenSize packed_screen{640, 480};

TEST(FuzzCorpusPacked, EveryRecordingUnpacksOrIsRefusedWithAReason) {
    const std::vector<fs::path> files = corpus(LOOPCHASE_FUZZ_CORPUS "/packed");
    ASSERT_FALSE(files.empty());
    int accepted = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const records_test::Bytes bytes = records_test::read_file(file).value();
        std::string text;
        std::string reason;
        if (!platform::packed::unpack(bytes, packed_screen, text, reason)) {
            EXPECT_FALSE(reason.empty());
            continue;
        }
        ++accepted;
        std::vector<std::uint8_t> again;
        // A failed ASSERT ends the whole test, so the remaining recordings are not tried.
        ASSERT_TRUE(platform::packed::pack(text, packed_screen, again, reason)) << reason;
        std::string text_again;
        ASSERT_TRUE(platform::packed::unpack(again, packed_screen, text_again, reason)) << reason;
        // The texts are compared, not the packed bytes, so a recording that pack would encode
        // differently still passes.
        EXPECT_EQ(text_again, text);
    }
    EXPECT_GT(accepted, 0);
}

}  // namespace
