// SPDX-License-Identifier: MIT
// How the names on disk are spelt against the way QLT.DAT and the lists spell them (upper
// case): uploads on Linux usually land in lower case, and a board that grew from several
// sources holds a mix. Every benchmark that looks names up runs on each spelling.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

namespace quaylot::bench {

enum class Spelling { kAsListed = 0, kLower = 1, kMixed = 2 };

inline constexpr Spelling kSpellings[] = {Spelling::kAsListed, Spelling::kLower, Spelling::kMixed};

// The name spelt `listed` in QLT.DAT or a list, as it stands on disk; `index` tells the
// names of a mixed board apart: in turn as listed, in lower case, and capitalised
// ("Chess.zip").
inline std::string SpeltOnDisk(std::string_view listed, Spelling spelling, int index) {
  std::string name(listed);
  const int form = spelling == Spelling::kMixed ? index % 3 : static_cast<int>(spelling);
  if (form == 0) return name;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    name[i] = static_cast<char>(form == 2 && i == 0 ? std::toupper(c) : std::tolower(c));
  }
  return name;
}

inline const char* SpellingLabel(Spelling spelling) {
  switch (spelling) {
    case Spelling::kAsListed: return "names on disk as listed (upper case)";
    case Spelling::kLower: return "lower-case names on disk";
    case Spelling::kMixed: return "mixed-case names on disk";
  }
  return "";
}

// For Apply: the benchmark once for each spelling, given as its argument.
inline void EverySpelling(benchmark::internal::Benchmark* bench) {
  for (Spelling spelling : kSpellings) bench->Arg(static_cast<int>(spelling));
}

}  // namespace quaylot::bench
