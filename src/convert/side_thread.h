// Runs the converter's reads and writes beside its conversion: one job at a time, on a
// second thread that starts with the first job.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quaylot {

class SideThread {
 public:
  SideThread() = default;
  // Waits for the job under way.
  ~SideThread();
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;

  // Waits for the job under way, then starts `job`. When no thread can be started, the job
  // runs here and now.
  void Start(std::function<void()> job);
  // Waits for the job under way; what it wrote is then the caller's to read.
  void Wait();

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;  // the job under way; empty when there is none
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace quaylot
