// The default points series "series/pebble_cup.series": twenty Novice robots over two
// rounds of two motos, on the small track and then the default one. A round's first moto
// awards no round points, so its second moto ranks the round; no standings file ships.
#include "datagen.h"

#include <stdio.h>

static std::string points_line(int first_place_points)
{
    std::string line;
    for (int place = 0; place < 40; place++) {
        int points = first_place_points == 0 ? 0 : place == 0 ? 25 : place == 1 ? 22 : place < 20 ? 22 - place : 0;
        line += std::to_string(points) + (place == 39 ? "\n" : " ");
    }
    return line;
}

void generate_points_series(datagen_output *out)
{
    std::string text = "\"Pebble Cup\"\n20 Novice\n";
    for (int i = 0; i < 20; i++)
        text += std::to_string(20 + i) + (i == 19 ? "\n" : " ");
    text += "4\n";
    static const char *const tracks[4] = {"pebble", "pebble", "rabbithill", "rabbithill"};
    for (int e = 0; e < 4; e++) {
        char head[128];
        snprintf(head, sizeof head, "\"Round %d Moto %d\" %s 0 %d\n", e / 2 + 1, e % 2 + 1, tracks[e], e < 2 ? 2 : 3);
        text += head;
        text += points_line(1);
        text += points_line(e % 2);
    }
    datagen_write_text(out, "series/pebble_cup.series", text);
}
