/*
 * Keeps sub-folder names packed in one byte vector, each followed by its NUL, with one start
 * offset per name.
 */
#include "folder_listing.h"

// Leaves `buffer` as it is, so its memory is reused by the next folder.
void FolderListing::Clear() {
    bytes = 0;
    allocated = 0;
    files = 0;
    excludedFolders = 0;
    excludedFiles = 0;
    incomplete = false;
    names.clear();
    nameStarts.clear();
    links.clear();
}

void FolderListing::AddName(const char* name, std::size_t size) {
    nameStarts.push_back(quint32(names.size()));
    names.insert(names.end(), name, name + size + 1);
}

std::size_t FolderListing::NameSize(quint32 i) const {
    // The last name runs to the vector's end: starts 0 and 4 in 9 bytes give sizes 3 and 4.
    const std::size_t end = i + 1 < Count() ? nameStarts[i + 1] : names.size();
    return end - nameStarts[i] - 1;
}
