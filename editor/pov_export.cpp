// The export is not built yet; the key that asks for it only shows its status.
#include "editor/pov_export.h"

void pov_export_track(void) {}
