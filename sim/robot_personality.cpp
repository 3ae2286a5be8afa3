// Robot personalities. "empty" (index 0) marks a bike no robot drives and whose riding
// the line recorder learns from; it can never be chosen by name, so a robot is never
// left without one.
#include "sim/robot_personality.h"
#include "platform/tova_log.h"
#include "sim/bike_record.h"

#include <string.h>

const robot_personality robot_personalities[robot_personality_count] = {
    {"empty", 0, 0, 0.0f, 0.0f, 0.0f},
    {"otter", 0, 0, 1.0f, 0.2f, 0.4f},
    {"falcon", 2, 1, 10.0f, 0.2f, 0.4f},
    {"badger", 1, 0, 10.0f, 0.0f, 0.1f},
    {"tester", 3, 3, 1.0f, 0.2f, 0.4f},
};

void bike_set_personality(bike_record *bike, const char *name)
{
    for (int i = 1; i < robot_personality_count; i++) {
        if (name && strcmp(name, robot_personalities[i].name) == 0) {
            bike->robot_personality = i;
            return;
        }
    }
    tova_log("auto pilot personality '%s' not found\n", name ? name : "");
    bike->robot_personality = 1;
}
