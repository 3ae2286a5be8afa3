// Least body until the robot riders are built: the four names map to records 1 to 4
// and the bike only stores the index.
#include "sim/robot_personality.h"
#include "core/console.h"
#include "sim/bike_record.h"

#include <string.h>

void bike_set_personality(bike_record *bike, const char *name)
{
    static const char *const names[] = {"otter", "falcon", "badger", "tester"};
    for (int i = 0; i < 4; i++)
        if (name && strcmp(name, names[i]) == 0) {
            bike->robot_personality = i + 1;
            return;
        }
    console_printf("Unknown robot personality '%.64s'\n", name ? name : "");
    bike->robot_personality = 1;
}
