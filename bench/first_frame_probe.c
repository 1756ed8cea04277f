// Preloaded (LD_PRELOAD) into a Qt program on X11 by launch_first_frame.sh:
// the first time the program hands the X server a window's pixels, it writes
// the wall-clock time to the file named by FIRST_FRAME_PROBE_FILE, as
// "<seconds>.<microseconds>", and ends the process at once, so neither the
// rest of the start nor the tear-down counts.
//
// Qt's xcb plug-in flushes a backing store through one of two calls: an
// MIT-SHM put of the shared image, or (without MIT-SHM) a put into a
// server-side pixmap that a copy-area then draws into the window. The
// plug-in is opened with RTLD_LOCAL, so the real functions are looked up in
// their libraries by name, not with RTLD_NEXT.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// libxcb's types as its C ABI has them; the probe needs none of its headers
// and links none of its libraries.
typedef struct ProbeConnection ProbeConnection;
typedef struct {
    unsigned int sequence;
} ProbeCookie;
typedef uint32_t ProbeId;

typedef ProbeCookie (*ShmPutImage)(ProbeConnection*, ProbeId, ProbeId, uint16_t, uint16_t, uint16_t,
                                   uint16_t, uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t,
                                   uint8_t, uint32_t, uint32_t);
typedef ProbeCookie (*CopyArea)(ProbeConnection*, ProbeId, ProbeId, ProbeId, int16_t, int16_t,
                                int16_t, int16_t, uint16_t, uint16_t);
typedef int (*Flush)(ProbeConnection*);

ProbeCookie xcb_shm_put_image(ProbeConnection* c, ProbeId drawable, ProbeId gc, uint16_t totalWidth,
                              uint16_t totalHeight, uint16_t srcX, uint16_t srcY, uint16_t srcWidth,
                              uint16_t srcHeight, int16_t dstX, int16_t dstY, uint8_t depth,
                              uint8_t format, uint8_t sendEvent, uint32_t segment, uint32_t offset);
ProbeCookie xcb_copy_area(ProbeConnection* c, ProbeId source, ProbeId target, ProbeId gc,
                          int16_t srcX, int16_t srcY, int16_t dstX, int16_t dstY, uint16_t width,
                          uint16_t height);

static void* lookUp(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    void* symbol = handle != NULL ? dlsym(handle, name) : NULL;
    if (symbol == NULL) {
        fprintf(stderr, "first_frame_probe: %s not found in %s\n", name, library);
        _exit(3);
    }
    return symbol;
}

// The pixels are sent; stamp the time, push them out and end the process.
static void frameSent(ProbeConnection* connection) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    Flush flush;
    void* symbol = lookUp("libxcb.so.1", "xcb_flush");
    memcpy(&flush, &symbol, sizeof flush);  // POSIX: a dlsym result converts to a function pointer
    flush(connection);
    const char* path = getenv("FIRST_FRAME_PROBE_FILE");
    FILE* file = path != NULL ? fopen(path, "w") : NULL;
    if (file == NULL) {
        _exit(4);
    }
    fprintf(file, "%lld.%06ld\n", (long long)now.tv_sec, now.tv_nsec / 1000);
    fclose(file);
    _exit(0);
}

ProbeCookie xcb_shm_put_image(ProbeConnection* c, ProbeId drawable, ProbeId gc, uint16_t totalWidth,
                              uint16_t totalHeight, uint16_t srcX, uint16_t srcY, uint16_t srcWidth,
                              uint16_t srcHeight, int16_t dstX, int16_t dstY, uint8_t depth,
                              uint8_t format, uint8_t sendEvent, uint32_t segment, uint32_t offset) {
    ShmPutImage real;
    void* symbol = lookUp("libxcb-shm.so.0", "xcb_shm_put_image");
    memcpy(&real, &symbol, sizeof real);
    const ProbeCookie cookie = real(c, drawable, gc, totalWidth, totalHeight, srcX, srcY, srcWidth,
                                    srcHeight, dstX, dstY, depth, format, sendEvent, segment, offset);
    frameSent(c);
    return cookie;
}

ProbeCookie xcb_copy_area(ProbeConnection* c, ProbeId source, ProbeId target, ProbeId gc,
                          int16_t srcX, int16_t srcY, int16_t dstX, int16_t dstY, uint16_t width,
                          uint16_t height) {
    CopyArea real;
    void* symbol = lookUp("libxcb.so.1", "xcb_copy_area");
    memcpy(&real, &symbol, sizeof real);
    const ProbeCookie cookie = real(c, source, target, gc, srcX, srcY, dstX, dstY, width, height);
    frameSent(c);
    return cookie;
}
