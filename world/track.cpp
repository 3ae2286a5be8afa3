// The one track state of the program.
#include "world/track.h"

track_state_record track_state;
