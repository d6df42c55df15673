// loopchase-replay --pack SCRIPT FILE and --unpack FILE SCRIPT: a replay
// script to a packed recording and back, without loss.
#pragma once

namespace replay {

// Whether the command line asks for a conversion; if so, it is done and the
// program's exit status returned in `status`: 0 when the file was written,
// 2 for a bad command line, an input that cannot be read or is malformed,
// or an output that cannot be written, after one line on standard error.
bool run_pack_command(int argc, char** argv, int& status);

}  // namespace replay
