// The loading background read back from the frame: the title image cropped to the view
// whichever way it is wider, black without an image, the status text at the top left
// and the build label at the bottom right.
#include "assets/fonts.h"
#include "core/vfile.h"
#include "support/gl_test.h"
#include "support/test_support.h"
#include "world/scene_render.h"
#include "world/views.h"

#include <vector>

namespace {

const int window_width = 256, window_height = 128;

class LoadingBackground : public gl_window_test<window_width, window_height> {
protected:
    scoped_env home{"VK_HOME", generated_data_dir().c_str()};
    GLuint image = 0;

    // A 4 x 1 image: red, green, blue, yellow from left to right.
    void SetUp() override
    {
        const unsigned char texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
        glGenTextures(1, &image);
        glBindTexture(GL_TEXTURE_2D, image);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    void TearDown() override
    {
        glDeleteTextures(1, &image);
        title_texture = 0;
        views_build_label = "";
    }
    // Draws the background into a width x height view and reads it back (RGB rows, bottom first).
    std::vector<unsigned char> draw(int width, int height, const char *text)
    {
        tova_begin_frame(window);
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        setup_projection((float)width, (float)height, 90);
        draw_loading_background(text);
        std::vector<unsigned char> pixels((size_t)width * height * 3);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        tova_end_frame(window);
        return pixels;
    }
    static std::vector<int> at(const std::vector<unsigned char> &pixels, int width, int x, int y)
    {
        const unsigned char *p = &pixels[((size_t)y * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

TEST_F(LoadingBackground, TheTitleImageFillsTheViewCroppedToItsShape)
{
    struct {
        int width, height;
        std::vector<int> left, right;
    } cases[] = {
        {64, 64, {0, 255, 0}, {0, 0, 255}},     // not wider than 2:1: the middle half shows
        {128, 32, {255, 0, 0}, {255, 255, 0}},  // wider: the whole width shows
    };
    title_texture = image;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<unsigned char> pixels = draw(c.width, c.height, "");
        EXPECT_EQ(c.left, at(pixels, c.width, 1, c.height / 2));
        EXPECT_EQ(c.right, at(pixels, c.width, c.width - 2, c.height / 2));
    }
    title_texture = 0;
    std::vector<unsigned char> pixels = draw(64, 64, "");
    EXPECT_EQ((std::vector<int>{0, 0, 0}), at(pixels, 64, 32, 32)) << "black without an image";
}

TEST_F(LoadingBackground, StatusTextTopLeftAndBuildLabelBottomRight)
{
    file_system_shutdown();
    load_fonts();
    auto bright_in = [this](const std::vector<unsigned char> &pixels, int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                count += at(pixels, window_width, x, y)[0] > 30;  // the background is black
        return count;
    };
    std::vector<unsigned char> plain = draw(window_width, window_height, "");
    EXPECT_EQ(0, bright_in(plain, 0, 0, window_width, window_height));
    std::vector<unsigned char> text = draw(window_width, window_height, "MMMM");
    EXPECT_GT(bright_in(text, 0, window_height - 12, window_width / 2, window_height), 0) << "the top left";
    EXPECT_EQ(0, bright_in(text, 0, 0, window_width, window_height / 2));
    views_build_label = "2026";
    std::vector<unsigned char> label = draw(window_width, window_height, "");
    EXPECT_GT(bright_in(label, window_width / 2, 0, window_width, 8), 0) << "the bottom right";
    EXPECT_EQ(0, bright_in(label, 0, 0, window_width / 2, window_height));
    free_fonts();
    file_system_shutdown();
}

}  // namespace
