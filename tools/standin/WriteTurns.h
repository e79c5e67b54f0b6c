#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace standin {

// The order the tree's writes take the write lock in. A small write (a
// booking, a member's status) goes before every large one that has not
// begun, and large writes take the lock one at a time, in the order they
// came: a small write waits at most for the large write under way, never
// for a queue of them. Without this, a booking beside four writers of
// 9,000-key records waited for three or four of those writes.
class WriteTurns {
public:
    enum class Size { Small, Large };

    // Small writes a large one lets go first at the most, so that a steady
    // stream of them cannot hold it back for ever.
    static constexpr size_t kMostSmallFirst = 64;

    // writeLock: the mutex every writer of the database holds (SqliteDb's).
    explicit WriteTurns(std::mutex& writeLock) : writeLock_(writeLock) {}

    // The write lock, held until the turn ends.
    class Turn {
    public:
        Turn(WriteTurns& owner, Size size);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        WriteTurns& owner_;
        Size size_;
        std::unique_lock<std::mutex> lock_;
    };

    // Small writes waiting for the write lock or holding it; large writes
    // that have asked for a turn, and whether one has it.
    size_t smallPending() const;
    size_t largeAsked() const;
    bool largeUnderWay() const;

private:
    void takeLargeTurn();
    void endLargeTurn();
    void endSmallTurn();

    std::mutex& writeLock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    size_t smallPending_ = 0;  // small writes waiting for the write lock or holding it
    size_t smallTaken_ = 0;    // small writes that have had the write lock
    bool largeUnderWay_ = false;
    size_t nextLargeTicket_ = 0;
    size_t largeTurn_ = 0;
};

}  // namespace standin
