// The undo ring: eight full copies of the ground's heights, shading and normal-light
// entries. The newest level is in slot (ring_index + 7) mod 8; after every commit or
// undo the stroke baseline equals the newest level's heights.
#pragma once

// Stores the current ground as the newest level when anything changed; status "OK".
void editor_commit(void);
// Commits, then steps back one level. While the ground is locked it only commits.
void editor_undo(void);
