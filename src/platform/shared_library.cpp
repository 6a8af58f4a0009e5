// SPDX-License-Identifier: MIT
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace quaylot {

// Holds one dlopen handle from constructor to destructor, or the reason there is none; function
// pointers got through Address must not be used after the object is gone.
SharedLibrary::SharedLibrary(const std::string& file_name) {
  handle_ = ::dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* error = ::dlerror();
    problem_ = error != nullptr ? error : file_name + ": cannot be loaded";
  }
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

void* SharedLibrary::Address(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return ::dlsym(handle_, name);
}

}  // namespace quaylot
