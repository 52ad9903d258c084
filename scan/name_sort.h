#pragma once

#include "folder_listing.h"

#include <QtGlobal>

#include <vector>

// Puts the sub-folder names of a listing in the tree's order (name_codec::Compare)
// as a list of listing indices. A folder may hold millions of names, so the
// sort works in pieces and asks `stop(context)` between them: it gives up
// (false) within a few milliseconds of a stop request.
bool SortNames(const FolderListing& listing, std::vector<quint32>& order,
               std::vector<quint32>& scratch, bool (*stop)(void*), void* context);
