// Screenshots of the current frame, numbered after the highest "screenshot<n>" name the
// game data already holds.
#pragma once

#include <stdint.h>

// Asks for a screenshot; the next frame takes it after the menus and before the swap.
void save_screenshot(void);
// Takes a screenshot asked for, of the back buffer of this size, when one is waiting.
void take_requested_screenshot(int width, int height);
// The number the next screenshot gets, from the null-terminated file list on first use.
int next_screenshot_number(const char *const *files);
// Writes rows read bottom-up as "@screenshot%03d.png" and says on the console what
// happened: 1 when written.
int write_screenshot(int number, const uint8_t *rgb, int width, int height);
// Forgets the counter (a test's clean slate).
void screenshots_reset(void);
// The frame's width x height RGB pixels, rows bottom-up with no gap; null without memory.
uint8_t *read_frame_rgb(int width, int height);
