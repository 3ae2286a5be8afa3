// A rider's progress through the race's gate sequence.
#pragma once

// The line-splitting entries among gate-sequence positions 0 .. p - 1.
int count_timing_gates_to(int position);
