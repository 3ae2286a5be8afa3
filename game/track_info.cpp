// The track information file holds, one "key=value" line each: the loaded track's
// folder, its long name as the Track choice shows it (the folder itself when the folder
// is not in the track list), the entries of its first and of every later lap, its start
// gates and its identity digest in hex. The file is replaced whole or not at all.
#include "game/track_info.h"

#include "core/console.h"
#include "core/vfile.h"
#include "game/track_list.h"
#include "world/track.h"
#include "world/track_loader.h"

static int write_track_info(vfile *file, void *)
{
    const char *folder = track_state.track_folder;
    const char *long_name = track_display_name(folder);
    char digest[41];
    track_identity_hex(digest);
    return vfile_printf(file, "dir=%s\nlongname=%s\nfirstlap=%d\nnormallap=%d\ngatecount=%d\nhash=%s\n", folder,
                        long_name ? long_name : folder, track_state.first_lap_count,
                        track_state.normal_lap_count, track_state.start_gate_count, digest) > 0;
}

void save_track_info(void)
{
    const char *folder = track_state.track_folder;
    if (!folder || !track_state.terrain)
        return;
    char name[1024];
    snprintf(name, sizeof name, "@%s.trackinfo", folder);
    if (vfile_write_replacing(name, write_track_info, NULL))
        console_printf("Track info saved to %s.trackinfo", folder);
    else
        console_printf("Can't write '%.900s.trackinfo'", folder);
}
