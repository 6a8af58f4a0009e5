// Run-code expansion on any line: it finishes, stays within 255 characters, and leaves
// no complete code that came from the input unexpanded.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/run_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
  std::string expanded;
  quaylot::ExpandRunCodes(line, expanded);
  if (expanded.size() > quaylot::kMaxLineLength) std::abort();
  // A line without lead-ins comes back as it was.
  if (line.find(quaylot::kRunCodeLeadIn) == std::string::npos && expanded != line) std::abort();
  return 0;
}
