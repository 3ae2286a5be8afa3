// Points series: events raced in order, with the points each rider collects.
#pragma once

// The series being raced (-1: none) and the name of its current event (null: none).
extern int series_entered;
const char *series_event_name(void);

// Records the race just left into the entered series; only the first call after an
// entered race does anything.
void series_record_race(void);
