// A base for test suites that draw: one OpenGL window of a fixed size, opened and probed
// before the suite's first test and closed after its last.
#pragma once

#include "assets/gl_caps.h"
#include "platform/tova_gl_window.h"

#include <gtest/gtest.h>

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
