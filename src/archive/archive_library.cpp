// SPDX-License-Identifier: MIT
#include "archive/archive_library.h"

#include <optional>
#include <utility>

#include "archive/archive_functions.h"
#include "platform/shared_library.h"

namespace quaylot {
namespace {

// Loads libarchive once, on first use, and resolves its functions into a table. Load either fills
// the complete table or records a problem, and Functions and Problem both go through it, so they
// can be called in either order. This probe asks a throwaway reader for one filter and accepts
// only ARCHIVE_OK, since a warning means an outside program would be run.
bool FilterIsBuiltIn(const ArchiveFunctions& functions, FilterSupport support) {
  struct archive* probe = functions.read_new();
  if (probe == nullptr) return false;
  const bool built_in = support(probe) == ARCHIVE_OK;
  functions.read_free(probe);
  return built_in;
}

}  // namespace

// Holds either functions or a problem, not both. The library stays beside the table because the
// function pointers lead into it.
struct ArchiveLibrary::Loaded {
  std::optional<SharedLibrary> library;
  std::optional<ArchiveFunctions> functions;
  std::string problem;
};

ArchiveLibrary::ArchiveLibrary(std::string file_name) : file_name_(std::move(file_name)) {}

// Defined here, where Loaded is complete, as the unique_ptr needs that to delete it.
ArchiveLibrary::~ArchiveLibrary() = default;

const ArchiveLibrary::Loaded& ArchiveLibrary::Load() const {
  // Threads arriving together wait for the first. Both ways out of the lambda set loaded_, so the
  // dereference below is valid.
  std::call_once(once_, [this] {
    auto loaded = std::make_unique<Loaded>();
    const SharedLibrary& library = loaded->library.emplace(file_name_);
    if (!library.Loaded()) {
      loaded->problem = library.Problem();
      loaded_ = std::move(loaded);
      return;
    }
    ArchiveFunctions functions;
    std::string lacking;
#define QUAYLOT_ARCHIVE_RESOLVE(name)                                                            \
  functions.name = library.Function<decltype(&::archive_##name)>("archive_" #name);             \
  if (functions.name == nullptr && lacking.empty()) lacking = "archive_" #name;
    QUAYLOT_ARCHIVE_FUNCTIONS(QUAYLOT_ARCHIVE_RESOLVE)
#undef QUAYLOT_ARCHIVE_RESOLVE
    if (!lacking.empty()) {
      // `lacking` holds the first name not found; one missing function rejects the whole library.
      loaded->problem = file_name_ + ": no function " + lacking + " (another version of libarchive?)";
      loaded->library.reset();
    } else {
      for (FilterSupport filter :
           {functions.read_support_filter_gzip, functions.read_support_filter_bzip2, functions.read_support_filter_xz,
            functions.read_support_filter_lzma, functions.read_support_filter_zstd,
            functions.read_support_filter_compress}) {
        if (FilterIsBuiltIn(functions, filter)) functions.built_in_filters.push_back(filter);
      }
      loaded->functions = std::move(functions);
    }
    loaded_ = std::move(loaded);
  });
  return *loaded_;
}

const ArchiveFunctions* ArchiveLibrary::Functions() const {
  const Loaded& loaded = Load();
  // The pointer stays good for the life of this ArchiveLibrary, as loaded_ is not replaced once
  // set.
  return loaded.functions ? &*loaded.functions : nullptr;
}

const std::string& ArchiveLibrary::Problem() const { return Load().problem; }

const ArchiveLibrary& InstalledArchiveLibrary() {
  static const ArchiveLibrary library;
  return library;
}

}  // namespace quaylot
