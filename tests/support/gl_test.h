// A base for test suites that draw: one OpenGL window of a fixed size, opened and probed
// before the suite's first test and closed after its last.
#pragma once

#include "assets/gl_caps.h"
#include "platform/tova_gl_window.h"
#include "world/scene_render.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <vector>

// The window's picture as RGB rows, bottom row first as OpenGL reads it.
inline std::vector<uint8_t> read_window_rgb(int width, int height)
{
    std::vector<uint8_t> pixels((size_t)width * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
// The pixel at x, y counted from the top of that picture.
inline const uint8_t *window_rgb_at(const std::vector<uint8_t> &rgb, int width, int height, int x, int y_from_top)
{
    return &rgb[((size_t)(height - 1 - y_from_top) * width + x) * 3];
}
// Window position (y from the top) of a world point for the scene's camera at eye with
// matrix M, in a window of the given size: false when behind the camera or outside.
inline bool project_to_window(const float eye[3], const float M[9], const float p[3], int width, int height, int *x,
                              int *y)
{
    float v[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]}, q[3];
    for (int c = 0; c < 3; c++)
        q[c] = M[c] * v[0] + M[3 + c] * v[1] + M[6 + c] * v[2];
    if (q[2] >= 0)
        return false;
    float sx = -q[0] / q[2], sy = -q[1] / q[2];
    *x = (int)(width * (sx + view_half_extents[0]) / (2 * view_half_extents[0]));
    *y = height - 1 - (int)(height * (sy + view_half_extents[1]) / (2 * view_half_extents[1]));
    return *x >= 0 && *x < width && *y >= 0 && *y < height;
}

template <int width, int height> class gl_window_test : public ::testing::Test {
  protected:
    static tova_window *window;

    static void SetUpTestSuite()
    {
        window = tova_open_gl_window("test", width, height, 32, 8, 16, 0, 0);
        ASSERT_NE(nullptr, window);
        gl_probe();
    }
    static void TearDownTestSuite()
    {
        tova_close_gl_window(window);
        window = NULL;
    }

    // Starts a frame over the whole window, looking down -z at the square of half side
    // `half` (depth 0 to 10), cleared to opaque black. False when no frame could begin.
    static bool begin_square_frame(float half)
    {
        if (!tova_begin_frame(window))
            return false;
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-half, half, -half, half, 0, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return true;
    }
};

template <int width, int height> tova_window *gl_window_test<width, height>::window;
