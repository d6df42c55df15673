// The shared memory of an MIT-SHM image, for the independent bench
// programs (peer_window.cpp, input_latency.cpp).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstddef>

namespace bench::own {

// Gives an image made by XShmCreateImage with `segment` its memory, attached
// on the X server's side too; false when that cannot be. The memory goes
// once both sides have let go of it.
inline bool attach_shared_memory(Display* display, XImage& image, XShmSegmentInfo& segment) {
    segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image.bytes_per_line) * static_cast<std::size_t>(image.height),
                           IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        return false;
    }
    void* memory = shmat(segment.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        return false;
    }
    segment.shmaddr = image.data = static_cast<char*>(memory);
    segment.readOnly = False;
    const bool attached = XShmAttach(display, &segment) != 0;
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    return attached;
}

}  // namespace bench::own
