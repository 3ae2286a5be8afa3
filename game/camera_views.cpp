// The title view is drawn here; the rider, chase, TV and editor views come with the
// cameras and draw nothing until then.
#include "game/camera_views.h"
#include "world/views.h"

int view_mode;
int track_camera_index;
float chase_centre[3] = {0, 2.52f, 0.52f};
int print_orientation;

void draw_view(void)
{
    if (view_mode == view_title)
        draw_loading_background("");
}

void draw_tv_caption(void)
{
}

void spectator_controls(const float controls[9])
{
}
