#pragma once

#include "export_walk_parts.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

// The helpers that list folders ahead of the walk. They take the folder
// listed last first (a stack: depth first, as the walk goes), and stop while
// kAhead folders are listed or being listed and not yet taken, which bounds
// the memory. They meet each other once a folder, at the stack; the walk
// meets them at a folder's state alone.
class ExportWalk::ReadAhead {
public:
    explicit ReadAhead(ExportWalk& walk) : walk(walk) {}
    ~ReadAhead() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            forHelpers.notify_all();
        }
        for (std::thread& t : helpers)
            t.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts up to `count` helpers; false when none could start.
    bool Start(int count) {
        for (int i = 0; i < count; ++i) {
            try {
                helpers.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        return !helpers.empty();
    }

    // Sub-folders for the helpers, their parent's descriptor kept for them.
    void Push(std::shared_ptr<Siblings> siblings) {
        std::lock_guard lock(mutex);
        stack.push_back({std::move(siblings), 0});
        if (idle > 0) forHelpers.notify_one();
    }

    // Lists one folder from the stack as a helper does, for the walk while
    // it waits for one; false when there is none to list.
    bool ListOne(std::vector<char>& buffer) {
        std::shared_ptr<Siblings> siblings;
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex);
            if (!claim(siblings, index)) return false;
        }
        list(std::move(siblings), index, buffer, false);
        return true;
    }

    // Listings written, their memory for the helpers' next ones.
    void Recycle(std::vector<std::unique_ptr<Listing>>& spent) {
        std::lock_guard lock(mutex);
        while (!spent.empty() && spares.size() < kSpares) {
            spares.push_back(std::move(spent.back()));
            spent.pop_back();
        }
        spent.clear();
    }

    // The walk took, or dropped, a folder a helper listed.
    void Taken() {
        const int now = ahead.fetch_sub(1, std::memory_order_relaxed) - 1;
        if (now <= kAhead / 2 && full.load(std::memory_order_relaxed)) {
            std::lock_guard lock(mutex);
            full.store(false, std::memory_order_relaxed);
            forHelpers.notify_all();
        }
    }

private:
    static constexpr int kAhead = 512;          // folders
    static constexpr std::size_t kSpares = 256; // listings

    struct Entry {
        std::shared_ptr<Siblings> siblings;
        std::size_t next; // the first not yet claimed
    };

    // Takes the next folder from the stack (mutex held); false when there is
    // none or enough are listed ahead.
    bool claim(std::shared_ptr<Siblings>& siblings, std::size_t& index) {
        while (!stack.empty()) {
            if (!mayClaim()) return false;
            Entry& top = stack.back();
            index = top.next++;
            if (top.next == top.siblings->count) {
                siblings = std::move(top.siblings);
                stack.pop_back();
            } else {
                siblings = top.siblings;
            }
            int waiting = Node::Waiting;
            if (siblings->nodes[index].state.compare_exchange_strong(waiting, Node::Busy,
                                                                     std::memory_order_acq_rel)) {
                claimed(siblings->nodes[index]);
                return true;
            }
        }
        return false;
    }

    // Whether fewer than kAhead are listed ahead (mutex held); once there
    // are, until half of them are taken.
    bool mayClaim() {
        const int now = ahead.load(std::memory_order_relaxed);
        if (full.load(std::memory_order_relaxed) && now <= kAhead / 2)
            full.store(false, std::memory_order_relaxed);
        if (full.load(std::memory_order_relaxed) || now >= kAhead) {
            full.store(true, std::memory_order_relaxed);
            return false;
        }
        return true;
    }

    // `node` is a helper's now (mutex held).
    void claimed(Node& node) {
        ahead.fetch_add(1, std::memory_order_relaxed);
        if (!spares.empty()) {
            node.listing = std::move(spares.back());
            spares.pop_back();
        }
    }

    // Opens the claimed folder from its parent, lists it and hands it to the
    // walk; then, with `deeper`, goes on with its first sub-folder, which the
    // walk comes to next, as long as the stack would give it.
    void list(std::shared_ptr<Siblings> siblings, std::size_t index, std::vector<char>& buffer,
              bool deeper) {
        for (;;) {
            Node& node = siblings->nodes[index];
            const int fd = siblings->parentFd >= 0
                               ? openat(siblings->parentFd, siblings->Name(index), kExportOpenFlags)
                               : -1;
            siblings->Opened();
            std::shared_ptr<Siblings> children;
            if (fd >= 0) {
                node.place = walk.placeOf(*siblings, index);
                walk.listOpened(fd, node.place, node, buffer);
                node.opened = true;
                if (walk.handOver(node, fd))
                    children = node.children;
                else
                    close(fd);
            }
            int busy = Node::Busy;
            if (!node.state.compare_exchange_strong(busy, Node::Ready, std::memory_order_acq_rel)) {
                // Dropped meanwhile: its sub-folders are nobody's.
                node.children.reset();
                node.listing.reset();
                Taken();
                return;
            }
            node.state.notify_all();
            if (!children) return;
            // One meeting at the stack for both: the sub-folders go on it,
            // and the first is taken at once.
            std::lock_guard lock(mutex);
            bool first = false;
            if (deeper && !stopping && mayClaim()) {
                int waiting = Node::Waiting;
                first = children->nodes[0].state.compare_exchange_strong(waiting, Node::Busy,
                                                                         std::memory_order_acq_rel);
                if (first) claimed(children->nodes[0]);
            }
            if (!first || children->count > 1) {
                stack.push_back({children, first ? std::size_t(1) : 0});
                if (idle > 0) forHelpers.notify_one();
            }
            if (!first) return;
            siblings = std::move(children);
            index = 0;
        }
    }

    void run() {
        std::vector<char> buffer;
        std::unique_lock lock(mutex);
        for (;;) {
            std::shared_ptr<Siblings> siblings;
            std::size_t index = 0;
            ++idle;
            // A timeout as well: the walk's word that the stack may go on can
            // cross a helper's finding it full.
            while (!stopping && !claim(siblings, index))
                forHelpers.wait_for(lock, std::chrono::milliseconds(5));
            --idle;
            if (stopping) return;
            if (idle > 0 && !stack.empty()) forHelpers.notify_one();
            lock.unlock();
            list(std::move(siblings), index, buffer, true);
            lock.lock();
        }
    }

    ExportWalk& walk;
    std::mutex mutex;
    std::condition_variable forHelpers;
    // Guarded by mutex:
    std::vector<Entry> stack;                     // the top the next to list
    std::vector<std::unique_ptr<Listing>> spares; // cleared, for the next listings
    int idle = 0;                                 // helpers waiting
    bool stopping = false;
    std::vector<std::thread> helpers;
    // Listing or listed by helpers, not yet taken by the walk.
    alignas(64) std::atomic<int> ahead{0};
    std::atomic<bool> full{false}; // a helper found kAhead ahead
};
