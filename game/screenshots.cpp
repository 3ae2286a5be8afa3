// Least body until screenshots are built: nothing is saved.
#include "game/screenshots.h"

void save_screenshot(void)
{
}
