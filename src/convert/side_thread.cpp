// SPDX-License-Identifier: MIT
#include "convert/side_thread.h"

#include <system_error>
#include <utility>

namespace quaylot {

// Hands jobs from callers to one worker thread through a queue guarded by mutex_. Start raises
// started_ and Serve raises done_, so waiting for a job is a comparison of its number with done_.
// Both sides sleep on the same condition variable.
SideThread::~SideThread() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_ == started_; });
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::uint64_t SideThread::Start(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  bool here = !threaded_;
  if (!here && !thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Serve(); });
    } catch (const std::system_error&) {
      here = true;
    }
  }
  if (here) {
    lock.unlock();
    job();
    lock.lock();
    // Counted only after the job has run, so WaitFor on this number returns at once.
    done_ = ++started_;
    return started_;
  }
  jobs_.push_back(std::move(job));
  const std::uint64_t number = ++started_;
  lock.unlock();
  changed_.notify_all();
  return number;
}

void SideThread::WaitFor(std::uint64_t number) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this, number] { return done_ >= number; });
}

void SideThread::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !jobs_.empty() || ending_; });
    if (jobs_.empty()) return;
    // Only this thread touches the job under way.
    std::function<void()>& job = jobs_.front();
    // Unlocked so that Start can queue more meanwhile; push_back on a deque leaves the reference
    // to its front valid.
    lock.unlock();
    job();
    lock.lock();
    jobs_.pop_front();
    ++done_;
    changed_.notify_all();
  }
}

}  // namespace quaylot
