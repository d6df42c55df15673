// Records brought in from another folder (the browser's import): each mode
// takes the imported score only above the kept one, its picture only when
// the picture loader takes it, and never keeps a picture of another game
// beside a score it took.
#include "bmp/bmp_fixtures.h"
#include "records/record_file.h"
#include "records/record_import.h"
#include "records_fixture.h"

namespace records_test {
namespace {

enum class Picture { none, good, garbage };
enum class After { kept, imported, none };

// A 2 x 2 picture of one colour, laid out by hand.
Bytes good_picture(std::uint32_t colour) {
    bmp_test::BmpLayout layout;
    layout.width = 2;
    layout.height = 2;
    layout.codes = {{colour, colour}, {colour, colour}};
    return bmp_test::make_bmp(layout);
}

const Bytes kept_picture = good_picture(0x0000FF);
const Bytes imported_picture = good_picture(0x00FF00);
const Bytes garbage = {'B', 'M', 0x36, 0xE1, 0, 0, 7};

class ImportRecords : public RecordsTest {};

TEST_F(ImportRecords, TakesAModeOnlyAboveTheKeptScoreAndNeverAPictureOfAnotherGame) {
    struct Case {
        const char* what;
        std::int32_t kept_score;
        std::int32_t imported_score;
        Picture imported;
        std::int32_t score_after;
        After picture_after;
    };
    const Case cases[] = {
        {"higher, with its picture", 3, 5, Picture::good, 5, After::imported},
        {"higher, with a picture the loader refuses", 3, 5, Picture::garbage, 5, After::none},
        {"higher, without its picture", 3, 5, Picture::none, 5, After::none},
        {"the same score", 5, 5, Picture::good, 5, After::kept},
        {"lower", 5, 4, Picture::good, 5, After::kept},
        {"higher than a negative kept score", -2, -1, Picture::good, -1, After::imported},
    };
    fs::create_directory("import");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"high1.bmp", "import/high1.bmp"}) {
            ::unlink(name);
        }
        write_file("high.dat", bytes_with(388, 384, le32(c.kept_score)));
        write_file("high1.bmp", kept_picture);
        write_file("import/high.dat", bytes_with(388, 384, le32(c.imported_score)));
        if (c.imported != Picture::none) {
            write_file("import/high1.bmp", c.imported == Picture::good ? imported_picture : garbage);
        }

        const std::uint32_t taken = records::import_records("import");

        EXPECT_EQ(taken, c.score_after != c.kept_score ? 1u << mode_survival : 0u);
        EXPECT_EQ(read_file("high.dat"), bytes_with(388, 384, le32(c.score_after)));
        const std::optional<Bytes> picture = read_file("high1.bmp");
        switch (c.picture_after) {
            case After::kept:
                EXPECT_EQ(picture, kept_picture);
                break;
            case After::imported:
                EXPECT_EQ(picture, imported_picture);
                break;
            case After::none:
                EXPECT_FALSE(picture.has_value());
                break;
        }
        EXPECT_EQ(directory_contents(".").size(), picture.has_value() ? 3u : 2u) << "something was left behind";
    }
}

// Only the imported "high.dat" brings scores: pictures alone change nothing,
// and a folder without one takes nothing.
TEST_F(ImportRecords, TakesNothingWithoutAnImportedRecordFile) {
    fs::create_directory("import");
    write_file("high.dat", le32(3));
    write_file("high0.bmp", kept_picture);
    write_file("import/high0.bmp", imported_picture);
    EXPECT_EQ(records::import_records("import"), 0u);
    EXPECT_EQ(records::import_records("nowhere"), 0u);
    EXPECT_EQ(read_file("high.dat"), le32(3));
    EXPECT_EQ(read_file("high0.bmp"), kept_picture);
}

}  // namespace
}  // namespace records_test
