#include "platform.h"

int main() {
    platform::open_screen(640, 480, 16, 1, true, 0);
    while (platform::is_key_down(platform::scan::esc) == 0) {
        platform::wait_interruptible(4);
    }
    return 0;
}
