#pragma once

#include <cstddef>
#include <map>
#include <vector>

// Bump allocator for the nodes and names of one tree. Nothing in it goes
// back to the system on its own: the whole tree goes at once, in a few large
// frees, which keeps a folder's bookkeeping small and the teardown of a big
// tree fast. A rescan that cannot write a folder over the one it replaces
// gives that memory back with Release(), and later allocations take it again
// before asking for more.
class TreeStorage {
public:
    TreeStorage() = default;
    ~TreeStorage();
    TreeStorage(const TreeStorage&) = delete;
    TreeStorage& operator=(const TreeStorage&) = delete;

    // Uninitialised memory with the given alignment; null only when out of memory.
    void* Allocate(std::size_t bytes, std::size_t align = alignof(std::max_align_t));
    // Takes `bytes` at `at`, an earlier allocation of this storage (or a part
    // of one) that nothing uses any more, for later allocations. Neighbouring
    // released regions join.
    void Release(void* at, std::size_t bytes);
    // Takes over every block of `other`, which is left empty.
    void Adopt(TreeStorage& other);

private:
    void* reuse(std::size_t bytes, std::size_t align);
    void addFree(char* at, std::size_t bytes);
    void removeFree(std::map<char*, std::size_t>::iterator it);

    static constexpr std::size_t kBlockSize = 64 * 1024;
    std::vector<char*> blocks; // owned, malloc'ed
    char* cursor = nullptr;
    std::size_t left = 0;
    // Released regions, by address (to join neighbours) and by size (best fit).
    std::map<char*, std::size_t> freeAt;
    std::multimap<std::size_t, char*> freeBySize;
};
