// Writing the track as a scene for an outside ray tracer.
#pragma once

void pov_export_track(void);
