#pragma once
// The pieces of a long output made by helper threads ahead of the one thread that takes them in their order:
// what one core formats or compresses at a fraction of the disk's pace, several make at its pace, while the
// taking thread writes. There are a few slots, and a piece is made only into a free one, so the memory a
// pipeline holds is that many pieces; a slot's piece object is made again for each piece that lands in it, so
// its buffers are reused and not allocated (and faulted in) once per piece.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace formats {

template <class Piece> class PiecePipeline {
public:
    // Makes piece `index` in the object given (that of an earlier piece of the same slot, or a new one).
    using Make = std::function<void(std::size_t index, Piece& piece)>;

    // `count` pieces made by up to `threads` helpers (0: Take() makes each piece itself, in the caller's
    // thread) in max(1, slotCount) slots.
    PiecePipeline(std::size_t count, int threads, std::size_t slotCount, Make make)
        : count_(count), make_(std::move(make)), slots_(std::max<std::size_t>(1, slotCount)), pieces_(slots_),
          made_(slots_, 0) {
        for (int k = 0; k < threads && static_cast<std::size_t>(k) < count_; ++k) {
            try {
                helpers_.emplace_back([this] { Help(); });
            } catch (const std::system_error&) {
                break; // fewer helpers; with none, Take() makes the pieces
            }
        }
    }
    ~PiecePipeline() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        slotFree_.notify_all();
        for (std::thread& t : helpers_)
            t.join();
    }
    PiecePipeline(const PiecePipeline&) = delete;
    PiecePipeline& operator=(const PiecePipeline&) = delete;

    // The next piece in order (the one taken before is let go); null after the last. The piece stays as it
    // is until the next call.
    Piece* Take() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (holding_) {
            holding_ = false;
            ++released_;
            slotFree_.notify_one(); // one slot: one more piece may start
        }
        if (taken_ >= count_) return nullptr;
        const std::size_t index = taken_++;
        const std::size_t slot = index % slots_;
        if (helpers_.empty()) {
            lock.unlock();
            make_(index, pieces_[slot]);
            lock.lock();
        } else {
            pieceMade_.wait(lock, [&] { return made_[slot] == index + 1; });
        }
        holding_ = true;
        return &pieces_[slot];
    }

private:
    void Help() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            slotFree_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < released_ + slots_; });
            if (stop_ || next_ >= count_) return;
            const std::size_t index = next_++;
            const std::size_t slot = index % slots_;
            lock.unlock();
            make_(index, pieces_[slot]);
            lock.lock();
            made_[slot] = index + 1;
            // Only the piece the taker waits for wakes it: pieces made ahead of it would wake it for nothing.
            if (index + 1 == taken_) pieceMade_.notify_one();
        }
    }

    const std::size_t count_;
    const Make make_;
    const std::size_t slots_;
    std::vector<Piece> pieces_;
    std::mutex mutex_;
    std::condition_variable slotFree_;  // the helpers wait for a slot
    std::condition_variable pieceMade_; // the taker waits for its piece
    std::vector<std::size_t> made_;     // per slot: 1 + the index of the piece made in it, 0 none yet
    std::size_t next_ = 0;              // the next piece a helper starts
    std::size_t taken_ = 0;             // pieces taken
    std::size_t released_ = 0;          // pieces taken and let go: their slots are free
    bool holding_ = false;
    bool stop_ = false;
    std::vector<std::thread> helpers_;
};

} // namespace formats
