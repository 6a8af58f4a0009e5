// SPDX-License-Identifier: MIT
// Runs the converter's reads and writes beside its conversion: jobs in the order given,
// on a second thread that starts with the first job.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quaylot {

class SideThread {
 public:
  // `threaded`: false runs every job at once, in the caller's thread.
  explicit SideThread(bool threaded = true) : threaded_(threaded) {}
  // Waits for every job given.
  ~SideThread();
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;

  // Queues `job` and gives its number, for WaitFor. When no thread may or can be
  // started, the job runs here and now.
  std::uint64_t Start(std::function<void()> job);
  // Waits until job `number` (and every job before it) is done; what it wrote is then the
  // caller's to read.
  void WaitFor(std::uint64_t number);
  // Waits for every job given.
  void Wait() { WaitFor(started_); }

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;  // the job under way first
  std::uint64_t started_ = 0, done_ = 0;
  bool ending_ = false;
  const bool threaded_;
  std::thread thread_;
};

}  // namespace quaylot
