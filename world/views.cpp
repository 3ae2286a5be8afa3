// The loading background is what the player sees while no frame runs and on the title
// screen. It depends only on the projection that setup_projection left (the view's half
// extents at unit distance), so it is drawn at depth -1 where the view spans exactly
// those extents; the title image keeps its 2:1 shape and is cropped to fill the view.
#include "world/views.h"
#include "assets/gl_caps.h"
#include "assets/text_draw.h"
#include "world/scene_render.h"

uint32_t title_texture;
const char *views_build_label = "";

void draw_textured_rect(uint32_t texture, float x0, float y0, float x1, float y1)
{
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y0, 0);
    glTexCoord2f(0, 1);
    glVertex3f(x0, y1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(x1, y1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(x1, y0, 0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void view_begin_text_rows(float rows)
{
    float fx = view_half_extents[0], fy = view_half_extents[1];
    float s = 2 * fy / rows;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(-fx, fy, -1);
    glScalef(s, s, s);
    glTranslatef(0, -1, 0);
}

void draw_loading_background(const char *text)
{
    float hw = view_half_extents[0], hh = view_half_extents[1];
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glPushMatrix();
    glTranslatef(0, 0, -1);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(0, 0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(-hw, hh, 0);
    glVertex3f(-hw, -hh, 0);
    glVertex3f(hw, -hh, 0);
    glVertex3f(hw, hh, 0);
    glEnd();
    if (title_texture) {
        if (hw <= 2 * hh)
            draw_textured_rect(title_texture, -2 * hh, hh, 2 * hh, -hh);
        else
            draw_textured_rect(title_texture, -hw, hw / 2, hw, -hw / 2);
    }
    glPopMatrix();
    if (text && text[0]) {
        view_begin_text_rows(25);
        draw_text(1, 1, 1, 1, text);
        glPopMatrix();
    }
    draw_build_label();
}

void draw_build_label(void)
{
    if (!views_build_label || !views_build_label[0])
        return;
    float hw = view_half_extents[0], hh = view_half_extents[1];
    float row = 2 * hh / 32;
    glPushMatrix();
    glTranslatef(0, -hh, -1);
    glScalef(row, row, row);
    draw_text_right_shadowed(0.75f, 0.75f, 0.75f, 1, hw / row, views_build_label);
    glPopMatrix();
}
