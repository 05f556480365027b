// Zeroes stack space that finished callees left behind, for kernels whose
// compiler-placed spills of secret values cannot be named and wiped.
#pragma once

// Zeroes 4 KiB of stack below the caller's frame: where the frames of the
// functions it called before lay. Call it from the function that called the
// kernel, right after the kernel returns.
void ZWipeStackBelow();
