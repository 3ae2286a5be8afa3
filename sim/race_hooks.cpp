// The race's hooks into the simulation; empty until the race installs its services.
#include "sim/race_hooks.h"

race_hooks_record race_hooks;
