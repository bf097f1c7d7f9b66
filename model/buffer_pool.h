// Zeroed byte buffers for the model's memories (RAM, video memory), handed
// back when a machine or card goes and given out again to the next one:
// fuzzers and batch runs build thousands of machines, and fresh megabytes
// from the system cost a page fault every 4 KB on their first write.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// A buffer of bytes bytes, every one 0.
std::vector<uint8_t> takeZeroedBuffer(size_t bytes);
// Keeps the buffer for a later takeZeroedBuffer of the same size (a few of
// them per thread; others are freed).
void returnBuffer(std::vector<uint8_t>&& buffer);
