// Drawing the racing lines: one line strip per filled slot of the first lap's segments,
// blended over the finished scene without writing depth, so the lines show through
// the ground and never hide what is drawn after them.
#include "sim/racing_lines_draw.h"
#include "sim/racing_lines.h"
#include "world/track.h"

#include <GL/gl.h>

static float clampf(float v, float low, float high)
{
    return v < low ? low : (v > high ? high : v);
}

void racing_lines_draw(const float eye[3])
{
    if (!track_state.lines_database)
        return;
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (int segment = 0; segment < track_state.first_lap_splits; segment++)
        for (int k = 0; k < line_slots_per_segment; k++) {
            const line_slot *slot = &track_state.lines_database[segment * line_slots_per_segment + k];
            if (!slot->samples || slot->sample_count <= 0)
                continue;
            glBegin(GL_LINE_STRIP);
            for (int i = 0; i < slot->sample_count; i++) {
                const line_sample *s = &slot->samples[i];
                float d[3] = {s->x - eye[0], s->y - eye[1], s->z - eye[2]};
                float a = clampf(1 - 0.001f * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 0.0625f, 1);
                glColor4f(1, 1, 1, a);
                glVertex3f(s->x, s->y, s->z);
            }
            glEnd();
        }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}
