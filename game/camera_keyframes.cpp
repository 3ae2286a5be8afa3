// The keyframe list and the mode flag; adding, deleting, reading and writing keyframes
// come with the console's commands.
#include "game/camera_keyframes.h"

growable_array camera_keyframes;
int keycam_mode;
