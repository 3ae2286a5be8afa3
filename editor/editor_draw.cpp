// The editor view is not drawn yet; until it is, the panel's rectangles stay where the
// caller (a test) puts them.
#include "editor/editor_draw.h"

void editor_draw(void) {}
