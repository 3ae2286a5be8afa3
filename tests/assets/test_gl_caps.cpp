/*
 * Checks how the OpenGL capabilities are found: first the whole-word search in an extension
 * string, which needs no context, then a probe against a real window. The second test depends on
 * order, since gl_caps and the gl_entry_ pointers are shared globals. It reads gl_caps before the
 * window exists, probes with the context open, calls through the fetched pointers, then clears
 * flags by hand to see pointers withdrawn, and probes again to bring them back.
 */
#include "assets/gl_caps.h"
#include "platform/tova_gl_window.h"

#include <gtest/gtest.h>

#include <string>

TEST(GlCaps, ExtensionNamesMatchOnlyAsWholeWords)
{
    const char *name = "GL_ARB_multitexture";
    struct {
        const char *extensions;
        int found;
    } cases[] = {
        {"GL_ARB_multitexture", 1},
        {"GL_ARB_multitexture_plus GL_ARB_multitexture", 1},  // found at its second occurrence
        {"GL_ARB_multitexture_plus", 0},
        {"GL_ARB_multitexture_plus GL_EXT_x", 0},
        {"XGL_ARB_multitexture", 0},
        {"GL_EXT_a GL_ARB_multitexture GL_EXT_b", 1},
        {"GL_EXT_a GL_ARB_multitexture ", 1},
        {"GL_EXT_aGL_ARB_multitexture", 0},
        {"", 0},
        {"NULL", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.found, gl_has_extension(c.extensions, name)) << c.extensions;
    // The list contains this text as it stands, so a plain substring search would find it; a name
    // with a space in it must still not match.
    EXPECT_EQ(0, gl_has_extension("GL_A GL_B", "GL_A GL_B"));
    EXPECT_EQ(0, gl_has_extension("GL_A", ""));
}

TEST(GlCaps, ProbeOfTheSoftwareRendererFindsEveryExtensionAndEntryPoint)
{
    // Has to come before gl_probe: 1 is the value with no probe done, and the same field must
    // exceed 3 afterwards.
    EXPECT_EQ(1, gl_caps.texture_units);
    tova_window *window = tova_open_gl_window("caps", 32, 32, 32, 0, 16, 0, 0);
    ASSERT_NE(nullptr, window);
    gl_probe();
    EXPECT_NE(std::string("NULL"), gl_caps.vendor);
    EXPECT_NE(std::string("NULL"), gl_caps.renderer);
    EXPECT_EQ(std::string((const char *)glGetString(GL_VERSION)), gl_caps.version);
    // A core profile has no fixed-function drawing; the context must not be one.
    EXPECT_EQ(std::string::npos, std::string(gl_caps.version).find("Core"));
    EXPECT_GE(gl_caps.version_major, 2);
    EXPECT_EQ(gl_caps.version[0] - '0', gl_caps.version_major);
    EXPECT_EQ(1, gl_caps.has_multitexture);
    EXPECT_EQ(1, gl_caps.has_vertex_shader);
    EXPECT_EQ(1, gl_caps.has_fragment_shader);
    EXPECT_EQ(1, gl_caps.has_generate_mipmap);
    EXPECT_EQ(1, gl_caps.has_framebuffer_object);
    EXPECT_GT(gl_caps.texture_units, 3);
    ASSERT_NE(nullptr, gl_entry_glActiveTextureARB);
    ASSERT_NE(nullptr, gl_entry_glGenFramebuffersEXT);
    ASSERT_NE(nullptr, gl_entry_glCreateShaderObjectARB);
    ASSERT_NE(nullptr, gl_entry_glGetAttribLocationARB);

    // The entry points work: a framebuffer object made through them is complete.
    GLuint texture, framebuffer;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // NULL uploads no texels but still allocates the 8 x 8 storage; without storage the
    // framebuffer would not be complete.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, NULL);
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    EXPECT_EQ((GLenum)GL_FRAMEBUFFER_COMPLETE_EXT, glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT));
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteTextures(1, &texture);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ((GLint)GL_TEXTURE1_ARB, active);
    glActiveTextureARB(GL_TEXTURE0_ARB);

    // GLX gives a pointer for any name, so a family whose extension is missing gets none.
    gl_caps.has_framebuffer_object = 0;
    gl_caps.has_vertex_shader = 0;
    // Works from the flags as they now stand, not from the driver, so clearing two of them is
    // enough to lose their pointers.
    gl_fetch_entry_points();
    EXPECT_EQ(nullptr, gl_entry_glGenFramebuffersEXT);
    EXPECT_EQ(nullptr, gl_entry_glGenerateMipmapEXT);
    EXPECT_EQ(nullptr, gl_entry_glVertexAttrib4fARB);
    EXPECT_NE(nullptr, gl_entry_glCreateShaderObjectARB);  // still wanted by the fragment shader
    EXPECT_NE(nullptr, gl_entry_glActiveTextureARB);
    gl_probe();
    EXPECT_NE(nullptr, gl_entry_glGenFramebuffersEXT);
    tova_close_gl_window(window);
}
