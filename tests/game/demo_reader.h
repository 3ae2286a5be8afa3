// The state entries of a version-6 demo as the recorder wrote them, read by walking the
// chain of record lengths from the end of a header of the given rider count; the walk
// stops at a record that runs past the end of the file.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

struct demo_state_entry {
    int rider;          // the demo rider index
    int tick;
    std::string state;  // the 39-byte packed state
};

static inline std::vector<demo_state_entry> demo_state_entries(const std::string &file, int riders)
{
    std::vector<demo_state_entry> out;
    size_t at = 0;
    // The format and track lines, then four lines a rider.
    for (int lines = 0; lines < 2 + 4 * riders && at < file.size(); at++)
        lines += file[at] == '\n';
    auto le32 = [&](size_t p) {
        return (uint32_t)(uint8_t)file[p] | (uint32_t)(uint8_t)file[p + 1] << 8 | (uint32_t)(uint8_t)file[p + 2] << 16 |
               (uint32_t)(uint8_t)file[p + 3] << 24;
    };
    uint32_t previous = 0;
    while (at + 9 <= file.size()) {
        uint32_t length = le32(at) ^ previous;
        if (length > file.size() - at - 9)
            break;
        for (size_t e = 0; file[at + 8] == 1 && length % 44 == 0 && e < length; e += 44)
            out.push_back({(uint8_t)file[at + 9 + e], (int)le32(at + 9 + e + 1), file.substr(at + 9 + e + 5, 39)});
        previous = length;
        at += 9 + length;
    }
    return out;
}
