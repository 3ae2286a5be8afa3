// The object tools are not built yet: presses, strokes and keys do nothing, so the
// panel and the keys that reach them are safe to use.
#include "editor/object_tools.h"

void object_press(int) {}
void object_stroke_step(int) {}
int object_key(int, int)
{
    return 0;
}
void switch_point_set(void) {}
void switch_point_clear(void) {}
void statue_snap_to_gradient(void) {}
void billboard_apply_height(double) {}
