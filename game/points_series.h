// Points series: events raced in order, with the points each rider collects.
#pragma once

// Records the race just left into the entered series; only the first call after an
// entered race does anything.
void series_record_race(void);
