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
#include <xcb/xcb.h>

// libxcb-shm's header is not always installed; this is its stable C ABI.
typedef uint32_t ProbeShmSeg;
typedef xcb_void_cookie_t (*ShmPutImage)(xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t, uint16_t,
                                         uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, int16_t,
                                         int16_t, uint8_t, uint8_t, uint8_t, ProbeShmSeg, uint32_t);
typedef xcb_void_cookie_t (*CopyArea)(xcb_connection_t*, xcb_drawable_t, xcb_drawable_t,
                                      xcb_gcontext_t, int16_t, int16_t, int16_t, int16_t, uint16_t,
                                      uint16_t);

xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                    uint16_t totalWidth, uint16_t totalHeight, uint16_t srcX,
                                    uint16_t srcY, uint16_t srcWidth, uint16_t srcHeight, int16_t dstX,
                                    int16_t dstY, uint8_t depth, uint8_t format, uint8_t sendEvent,
                                    ProbeShmSeg segment, uint32_t offset);
xcb_void_cookie_t xcb_copy_area(xcb_connection_t* c, xcb_drawable_t source, xcb_drawable_t target,
                                xcb_gcontext_t gc, int16_t srcX, int16_t srcY, int16_t dstX,
                                int16_t dstY, uint16_t width, uint16_t height);

static void* lookUp(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    void* symbol = handle != NULL ? dlsym(handle, name) : NULL;
    if (symbol == NULL) {
        fprintf(stderr, "first_frame_probe: %s not found in %s\n", name, library);
        _exit(3);
    }
    return symbol;
}

// The pixels are sent; stamp the time and end the process.
static void frameSent(xcb_connection_t* connection) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    xcb_flush(connection);
    const char* path = getenv("FIRST_FRAME_PROBE_FILE");
    FILE* file = path != NULL ? fopen(path, "w") : NULL;
    if (file == NULL) {
        _exit(4);
    }
    fprintf(file, "%lld.%06ld\n", (long long)now.tv_sec, now.tv_nsec / 1000);
    fclose(file);
    _exit(0);
}

xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                    uint16_t totalWidth, uint16_t totalHeight, uint16_t srcX,
                                    uint16_t srcY, uint16_t srcWidth, uint16_t srcHeight, int16_t dstX,
                                    int16_t dstY, uint8_t depth, uint8_t format, uint8_t sendEvent,
                                    ProbeShmSeg segment, uint32_t offset) {
    ShmPutImage real;
    void* symbol = lookUp("libxcb-shm.so.0", "xcb_shm_put_image");
    memcpy(&real, &symbol, sizeof real);  // POSIX: a dlsym result converts to a function pointer
    const xcb_void_cookie_t cookie = real(c, drawable, gc, totalWidth, totalHeight, srcX, srcY, srcWidth,
                                          srcHeight, dstX, dstY, depth, format, sendEvent, segment, offset);
    frameSent(c);
    return cookie;
}

xcb_void_cookie_t xcb_copy_area(xcb_connection_t* c, xcb_drawable_t source, xcb_drawable_t target,
                                xcb_gcontext_t gc, int16_t srcX, int16_t srcY, int16_t dstX,
                                int16_t dstY, uint16_t width, uint16_t height) {
    CopyArea real;
    void* symbol = lookUp("libxcb.so.1", "xcb_copy_area");
    memcpy(&real, &symbol, sizeof real);
    const xcb_void_cookie_t cookie = real(c, source, target, gc, srcX, srcY, dstX, dstY, width, height);
    frameSent(c);
    return cookie;
}
