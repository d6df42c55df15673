// The record-file reader on any bytes as "high.dat": never a crash, and each
// best score is the four bytes at its offset with those beyond the end as 0.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/game_records.h"
#include "records/record_file.h"

namespace {

char directory[] = "/tmp/loopchase-fuzz-records-XXXXXX";

void remove_directory() {
    ::unlink("high.dat");
    ::rmdir(directory);
}

// A finding ends the run at once, past the exit handlers: the directory goes
// first (the input is kept by the fuzzer's own artifact).
[[noreturn]] void stop() {
    remove_directory();
    std::abort();
}

std::int32_t expected_at(const std::uint8_t* data, std::size_t size, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t byte = offset + i < size ? data[offset + i] : 0;
        value |= byte << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (::mkdtemp(directory) == nullptr) {
        std::abort();
    }
    if (::chdir(directory) != 0) {
        stop();
    }
    std::atexit(remove_directory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen("high.dat", "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        stop();
    }
    RecordTable records{};
    load_records(records);
    const std::size_t offsets[] = {0, 384, 896};
    for (int mode = 0; mode < mode_count; ++mode) {
        if (records.best[mode] != expected_at(data, size, offsets[mode])) {
            stop();
        }
    }
    return 0;
}
