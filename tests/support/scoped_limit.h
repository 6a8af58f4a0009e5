// SPDX-License-Identifier: MIT
// A resource limit lowered for one scope (RLIMIT_FSIZE for a short write, RLIMIT_NOFILE
// for too many open files); SIGXFSZ is ignored meanwhile, so that a write past the size
// limit fails instead of ending the test.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

namespace quaylot::testing {

class ScopedLimit {
 public:
  ScopedLimit(int resource, rlim_t soft) : resource_(resource) {
    getrlimit(resource_, &old_);
    struct rlimit lowered = old_;
    lowered.rlim_cur = soft;
    EXPECT_EQ(setrlimit(resource_, &lowered), 0);
    old_xfsz_ = signal(SIGXFSZ, SIG_IGN);
  }
  ~ScopedLimit() {
    setrlimit(resource_, &old_);
    signal(SIGXFSZ, old_xfsz_);
  }
  ScopedLimit(const ScopedLimit&) = delete;
  ScopedLimit& operator=(const ScopedLimit&) = delete;

 private:
  int resource_;
  struct rlimit old_ {};
  void (*old_xfsz_)(int) = SIG_DFL;
};

}  // namespace quaylot::testing
