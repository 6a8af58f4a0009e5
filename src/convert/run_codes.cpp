#include "convert/run_codes.h"

#include <algorithm>
#include <cstring>

namespace quaylot {

void ExpandRunCodes(std::string_view line, std::string& expanded) {
  expanded.clear();
  // `rest` is the part of the line not yet searched; the line as a whole is always
  // `expanded` + `rest`, and that never grows past 255.
  std::string_view rest = line.substr(0, kMaxLineLength);
  while (!rest.empty()) {
    const void* found = std::memchr(rest.data(), kRunCodeLeadIn, rest.size());
    const std::size_t p =
        found == nullptr ? rest.size() : static_cast<std::size_t>(static_cast<const char*>(found) - rest.data());
    if (p + 2 >= rest.size()) {
      // No code, or a code cut short by the line's end: the rest stays as it is.
      expanded.append(rest);
      return;
    }
    expanded.append(rest.substr(0, p));
    const char character = rest[p + 1];
    const auto count = static_cast<unsigned char>(rest[p + 2]);
    rest.remove_prefix(p + 3);
    const std::size_t room = kMaxLineLength - expanded.size();
    const std::size_t run = std::min<std::size_t>(count, room);
    expanded.append(run, character);
    // The run pushes the line's end past 255: what falls off is gone.
    const std::size_t rest_room = room - run;
    if (rest.size() > rest_room) rest = rest.substr(0, rest_room);
  }
}

}  // namespace quaylot
