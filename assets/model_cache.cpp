// The model cache hands out one model per name. A model is the first mesh of its level
// 0; the meshes of a level are linked by next, and each level's first mesh links the
// next coarser level (next_lod) with that level's switch distance, in ascending order.
//
// Levels of detail are found beside a game-data file: for "@dir/statue.qb" every file
// of the game data named "dir/statue_lod<N>..." is a level used from 2^N ft on (a
// trailing ".gz" is dropped from the name read, the file layer finds it either way).
// Levels are not cache entries of their own.
//
// Generations: a model is stamped with model_generation whenever it is asked for;
// those made before the first race (generation 0) stay until the final purge, the
// rest go at the purge after a track load when the new track did not ask for them.
#include "assets/model_cache.h"
#include "assets/model_draw.h"
#include "assets/texture_manager.h"
#include "core/alloc.h"
#include "core/console.h"
#include "core/growable_array.h"
#include "core/vfile.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

uint32_t model_generation;

static growable_array model_list;  // model_mesh pointers, level-0 first meshes

static int equal_ignoring_case(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b))
            return 0;
    return *a == *b;
}

int model_lod_power(const char *name, const char *stem, double *power)
{
    size_t stem_length = strlen(stem);
    if (strncmp(name, stem, stem_length) != 0 || strncmp(name + stem_length, "_lod", 4) != 0)
        return 0;
    const char *number = name + stem_length + 4;
    char *end;
    double value = strtod(number, &end);
    if (end == number)
        return 0;
    *power = value;
    return 1;
}

void model_insert_level(model_mesh *model, model_mesh *level, float distance)
{
    level->lod_distance = distance;
    model_mesh *before = model;
    while (before->next_lod && before->next_lod->lod_distance < distance)
        before = before->next_lod;
    level->next_lod = before->next_lod;
    before->next_lod = level;
}

static void free_level_meshes(model_mesh *first)
{
    for (model_mesh *mesh = first; mesh;) {
        model_mesh *next = mesh->next;
        mesh_delete_display_list(mesh);
        mesh_free(mesh);
        mesh = next;
    }
}

void model_free(model_mesh *model)
{
    if (!model)
        return;
    // Coarser levels first, each one's own coarser levels before its meshes.
    model_mesh *level = model->next_lod;
    model->next_lod = NULL;
    model_free(level);
    free_level_meshes(model);
}

static void load_levels(model_mesh *model, const char *name)
{
    if (name[0] != '@')
        return;
    const char *dot = strrchr(name, '.');
    if (!dot || dot < name + 1)
        return;
    size_t stem_length = (size_t)(dot - (name + 1));
    char *stem = (char *)tracked_malloc(stem_length + 1);
    if (!stem)
        return;
    memcpy(stem, name + 1, stem_length);
    stem[stem_length] = '\0';
    const char *const *names = file_list();
    for (int i = 0; names && names[i]; i++) {
        double power;
        if (!model_lod_power(names[i], stem, &power))
            continue;
        size_t length = strlen(names[i]);
        char *level_name = (char *)tracked_malloc(length + 2);
        if (!level_name)
            break;
        level_name[0] = '@';
        memcpy(level_name + 1, names[i], length + 1);
        if (length > 3 && strcmp(level_name + 1 + length - 3, ".gz") == 0)
            level_name[1 + length - 3] = '\0';
        model_mesh *level = qb_read_model(level_name);
        tracked_free(level_name);
        if (!level)
            continue;
        level->generation = model->generation;
        mesh_prepare_display_lists(level);
        model_insert_level(model, level, (float)pow(2.0, power));
    }
    tracked_free(stem);
}

model_mesh *load_model(const char *name)
{
    if (!model_list.data && !growable_array_init(&model_list, sizeof(model_mesh *)))
        return NULL;
    model_mesh **models = (model_mesh **)model_list.data;
    for (int i = 0; i < model_list.count; i++) {
        model_mesh *model = models[i];
        if (strcmp(model->name, name) != 0) {
            if (!equal_ignoring_case(model->name, name))
                continue;
            char text[1000];
            snprintf(text, sizeof text, "Warning: case mismatch on '%.900s'", name);
            console_print(text);
        }
        model->generation = model_generation;
        return model;
    }
    model_mesh *model = qb_read_model(name);
    if (!model)
        return NULL;
    model->next_lod = NULL;
    model->lod_distance = 0.0f;
    model->generation = model_generation;
    mesh_prepare_display_lists(model);
    load_levels(model, name);
    // A model that cannot be listed is still handed out; it is just not shared.
    growable_array_append(&model_list, &model);
    return model;
}

void purge_models(int all)
{
    model_mesh **models = (model_mesh **)model_list.data;
    for (int i = model_list.count - 1; i >= 0; i--) {
        model_mesh *model = models[i];
        if (!all && (model->generation == 0 || model->generation == model_generation))
            continue;
        if (debug_level) {
            char text[1000];
            snprintf(text, sizeof text, "deleting model %.900s", model->name);
            console_print(text);
        }
        model_free(model);
        memmove(&models[i], &models[i + 1], sizeof(model_mesh *) * (model_list.count - i - 1));
        model_list.count--;
    }
    if (all)
        growable_array_free(&model_list);
}

int model_cache_count(void)
{
    return model_list.count;
}
