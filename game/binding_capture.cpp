// The capture's state; the page that starts a capture and the axis watch come later, so
// a capture ends as soon as it is polled.
#include "game/binding_capture.h"

#include <stddef.h>

int binding_capture_row = -1;
const char *binding_capture_name;
unsigned binding_capture_code;
double binding_capture_time;

void binding_capture_poll(void)
{
}

void binding_capture_cancel(void)
{
    binding_capture_row = -1;
    binding_capture_name = NULL;
    binding_capture_code = 0;
}
