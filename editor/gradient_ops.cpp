// The gradient operations of the panel and the mouse. New Gradient is here; copying,
// taking a profile from the ground and the placement and edit drags come with the
// gradient tools and do nothing until then.
#include "editor/gradient_ops.h"

#include "editor/editor_state.h"
#include "editor/gradient.h"
#include "platform/tova_window.h"

#include <string.h>

void editor_new_gradient(void)
{
    gradient g;
    memset(&g, 0, sizeof g);
    tova_window *window = editor_state.window;
    float centre[2] = {(float)(window ? window->client_width / 2 : 0), (float)(window ? window->client_height / 2 : 0)};
    float p0[2] = {editor_state.camera_x, editor_state.camera_z};
    editor_screen_to_world(centre, p0);
    g.x0 = p0[0], g.z0 = p0[1];
    g.x1 = p0[0] + 50, g.z1 = p0[1];
    growable_array_init(&g.points, sizeof(gradient_point));
    growable_array_init(&g.segment_types, sizeof(uint8_t));
    editor_state.current_gradient = editor_state.gradients.count;
    if (!growable_array_append(&editor_state.gradients, &g)) {
        gradient_free(&g);
        editor_state.current_gradient = -1;
    }
    gradient_flatten();
}

void gradient_copy(void) {}
void gradient_set_from_terrain(void) {}
void gradient_placement_press(void) {}
void gradient_placement_release(void) {}
void gradient_drag_step(void) {}
