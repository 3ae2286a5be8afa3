// The GLSL programs, built at start-up from the sources below when the driver has the
// ARB shader extensions. Index 0 is the fixed function; 1 to 5 light and reflect
// models (plain, normal-mapped, normal- and specular-mapped), 6 composes terrain
// normal maps, 7 lights the terrain from its packed normal and specular maps.
//
// Attributes beyond the standard ones travel in texture-coordinate sets: the tangent
// in set 1, four bone weights in set 2, four bone indices in set 3. The model programs
// pose a skinned vertex from the bone uniforms exactly as the processor path does:
// position = sum of w (R_b (v - c_b) + t_b), the bone rotation R_b uploaded untransposed
// so its columns are the images of the rest axes. With "nbones" 0 they transform as
// the fixed function does.
//
// Lighting follows light 0 as a directional light; fog is exponential in the depth
// the fragment reports (z / w of gl_FragCoord), f = e^(-density z), written as exp2 so
// the driver need not know e.
//
// Binding goes through shader_use, which skips the call when the program is already
// bound and counts every real change for the statistics display.
#include "assets/shaders.h"
#include "assets/gl_caps.h"
#include "assets/qb_model.h"
#include "platform/tova_log.h"

#include <string.h>

// Assembles GLSL text from shared pieces, compiles and links it into program objects, and feeds
// those programs their samplers, bone poses and environment matrix. One record holds the object
// handles, the cached uniform locations and the index of the bound program, and shader_use keeps
// that index in step with the driver. Start-up is all or nothing: if one program fails to build,
// everything made so far is deleted. Uniform values go to whichever program is bound, so the
// setters either bind it themselves or rely on an earlier shader_use.
shader_programs_record shader_programs;
int shader_bind_count;
int use_shaders;

// Stringizing leaves macro names unexpanded and folds the source's line breaks into spaces. A
// preprocessor line therefore can't sit inside the argument, which is why MAX_BONE is defined in a
// separate string; its 10 must match the enum in qb_model.h.
#define GLSL(...) #__VA_ARGS__ "\n"

// --- vertex program pieces ---

static const char *const skin_vertex = "#define MAX_BONE 10\n" GLSL(
uniform int nbones;
uniform vec3 bone_c[MAX_BONE];
uniform vec3 bone_t[MAX_BONE];
uniform mat3 bone_r[MAX_BONE];
varying vec3 normal;
varying vec3 viewer;
varying vec3 tangent;
void add_bone(float w, float index, inout vec3 p, inout vec3 n, inout vec3 t)
{
    // Skips empty slots, which carry weight 0 and bone 0.
    if (w > 0.0) {
        // The index arrives as an interpolatable float; adding 0.5 before truncation turns 2.9999
        // into 3 rather than 2.
        int b = int(index + 0.5);
        p += w * (bone_r[b] * (gl_Vertex.xyz - bone_c[b]) + bone_t[b]);
        n += w * (bone_r[b] * gl_Normal);
        t += w * (bone_r[b] * gl_MultiTexCoord1.xyz);
    }
}
void pose()
{
    // The rigid path uses ftransform so that its depths equal those of fixed-function passes over
    // the same geometry.
    if (nbones == 0) {
        gl_Position = ftransform();
        normal = normalize(gl_NormalMatrix * gl_Normal);
        tangent = normalize(gl_NormalMatrix * gl_MultiTexCoord1.xyz);
        vec4 eye = gl_ModelViewMatrix * gl_Vertex;
        viewer = eye.xyz / eye.w;
    } else {
        // The sums start at zero and rely on the four weights adding up to 1, as
        // mesh_assign_weights leaves them; a smaller total would pull the vertex towards the
        // origin.
        vec3 p = vec3(0.0), n = vec3(0.0), t = vec3(0.0);
        vec4 w = gl_MultiTexCoord2, b = gl_MultiTexCoord3;
        add_bone(w.x, b.x, p, n, t);
        add_bone(w.y, b.y, p, n, t);
        add_bone(w.z, b.z, p, n, t);
        add_bone(w.w, b.w, p, n, t);
        normal = normalize(gl_NormalMatrix * n);
        tangent = normalize(gl_NormalMatrix * t);
        vec4 eye = gl_ModelViewMatrix * vec4(p, 1.0);
        viewer = eye.xyz;
        gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
    }
}
);

static const char *const lighting_terms = GLSL(
varying vec3 light;
varying vec4 ambient;
varying vec4 diffuse;
void lighting_terms()
{
    // OpenGL keeps the light position in eye space, the same space as the normal and viewer, so
    // the fragment code can compare them directly.
    light = normalize(gl_LightSource[0].position.xyz);
    diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;
    ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient + gl_LightModel.ambient * gl_FrontMaterial.ambient;
    // Two products are added, so alpha can reach 2 when all the factors are 1. This value becomes
    // the opacity in lit, hence the cap.
    ambient.a = min(ambient.a, 1.0);
}
);

static const char *const lit_vertex_main = GLSL(
void main()
{
    pose();
    lighting_terms();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
);

// The reflection programs do no lighting of their own: the current colour passes through and later
// tints the reflected texel.
static const char *const colour_vertex_main = GLSL(
void main()
{
    pose();
    gl_FrontColor = gl_Color;
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
);

// --- fragment program pieces ---

static const char *const fragment_common = "#define MAX_BONE 10\n" GLSL(
varying vec3 normal;
varying vec3 viewer;
varying vec3 tangent;
vec3 fogged(vec3 colour)
{
    // gl_FragCoord.w holds 1 / w of the clip position, so the division multiplies window depth by
    // w.
    float z = gl_FragCoord.z / gl_FragCoord.w;
    // The constant is 1 / ln 2. With density 0.01 and z 100 the exponent is -1.44 and f about
    // 0.37, giving 37% surface colour and 63% fog.
    float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * z), 0.0, 1.0);
    return mix(gl_Fog.color.rgb, colour, f);
}
vec3 mapped_normal(sampler2D nmap, vec3 n)
{
    // Interpolation leaves the tangent slightly off the perpendicular, so its part along n is
    // removed first. This needs n at unit length, which the callers ensure by normalising.
    vec3 t = normalize(tangent - n * dot(n, tangent));
    vec3 b = cross(n, t);
    // Maps stored 0..1 to -1..1: a texel of (0.5, 0.5, 1) becomes (0, 0, 1) and yields n
    // unchanged.
    vec3 m = texture2D(nmap, gl_TexCoord[0].st).rgb * 2.0 - 1.0;
    return normalize(t * m.x + b * m.y + n * m.z);
}
);

static const char *const lighting_fragment = GLSL(
varying vec3 light;
varying vec4 ambient;
varying vec4 diffuse;
uniform sampler2D tex;
vec4 lit(vec3 n, vec3 specular, float shininess)
{
    float ndl = dot(n, light);
    // The viewer vector runs from the eye to the surface, which is the incoming direction reflect
    // expects; the result is compared with the direction towards the light.
    float rdl = max(dot(reflect(normalize(viewer), n), light), 0.0);
    // A surface turned away from the light must lose its highlight too, since the reflected ray
    // can still point near the light.
    if (ndl < 0.0) {
        ndl = 0.0;
        rdl = 0.0;
    }
    vec4 texel = texture2D(tex, gl_TexCoord[0].st);
    vec4 colour = (ambient + diffuse * ndl) * texel;
    // Added after the texel multiplication, so the highlight keeps its own colour instead of the
    // texture's.
    colour.rgb += specular * gl_LightSource[0].specular.rgb * pow(rdl, shininess);
    return vec4(fogged(colour.rgb), ambient.a * texel.a);
}
);

static const char *const lit_fragment_main = GLSL(
void main()
{
    gl_FragColor = lit(normalize(normal), gl_FrontMaterial.specular.rgb, gl_FrontMaterial.shininess);
}
);

static const char *const norm_lit_fragment_main = GLSL(
uniform sampler2D nmap;
void main()
{
    vec3 n = mapped_normal(nmap, normalize(normal));
    gl_FragColor = lit(n, gl_FrontMaterial.specular.rgb, gl_FrontMaterial.shininess);
}
);

static const char *const norm_spec_lit_fragment_main = GLSL(
uniform sampler2D nmap;
uniform sampler2D smap;
void main()
{
    vec3 n = mapped_normal(nmap, normalize(normal));
    vec4 s = texture2D(smap, gl_TexCoord[0].st);
    // Alpha scales to an exponent, so a byte of 128 gives about 64.4. The added 0.125 keeps the
    // exponent above zero, because GLSL leaves pow(0, 0) undefined.
    float shininess = s.a * 128.0 + 0.125;
    // In an 8-bit map just the full value 255 (128.125) passes this test and selects the
    // material's shininess; 254 gives about 127.6 and is used as it is.
    if (shininess >= 127.875)
        shininess = gl_FrontMaterial.shininess;
    gl_FragColor = lit(n, s.rgb, shininess);
}
);

static const char *const env_fragment = GLSL(
uniform sampler2D tex;
uniform mat3 envmat;
vec4 reflected(vec3 n)
{
    // The viewer vector needs no normalising beforehand, as the length is removed after the matrix
    // is applied.
    vec3 v = normalize(envmat * reflect(viewer, n));
    float l = length(v.xz);
    // Straight up or down there is no horizontal direction, and dividing by l would be 0 / 0; a
    // fixed direction is used instead.
    vec2 direction = l > 0.0 ? v.xz / l : vec2(1.0, 0.0);
    // The angle from +y becomes a radius around the texture's centre, scaled by 1 / (2 pi): up
    // lands at the centre, the horizon at radius 0.25 and down on the rim at 0.5. The clamp keeps
    // rounding from pushing acos outside its domain.
    vec2 coordinate = direction * acos(clamp(v.y, -1.0, 1.0)) * 0.15915494309189535 + 0.5;
    return texture2D(tex, coordinate) * gl_Color;
}
);

static const char *const env_fragment_main = GLSL(
void main()
{
    gl_FragColor = reflected(normalize(normal));
}
);

static const char *const norm_env_fragment_main = GLSL(
uniform sampler2D nmap;
void main()
{
    gl_FragColor = reflected(mapped_normal(nmap, normalize(normal)));
}
);

// --- terrain ---

static const char *const terrain_normals_vertex = "#define MAX_BONE 10\n" GLSL(
varying vec2 base_coordinate;
void main()
{
    // The base map is addressed by vertex position through texture matrix 1, so the caller has to
    // load that matrix before drawing.
    vec4 b = gl_TextureMatrix[1] * gl_Vertex;
    base_coordinate = b.xy / b.w;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
);

static const char *const terrain_normals_fragment = "#define MAX_BONE 10\n" GLSL(
uniform sampler2D tex;
uniform sampler2D base;
varying vec2 base_coordinate;
void main()
{
    float s = gl_TexCoord[0].s;
    // The screen direction in which s grows tells how the detail tile is turned. If s grows along
    // window x, this is (1, 0) and the turn below is the identity.
    vec2 first = normalize(vec2(dFdx(s), -dFdy(s)));
    mat2 turn = mat2(first, vec2(-first.y, first.x));
    vec4 c = texture2D(tex, gl_TexCoord[0].st);
    // Swaps green and blue so that the map's blue axis becomes y, the up axis of the terrain
    // normals.
    vec3 n = vec3(c.r, c.b, c.g) * 2.0 - 1.0;
    n.x = -n.x;
    // A vector on the left multiplies by the transpose, which for this rotation is the inverse:
    // the results are the dot products with the two columns.
    vec2 xz = vec2(n.x, n.z) * turn;
    n = vec3(xz.x, n.y, xz.y);
    vec4 b = texture2D(base, base_coordinate);
    float bx = b.r * 2.0 - 1.0, bz = b.b * 2.0 - 1.0;
    // Just x and z are stored, so y is rebuilt as the non-negative root; max guards against a
    // slightly negative value from quantised texels.
    vec3 r1 = vec3(bx, sqrt(max(1.0 - bx * bx - bz * bz, 0.0)), bz);
    // Builds a frame around the base normal to tilt the detail normal. For a flat base, r1 is (0,
    // 1, 0), r2 (0, 0, 1) and r0 (1, 0, 0), so the detail passes unchanged.
    vec3 r2 = normalize(cross(vec3(1.0, 0.0, 0.0), r1));
    vec3 r0 = normalize(cross(r1, r2));
    n = normalize(r0 * n.x + r1 * n.y + r2 * n.z);
    // Limits the horizontal length to 0.984, so the y rebuilt by the terrain program stays at
    // about 0.176 or more for steep normals.
    if (n.x * n.x + n.z * n.z > (126.0 / 128.0) * (126.0 / 128.0)) {
        n.y = 0.0;
        n = normalize(n) * (126.0 / 128.0);
    }
    vec3 encoded = (n + 1.0) / 2.0;
    // The base map's green passes through untouched, because the terrain program reads that
    // channel as a scale on direct light.
    gl_FragColor = vec4(encoded.x, b.g, encoded.z, c.a);
}
);

static const char *const terrain_vertex = "#define MAX_BONE 10\n" GLSL(
varying vec3 viewer;
varying vec3 light;
varying vec4 ambient;
varying vec4 diffuse;
void main()
{
    gl_Position = ftransform();
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    viewer = eye.xyz / eye.w;
    light = normalize(gl_LightSource[0].position.xyz);
    diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;
    // Unlike lighting_terms, this leaves out the light model's global ambient.
    ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient;
    ambient.a = min(ambient.a, 1.0);
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
);

static const char *const terrain_fragment = "#define MAX_BONE 10\n" GLSL(
uniform sampler2D tex;
uniform sampler2D nmap;
uniform sampler2D smap;
varying vec3 viewer;
varying vec3 light;
varying vec4 ambient;
varying vec4 diffuse;
void main()
{
    vec4 m = texture2D(nmap, gl_TexCoord[0].st);
    float x = m.r * 2.0 - 1.0, z = m.b * 2.0 - 1.0;
    float len = m.g;
    // The map holds normals in the terrain's object space, so they are turned into eye space per
    // fragment.
    vec3 n = normalize(gl_NormalMatrix * vec3(x, sqrt(max(1.0 - x * x - z * z, 0.0)), z));
    float ndl = dot(n, light);
    float rdl = max(dot(reflect(normalize(viewer), n), light), 0.0);
    if (ndl < 0.0) {
        ndl = 0.0;
        rdl = 0.0;
    }
    vec4 texel = texture2D(tex, gl_TexCoord[0].st);
    // The green-channel factor scales diffuse light here and the highlight below, but not ambient:
    // at 0 the ground keeps its ambient colour.
    vec4 colour = (ambient + diffuse * ndl * len) * texel;
    vec4 s = texture2D(smap, gl_TexCoord[0].st);
    float shininess = s.g * 128.0 + 0.125;
    colour.rgb += s.r * gl_LightSource[0].specular.rgb * pow(rdl, shininess) * len;
    float depth = gl_FragCoord.z / gl_FragCoord.w;
    float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * depth), 0.0, 1.0);
    gl_FragColor = vec4(mix(gl_Fog.color.rgb, colour.rgb, f), ambient.a * texel.a);
}
);

// Pieces are joined in order up to the first null or the fourth entry. A piece may call just what
// earlier ones declare, so main comes last.
struct program_source {
    const char *name;
    const char *vertex[4];
    const char *fragment[4];
};

// The position in this table is the program's index, so the order has to agree with the shader_
// constants.
static const program_source sources[shader_count] = {
    {"fixed", {NULL}, {NULL}},
    {"lit", {skin_vertex, lighting_terms, lit_vertex_main}, {fragment_common, lighting_fragment, lit_fragment_main}},
    {"env", {skin_vertex, colour_vertex_main}, {fragment_common, env_fragment, env_fragment_main}},
    {"norm_lit",
     {skin_vertex, lighting_terms, lit_vertex_main},
     {fragment_common, lighting_fragment, norm_lit_fragment_main}},
    {"norm_env", {skin_vertex, colour_vertex_main}, {fragment_common, env_fragment, norm_env_fragment_main}},
    {"norm_spec_lit",
     {skin_vertex, lighting_terms, lit_vertex_main},
     {fragment_common, lighting_fragment, norm_spec_lit_fragment_main}},
    {"terrain_normals", {terrain_normals_vertex}, {terrain_normals_fragment}},
    {"terrain", {terrain_vertex}, {terrain_fragment}},
};

// Each program's two sources joined into one string each (the driver gets one string
// per shader object).
static char joined_sources[shader_count][2][16384];

// Joins on first use and returns the same static buffer afterwards, so the pointer stays valid. An
// empty first character marks a buffer not yet filled; text beyond 16383 characters would be cut
// off.
static const char *join(int index, int fragment)
{
    char *out = joined_sources[index][fragment];
    if (!out[0]) {
        const char *const *parts = fragment ? sources[index].fragment : sources[index].vertex;
        for (int i = 0; i < 4 && parts[i]; i++)
            strncat(out, parts[i], sizeof joined_sources[index][fragment] - strlen(out) - 1);
    }
    return out;
}

const char *shader_name(int index)
{
    return index >= 0 && index < shader_count ? sources[index].name : NULL;
}

const char *shader_vertex_source(int index)
{
    return index >= 1 && index < shader_count ? join(index, 0) : NULL;
}

const char *shader_fragment_source(int index)
{
    return index >= 1 && index < shader_count ? join(index, 1) : NULL;
}

static void log_info(GLhandleARB object, const char *what, const char *name)
{
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // The reported length includes the terminating zero, so 1 means an empty log.
    if (length <= 1)
        return;
    char text[4096];
    GLsizei got = 0;
    glGetInfoLogARB(object, sizeof text, &got, text);
    text[got < (GLsizei)sizeof text ? got : (GLsizei)sizeof text - 1] = '\0';
    if (text[0])
        tova_log("%s for %s:\n%s\n", what, name, text);
}

// The log is written before the status is checked, so warnings from a successful compile are
// recorded as well.
static int compile(GLhandleARB object, const char *source, const char *what, const char *name)
{
    glShaderSourceARB(object, 1, &source, NULL);
    glCompileShaderARB(object);
    log_info(object, what, name);
    GLint ok = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
    return ok != 0;
}

// Each handle goes into the record as soon as it exists, so after a failure shaders_free can find
// and delete a half-built program.
static int build_program(int index)
{
    const char *name = sources[index].name;
    shader_programs.vertex_shaders[index] = glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    shader_programs.fragment_shaders[index] = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    if (!compile(shader_programs.vertex_shaders[index], join(index, 0), "vertex shader status", name) ||
        !compile(shader_programs.fragment_shaders[index], join(index, 1), "fragment shader status", name))
        return 0;
    GLhandleARB program = glCreateProgramObjectARB();
    shader_programs.programs[index] = program;
    glAttachObjectARB(program, shader_programs.vertex_shaders[index]);
    glAttachObjectARB(program, shader_programs.fragment_shaders[index]);
    glLinkProgramARB(program);
    log_info(program, "link status", name);
    GLint ok = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &ok);
    return ok != 0;
}

// Marks locations with -1 because 0 is a valid uniform location. The zeroed bound index means the
// fixed function, so the driver must have no program bound when this runs.
static void clear_slots(void)
{
    memset(&shader_programs, 0, sizeof shader_programs);
    for (int i = 0; i < shader_count; i++) {
        shader_programs.nbones_location[i] = shader_programs.bone_c_location[i] = -1;
        shader_programs.bone_t_location[i] = shader_programs.bone_r_location[i] = -1;
        shader_programs.envmat_location[i] = -1;
    }
}

static int have_entry_points(void)
{
    return glCreateShaderObjectARB && glShaderSourceARB && glCompileShaderARB && glCreateProgramObjectARB &&
           glAttachObjectARB && glLinkProgramARB && glUseProgramObjectARB && glGetObjectParameterivARB &&
           glGetInfoLogARB && glDetachObjectARB && glDeleteObjectARB && glGetUniformLocationARB && glUniform1iARB &&
           glUniform3fvARB && glUniformMatrix3fvARB;
}

// Copes with partly built programs, and without the entry points just resets the record. Unbinding
// and detaching come first because OpenGL merely flags a bound program or an attached shader for
// deletion until it is released.
void shaders_free(void)
{
    if (have_entry_points()) {
        if (shader_programs.bound_index != 0)
            glUseProgramObjectARB(0);
        for (int i = 0; i < shader_count; i++) {
            GLhandleARB program = shader_programs.programs[i];
            if (program) {
                if (shader_programs.vertex_shaders[i])
                    glDetachObjectARB(program, shader_programs.vertex_shaders[i]);
                if (shader_programs.fragment_shaders[i])
                    glDetachObjectARB(program, shader_programs.fragment_shaders[i]);
            }
            if (shader_programs.vertex_shaders[i])
                glDeleteObjectARB(shader_programs.vertex_shaders[i]);
            if (shader_programs.fragment_shaders[i])
                glDeleteObjectARB(shader_programs.fragment_shaders[i]);
            if (program)
                glDeleteObjectARB(program);
        }
    }
    clear_slots();
}

// glUniform1iARB writes to the bound program, hence the bind. A location of -1 means the linked
// program has no such active uniform.
static void set_sampler(int index, const char *sampler, int unit)
{
    shader_use(index);
    GLint location = glGetUniformLocationARB(shader_programs.programs[index], sampler);
    if (location != -1)
        glUniform1iARB(location, unit);
    shader_use(0);
}

int shaders_init(void)
{
    if (!gl_caps.has_vertex_shader || !gl_caps.has_fragment_shader || !have_entry_points())
        return 0;
    // This forgets existing handles without deleting them, so a repeated start-up needs
    // shaders_free first.
    clear_slots();
    for (int index = 1; index < shader_count; index++)
        if (!build_program(index)) {
            shaders_free();
            return 0;
        }
    // Linking sets uniforms to 0, so "tex" already reads unit 0 and just the other units are
    // assigned. The values stay with the program, so once is enough.
    set_sampler(shader_norm_lit, "nmap", 1);
    set_sampler(shader_norm_env, "nmap", 1);
    set_sampler(shader_norm_spec_lit, "nmap", 1);
    set_sampler(shader_norm_spec_lit, "smap", 2);
    set_sampler(shader_terrain_normals, "base", 1);
    set_sampler(shader_terrain, "nmap", 1);
    set_sampler(shader_terrain, "smap", 2);
    return 1;
}

void shader_use(int index)
{
    // The comparison trusts the recorded index; a program bound elsewhere by a direct OpenGL call
    // would make it stale.
    if (index < 0 || index >= shader_count || index == shader_programs.bound_index)
        return;
    // Slot 0 is never built, so its null handle returns drawing to the fixed function.
    if (glUseProgramObjectARB)
        glUseProgramObjectARB(shader_programs.programs[index]);
    shader_programs.bound_index = index;
    shader_bind_count++;
}

// Looks a location up on first use and keeps it. Since -1 also means absent, a missing uniform is
// asked for again on each call.
static int uniform_location(int *slot, int index, const char *name)
{
    if (*slot == -1)
        *slot = glGetUniformLocationARB(shader_programs.programs[index], name);
    return *slot;
}

// Gives the matrix to both reflection programs and leaves the fixed function bound, so the program
// for drawing must be chosen afterwards.
void shader_set_envmat(const float m[9])
{
    // GL reads the array by columns: the transposed array gives the matrix m itself.
    float transposed[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            transposed[j * 3 + i] = m[i * 3 + j];
    const int programs[2] = {shader_env, shader_norm_env};
    for (int k = 0; k < 2; k++) {
        int index = programs[k];
        if (!shader_programs.programs[index])
            continue;
        shader_use(index);
        int location = uniform_location(&shader_programs.envmat_location[index], index, "envmat");
        if (location != -1)
            glUniformMatrix3fvARB(location, 1, GL_FALSE, transposed);
    }
    shader_use(0);
}

// Poses the program bound at the moment, so shader_use comes first; with the fixed function it
// does nothing. Each bone takes three floats for its centre, three for its translation and nine
// for its rotation.
void shader_set_bones(int count, const float *centres, const float *translations, const float *rotations)
{
    int index = shader_programs.bound_index;
    if (index < 1 || index >= shader_count || !shader_programs.programs[index])
        return;
    if (count > MAX_BONE || count < 0 || (count > 0 && (!centres || !translations || !rotations))) {
        static int warned;
        if (!warned)
            tova_log("Can't pose %d bones in the GLSL programs (at most %d)\n", count, MAX_BONE);
        warned = 1;
        // An unusable pose falls back to no bones, so the mesh is drawn from its vertices as
        // given.
        count = 0;
    }
    int nbones = uniform_location(&shader_programs.nbones_location[index], index, "nbones");
    // Sent even for 0: the program remembers the last count, and a rigid mesh drawn after a
    // skinned one would otherwise still be posed.
    if (nbones != -1)
        glUniform1iARB(nbones, count);
    if (count <= 0)
        return;
    int c = uniform_location(&shader_programs.bone_c_location[index], index, "bone_c");
    int t = uniform_location(&shader_programs.bone_t_location[index], index, "bone_t");
    int r = uniform_location(&shader_programs.bone_r_location[index], index, "bone_r");
    if (c != -1)
        glUniform3fvARB(c, count, centres);
    if (t != -1)
        glUniform3fvARB(t, count, translations);
    if (r != -1)
        glUniformMatrix3fvARB(r, count, GL_FALSE, rotations);
}
