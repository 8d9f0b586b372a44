/*
 * The table a display driver module hands to the graphics kernel.
 *
 * A driver is a shared module in the driver directory that exports one C function,
 * CUBE3D_DRIVER_ENTRY, returning a pointer to a static Cube3dDriver of its own (a table that
 * lies outside the module is refused). The kernel owns the framebuffer and draws into it; a
 * driver only shows a frame somewhere and delivers keys.
 * Plain C. A driver is built against the driver kit alone: this header and the others that
 * CUBE3D_DRIVER_KIT_HEADERS and CUBE3D_DRIVER_KIT_HOST_HEADERS list in the top CMakeLists.txt
 * (CONTRIBUTING.md says what each holds); nothing else of the program is visible to it.
 */
#ifndef CUBE3D_PLATFORM_DRIVER_H
#define CUBE3D_PLATFORM_DRIVER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever the table or the meaning of a field changes; a driver of another version is
   refused as "not a driver". */
#define CUBE3D_DRIVER_ABI 3

#define CUBE3D_SCREEN_WIDTH 640
#define CUBE3D_SCREEN_HEIGHT 480
#define CUBE3D_PALETTE_SIZE 16

/* read_key results besides a key byte 0..255. */
#define CUBE3D_KEY_END (-1)    /* input has ended: the program ends as on Esc */
#define CUBE3D_KEY_FAILED (-2) /* the device is gone; the driver has said why on stderr */

#define CUBE3D_DRIVER_ENTRY "Cube3dDriverTable"

/* The size of the buffer the kernel gives open for its reason. */
#define CUBE3D_REASON_SIZE 16384

/* NOLINTBEGIN(readability-identifier-naming): the table is C, read by drivers in any
   language; its fields keep C's names. */
typedef struct Cube3dFrame {
    /* width * height palette indices, row by row from the top-left pixel; valid only during
       the present call, so a driver that redraws later keeps its own copy. */
    const uint8_t *pixels;
    int width;
    int height;
    /* CUBE3D_PALETTE_SIZE entries of red, green, blue. */
    const uint8_t (*palette)[3];
    /* The smallest rectangle holding every pixel that differs from the frame presented before,
       never empty; the whole frame at the first present after open. Outside it the pixels are
       those of the frame before. */
    int changed_left;
    int changed_top;
    int changed_width;
    int changed_height;
} Cube3dFrame;

typedef struct Cube3dDriver {
    uint32_t abi; /* CUBE3D_DRIVER_ABI */
    /* The driver's adapter name, for whoever reads the module. The kernel reads nothing here:
       it takes the driver in an adapter's file for that adapter, by its own table. */
    const char *name;

    /* Probes and opens the device. Returns 0 when it is open. Otherwise returns 1, leaves
       nothing changed and writes a one-line reason, without a line end and cut to fit, into
       why. why is always a valid buffer of why_size bytes, why_size at least 1; the kernel
       gives CUBE3D_REASON_SIZE bytes, room for a reason that names the longest path. A reason
       that begins with the name of a setting ("CUBE3D_SCALE=abc is refused: ...") says that
       the setting is refused; the kernel says so on stderr even when another adapter opens. */
    int (*open)(char *why, size_t why_size);

    /* Shows the frame. Called only while open, with a frame that differs from the last one.
       Returns 0 when it is shown; otherwise the device is gone and the driver has said why on
       stderr, and the kernel closes it and ends the run with exit code 1. */
    int (*present)(const Cube3dFrame *frame);

    /* Non-zero when a key can be read at once. Must not block. */
    int (*key_pending)(void);

    /* Waits, without using the processor, for the next key byte and returns it (0..255), or
       CUBE3D_KEY_END or CUBE3D_KEY_FAILED. An extended key is two calls: 0, then its scan
       code. Any other value is the driver's failure: the kernel closes it and ends the run
       with exit code 1, saying so. */
    int (*read_key)(void);

    /* Gives the screen or terminal back as it was before open. */
    void (*close)(void);
} Cube3dDriver;

typedef const Cube3dDriver *(*Cube3dDriverEntry)(void);
/* NOLINTEND(readability-identifier-naming) */

#ifdef __cplusplus
}
#endif

#endif
