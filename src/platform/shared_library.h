// SPDX-License-Identifier: MIT
// A shared library loaded while the program runs, for one that only some commands
// need: linked in, it and everything it pulls in would be loaded on every start.
#pragma once

#include <string>

namespace quaylot {

class SharedLibrary {
 public:
  // Loads `file_name` where the dynamic linker looks for libraries, resolving all of
  // its symbols now and sharing none of them with later loads.
  explicit SharedLibrary(const std::string& file_name);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  // Why the library did not load, in the dynamic linker's words (they name the file).
  const std::string& Problem() const { return problem_; }

  // The library's function `name` as a pointer of type F, or nullptr when it has none
  // (or did not load).
  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Address(name));
  }

 private:
  void* Address(const char* name) const;

  void* handle_ = nullptr;
  std::string problem_;
};

}  // namespace quaylot
