// SPDX-License-Identifier: MIT
#include "list/line_store.h"

#include <algorithm>
#include <cstring>

namespace quaylot {
namespace {

// Keeps the numbered lines in two heap blocks of fixed slots, each a length byte followed by the
// text. Storing and fetching both go through Slot, whose null result turns them into a no-op and
// empty text.
constexpr std::size_t kSlot = 128;

std::uint8_t* Slot(const LineStoreRecord& store, std::int16_t n) {
  if (n < 1 || n > kMaxLines || !store.Allocated()) return nullptr;
  if (n <= 256) return store.low.get() + static_cast<std::size_t>(n - 1) * kSlot;
  return store.high.get() + static_cast<std::size_t>(n - 257) * kSlot;
}

}  // namespace

void AllocateLineStore(Program& program) {
  auto& store = program.LineStore;
  // make_unique zeroes a new block, so lines not yet stored have length 0 and read as empty.
  if (!store.low) store.low = std::make_unique<std::uint8_t[]>(LineStoreRecord::kBlockBytes);
  if (!store.high) store.high = std::make_unique<std::uint8_t[]>(LineStoreRecord::kBlockBytes);
  ++store.Stores;
}

void ReleaseLineStore(Program& program) {
  program.LineStore.low.reset();
  program.LineStore.high.reset();
  ++program.LineStore.Stores;
}

void StoreLine(Program& program, std::string_view text, std::int16_t n) {
  std::uint8_t* slot = Slot(program.LineStore, n);
  if (slot == nullptr) return;
  ++program.LineStore.Stores;
  // Copied aside first: the text may be a view of this very slot.
  const std::string copy(text.substr(0, kLineRoom));
  slot[0] = static_cast<std::uint8_t>(copy.size());
  std::memcpy(slot + 1, copy.data(), copy.size());
}

std::string FetchLine(const Program& program, std::int16_t n) {
  const std::uint8_t* slot = Slot(program.LineStore, n);
  if (slot == nullptr) return {};
  // A length byte can reach 255, so the cap keeps the read inside the slot.
  const std::size_t length = std::min<std::size_t>(slot[0], kLineRoom);
  return std::string(reinterpret_cast<const char*>(slot + 1), length);
}

}  // namespace quaylot
