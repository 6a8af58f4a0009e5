// SPDX-License-Identifier: MIT
#include "platform/write_behind.h"

#include <signal.h>

#include <system_error>

namespace quaylot {

WriteBehind::WriteBehind(const ByteFile& file) : file_(file) {
  // The thread takes no signals: the end and resize signals stay with the program's own.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: the flush writes everything.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

WriteBehind::~WriteBehind() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void WriteBehind::WrittenUpTo(std::int64_t end) {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    if (end <= written_) return;
    written_ = end;
  }
  wake_.notify_one();
}

void WriteBehind::Run() {
  std::int64_t started = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || written_ > started; });
    if (stop_) return;
    const std::int64_t end = written_;
    lock.unlock();
    file_.StartWriteBack(started, end);
    started = end;
    lock.lock();
  }
}

}  // namespace quaylot
