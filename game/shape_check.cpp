// Start-up check of the collision shapes. The seven bike and rider shapes decide how bikes
// collide, so online every rider must have the same ones: their bytes, in a fixed order,
// are digested into one RIPEMD-160 value and compared with the digests the program knows.
// A missing file is skipped, not reported: only the digest decides. The network client
// reads the outcome before it connects.
#include "game/shape_check.h"
#include "core/data_digests.h"
#include "core/rmd160.h"
#include "core/vfile.h"

#include <string.h>

int shapes_verified;

static const char *const shape_files[] = {
    "@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp", "@generic_swingarm.shp",
    "@front_wheel.shp",   "@rear_wheel.shp",         "@generic_rider.shp",
};

// The shapes this program ships; the digests of other shape sets it accepts would join it.
static const char *const accepted_digests[] = {expected_shapes_digest};

void collision_shapes_digest(char out[41])
{
    rmd160_context context;
    rmd160_init(&context);
    for (const char *name : shape_files) {
        vfile *file = vfile_open(name, "rb");
        if (!file)
            continue;
        unsigned char block[1024];
        size_t got;
        while ((got = vfile_read(file, block, sizeof block)) > 0)
            rmd160_update(&context, block, got);
        vfile_close(file);
    }
    rmd160_final(&context);
    rmd160_to_hex(context.digest, out);
}

void verify_collision_shapes(void)
{
    char digest[41];
    collision_shapes_digest(digest);
    shapes_verified = 0;
    for (const char *accepted : accepted_digests)
        if (strcmp(digest, accepted) == 0) {
            shapes_verified = 1;
            break;
        }
}
