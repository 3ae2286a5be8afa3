// The editor view's frame: the map, the objects, the panel and the status line. Drawing
// writes the panel widgets' rectangles that the hit list points to.
#pragma once

void editor_draw(void);
