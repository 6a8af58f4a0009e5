// SPDX-License-Identifier: MIT
// The key decoder on any stream of terminal key events and times: it never stalls a
// held Esc past its delay, and its output is always whole PC keys (a byte, or 0 and a
// scan code), so no key can swallow the next one.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quaylot::KeyDecoder decoder;
  std::int64_t now = 0;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 2 < size; i += 3) {
    now += data[i] % 64;
    const std::uint8_t kind = data[i + 1];
    if (kind < 16) {
      decoder.Tick(now);
    } else if (kind < 96) {
      const auto key = static_cast<quaylot::NamedKey>(data[i + 2] % 26);
      decoder.Feed(quaylot::KeyEvent::Key(key, static_cast<std::uint8_t>(kind & 7)), now);
    } else {
      char32_t ch = data[i + 2];
      if (kind > 200) ch += 0x2500 - 0x80;  // box drawing and other non-ASCII characters
      decoder.Feed(quaylot::KeyEvent::Char(ch), now);
    }
    while (decoder.HasByte()) out.push_back(decoder.TakeByte());
  }
  decoder.Tick(now + 1000);
  while (decoder.HasByte()) out.push_back(decoder.TakeByte());
  if (decoder.WaitMs(now + 1000) != -1) std::abort();
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != 0) continue;
    if (i + 1 >= out.size() || out[i + 1] == 0) std::abort();
    ++i;
  }
  return 0;
}
