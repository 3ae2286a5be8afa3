// The lens flares of the track's light.
//
// A flare is anchored at a world point (kind 0) or in a direction (kind 1, the sun). It
// shows only when its source lies inside the view, the finished picture is near-white at
// the source's pixel (all of R, G, B above 223: the sky or the sun disc, not a tree in
// front of it) and nothing nearer covers it: the pixel's depth, made linear between the
// near and far planes, must reach a threshold (0.4 for the sun, growing with distance for
// a point). Within 1/32 of the view's edge a flare fades out. Its elements are quads on
// the line from the source through the screen centre, drawn additively.
#include "world/lens_flare.h"
#include "world/lighting.h"
#include "world/scene_render.h"
#include "world/track.h"

#include <GL/gl.h>
#include <math.h>

static float clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

static float edge_fade(float s, float half, float m)
{
    if (s < m - half)
        return clamp01((s + half) / m);
    if (s > half - m)
        return clamp01((half - s) / m);
    return 1;
}

static void decide_visibility(flare *f, const float eye[3], const float M[9])
{
    f->visibility = 0;
    float v[3];
    for (int a = 0; a < 3; a++)
        v[a] = f->kind == 1 ? f->anchor[a] : f->anchor[a] - eye[a];
    float q[3];
    for (int c = 0; c < 3; c++)
        q[c] = M[c] * v[0] + M[3 + c] * v[1] + M[6 + c] * v[2];
    float hw = view_half_extents[0], hh = view_half_extents[1];
    if (!(q[0] - hw * q[2] >= 0 && -q[0] - hw * q[2] >= 0 && q[1] - hh * q[2] >= 0 && -q[1] - hh * q[2] >= 0))
        return;
    if (q[2] == 0)
        return;
    float sx = -q[0] / q[2], sy = -q[1] / q[2];
    f->screen_position[0] = sx;
    f->screen_position[1] = sy;
    int width = scene_links.frame_size[0], height = scene_links.frame_size[1];
    int px = (int)((float)width * clamp01((sx + hw) / (2 * hw)));
    int py = (int)((float)height * clamp01((sy + hh) / (2 * hh)));
    if (px < 0 || px >= width || py < 0 || py >= height)
        return;
    unsigned char colour[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, colour);
    if (!(colour[0] > 223 && colour[1] > 223 && colour[2] > 223))
        return;
    float depth = 1;
    glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    float n = lighting_state.near_plane, far = lighting_state.far_plane;
    float linear = (-far * n / ((far - n) * depth - far) - n) / (far - n);
    float threshold = f->kind == 1 ? 0.4f : clamp01((-q[2] - 0.25f) * 0.00020001f);
    if (!(threshold <= linear))
        return;
    float m = (hw < hh ? hw : hh) / 32;
    float fx = edge_fade(sx, hw, m), fy = edge_fade(sy, hh, m);
    f->visibility = fx < fy ? fx : fy;
}

void draw_flares(const float eye[3], const float M[9])
{
    growable_array *flares = &track_state.flares;
    if (!flares->data || flares->count == 0 || *scene_links.lens_flare != 1)
        return;
    for (int k = 0; k < flares->count; k++)
        decide_visibility((flare *)growable_array_at(flares, k), eye, M);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (int k = 0; k < flares->count; k++) {
        const flare *f = (const flare *)growable_array_at(flares, k);
        if (f->visibility == 0)
            continue;
        float sx = f->screen_position[0], sy = f->screen_position[1];
        int count = f->element_count < flare_max_elements ? f->element_count : flare_max_elements;
        for (int e = 0; e < count; e++) {
            float a = f->element_offsets[e][0], b = f->element_offsets[e][1];
            float h = f->element_sizes[e];
            float X = sx * b + sy * a, Y = sy * b - sx * a;
            glBindTexture(GL_TEXTURE_2D, f->element_textures[e]);
            glColor4f(f->visibility * f->element_colors[e][0], f->visibility * f->element_colors[e][1],
                      f->visibility * f->element_colors[e][2], 1);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 1);
            glVertex3f(X - h, Y + h, -1);
            glTexCoord2f(0, 0);
            glVertex3f(X - h, Y - h, -1);
            glTexCoord2f(1, 0);
            glVertex3f(X + h, Y - h, -1);
            glTexCoord2f(1, 1);
            glVertex3f(X + h, Y + h, -1);
            glEnd();
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}
