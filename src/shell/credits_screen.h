// The credits, shown before the first run when the title screen was left
// with the right button alone.
#pragma once

void credits_screen();
