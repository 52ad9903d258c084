#include "tree_storage.h"

#include <cstdlib>
#include <iterator>
#include <utility>

namespace {

// Smaller pieces are not worth a map entry: a name takes at least two bytes
// and an entry far more than this.
constexpr std::size_t kSmallestKept = 8;

} // namespace

TreeStorage::~TreeStorage() {
    for (char* b : blocks)
        std::free(b);
}

void* TreeStorage::Allocate(std::size_t bytes, std::size_t align) {
    if (!freeBySize.empty())
        if (void* p = reuse(bytes, align)) return p;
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

// The smallest released region that holds `bytes` aligned; what is left of
// it on either side stays released.
void* TreeStorage::reuse(std::size_t bytes, std::size_t align) {
    // A few candidates past the best fit, in case its alignment costs too much.
    auto it = freeBySize.lower_bound(bytes);
    for (int tries = 0; it != freeBySize.end() && tries < 4; ++it, ++tries) {
        char* at = it->second;
        const std::size_t size = it->first;
        const std::size_t pad = (align - reinterpret_cast<std::size_t>(at) % align) % align;
        if (bytes + pad > size) continue;
        removeFree(freeAt.find(at));
        if (pad >= kSmallestKept) addFree(at, pad);
        if (size - pad - bytes >= kSmallestKept) addFree(at + pad + bytes, size - pad - bytes);
        return at + pad;
    }
    return nullptr;
}

void TreeStorage::Release(void* at, std::size_t bytes) {
    char* start = static_cast<char*>(at);
    if (!start || bytes == 0) return;
    // Join the released neighbours on both sides.
    auto next = freeAt.lower_bound(start);
    if (next != freeAt.begin()) {
        auto before = std::prev(next);
        if (before->first + before->second == start) {
            start = before->first;
            bytes += before->second;
            removeFree(before);
        }
    }
    next = freeAt.lower_bound(start);
    if (next != freeAt.end() && start + bytes == next->first) {
        bytes += next->second;
        removeFree(next);
    }
    if (bytes >= kSmallestKept) addFree(start, bytes);
}

void TreeStorage::addFree(char* at, std::size_t bytes) {
    freeAt.emplace(at, bytes);
    freeBySize.emplace(bytes, at);
}

void TreeStorage::removeFree(std::map<char*, std::size_t>::iterator it) {
    auto [from, to] = freeBySize.equal_range(it->second);
    for (; from != to; ++from)
        if (from->second == it->first) {
            freeBySize.erase(from);
            break;
        }
    freeAt.erase(it);
}

void TreeStorage::Adopt(TreeStorage& other) {
    blocks.insert(blocks.end(), other.blocks.begin(), other.blocks.end());
    other.blocks.clear();
    other.cursor = nullptr;
    other.left = 0;
    // Released regions of `other` come along, still free.
    for (const auto& [at, size] : other.freeAt)
        addFree(at, size);
    other.freeAt.clear();
    other.freeBySize.clear();
}
