// The probe reads the driver's four strings, then decides five extension flags by
// whole-word matching (an extension name can begin another, longer one), then the
// texture units. Entry points are fetched by name for each family whose extension is
// present; GLX hands out a pointer for any name at all, so a pointer alone proves
// nothing and the flags are what the callers check. The shader-object functions come
// with either shader extension, which both build on.
#include "assets/gl_caps.h"
#include "platform/tova_log.h"

#include <SDL.h>
#include <stdio.h>
#include <string.h>

gl_caps_record gl_caps = {"NULL", "NULL", "NULL", "NULL", 0, 0, 0, 0, 0, 0, 0, 1};

#define GL_CAPS_DEFINE_ENTRY(type, name) type gl_entry_##name;
GL_CAPS_ENTRIES(GL_CAPS_DEFINE_ENTRY)
#undef GL_CAPS_DEFINE_ENTRY

int gl_has_extension(const char *extensions, const char *name)
{
    if (!extensions || !name || !name[0] || strchr(name, ' '))
        return 0;
    size_t length = strlen(name);
    for (const char *at = strstr(extensions, name); at; at = strstr(at + 1, name)) {
        int starts = at == extensions || at[-1] == ' ';
        int ends = at[length] == ' ' || at[length] == 0;
        if (starts && ends)
            return 1;
    }
    return 0;
}

static const char *driver_string(GLenum which)
{
    const GLubyte *text = glGetString(which);
    return text ? (const char *)text : "NULL";
}

void gl_probe(void)
{
    gl_caps.vendor = driver_string(GL_VENDOR);
    gl_caps.renderer = driver_string(GL_RENDERER);
    gl_caps.version = driver_string(GL_VERSION);
    gl_caps.extensions = driver_string(GL_EXTENSIONS);
    int major, minor;
    if (sscanf(gl_caps.version, "%d.%d", &major, &minor) == 2) {
        gl_caps.version_major = major;
        gl_caps.version_minor = minor;
    }
    gl_caps.has_generate_mipmap = gl_has_extension(gl_caps.extensions, "GL_SGIS_generate_mipmap");
    gl_caps.has_framebuffer_object = gl_has_extension(gl_caps.extensions, "GL_EXT_framebuffer_object");
    gl_caps.has_multitexture = gl_has_extension(gl_caps.extensions, "GL_ARB_multitexture");
    gl_caps.has_fragment_shader = gl_has_extension(gl_caps.extensions, "GL_ARB_fragment_shader");
    gl_caps.has_vertex_shader = gl_has_extension(gl_caps.extensions, "GL_ARB_vertex_shader");
    gl_caps.texture_units = 1;
    if (gl_caps.has_multitexture) {
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        tova_log("%d texture units\n", (int)units);
        gl_caps.texture_units = (int)units;
    }

    gl_fetch_entry_points();
}

void gl_fetch_entry_points(void)
{
    int shaders = gl_caps.has_vertex_shader || gl_caps.has_fragment_shader;
#define GL_CAPS_FETCH(type, name) gl_entry_##name = wanted ? (type)SDL_GL_GetProcAddress(#name) : NULL;
    int wanted = gl_caps.has_multitexture;
    GL_CAPS_MULTITEXTURE_ENTRIES(GL_CAPS_FETCH)
    wanted = gl_caps.has_framebuffer_object;
    GL_CAPS_FRAMEBUFFER_OBJECT_ENTRIES(GL_CAPS_FETCH)
    wanted = shaders;
    GL_CAPS_SHADER_OBJECTS_ENTRIES(GL_CAPS_FETCH)
    wanted = gl_caps.has_vertex_shader;
    GL_CAPS_VERTEX_SHADER_ENTRIES(GL_CAPS_FETCH)
#undef GL_CAPS_FETCH
}
