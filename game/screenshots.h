// Screenshots of the current frame.
#pragma once

void save_screenshot(void);
