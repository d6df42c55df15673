// The graphics-and-input platform of the game: one screen, of the size the
// game opens, with a 16-bit (5-6-5) frame buffer, drawing primitives, a text
// grid of 8 x 8 cells (80 x 60 on the game's screen), the
// mouse, the keyboard, waits, a clock, a random generator and off-screen
// images with BMP load and save.
//
// This is the only platform header the game includes. Three back ends serve
// it: a window (SDL2) for play on the desktop, a canvas in a web page
// (WebAssembly) for play in the browser, and a headless one (in-memory
// screen, virtual clock, scripted input) for tests and replays. Which one a
// program gets is decided when it is linked.
//
// Rules every drawing call follows:
// - positions are absolute float32 screen (or image) pixels, drawn at the
//   nearest pixel with halves away from zero; whatever falls outside is
//   clipped;
// - colours are 0xAARRGGBB; alpha is ignored and the colour is kept in the
//   frame buffer as 5-6-5 by truncation (red bits 15-11, green 10-5, blue 4-0);
// - a call whose flags have the use-current-colour bit set draws in the
//   current foreground colour instead of its colour argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

struct Image;
using ImageBuffer = Image*;  // null: no image

constexpr std::uint32_t use_current_colour = 0x80000000u;
constexpr std::uint32_t keep_background = 2u;  // Set colour flag

// Open the screen. The outcome is for the program entry; drawing before a
// screen is open does nothing.
bool open_screen(int width, int height, int bits_per_pixel, int pages, bool full_screen,
                 int refresh_rate);

// Set colour. With flags & keep_background the background stays as it is.
// After the screen is opened the foreground is white and the background black.
void set_colour(std::uint32_t foreground, std::uint32_t background, std::uint32_t flags);

// Text on the 80 x 60 grid of 8 x 8 cells, (row, column) counted from 1.
// Every pixel of a cell is painted: the glyph in the foreground colour, the
// rest in the background colour; character 0 is an empty cell.
void set_text_position(int row, int column);
void print_text(std::string_view text, bool new_line);
// The decimal value, with a leading blank when it is not negative (" 0", "-1").
void print_number(std::int8_t value, bool new_line);

// Line or box: kind 0 the line, 1 the rectangle outline, 2 the filled
// rectangle, both end points included. style is a 16-pixel dash pattern
// (0xFFFF solid), bit 15 first.
void draw_line_or_box(float x1, float y1, float x2, float y2, std::uint32_t colour, int kind,
                      std::uint16_t style, std::uint32_t flags = 0);

// Circle by an integer midpoint walk around the rounded centre; fill -1 the
// disc, 0 the outline; nothing for a radius of 0 or less. Only the whole
// circle is drawn: the aspect and the two angles are taken for the interface
// and otherwise not used.
void draw_circle(float centre_x, float centre_y, float radius, std::uint32_t colour, float aspect,
                 float start_angle, float end_angle, std::int8_t fill, std::uint32_t flags);

// Set pixel on the screen or on an image (a null image draws nothing);
// Read pixel of the screen as 0x00RRGGBB, each channel widened from 5 or 6
// bits (red and blue v * 8 + v / 4, green v * 4 + v / 16), -1 outside.
void set_pixel(float x, float y, std::uint32_t colour, std::uint32_t flags = 0);
void set_pixel(ImageBuffer target, float x, float y, std::uint32_t colour,
               std::uint32_t flags = 0);
std::int32_t read_pixel(float x, float y);

// Many pixels of the screen at once, each as set_pixel(x, y, colour) would
// set it, in order: a later write to a pixel wins. Their lines are asked
// for before any is written, so that pixels scattered over the screen wait
// for the memory together rather than one after another.
struct PixelWrite {
    float x;
    float y;
    std::uint32_t colour;
};
void set_pixels(std::span<const PixelWrite> writes);
// The writes set_pixels asks the lines of at once: a longer list is taken a
// batch of this many at a time.
constexpr std::size_t pixel_write_batch = 64;

// Blit: the whole image combined into the screen by exclusive-or of the
// 16-bit values, top-left corner at (x, y), clipped.
void blit_image(float x, float y, ImageBuffer image);

// Clear screen to the background colour.
void clear_screen();

// Mouse. All fields are -1 when there is no reading (the window inactive or
// the pointer outside it). Buttons: 1 left, 2 right, 4 middle, added.
struct MouseReading {
    std::int32_t x;
    std::int32_t y;
    std::int32_t wheel;
    std::int32_t buttons;
    std::int32_t confinement;
};
MouseReading read_mouse();
// Moves the pointer (clamped to the screen); the next reading returns (x, y).
// visibility 0 hides the system pointer over the window; confinement -1
// leaves the pointer's confinement as it is.
void set_mouse(int x, int y, int visibility, int confinement);

// -1 while the key with this PC scan code is held, else 0.
std::int8_t is_key_down(int scan_code);

namespace scan {
constexpr int esc = 1;
constexpr int digit_1 = 2;
}  // namespace scan

// Waits. The interruptible wait, for 100 ms or more, looks for a
// registered key stroke before each step of 50 ms, ends early when it finds
// one and clears it; below 100 ms it is a plain wait. The register is set by
// every key that types a character, by the cursor and function keys and by
// the window's close box, and stays set until such a wait consumes it.
void wait_interruptible(int milliseconds);
void wait_uninterruptible(int milliseconds);

// Clock in seconds; the MT19937 generator seeded with the seed truncated
// to an integer; Random gives the next output / 2^32 for a nonzero argument
// and the previous number again for 0.
double clock_seconds();
void seed_random(double seed);
double random_number(float argument);

// Images in the screen's pixel format; null when no screen is open or a
// size is below 1.
ImageBuffer create_image(int width, int height, std::uint32_t fill_colour);
void destroy_image(ImageBuffer image);

// BMP files. Save writes a 24-bit bottom-up BMP with 54-byte headers.
// Load accepts uncompressed BMP files of 1, 4, 8, 16, 24 and 32 bits per
// pixel (bottom-up or top-down, BI_RGB or BI_BITFIELDS for 16 and 32 bits),
// converts to 5-6-5 by keeping the top bits and copies the picture into the
// image's top-left corner, clipped; any other file leaves the image untouched.
bool save_image_bmp(const char* file_name, ImageBuffer image);
bool load_bmp_into_image(const char* file_name, ImageBuffer image);

class StagedFile;
enum class StageOutcome : std::uint8_t;
// The picture of save_image_bmp, staged (see stage_file) rather than put in place.
StagedFile stage_image_bmp(const char* file_name, ImageBuffer image, std::uint32_t tag,
                           StageOutcome& outcome);

// Program entry ---------------------------------------------------------------
// Called by the program's entry before the game starts; without them the
// game plays full screen on the player's input.

// The screen opens in a window instead of the full screen (Alt+Enter still
// switches).
void start_in_window();

// What the game tells its recordings of itself: the version of its rules
// (it changes whenever a change to the game changes what a recording plays
// to; a recording of other rules is not watched) and the program's version,
// kept for information. Before start_recording or start_watching.
void label_recordings(int rules_version, const char* program_version);

// Writes, as the game goes, a recording of the input the game receives and
// of the checks it hands over, which the replay program plays to the same
// frames: a packed recording, or a replay script when the name ends in
// ".script", with the best scores the game found at start (ESCAPE,
// SURVIVAL, MAXRUN) when any is not 0. False, with one line on standard
// error, when the file cannot be written: the game goes on without.
bool start_recording(const char* file_name, const std::array<std::int32_t, 3>& best_at_start);

// The game receives the input of a replay script instead of the player's, at
// its real pace; the player's Esc ends the program (status 0), and so does
// the script's end. Its mouse positions must lie on the screen the game is
// to open, screen_width x screen_height. Refused, with one line on standard
// error, when the script cannot be read or has a malformed line; other_rules
// (after one line too) when it was recorded by a game of another rules
// version than label_recordings gave.
enum class WatchStart : std::uint8_t { watching, refused, other_rules };
WatchStart start_watching(const char* file_name, int screen_width, int screen_height);

// The best scores of the watched script's best line, which the game's files
// should hold before it starts; none without a best line or a watch.
std::optional<std::array<std::int32_t, 3>> watched_best_scores();

// Makes a fresh temporary directory the working directory, for the game's
// files; end_program removes it. False, with one line on standard error,
// when none can be made.
bool enter_temporary_directory();

// Writes what is left of a recording and removes the temporary directory;
// also done when the program exits.
void end_program();

// Checks of a recording: the game hands over a digest of its state after a
// frame of play (the count of frames since it started) and at its end (the
// frames it played). A recording writes them; a replay or a watch of a
// recording compares them with the recording's and stops at the first that
// differs. What a digest holds is the game's affair.
void check_state(std::int64_t frame_of_play, std::uint64_t digest);
void check_end(std::int64_t frames_of_play, std::uint64_t digest);

// The byte order of the game's files: a little-endian int32, two's complement.
constexpr std::int32_t int32_from_little_endian(const std::array<std::uint8_t, 4>& bytes) {
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) |
                                static_cast<std::uint32_t>(bytes[1]) << 8 |
                                static_cast<std::uint32_t>(bytes[2]) << 16 |
                                static_cast<std::uint32_t>(bytes[3]) << 24;
    return static_cast<std::int32_t>(value);
}

constexpr std::array<std::uint8_t, 4> little_endian_of_int32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits & 0xFFu), static_cast<std::uint8_t>(bits >> 8 & 0xFFu),
            static_cast<std::uint8_t>(bits >> 16 & 0xFFu), static_cast<std::uint8_t>(bits >> 24 & 0xFFu)};
}

// Files. Names are relative to the working directory. Only regular files are
// ever opened: a name that holds a directory, a pipe, a device or a terminal
// is never read or written, opening never waits for the other end of a pipe,
// and no terminal becomes the game's controlling terminal.

enum class FileOutcome : std::uint8_t {
    opened,
    missing,  // no file of that name (a link that leads nowhere included)
    taken,    // the name holds something else (creating: anything at all)
    failed,   // it could not be opened: access denied, no descriptor left, an I/O error
};

enum class FileMode : std::uint8_t { read_only, read_write };

namespace detail {
struct FileAccess;
}

// An open file, closed (and any lock on it released) when this goes. It
// keeps its name for the platform's test hook.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool is_open() const { return descriptor_ >= 0; }
    bool is_writable() const { return writable_; }

private:
    friend struct detail::FileAccess;
    int descriptor_ = -1;
    bool writable_ = false;
    std::string name_;
};

// An existing file, its content kept.
File open_file(const char* name, FileMode mode, FileOutcome& outcome);
// A new empty file open for reading and writing, made only where nothing of
// that name exists (not even a link): an existing file is never emptied.
File create_file(const char* name, FileOutcome& outcome);

// Size in bytes; -1 when it cannot be told.
std::int64_t file_size(const File& file);
// Reads up to bytes.size() bytes at the offset and returns how many it read
// (fewer at the end of the file), or -1 for a read error.
std::int64_t read_file_at(const File& file, std::int64_t offset, std::span<std::uint8_t> bytes);
// Writes every byte at the offset, never truncating; a gap up to the offset
// reads back as zero bytes. False when the file is not open for writing or
// the write fails (part of it may have been written).
bool write_file_at(const File& file, std::int64_t offset, std::span<const std::uint8_t> bytes);
// Puts what was written on the disk.
bool sync_file(const File& file);
// An exclusive advisory lock on the file, held until the file is closed;
// waits while another program holds it. False where the file system has no
// such lock (the caller goes on unlocked).
bool lock_file(const File& file);

// Gives the named file the whole new content so that, whatever happens, it
// holds the old content or the new one, whole: the bytes go to a temporary
// file beside it, which then takes its place with the old file's mode. Only
// a regular file or a new name is written; a link is followed and its target
// replaced; a file that cannot be opened for writing is left as it is. Where
// the directory may not be written, so that no temporary file can be made
// there, the file is rewritten in place instead, and a write that fails
// midway leaves part of the new content. Temporary files that an earlier, killed
// replacement of the same name left behind are removed first. False when the
// new content is not in place.
bool replace_file(const char* name, std::span<const std::uint8_t> bytes);

// True when the two names lead to the same file, whether or not it is there
// yet: the same file where both names find one (a hard link included), else
// the same place once every link on the way and at the end is followed as
// far as it leads (a link to nothing leads to the name it holds).
bool same_file(const char* a, const char* b);

// Removes the named file (a link itself, not what it leads to). True when
// nothing of that name is left that was a file; a directory or any other
// kind of name is left alone (false).
bool remove_file(const char* name);

// Replacing a file in two steps, for a file that must change together with
// another one: stage_file writes the new content beside the file under a
// temporary name that carries `tag` and puts it on the disk; put_staged_file
// then gives it the file's place, as replace_file does. A staged content that
// is not put in place is removed when its StagedFile goes. A program killed
// between the two steps leaves the staged content behind, and
// settle_staged_files, called before the next staging of that name, decides
// with the tag the caller trusts: the staged content with that tag takes the
// file's place, every other one is removed. Where the directory may not be
// written the content is staged in memory and put in place by a rewrite,
// for which the room is taken at staging time.
enum class StageOutcome : std::uint8_t {
    staged,
    no_file,  // the name holds no regular file (a directory, a pipe, a link to nothing): left alone
    failed,   // the file may not be written, or the disk is full: nothing changed
};

namespace detail {
struct Staging;
struct EndStaging {
    void operator()(Staging* staging) const;
};
}  // namespace detail

class StagedFile {
public:
    bool is_staged() const { return staging_ != nullptr; }

private:
    friend struct detail::FileAccess;
    std::unique_ptr<detail::Staging, detail::EndStaging> staging_;
};

StagedFile stage_file(const char* name, std::span<const std::uint8_t> bytes, std::uint32_t tag,
                      StageOutcome& outcome);
// False, with the old content kept, when the staged one could not take its place.
bool put_staged_file(StagedFile& staged);
// `every_one`: no other program can be staging this name now (the caller
// holds the lock that every stager takes), so that staged contents of
// programs that seem to be running count as left behind too.
void settle_staged_files(const char* name, std::uint32_t trusted_tag, bool every_one);

}  // namespace platform
