/*
 * Converts between a script and a packed recording, whichever way the first argument asks. Both
 * directions read the whole input into memory, convert it there and write the result in one call,
 * so an input that is refused leaves the output file as it was. Failures print a message and end
 * up as status 2.
 */
#include "pack_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "platform/internal/packed.h"
#include "platform/platform.h"
#include "shell/game.h"

namespace replay {
namespace {

// A script of more than this is refused for packing: some 40 hours of the
// pointer moving every frame.
constexpr std::size_t largest_input = std::size_t{1} << 30;
constexpr platform::script::ScreenSize game_screen{game_screen_width, game_screen_height};

// The whole of a regular file; false, after the message, when it cannot be
// read or is larger than `largest`.
bool read_whole(const char* name, std::size_t largest, std::vector<std::uint8_t>& bytes) {
    platform::FileOutcome outcome{};
    const platform::File file = platform::open_file(name, platform::FileMode::read_only, outcome);
    // -1 stands for a file that did not open, so that one test covers it and a negative size.
    const std::int64_t size = file.is_open() ? platform::file_size(file) : -1;
    if (size < 0) {
        std::fprintf(stderr, "%s: %s: cannot be read\n", program, name);
        return false;
    }
    // Checked before the resize, so an oversized file does not cost its size in memory; the cast
    // keeps the value because negative sizes have left above.
    if (static_cast<std::uint64_t>(size) > largest) {
        std::fprintf(stderr, "%s: %s: larger than a recording may be\n", program, name);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    // A short read, as when the file shrinks after its size was taken, counts as unreadable too.
    if (platform::read_file_at(file, 0, bytes) != size) {
        std::fprintf(stderr, "%s: %s: cannot be read\n", program, name);
        return false;
    }
    return true;
}

bool write_whole(const char* name, std::span<const std::uint8_t> bytes) {
    if (platform::replace_file(name, bytes)) {
        return true;
    }
    std::fprintf(stderr, "%s: %s: cannot be written\n", program, name);
    return false;
}

int pack_file(const char* script_name, const char* packed_name) {
    std::vector<std::uint8_t> text;
    if (!read_whole(script_name, largest_input, text)) {
        return 2;
    }
    std::vector<std::uint8_t> packed;
    std::string reason;
    // The view borrows the bytes in text, with the length given because no zero ends them.
    if (!platform::packed::pack(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), game_screen,
                                packed, reason)) {
        std::fprintf(stderr, "%s: %s: %s\n", program, script_name, reason.c_str());
        return 2;
    }
    return write_whole(packed_name, packed) ? 0 : 2;
}

int unpack_file(const char* packed_name, const char* script_name) {
    std::vector<std::uint8_t> packed;
    if (!read_whole(packed_name, platform::packed::largest_file, packed)) {
        return 2;
    }
    std::string text;
    std::string reason;
    if (!platform::packed::unpack(packed, game_screen, text, reason)) {
        std::fprintf(stderr, "%s: %s: %s\n", program, packed_name, reason.c_str());
        return 2;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return write_whole(script_name, std::span<const std::uint8_t>(bytes, text.size())) ? 0 : 2;
}

}  // namespace

// Looks only at the first argument: with --pack in second place it returns false and leaves status
// as it was.
bool run_pack_command(int argc, char** argv, int& status) {
    const bool pack = argc > 1 && std::strcmp(argv[1], "--pack") == 0;
    const bool unpack = argc > 1 && std::strcmp(argv[1], "--unpack") == 0;
    if (!pack && !unpack) {
        return false;
    }
    // The program's name, the option and two files make four.
    if (argc != 4) {
        std::fprintf(stderr, "%s: %s wants two files and nothing else\nusage: %s --pack SCRIPT FILE\n"
                             "       %s --unpack FILE SCRIPT\n",
                     program, argv[1], program, program);
        status = 2;
        return true;
    }
    status = pack ? pack_file(argv[2], argv[3]) : unpack_file(argv[2], argv[3]);
    return true;
}

}  // namespace replay
