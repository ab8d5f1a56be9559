#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// Mutations that know how audio containers are built, so that the fuzzer
// reaches the tables behind their headers instead of breaking the first
// length it meets: RIFF/RF64 and AIFF chunks, MPEG-4 boxes (nested), CAF
// chunks and MP3 frame headers. It finds the chunks of a file and changes
// one thing a crafted file would: a size or count field set to an edge
// value, a chunk's name swapped for another known one, a chunk repeated,
// dropped, moved or cut short, or a field of an MP3 frame header.
class ContainerMutator
{
public:
    // Mutates file in place, keeping it at most maxSize bytes; false when
    // the bytes hold no structure it knows (the caller then mutates blindly).
    static bool mutate (std::vector<uint8_t>& file, size_t maxSize, std::minstd_rand& random);

    // The chunk and box names the mutator uses, for the fuzzer's dictionary.
    static std::vector<const char*> knownNames();
};
