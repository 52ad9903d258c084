#pragma once

#include <cstddef>
#include <vector>

// Bump allocator for the nodes and names of one tree. Nothing in it is freed
// on its own: the whole tree goes at once, in a few large frees, which keeps
// a folder's bookkeeping small and the teardown of a big tree fast.
class TreeStorage {
public:
    TreeStorage() = default;
    ~TreeStorage();
    TreeStorage(const TreeStorage&) = delete;
    TreeStorage& operator=(const TreeStorage&) = delete;

    // Uninitialised memory with the given alignment; null only when out of memory.
    void* Allocate(std::size_t bytes, std::size_t align = alignof(std::max_align_t));
    // Takes over every block of `other`, which is left empty.
    void Adopt(TreeStorage& other);
    // Exchanges all blocks with `other`.
    void Swap(TreeStorage& other);

private:
    static constexpr std::size_t kBlockSize = 64 * 1024;
    std::vector<char*> blocks; // owned, malloc'ed
    char* cursor = nullptr;
    std::size_t left = 0;
};
