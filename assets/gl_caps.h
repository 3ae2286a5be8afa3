// What the OpenGL driver offers, probed once the context exists: its strings and
// version, five extensions the renderer can use, the texture units, and the extension
// entry points. Include this header for OpenGL: after it, a call such as
// glActiveTextureARB(...) goes through the entry point fetched here, which is null when
// its extension is missing, so check the flag first.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// Holds the driver's answers in one shared record and routes extension calls through pointers that
// stay null until fetched. gl_probe fills the strings, then the flags, then the texture units, and
// calls gl_fetch_entry_points last because the fetch reads those flags. The entry lists below are
// expanded once to declare the pointers, once to define them and once to fetch them, so one list
// line serves all three. Each listed name also needs its #define at the end, which turns an
// ordinary call into a call through the pointer. A context must be current before the probe, and
// callers test the flag before they call.
struct gl_caps_record {
    // The stored pointer is the one glGetString returned, not a copy, so it must not be written to
    // or freed. A core profile context gives no string for GL_EXTENSIONS; the text "NULL" then
    // matches no extension name, so all five flags become 0, texture_units stays 1 and every entry
    // point is null.
    const char *extensions;  // "NULL" when the driver gives none, as for the three below
    // The probe reads two numbers from the start of this text with "%d.%d": "2.1 Mesa" gives major
    // 2 and minor 1, and in "4.6.0" the final part is ignored. Text that does not begin with a
    // number, "NULL" included, leaves both version fields as they were.
    const char *version;
    // A missing string is the four-letter text "NULL" and not a null pointer, so it can be printed
    // with %s as it is, but a test against a null pointer will not find it; compare the text
    // instead.
    const char *renderer;
    const char *vendor;
    // The minor number stands before the major one, so positional initialisers must keep that
    // order. It means something only together with the major number: 1.4 is older than 2.1
    // although its minor number is larger, so compare version_major first.
    int version_minor;
    // Set together with version_minor, and only when both numbers could be read. It is 0 before
    // the probe, so a test for "at least version 1" fails until then. The probe does not use the
    // version to decide a flag; those come from the extension list alone.
    int version_major;
    // Decides two things in the probe: whether the driver is asked for its number of texture
    // units, and whether the multitexture entry points are fetched. When it is 0,
    // glActiveTextureARB and the rest of that family are null pointers, and calling one crashes
    // instead of being ignored.
    int has_multitexture;       // GL_ARB_multitexture
    // Opens two families: the shader-object functions, which has_fragment_shader opens as well,
    // and the vertex attribute functions, which depend on this flag alone.
    int has_vertex_shader;      // GL_ARB_vertex_shader
    // Has no entry points of its own, but is enough by itself to have the shader-object functions
    // fetched. The name must match as a whole word: a list holding only
    // GL_ARB_fragment_shader_interlock leaves this at 0, though the shorter name begins the longer
    // one.
    int has_fragment_shader;    // GL_ARB_fragment_shader
    // No entry points hang on this flag, because the extension works through a texture parameter.
    // It says nothing about glGenerateMipmapEXT, which belongs to the framebuffer family and needs
    // has_framebuffer_object.
    int has_generate_mipmap;    // GL_SGIS_generate_mipmap
    // Only the EXT name counts. A driver that lists GL_ARB_framebuffer_object without the EXT
    // extension leaves this at 0 and the whole family null.
    int has_framebuffer_object; // GL_EXT_framebuffer_object
    // Read from GL_MAX_TEXTURE_UNITS_ARB, so with a value of 4 the units run from GL_TEXTURE0_ARB
    // to GL_TEXTURE0_ARB + 3. The probe sets it back to 1 before asking, so a second probe on a
    // context without multitexture does not keep the old count. It must stay the last field: the
    // initialiser in gl_caps.cpp is positional and its final 1 is meant for this one, after seven
    // zeros for the version and the flags.
    int texture_units;          // 1 until probed and without multitexture
};

// The single instance, defined in gl_caps.cpp with "NULL" strings, zero flags and one texture
// unit, so reading it before gl_probe is allowed and reports that nothing is available.
// gl_fetch_entry_points trusts the flags found here and does not look at the extension string
// again, so a flag changed by hand takes effect at the next fetch.
extern gl_caps_record gl_caps;

// Fills gl_caps and the entry points from the current context.
void gl_probe(void);
// Fetches the entry points of every family whose flag gl_caps holds; the others are null.
void gl_fetch_entry_points(void);

// 1 when name occurs in the space-separated list as a whole word; a name holding a
// blank never does.
int gl_has_extension(const char *extensions, const char *name);

// Each list calls X(type, name) once per function, with the pointer type from glext.h and the
// plain GL name. X must use the name only with # or ##, as the macros here do. Passed on as an
// ordinary argument, glActiveTextureARB would first be replaced by its #define, and the driver
// would be asked for "gl_entry_glActiveTextureARB". The backslashes join the list into one line,
// so a // comment inside would swallow the remaining entries, and the last entry carries no
// backslash.
#define GL_CAPS_MULTITEXTURE_ENTRIES(X) \
    X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB) \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB) \
    X(PFNGLMULTITEXCOORD1DARBPROC, glMultiTexCoord1dARB) \
    X(PFNGLMULTITEXCOORD1DVARBPROC, glMultiTexCoord1dvARB) \
    X(PFNGLMULTITEXCOORD1FARBPROC, glMultiTexCoord1fARB) \
    X(PFNGLMULTITEXCOORD1FVARBPROC, glMultiTexCoord1fvARB) \
    X(PFNGLMULTITEXCOORD1IARBPROC, glMultiTexCoord1iARB) \
    X(PFNGLMULTITEXCOORD1IVARBPROC, glMultiTexCoord1ivARB) \
    X(PFNGLMULTITEXCOORD1SARBPROC, glMultiTexCoord1sARB) \
    X(PFNGLMULTITEXCOORD1SVARBPROC, glMultiTexCoord1svARB) \
    X(PFNGLMULTITEXCOORD2DARBPROC, glMultiTexCoord2dARB) \
    X(PFNGLMULTITEXCOORD2DVARBPROC, glMultiTexCoord2dvARB) \
    X(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB) \
    X(PFNGLMULTITEXCOORD2FVARBPROC, glMultiTexCoord2fvARB) \
    X(PFNGLMULTITEXCOORD2IARBPROC, glMultiTexCoord2iARB) \
    X(PFNGLMULTITEXCOORD2IVARBPROC, glMultiTexCoord2ivARB) \
    X(PFNGLMULTITEXCOORD2SARBPROC, glMultiTexCoord2sARB) \
    X(PFNGLMULTITEXCOORD2SVARBPROC, glMultiTexCoord2svARB) \
    X(PFNGLMULTITEXCOORD3DARBPROC, glMultiTexCoord3dARB) \
    X(PFNGLMULTITEXCOORD3DVARBPROC, glMultiTexCoord3dvARB) \
    X(PFNGLMULTITEXCOORD3FARBPROC, glMultiTexCoord3fARB) \
    X(PFNGLMULTITEXCOORD3FVARBPROC, glMultiTexCoord3fvARB) \
    X(PFNGLMULTITEXCOORD3IARBPROC, glMultiTexCoord3iARB) \
    X(PFNGLMULTITEXCOORD3IVARBPROC, glMultiTexCoord3ivARB) \
    X(PFNGLMULTITEXCOORD3SARBPROC, glMultiTexCoord3sARB) \
    X(PFNGLMULTITEXCOORD3SVARBPROC, glMultiTexCoord3svARB) \
    X(PFNGLMULTITEXCOORD4DARBPROC, glMultiTexCoord4dARB) \
    X(PFNGLMULTITEXCOORD4DVARBPROC, glMultiTexCoord4dvARB) \
    X(PFNGLMULTITEXCOORD4FARBPROC, glMultiTexCoord4fARB) \
    X(PFNGLMULTITEXCOORD4FVARBPROC, glMultiTexCoord4fvARB) \
    X(PFNGLMULTITEXCOORD4IARBPROC, glMultiTexCoord4iARB) \
    X(PFNGLMULTITEXCOORD4IVARBPROC, glMultiTexCoord4ivARB) \
    X(PFNGLMULTITEXCOORD4SARBPROC, glMultiTexCoord4sARB) \
    X(PFNGLMULTITEXCOORD4SVARBPROC, glMultiTexCoord4svARB)

// Fetched as a whole when has_framebuffer_object is set, and set to null as a whole otherwise.
// glGenerateMipmapEXT is in this list because GL_EXT_framebuffer_object defines it, so code that
// builds mipmaps with it has to check this family's flag.
#define GL_CAPS_FRAMEBUFFER_OBJECT_ENTRIES(X) \
    X(PFNGLISRENDERBUFFEREXTPROC, glIsRenderbufferEXT) \
    X(PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbufferEXT) \
    X(PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffersEXT) \
    X(PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffersEXT) \
    X(PFNGLRENDERBUFFERSTORAGEEXTPROC, glRenderbufferStorageEXT) \
    X(PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC, glGetRenderbufferParameterivEXT) \
    X(PFNGLISFRAMEBUFFEREXTPROC, glIsFramebufferEXT) \
    X(PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebufferEXT) \
    X(PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffersEXT) \
    X(PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffersEXT) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, glCheckFramebufferStatusEXT) \
    X(PFNGLFRAMEBUFFERTEXTURE1DEXTPROC, glFramebufferTexture1DEXT) \
    X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2DEXT) \
    X(PFNGLFRAMEBUFFERTEXTURE3DEXTPROC, glFramebufferTexture3DEXT) \
    X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbufferEXT) \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC, glGetFramebufferAttachmentParameterivEXT) \
    X(PFNGLGENERATEMIPMAPEXTPROC, glGenerateMipmapEXT)

// Fetched when either has_vertex_shader or has_fragment_shader is set. Having these pointers
// therefore does not show that both kinds of shader can be created: check the flag for each kind
// before passing it to glCreateShaderObjectARB.
#define GL_CAPS_SHADER_OBJECTS_ENTRIES(X) \
    X(PFNGLDELETEOBJECTARBPROC, glDeleteObjectARB) \
    X(PFNGLGETHANDLEARBPROC, glGetHandleARB) \
    X(PFNGLDETACHOBJECTARBPROC, glDetachObjectARB) \
    X(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB) \
    X(PFNGLSHADERSOURCEARBPROC, glShaderSourceARB) \
    X(PFNGLCOMPILESHADERARBPROC, glCompileShaderARB) \
    X(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB) \
    X(PFNGLATTACHOBJECTARBPROC, glAttachObjectARB) \
    X(PFNGLLINKPROGRAMARBPROC, glLinkProgramARB) \
    X(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB) \
    X(PFNGLVALIDATEPROGRAMARBPROC, glValidateProgramARB) \
    X(PFNGLUNIFORM1FARBPROC, glUniform1fARB) \
    X(PFNGLUNIFORM2FARBPROC, glUniform2fARB) \
    X(PFNGLUNIFORM3FARBPROC, glUniform3fARB) \
    X(PFNGLUNIFORM4FARBPROC, glUniform4fARB) \
    X(PFNGLUNIFORM1IARBPROC, glUniform1iARB) \
    X(PFNGLUNIFORM2IARBPROC, glUniform2iARB) \
    X(PFNGLUNIFORM3IARBPROC, glUniform3iARB) \
    X(PFNGLUNIFORM4IARBPROC, glUniform4iARB) \
    X(PFNGLUNIFORM1FVARBPROC, glUniform1fvARB) \
    X(PFNGLUNIFORM2FVARBPROC, glUniform2fvARB) \
    X(PFNGLUNIFORM3FVARBPROC, glUniform3fvARB) \
    X(PFNGLUNIFORM4FVARBPROC, glUniform4fvARB) \
    X(PFNGLUNIFORM1IVARBPROC, glUniform1ivARB) \
    X(PFNGLUNIFORM2IVARBPROC, glUniform2ivARB) \
    X(PFNGLUNIFORM3IVARBPROC, glUniform3ivARB) \
    X(PFNGLUNIFORM4IVARBPROC, glUniform4ivARB) \
    X(PFNGLUNIFORMMATRIX2FVARBPROC, glUniformMatrix2fvARB) \
    X(PFNGLUNIFORMMATRIX3FVARBPROC, glUniformMatrix3fvARB) \
    X(PFNGLUNIFORMMATRIX4FVARBPROC, glUniformMatrix4fvARB) \
    X(PFNGLGETOBJECTPARAMETERFVARBPROC, glGetObjectParameterfvARB) \
    X(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB) \
    X(PFNGLGETINFOLOGARBPROC, glGetInfoLogARB) \
    X(PFNGLGETATTACHEDOBJECTSARBPROC, glGetAttachedObjectsARB) \
    X(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB) \
    X(PFNGLGETACTIVEUNIFORMARBPROC, glGetActiveUniformARB) \
    X(PFNGLGETUNIFORMFVARBPROC, glGetUniformfvARB) \
    X(PFNGLGETUNIFORMIVARBPROC, glGetUniformivARB) \
    X(PFNGLGETSHADERSOURCEARBPROC, glGetShaderSourceARB)

// Fetched for has_vertex_shader only. On a driver with just the fragment extension,
// glCreateShaderObjectARB is fetched while glVertexAttribPointerARB and glBindAttribLocationARB
// are null, so these functions need their own check.
#define GL_CAPS_VERTEX_SHADER_ENTRIES(X) \
    X(PFNGLVERTEXATTRIB1FARBPROC, glVertexAttrib1fARB) \
    X(PFNGLVERTEXATTRIB1SARBPROC, glVertexAttrib1sARB) \
    X(PFNGLVERTEXATTRIB1DARBPROC, glVertexAttrib1dARB) \
    X(PFNGLVERTEXATTRIB2FARBPROC, glVertexAttrib2fARB) \
    X(PFNGLVERTEXATTRIB2SARBPROC, glVertexAttrib2sARB) \
    X(PFNGLVERTEXATTRIB2DARBPROC, glVertexAttrib2dARB) \
    X(PFNGLVERTEXATTRIB3FARBPROC, glVertexAttrib3fARB) \
    X(PFNGLVERTEXATTRIB3SARBPROC, glVertexAttrib3sARB) \
    X(PFNGLVERTEXATTRIB3DARBPROC, glVertexAttrib3dARB) \
    X(PFNGLVERTEXATTRIB4FARBPROC, glVertexAttrib4fARB) \
    X(PFNGLVERTEXATTRIB4SARBPROC, glVertexAttrib4sARB) \
    X(PFNGLVERTEXATTRIB4DARBPROC, glVertexAttrib4dARB) \
    X(PFNGLVERTEXATTRIB4NUBARBPROC, glVertexAttrib4NubARB) \
    X(PFNGLVERTEXATTRIB1FVARBPROC, glVertexAttrib1fvARB) \
    X(PFNGLVERTEXATTRIB1SVARBPROC, glVertexAttrib1svARB) \
    X(PFNGLVERTEXATTRIB1DVARBPROC, glVertexAttrib1dvARB) \
    X(PFNGLVERTEXATTRIB2FVARBPROC, glVertexAttrib2fvARB) \
    X(PFNGLVERTEXATTRIB2SVARBPROC, glVertexAttrib2svARB) \
    X(PFNGLVERTEXATTRIB2DVARBPROC, glVertexAttrib2dvARB) \
    X(PFNGLVERTEXATTRIB3FVARBPROC, glVertexAttrib3fvARB) \
    X(PFNGLVERTEXATTRIB3SVARBPROC, glVertexAttrib3svARB) \
    X(PFNGLVERTEXATTRIB3DVARBPROC, glVertexAttrib3dvARB) \
    X(PFNGLVERTEXATTRIB4FVARBPROC, glVertexAttrib4fvARB) \
    X(PFNGLVERTEXATTRIB4SVARBPROC, glVertexAttrib4svARB) \
    X(PFNGLVERTEXATTRIB4DVARBPROC, glVertexAttrib4dvARB) \
    X(PFNGLVERTEXATTRIB4IVARBPROC, glVertexAttrib4ivARB) \
    X(PFNGLVERTEXATTRIB4BVARBPROC, glVertexAttrib4bvARB) \
    X(PFNGLVERTEXATTRIB4UBVARBPROC, glVertexAttrib4ubvARB) \
    X(PFNGLVERTEXATTRIB4USVARBPROC, glVertexAttrib4usvARB) \
    X(PFNGLVERTEXATTRIB4UIVARBPROC, glVertexAttrib4uivARB) \
    X(PFNGLVERTEXATTRIB4NBVARBPROC, glVertexAttrib4NbvARB) \
    X(PFNGLVERTEXATTRIB4NSVARBPROC, glVertexAttrib4NsvARB) \
    X(PFNGLVERTEXATTRIB4NIVARBPROC, glVertexAttrib4NivARB) \
    X(PFNGLVERTEXATTRIB4NUBVARBPROC, glVertexAttrib4NubvARB) \
    X(PFNGLVERTEXATTRIB4NUSVARBPROC, glVertexAttrib4NusvARB) \
    X(PFNGLVERTEXATTRIB4NUIVARBPROC, glVertexAttrib4NuivARB) \
    X(PFNGLVERTEXATTRIBPOINTERARBPROC, glVertexAttribPointerARB) \
    X(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, glEnableVertexAttribArrayARB) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, glDisableVertexAttribArrayARB) \
    X(PFNGLBINDATTRIBLOCATIONARBPROC, glBindAttribLocationARB) \
    X(PFNGLGETACTIVEATTRIBARBPROC, glGetActiveAttribARB) \
    X(PFNGLGETATTRIBLOCATIONARBPROC, glGetAttribLocationARB) \
    X(PFNGLGETVERTEXATTRIBDVARBPROC, glGetVertexAttribdvARB) \
    X(PFNGLGETVERTEXATTRIBFVARBPROC, glGetVertexAttribfvARB) \
    X(PFNGLGETVERTEXATTRIBIVARBPROC, glGetVertexAttribivARB) \
    X(PFNGLGETVERTEXATTRIBPOINTERVARBPROC, glGetVertexAttribPointervARB)

// Joins the families for the steps that treat all entries alike, declaring and defining the
// pointers. Fetching goes family by family instead, so a new family needs a line here and also its
// own flag and expansion in gl_fetch_entry_points; with the line alone its pointers exist but
// remain null. A function may stand in one family only, since a second mention would define its
// pointer twice.
#define GL_CAPS_ENTRIES(X) \
    GL_CAPS_MULTITEXTURE_ENTRIES(X) \
    GL_CAPS_FRAMEBUFFER_OBJECT_ENTRIES(X) \
    GL_CAPS_SHADER_OBJECTS_ENTRIES(X) \
    GL_CAPS_VERTEX_SHADER_ENTRIES(X)

// For glLinkProgramARB this gives: extern PFNGLLINKPROGRAMARBPROC gl_entry_glLinkProgramARB; with
// the semicolon inside the macro because the lists put nothing between entries. The prefix keeps
// the pointer's name apart from a function of the same name that the GL headers or library may
// declare.
#define GL_CAPS_DECLARE_ENTRY(type, name) extern type gl_entry_##name;
// Declares the pointers for every file that includes this header; gl_caps.cpp expands the same
// list to define them. As globals they start out null, so a call made before gl_probe goes through
// a null pointer.
GL_CAPS_ENTRIES(GL_CAPS_DECLARE_ENTRY)
#undef GL_CAPS_DECLARE_ENTRY

#define glActiveTextureARB gl_entry_glActiveTextureARB
#define glClientActiveTextureARB gl_entry_glClientActiveTextureARB
#define glMultiTexCoord1dARB gl_entry_glMultiTexCoord1dARB
#define glMultiTexCoord1dvARB gl_entry_glMultiTexCoord1dvARB
#define glMultiTexCoord1fARB gl_entry_glMultiTexCoord1fARB
#define glMultiTexCoord1fvARB gl_entry_glMultiTexCoord1fvARB
#define glMultiTexCoord1iARB gl_entry_glMultiTexCoord1iARB
#define glMultiTexCoord1ivARB gl_entry_glMultiTexCoord1ivARB
#define glMultiTexCoord1sARB gl_entry_glMultiTexCoord1sARB
#define glMultiTexCoord1svARB gl_entry_glMultiTexCoord1svARB
#define glMultiTexCoord2dARB gl_entry_glMultiTexCoord2dARB
#define glMultiTexCoord2dvARB gl_entry_glMultiTexCoord2dvARB
#define glMultiTexCoord2fARB gl_entry_glMultiTexCoord2fARB
#define glMultiTexCoord2fvARB gl_entry_glMultiTexCoord2fvARB
#define glMultiTexCoord2iARB gl_entry_glMultiTexCoord2iARB
#define glMultiTexCoord2ivARB gl_entry_glMultiTexCoord2ivARB
#define glMultiTexCoord2sARB gl_entry_glMultiTexCoord2sARB
#define glMultiTexCoord2svARB gl_entry_glMultiTexCoord2svARB
#define glMultiTexCoord3dARB gl_entry_glMultiTexCoord3dARB
#define glMultiTexCoord3dvARB gl_entry_glMultiTexCoord3dvARB
#define glMultiTexCoord3fARB gl_entry_glMultiTexCoord3fARB
#define glMultiTexCoord3fvARB gl_entry_glMultiTexCoord3fvARB
#define glMultiTexCoord3iARB gl_entry_glMultiTexCoord3iARB
#define glMultiTexCoord3ivARB gl_entry_glMultiTexCoord3ivARB
#define glMultiTexCoord3sARB gl_entry_glMultiTexCoord3sARB
#define glMultiTexCoord3svARB gl_entry_glMultiTexCoord3svARB
#define glMultiTexCoord4dARB gl_entry_glMultiTexCoord4dARB
#define glMultiTexCoord4dvARB gl_entry_glMultiTexCoord4dvARB
#define glMultiTexCoord4fARB gl_entry_glMultiTexCoord4fARB
#define glMultiTexCoord4fvARB gl_entry_glMultiTexCoord4fvARB
#define glMultiTexCoord4iARB gl_entry_glMultiTexCoord4iARB
#define glMultiTexCoord4ivARB gl_entry_glMultiTexCoord4ivARB
#define glMultiTexCoord4sARB gl_entry_glMultiTexCoord4sARB
#define glMultiTexCoord4svARB gl_entry_glMultiTexCoord4svARB
#define glIsRenderbufferEXT gl_entry_glIsRenderbufferEXT
#define glBindRenderbufferEXT gl_entry_glBindRenderbufferEXT
#define glDeleteRenderbuffersEXT gl_entry_glDeleteRenderbuffersEXT
#define glGenRenderbuffersEXT gl_entry_glGenRenderbuffersEXT
#define glRenderbufferStorageEXT gl_entry_glRenderbufferStorageEXT
#define glGetRenderbufferParameterivEXT gl_entry_glGetRenderbufferParameterivEXT
#define glIsFramebufferEXT gl_entry_glIsFramebufferEXT
#define glBindFramebufferEXT gl_entry_glBindFramebufferEXT
#define glDeleteFramebuffersEXT gl_entry_glDeleteFramebuffersEXT
#define glGenFramebuffersEXT gl_entry_glGenFramebuffersEXT
#define glCheckFramebufferStatusEXT gl_entry_glCheckFramebufferStatusEXT
#define glFramebufferTexture1DEXT gl_entry_glFramebufferTexture1DEXT
#define glFramebufferTexture2DEXT gl_entry_glFramebufferTexture2DEXT
#define glFramebufferTexture3DEXT gl_entry_glFramebufferTexture3DEXT
#define glFramebufferRenderbufferEXT gl_entry_glFramebufferRenderbufferEXT
#define glGetFramebufferAttachmentParameterivEXT gl_entry_glGetFramebufferAttachmentParameterivEXT
#define glGenerateMipmapEXT gl_entry_glGenerateMipmapEXT
#define glDeleteObjectARB gl_entry_glDeleteObjectARB
#define glGetHandleARB gl_entry_glGetHandleARB
#define glDetachObjectARB gl_entry_glDetachObjectARB
#define glCreateShaderObjectARB gl_entry_glCreateShaderObjectARB
#define glShaderSourceARB gl_entry_glShaderSourceARB
#define glCompileShaderARB gl_entry_glCompileShaderARB
#define glCreateProgramObjectARB gl_entry_glCreateProgramObjectARB
#define glAttachObjectARB gl_entry_glAttachObjectARB
#define glLinkProgramARB gl_entry_glLinkProgramARB
#define glUseProgramObjectARB gl_entry_glUseProgramObjectARB
#define glValidateProgramARB gl_entry_glValidateProgramARB
#define glUniform1fARB gl_entry_glUniform1fARB
#define glUniform2fARB gl_entry_glUniform2fARB
#define glUniform3fARB gl_entry_glUniform3fARB
#define glUniform4fARB gl_entry_glUniform4fARB
#define glUniform1iARB gl_entry_glUniform1iARB
#define glUniform2iARB gl_entry_glUniform2iARB
#define glUniform3iARB gl_entry_glUniform3iARB
#define glUniform4iARB gl_entry_glUniform4iARB
#define glUniform1fvARB gl_entry_glUniform1fvARB
#define glUniform2fvARB gl_entry_glUniform2fvARB
#define glUniform3fvARB gl_entry_glUniform3fvARB
#define glUniform4fvARB gl_entry_glUniform4fvARB
#define glUniform1ivARB gl_entry_glUniform1ivARB
#define glUniform2ivARB gl_entry_glUniform2ivARB
#define glUniform3ivARB gl_entry_glUniform3ivARB
#define glUniform4ivARB gl_entry_glUniform4ivARB
#define glUniformMatrix2fvARB gl_entry_glUniformMatrix2fvARB
#define glUniformMatrix3fvARB gl_entry_glUniformMatrix3fvARB
#define glUniformMatrix4fvARB gl_entry_glUniformMatrix4fvARB
#define glGetObjectParameterfvARB gl_entry_glGetObjectParameterfvARB
#define glGetObjectParameterivARB gl_entry_glGetObjectParameterivARB
#define glGetInfoLogARB gl_entry_glGetInfoLogARB
#define glGetAttachedObjectsARB gl_entry_glGetAttachedObjectsARB
#define glGetUniformLocationARB gl_entry_glGetUniformLocationARB
#define glGetActiveUniformARB gl_entry_glGetActiveUniformARB
#define glGetUniformfvARB gl_entry_glGetUniformfvARB
#define glGetUniformivARB gl_entry_glGetUniformivARB
#define glGetShaderSourceARB gl_entry_glGetShaderSourceARB
#define glVertexAttrib1fARB gl_entry_glVertexAttrib1fARB
#define glVertexAttrib1sARB gl_entry_glVertexAttrib1sARB
#define glVertexAttrib1dARB gl_entry_glVertexAttrib1dARB
#define glVertexAttrib2fARB gl_entry_glVertexAttrib2fARB
#define glVertexAttrib2sARB gl_entry_glVertexAttrib2sARB
#define glVertexAttrib2dARB gl_entry_glVertexAttrib2dARB
#define glVertexAttrib3fARB gl_entry_glVertexAttrib3fARB
#define glVertexAttrib3sARB gl_entry_glVertexAttrib3sARB
#define glVertexAttrib3dARB gl_entry_glVertexAttrib3dARB
#define glVertexAttrib4fARB gl_entry_glVertexAttrib4fARB
#define glVertexAttrib4sARB gl_entry_glVertexAttrib4sARB
#define glVertexAttrib4dARB gl_entry_glVertexAttrib4dARB
#define glVertexAttrib4NubARB gl_entry_glVertexAttrib4NubARB
#define glVertexAttrib1fvARB gl_entry_glVertexAttrib1fvARB
#define glVertexAttrib1svARB gl_entry_glVertexAttrib1svARB
#define glVertexAttrib1dvARB gl_entry_glVertexAttrib1dvARB
#define glVertexAttrib2fvARB gl_entry_glVertexAttrib2fvARB
#define glVertexAttrib2svARB gl_entry_glVertexAttrib2svARB
#define glVertexAttrib2dvARB gl_entry_glVertexAttrib2dvARB
#define glVertexAttrib3fvARB gl_entry_glVertexAttrib3fvARB
#define glVertexAttrib3svARB gl_entry_glVertexAttrib3svARB
#define glVertexAttrib3dvARB gl_entry_glVertexAttrib3dvARB
#define glVertexAttrib4fvARB gl_entry_glVertexAttrib4fvARB
#define glVertexAttrib4svARB gl_entry_glVertexAttrib4svARB
#define glVertexAttrib4dvARB gl_entry_glVertexAttrib4dvARB
#define glVertexAttrib4ivARB gl_entry_glVertexAttrib4ivARB
#define glVertexAttrib4bvARB gl_entry_glVertexAttrib4bvARB
#define glVertexAttrib4ubvARB gl_entry_glVertexAttrib4ubvARB
#define glVertexAttrib4usvARB gl_entry_glVertexAttrib4usvARB
#define glVertexAttrib4uivARB gl_entry_glVertexAttrib4uivARB
#define glVertexAttrib4NbvARB gl_entry_glVertexAttrib4NbvARB
#define glVertexAttrib4NsvARB gl_entry_glVertexAttrib4NsvARB
#define glVertexAttrib4NivARB gl_entry_glVertexAttrib4NivARB
#define glVertexAttrib4NubvARB gl_entry_glVertexAttrib4NubvARB
#define glVertexAttrib4NusvARB gl_entry_glVertexAttrib4NusvARB
#define glVertexAttrib4NuivARB gl_entry_glVertexAttrib4NuivARB
#define glVertexAttribPointerARB gl_entry_glVertexAttribPointerARB
#define glEnableVertexAttribArrayARB gl_entry_glEnableVertexAttribArrayARB
#define glDisableVertexAttribArrayARB gl_entry_glDisableVertexAttribArrayARB
#define glBindAttribLocationARB gl_entry_glBindAttribLocationARB
#define glGetActiveAttribARB gl_entry_glGetActiveAttribARB
#define glGetAttribLocationARB gl_entry_glGetAttribLocationARB
#define glGetVertexAttribdvARB gl_entry_glGetVertexAttribdvARB
#define glGetVertexAttribfvARB gl_entry_glGetVertexAttribfvARB
#define glGetVertexAttribivARB gl_entry_glGetVertexAttribivARB
#define glGetVertexAttribPointervARB gl_entry_glGetVertexAttribPointervARB
