// The program's entry in the browser. The page starts the game with
// "--import FOLDER" when the player chose records to bring in: the game
// takes them from there as it loads its records, read by its own loaders.
#include <string_view>

#include "records/record_import.h"
#include "shell/game.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--import") {
        records::import_at_next_load(argv[2]);
    }
    return run_game();
}
