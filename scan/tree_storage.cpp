#include "tree_storage.h"

#include <cstdlib>
#include <utility>

TreeStorage::~TreeStorage() {
    for (char* b : blocks)
        std::free(b);
}

void* TreeStorage::Allocate(std::size_t bytes, std::size_t align) {
    if (bytes > kBlockSize / 4) {
        // A large array gets a block of its own; the current block stays in use.
        char* big = static_cast<char*>(std::malloc(bytes));
        if (big) blocks.push_back(big);
        return big;
    }
    const std::size_t pad = (align - reinterpret_cast<std::size_t>(cursor) % align) % align;
    if (bytes + pad > left) {
        char* block = static_cast<char*>(std::malloc(kBlockSize));
        if (!block) return nullptr;
        blocks.push_back(block);
        cursor = block;
        left = kBlockSize;
    } else {
        cursor += pad;
        left -= pad;
    }
    void* p = cursor;
    cursor += bytes;
    left -= bytes;
    return p;
}

void TreeStorage::Adopt(TreeStorage& other) {
    blocks.insert(blocks.end(), other.blocks.begin(), other.blocks.end());
    other.blocks.clear();
    other.cursor = nullptr;
    other.left = 0;
}

void TreeStorage::Swap(TreeStorage& other) {
    blocks.swap(other.blocks);
    std::swap(cursor, other.cursor);
    std::swap(left, other.left);
}
