// The ground texture ring.
//
// The ground is drawn with composite textures painted ahead of time: a fixed K x K grid
// of block textures (64 x 64 tile-map cells each, K = 2^(L-6)) that covers the whole
// field coarsely, and around the camera a ring of six levels of 4 x 4 tiles, level k's
// tiles 2^k tile-map cells wide, so each level is twice as fine as the next. Every level
// keeps the camera inside its middle two tiles (clamped at the field's edge): as the
// camera moves the arrays rotate, so a tile that leaves one side is reused on the other
// and only waits to be painted again.
//
// At most one tile is painted a frame, to keep the frame time even: first blocks never
// painted (all of them on the first frame after a load), then the first ring tile that is
// not ready, coarse levels first, and otherwise the stalest tile or block by its stamp
// (the block generation at which it went stale; ring tiles win ties).
//
// Three painting methods: 1 the software compositor with an upload; 2 drawing the tile
// into the lower-left corner of the back buffer and copying it into the texture; 3 drawing
// into the texture through a framebuffer object. The drawn forms lay the tile images with
// GL_REPLACE, the decals with alpha blending and the shading from the low-detail textures
// with (dst colour, src colour), which doubles the half-intensity product. With shader
// layers a normal-and-light layer and a specular layer are painted as well.
#include "world/texture_ring.h"
#include "assets/gl_caps.h"
#include "assets/mip_chain.h"
#include "assets/shaders.h"
#include "assets/texture_upload.h"
#include "core/alloc.h"
#include "core/console.h"
#include "platform/tova_log.h"
#include "world/decal_index.h"
#include "world/ground_compose.h"
#include "world/loading_status.h"
#include "world/terrain_field.h"
#include "world/terrain_textures.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

// Creates the ground's textures, keeps the ring lined up with the camera and picks what to paint
// each frame. terrain_ring_init fills the field with placeholders, and terrain_update_texture_ring
// then slides texture ids, ready flags and stamps together before it hands a square to
// terrain_paint_tile. That function chooses a painter by texture_method; the drawn painter runs
// tile_target_begin, one of the tile_draw functions and tile_finish for each layer. The stamps
// steer the choice: 0 is up to date, a positive value is stale, and -1 marks a block not painted
// yet.
int ring_ati_workaround = -1;
int ring_tiles_painted;

uint32_t make_tile_texture(terrain_field *field, int c, int shade)
{
    int S = field->tile_size;
    if (S < 1 || c < 1)
        return 0;
    // The buffer has room for the whole mip chain, since mip_build_rgb is given only the image and
    // its size and needs space for the smaller levels.
    uint8_t *image = (uint8_t *)xmalloc(mip_chain_size(S, S, 3));
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++) {
            // The squares alternate by the parity of column and row. With c = 32 and shade = 212,
            // texel (40, 10) is in column 1, row 0, so it is lit: 255 * 212 / 255 = 212.
            uint8_t v = (uint8_t)(((((x / c) ^ (y / c)) & 1) ? 255 : 0) * shade / 255);
            uint8_t *p = image + ((size_t)y * S + x) * 3;
            p[0] = p[1] = p[2] = v;
        }
    mip_build_rgb(image, S, S);
    uint32_t id = texture_upload_mipmapped(image, S, S, 3);
    tracked_free(image);
    if (!id)
        return 0;
    glBindTexture(GL_TEXTURE_2D, id);
    // A minifying filter without mipmaps is set first; the branches below change it only where the
    // smaller levels can be kept up to date for the painting method in use.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    if (field->texture_method == 3) {
        if (ground_mipmaps && glGenerateMipmapEXT) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
            glGenerateMipmapEXT(GL_TEXTURE_2D);
        }
    } else if (field->texture_method == 2) {
        if (ground_mipmaps && gl_caps.has_generate_mipmap) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
            // With this parameter GL rebuilds the smaller levels whenever level 0 changes, so the
            // copy in tile_finish needs no call of its own to refresh them.
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        }
    } else if (ground_mipmaps) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

int terrain_ring_init(terrain_field *field)
{
    for (int k = 0; k < terrain_ring_levels; k++) {
        show_status_progress("Creating LOD textures");
        // Finer levels get larger and brighter squares, so unpainted tiles show their level: k = 0
        // gives 64 texels and shade 255, k = 1 gives 32 and 212, k = 5 gives 2 and 42.
        int c = 64 >> k, shade = (1530 - 255 * k) / 6;
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++) {
                field->ring_textures[k][j][i] = make_tile_texture(field, c, shade);
                // Without shader layers the id is 0, which delete_textures skips and paint_drawn
                // does not paint.
                field->ring_normal_textures[k][j][i] = field->shader_layers ? make_tile_texture(field, c, shade) : 0;
                field->ring_spec_textures[k][j][i] = field->shader_layers ? make_tile_texture(field, c, shade) : 0;
                field->ring_tile_ready[k][j][i] = 0;
                field->ring_tile_stamps[k][j][i] = 0;
            }
    }
    // The level must be at least 6 here, or the shift count is negative. Level 8 gives 4 blocks a
    // side and 16 textures for each layer.
    int blocks = 1 << (field->level - 6);
    size_t count = (size_t)blocks * (size_t)blocks;
    field->block_textures = (uint32_t *)xmalloc(count * sizeof(uint32_t));
    if (field->shader_layers) {
        field->block_normal_textures = (uint32_t *)xmalloc(count * sizeof(uint32_t));
        field->block_spec_textures = (uint32_t *)xmalloc(count * sizeof(uint32_t));
    }
    for (size_t k = 0; k < count; k++) {
        show_status_progress("Creating LOD textures");
        // Shade 0 makes the placeholder black whatever the square size.
        field->block_textures[k] = make_tile_texture(field, 16, 0);
        if (field->shader_layers) {
            field->block_normal_textures[k] = make_tile_texture(field, 16, 0);
            field->block_spec_textures[k] = make_tile_texture(field, 16, 0);
        }
    }
    field->block_stamps = (int32_t *)xmalloc(count * sizeof(int32_t));
    // -1 makes the next update paint every block at once, ahead of the ring tiles.
    for (size_t k = 0; k < count; k++)
        field->block_stamps[k] = -1;
    show_status_done("Creating LOD textures");
    return 1;
}

static void delete_textures(uint32_t *ids, size_t count)
{
    // Clearing each id after deletion lets the ring arrays, which live in the field itself, pass
    // through here again without deleting a texture twice.
    for (size_t k = 0; k < count; k++)
        if (ids[k]) {
            glDeleteTextures(1, &ids[k]);
            ids[k] = 0;
        }
}

void terrain_ring_free(terrain_field *field)
{
    size_t ring = sizeof field->ring_textures / sizeof(uint32_t);
    delete_textures(&field->ring_textures[0][0][0], ring);
    delete_textures(&field->ring_normal_textures[0][0][0], ring);
    delete_textures(&field->ring_spec_textures[0][0][0], ring);
    // This is the square of the blocks per side, so level 8 gives 1 << 4 = 16. The level must
    // still be the one terrain_ring_init used, or the count will not fit the arrays.
    size_t blocks = field->level >= 6 ? (size_t)1 << (2 * (field->level - 6)) : 0;
    uint32_t **arrays[3] = {&field->block_textures, &field->block_normal_textures, &field->block_spec_textures};
    for (uint32_t **array : arrays) {
        // The normal and specular block arrays are allocated only with shader layers, hence the
        // test on each.
        if (*array) {
            delete_textures(*array, blocks);
            tracked_free(*array);
            *array = NULL;
        }
    }
    tracked_free(field->block_stamps);
    field->block_stamps = NULL;
}

// ---- painting with OpenGL (methods 2 and 3) ----

void tile_target_begin(terrain_field *field, uint32_t texture)
{
    // Prepares a square of tile_size pixels as the drawing target for one layer. tile_finish
    // undoes the depth mask and the framebuffer binding, but the viewport, both matrices and the
    // disabled depth test stay as set here, so later drawing has to set its own.
    int S = field->tile_size;
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, S, S);
    if (field->texture_method == 3) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, field->framebuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
        GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
        if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
            char text[64];
            snprintf(text, sizeof text, "Framebuffer error %x", (unsigned)status);
            console_print(text);
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            return;
        }
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane is at 0.5 with a half-width of 0.5, so at depth 1 the view reaches from -1 to
    // 1 both ways. That is why the quads of a tile are drawn at z = -1 with corners in that range.
    glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

static void square_quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1)
{
    glTexCoord2f(s0, t0);
    glVertex3f(x0, y0, -1);
    glTexCoord2f(s1, t0);
    glVertex3f(x1, y0, -1);
    glTexCoord2f(s1, t1);
    glVertex3f(x1, y1, -1);
    glTexCoord2f(s0, t1);
    glVertex3f(x0, y1, -1);
}

void tile_shading_texture(terrain_field *field, int x, int z, int size)
{
    // Binds the low-detail texture that covers the square and sets the texture matrix so that
    // coordinates -1 to 1 span exactly that square. Callers must reset the matrix afterwards. A
    // square aligned to its own size, a power of two up to 128, stays within one block because 384
    // is 3 * 128.
    int B = field->low_detail_blocks;
    if (!field->low_detail_textures || B < 1) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    int bx = x / 384, bz = z / 384;
    // A position beyond the last whole block is read from the last one, whose scale is
    // low_detail_scale and not 1/512.
    bx = bx > B - 1 ? B - 1 : bx;
    bz = bz > B - 1 ? B - 1 : bz;
    glBindTexture(GL_TEXTURE_2D, field->low_detail_textures[bz * B + bx]);
    float rx = bx == B - 1 ? field->low_detail_scale : 1.0f / 512;
    float rz = bz == B - 1 ? field->low_detail_scale : 1.0f / 512;
    // A block's first cell lies 64 texels into its texture, and the extra half aims at the texel's
    // centre. For x = 400 and size = 128 in an inner block, bx is 1 and u runs from 80.5 / 512 to
    // 208.5 / 512.
    float u0 = ((float)(x - 384 * bx) + 64.5f) * rx, u1 = ((float)(x + size - 384 * bx) + 64.5f) * rx;
    float w0 = ((float)(z - 384 * bz) + 64.5f) * rz, w1 = ((float)(z + size - 384 * bz) + 64.5f) * rz;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Translating to the middle and scaling by half the span maps -1 to u0 and 1 to u1.
    glTranslatef((u0 + u1) / 2, (w0 + w1) / 2, 0);
    glScalef((u1 - u0) / 2, (w1 - w0) / 2, 1);
    glMatrixMode(GL_MODELVIEW);
}

static void texture_matrix_identity(void)
{
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

static void decal_quad(float cx, float cy, const float U[2], const float V[2], int split)
{
    // U and V are the half-axes of the decal, so its corners are the centre plus or minus each.
    // The pieces take matching parts of the image: with split = 2 the first covers s from 0 to 0.5
    // and fu from -1 to 0, and the picture is the same as with one quad.
    for (int b = 0; b < split; b++)
        for (int a = 0; a < split; a++) {
            float s0 = (float)a / split, s1 = (float)(a + 1) / split;
            float t0 = (float)b / split, t1 = (float)(b + 1) / split;
            float s[4] = {s0, s1, s1, s0}, t[4] = {t0, t0, t1, t1};
            for (int k = 0; k < 4; k++) {
                float fu = 2 * s[k] - 1, fv = 2 * t[k] - 1;
                glTexCoord2f(s[k], t[k]);
                glVertex3f(cx + fu * U[0] + fv * V[0], cy + fu * U[1] + fv * V[1], -1);
            }
        }
}

void tile_draw_decals(terrain_field *field, int x0, int z0, int size, int layer)
{
    if (!field->decals.data || field->decals.count == 0)
        return;
    // Blending is left on when this returns, also when the query finds nothing, so each of the
    // tile_draw callers switches it off afterwards.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    // A tile-map cell is two vertex cells wide, hence the factor 2 in turning cells into world
    // positions.
    float X0 = 2.0f * x0 * field->cell, X1 = 2.0f * (x0 + size) * field->cell;
    float Z0 = 2.0f * z0 * field->cell, Z1 = 2.0f * (z0 + size) * field->cell;
    const growable_array *hits = decal_cells_query(field, X0, Z0, X1, Z1);
    if (!hits || hits->count == 0)
        return;
    field->decals_drawn += hits->count;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    float w = 1.0f / (X1 - X0);
    uint32_t batch = 0;
    int open = 0;
    for (int h = 0; h < hits->count; h++) {
        const decal *d = (const decal *)growable_array_at(&field->decals, ((const int *)hits->data)[h]);
        if (!d)
            continue;
        // Layer 0 is colour, 1 normals and 2 specular. A decal with no texture for the layer
        // leaves that layer as it was.
        uint32_t texture = layer == 0 ? d->texture : (layer == 1 ? d->normal_texture : d->spec_texture);
        if (!texture)
            continue;
        // A texture cannot be bound between glBegin and glEnd, so a change closes the batch. Only
        // neighbouring hits are joined, which keeps the order of the query where decals overlap.
        if (!open || texture != batch) {
            if (open)
                glEnd();
            glBindTexture(GL_TEXTURE_2D, texture);
            glBegin(GL_QUADS);
            open = 1;
            batch = texture;
        }
        // World positions become tile coordinates from -1 to 1. With X0 = 100 and X1 = 300, w is
        // 0.005 and a decal at x = 250 gets cx = 0.5. One w serves both axes because the tile is
        // square, and a size of 20 gives a half-axis of 0.1, which is 10 in world units.
        float cx = 2 * w * (d->x - X0) - 1, cy = 2 * w * (d->z - Z0) - 1;
        float U[2] = {w * d->size * d->aspect * d->cos_heading, -w * d->size * d->aspect * d->sin_heading};
        float V[2] = {w * d->size * d->sin_heading, w * d->size * d->cos_heading};
        // As the software compositor: a decal without a usable size is not drawn. Under
        // the renderer quirk a large decal is split into pieces of at most 256 feet, in
        // at most 64 x 64 pieces.
        if (!(d->size > 0) || !isfinite(d->size) || !(d->aspect > 0) || !isfinite(d->aspect))
            continue;
        int split = 1;
        // A size of 1000 goes from 2 to 4 pieces a side, since 500 is still above 256 and 250 is
        // not, and is drawn as 16 quads.
        if (ring_ati_workaround == 1 && d->size > 256) {
            split = 2;
            while (d->size / split > 256 && split < 64)
                split *= 2;
        }
        decal_quad(cx, cy, U, V, split);
    }
    if (open)
        glEnd();
}

void tile_draw_colour(terrain_field *field, int x0, int z0, int size)
{
    // The colour layer is built from the bottom up: tile images replace what was there, decals
    // blend over them, and the shading multiplies both. Drawing the shading earlier would leave
    // the decals unlit.
    float d = 2.0f / (float)size;
    int m = (field->n - 1) / 2;
    uint32_t bound = 0;
    int open = 0;
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    for (int j = 0; j < size; j++)
        for (int i = 0; i < size; i++) {
            int tx = x0 + i, tz = z0 + j;
            // Cells outside the tile map are drawn as type 0, so a square that reaches past the
            // map is still filled.
            int type = tx >= 0 && tz >= 0 && tx < m && tz < m ? field->tile_map[tz * m + tx] : 0;
            uint32_t texture = type < tile_type_max ? field->tile_textures[type] : 0;
            // The open flag is needed besides the id, because bound starts at 0 and 0 is also the
            // id used for a type without a texture.
            if (!open || texture != bound) {
                if (open)
                    glEnd();
                glBindTexture(GL_TEXTURE_2D, texture);
                bound = texture;
                glBegin(GL_QUADS);
                open = 1;
            }
            // Just the middle 14/16 of the tile image is used in each direction, leaving out a
            // sixteenth at every edge.
            square_quad(-1 + i * d, -1 + j * d, -1 + (i + 1) * d, -1 + (j + 1) * d, 1.0f / 16, 1.0f / 16, 15.0f / 16,
                        15.0f / 16);
        }
    if (open)
        glEnd();
    // The counter includes the ground quads as well as the decals, one for each cell of the
    // square.
    field->decals_drawn += size * size;
    tile_draw_decals(field, x0, z0, size, 0);
    // With shader layers the light goes into the normal layer, so it must not be multiplied in
    // here too. The blend gives twice the product: a shading of 0.5 leaves a colour unchanged and
    // 0.75 makes it half as bright again.
    if (!field->shader_layers) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        // Tile-map cells are doubled into the vertex cells that tile_shading_texture expects.
        tile_shading_texture(field, 2 * x0, 2 * z0, 2 * size);
        glBegin(GL_QUADS);
        square_quad(-1, -1, 1, 1, -1, -1, 1, 1);
        glEnd();
        // The matrix set by tile_shading_texture would otherwise distort the texture coordinates
        // of whatever is drawn next.
        texture_matrix_identity();
    }
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void tile_draw_normals(terrain_field *field, int x0, int z0, int size)
{
    // Lays the low-detail texture over the whole square as the base, then draws the decals' normal
    // textures with the shader, which has the same low-detail texture on unit 1 to work from.
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    tile_shading_texture(field, 2 * x0, 2 * z0, 2 * size);
    glBegin(GL_QUADS);
    square_quad(-1, -1, 1, 1, -1, -1, 1, 1);
    glEnd();
    GLint low_detail = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &low_detail);
    shader_use(shader_terrain_normals);
    // Each texture unit has its own matrix, so the mapping is set again with unit 1 active. Unit 0
    // must be active again before the decals, which bind their textures there.
    if (glActiveTextureARB) {
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glEnable(GL_TEXTURE_2D);
        tile_shading_texture(field, 2 * x0, 2 * z0, 2 * size);
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    // This resets unit 0 only, so decal coordinates are used as given while unit 1 keeps the
    // mapping onto the square.
    texture_matrix_identity();
    tile_draw_decals(field, x0, z0, size, 1);
    // Unit 1 is cleaned up while it is the active one, since the binding, the enable and the
    // matrix all belong to the active unit.
    if (glActiveTextureARB) {
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        texture_matrix_identity();
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    shader_use(shader_fixed);
    glDisable(GL_BLEND);
}

void tile_draw_specular(terrain_field *field, int x0, int z0, int size)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(0, 1, 1, 1);
    glBegin(GL_QUADS);
    square_quad(-1, -1, 1, 1, 0, 0, 1, 1);
    glEnd();
    // tile_draw_decals sets white only once it has hits, so the colour is put back here for tiles
    // without decals.
    glColor4f(1, 1, 1, 1);
    tile_draw_decals(field, x0, z0, size, 2);
    glDisable(GL_BLEND);
}

static void tile_finish(terrain_field *field, uint32_t texture)
{
    // Method 3 has drawn straight into the texture, so it only has to release the framebuffer and
    // rebuild the mipmaps. Method 2 copies the lower-left square of the back buffer, the same area
    // the viewport was set to.
    if (field->texture_method == 3) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glBindTexture(GL_TEXTURE_2D, texture);
        if (ground_mipmaps && glGenerateMipmapEXT)
            glGenerateMipmapEXT(GL_TEXTURE_2D);
    } else {
        glBindTexture(GL_TEXTURE_2D, texture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, field->tile_size, field->tile_size);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDepthMask(GL_TRUE);
}

static void paint_software(terrain_field *field, uint32_t texture, uint32_t, uint32_t, int x0, int z0, int size)
{
    // The software painter fills the colour texture alone; the normal and specular ids are
    // accepted so that the signature fits the painters table.
    compose_tile_software(field, texture, x0, z0, size);
}

static void paint_drawn(terrain_field *field, uint32_t texture, uint32_t normal, uint32_t specular, int x0, int z0,
                        int size)
{
    // Without a colour texture the normal and specular layers are skipped as well.
    if (!texture)
        return;
    tile_target_begin(field, texture);
    tile_draw_colour(field, x0, z0, size);
    tile_finish(field, texture);
    if (field->shader_layers) {
        if (normal) {
            tile_target_begin(field, normal);
            tile_draw_normals(field, x0, z0, size);
            tile_finish(field, normal);
        }
        if (specular) {
            tile_target_begin(field, specular);
            tile_draw_specular(field, x0, z0, size);
            tile_finish(field, specular);
        }
    }
}

typedef void (*tile_painter)(terrain_field *, uint32_t, uint32_t, uint32_t, int, int, int);
// The index is texture_method. Entry 0 is NULL and must not be called, which the range test in
// terrain_paint_tile ensures.
static const tile_painter painters[4] = {NULL, paint_software, paint_drawn, paint_drawn};

void terrain_paint_tile(terrain_field *field, uint32_t texture, uint32_t normal, uint32_t specular, int x0, int z0,
                        int size)
{
    if (field->texture_method >= 1 && field->texture_method <= 3)
        painters[field->texture_method](field, texture, normal, specular, x0, z0, size);
    // The count goes up even when the method is out of range and nothing is drawn.
    ring_tiles_painted++;
}

// ---- the per-frame update ----

static void paint_block(terrain_field *field, int index)
{
    // Blocks are numbered row by row. With K = 4, index 6 is column 2 of row 1, so its square
    // starts at cell (128, 64).
    int K = 1 << (field->level - 6);
    uint32_t normal = field->block_normal_textures ? field->block_normal_textures[index] : 0;
    uint32_t specular = field->block_spec_textures ? field->block_spec_textures[index] : 0;
    terrain_paint_tile(field, field->block_textures[index], normal, specular, 64 * (index % K), 64 * (index / K), 64);
}

static void paint_ring_tile(terrain_field *field, int k, int j, int i, const int origin[2])
{
    // The tile is marked ready and up to date whether or not the painter could draw it, so a tile
    // that cannot be painted does not hold up the others.
    field->ring_tile_ready[k][j][i] = 1;
    field->ring_tile_stamps[k][j][i] = 0;
    // Ring origins count in tiles of their own level, and the shift turns them into cells. With k
    // = 3, origin 5 and i = 2 the square starts at cell 56 and is 8 wide.
    terrain_paint_tile(field, field->ring_textures[k][j][i], field->ring_normal_textures[k][j][i],
                       field->ring_spec_textures[k][j][i], (origin[0] + i) << k, (origin[1] + j) << k, 1 << k);
}

static inline int wrap4(int v)
{
    // The remainder of a negative number is negative in C++, so -1 would give -1; adding 4 first
    // brings it to 3.
    return ((v % 4) + 4) % 4;
}

static void slide_textures(uint32_t ids[4][4], int dx, int dz)
{
    // The ids are only rearranged, so none is lost or held twice however far the ring moves. For
    // dx = 1 column 0 takes the old column 1, and column 3 gets the old column 0 to be painted
    // anew.
    uint32_t old[4][4];
    memcpy(old, ids, sizeof old);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            ids[j][i] = old[wrap4(j + dz)][wrap4(i + dx)];
}

static void slide_values(int32_t values[4][4], int dx, int dz)
{
    int32_t old[4][4];
    memcpy(old, values, sizeof old);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            // Flags and stamps do not wrap as the ids do: a slot whose source lies outside the old
            // ring gets 0, meaning not ready and not stale. The sums are 64-bit because the step
            // can be very large after an unknown camera cell.
            int64_t sj = (int64_t)j + dz, si = (int64_t)i + dx;
            values[j][i] = sj >= 0 && sj < 4 && si >= 0 && si < 4 ? old[sj][si] : 0;
        }
}

static void decide_ati_workaround(void)
{
    if (ring_ati_workaround != -1)
        return;
    // A missing renderer string counts as no match and gives 0.
    ring_ati_workaround = gl_caps.renderer && strstr(gl_caps.renderer, "ATI Radeon X1270") ? 1 : 0;
    if (ring_ati_workaround)
        tova_log("Working around ATI Radeon X1270 bug\n");
}

void terrain_update_texture_ring(terrain_field *field)
{
    // The counter is cleared before the early return, so it does not keep the last frame's value
    // when there are no textures.
    ring_tiles_painted = 0;
    if (!field->block_stamps || !field->block_textures)
        return;
    decide_ati_workaround();
    int old_origin[terrain_ring_levels][2];
    int unknown = field->camera_cell[0] <= terrain_unknown_cell;
    // The old origins must be worked out before camera_cell is overwritten below, as they are not
    // stored anywhere. For an unknown cell the marker itself is used in place of an origin.
    for (int k = 0; k < terrain_ring_levels; k++)
        for (int a = 0; a < 2; a++)
            old_origin[k][a] = unknown ? terrain_unknown_cell : terrain_ring_origin(field, k, field->camera_cell[a]);

    int K = 1 << (field->level - 6);
    // This loop has no limit of one a frame: every block still at -1 is painted now, so later
    // steps find only stamps of 0 or above unless other code resets them.
    for (int b = 0; b < K * K; b++)
        if (field->block_stamps[b] == -1) {
            paint_block(field, b);
            field->block_stamps[b] = 0;
        }

    // The counter is cleared after the new blocks, so it covers only the single tile or block
    // painted further down.
    field->decals_drawn = 0;
    field->camera_cell[0] = terrain_camera_cell(field->camera_position[0], field->cell);
    field->camera_cell[1] = terrain_camera_cell(field->camera_position[2], field->cell);
    int origin[terrain_ring_levels][2];
    // All levels slide before anything is painted, since painting returns early and the arrays
    // have to match the new camera_cell for the next frame's comparison.
    for (int k = terrain_ring_levels - 1; k >= 0; k--) {
        origin[k][0] = terrain_ring_origin(field, k, field->camera_cell[0]);
        origin[k][1] = terrain_ring_origin(field, k, field->camera_cell[1]);
        int dx = origin[k][0] - old_origin[k][0], dz = origin[k][1] - old_origin[k][1];
        if (dx == 0 && dz == 0)
            continue;
        slide_textures(field->ring_textures[k], dx, dz);
        slide_textures(field->ring_normal_textures[k], dx, dz);
        slide_textures(field->ring_spec_textures[k], dx, dz);
        slide_values(field->ring_tile_ready[k], dx, dz);
        slide_values(field->ring_tile_stamps[k], dx, dz);
    }

    // A detail of 2 leaves levels 0 and 1 unpainted, although they still slide with the camera.
    // Negative values count as 0.
    int d = terrain_front_end.ground_texture_detail < 0 ? 0 : terrain_front_end.ground_texture_detail;
    for (int k = terrain_ring_levels - 1; k >= d; k--)
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++)
                if (field->ring_tile_ready[k][j][i] == 0) {
                    paint_ring_tile(field, k, j, i, origin[k]);
                    // Returning here means stale tiles and blocks wait until every ring tile in
                    // use has been painted once.
                    return;
                }

    int best = 0, best_k = -1, best_j = 0, best_i = 0, best_block = -1;
    for (int k = d; k < terrain_ring_levels; k++)
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++) {
                int s = field->ring_tile_stamps[k][j][i];
                // The smallest positive stamp is the oldest. The comparison is strict and starts
                // at the finest level, so among equal stamps the finer tile is taken first.
                if (s > 0 && (best == 0 || s < best))
                    best = s, best_k = k, best_j = j, best_i = i;
            }
    for (int b = 0; b < K * K; b++) {
        int s = field->block_stamps[b];
        if (s > 0 && (best == 0 || s < best))
            best = s, best_k = -1, best_block = b;
    }
    if (best == 0)
        return;
    if (best_k >= 0) {
        paint_ring_tile(field, best_k, best_j, best_i, origin[best_k]);
    } else {
        field->block_stamps[best_block] = 0;
        paint_block(field, best_block);
    }
}
