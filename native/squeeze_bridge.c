/* The plug-in library shipped beside the program: two arithmetic entry points.
 * It links libzstd only to record the dependency; nothing of it is called. */
#define _DEFAULT_SOURCE

#include <stdint.h>
#include <unistd.h>

#define SQUEEZE_EXPORT __attribute__((visibility("default")))

/* Two's-complement wrap-around: add as unsigned, since signed overflow is
 * undefined in C. */
static int32_t wrapping_add(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

SQUEEZE_EXPORT int32_t sum(int32_t a, int32_t b) { return wrapping_add(a, b); }

/* Blocks the calling thread for 5 s before answering. */
SQUEEZE_EXPORT int32_t sum_long_running(int32_t a, int32_t b) {
    usleep(5000000);
    return wrapping_add(a, b);
}
