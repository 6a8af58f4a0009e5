// SPDX-License-Identifier: MIT
#include "platform/command_options.h"

#include <getopt.h>

#include <string_view>

namespace quaylot {
namespace {

// getopt_long's codes: a short option is its letter; a long-only option gets a code past
// every byte; an operand, in "-" mode, is 1.
constexpr int kLongOnlyBase = 256;
constexpr int kOperand = 1;

const KnownOption* ByCode(std::span<const KnownOption> known, int code) {
  for (std::size_t i = 0; i < known.size(); ++i) {
    const int own = known[i].short_name != '\0' ? static_cast<unsigned char>(known[i].short_name)
                                                 : kLongOnlyBase + static_cast<int>(i);
    if (own == code) return &known[i];
  }
  return nullptr;
}

// Why getopt refused a long option, told from the text as given: "--name" or
// "--name=value".
std::string LongOptionError(std::string_view text, std::span<const KnownOption> known) {
  if (!text.starts_with("--")) return "unknown option '" + std::string(text) + "'";
  const std::string_view name = text.substr(2, text.find('=') - 2);
  std::vector<const KnownOption*> matches;
  for (const KnownOption& candidate : known) {
    const std::string_view long_name = candidate.name;
    if (long_name == name) {
      matches = {&candidate};
      break;
    }
    if (long_name.starts_with(name)) matches.push_back(&candidate);
  }
  const std::string shown(text.substr(0, text.find('=')));
  if (matches.empty() || name.empty()) return "unknown option '" + shown + "'";
  if (matches.size() > 1) {
    std::string names;
    for (const KnownOption* match : matches) names += std::string(names.empty() ? "" : ", ") + "--" + match->name;
    return "option '" + shown + "' is ambiguous (" + names + ")";
  }
  return "option '--" + std::string(matches.front()->name) + "' takes no value";
}

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string> arguments, std::span<const KnownOption> known,
                           bool operands_end_options) {
  ParsedOptions parsed;
  // getopt reorders the array of pointers it is given (never the texts): read it, not
  // `texts`, once it has begun.
  std::vector<std::string> texts;
  texts.reserve(arguments.size() + 1);
  texts.emplace_back("quaylot");
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  // "+": stop at the first operand; "-": hand each operand back in its place, whatever
  // POSIXLY_CORRECT says. ":" first: a missing value is told apart from an unknown option.
  std::string short_options = operands_end_options ? "+:" : "-:";
  std::vector<option> long_options;
  for (std::size_t i = 0; i < known.size(); ++i) {
    const KnownOption& wanted = known[i];
    const bool takes_value = wanted.value != nullptr && wanted.value[0] != '\0';
    const int code = wanted.short_name != '\0' ? static_cast<unsigned char>(wanted.short_name)
                                              : kLongOnlyBase + static_cast<int>(i);
    if (wanted.short_name != '\0') {
      short_options += wanted.short_name;
      if (takes_value) short_options += ':';
    }
    long_options.push_back(option{wanted.name, takes_value ? required_argument : no_argument, nullptr, code});
  }
  long_options.push_back(option{nullptr, 0, nullptr, 0});

  const int argc = static_cast<int>(texts.size());
  opterr = 0;
  optind = 0;  // 0: glibc starts afresh, also after an earlier parse in this process
  for (;;) {
    int long_index = -1;
    const int code = getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), &long_index);
    if (code == -1) break;
    // The text of the option just read, when it was a long one or stood alone.
    const auto option_text = [&]() -> std::string {
      const bool value_apart = optarg != nullptr && optind >= 2 && optarg == argv[static_cast<std::size_t>(optind - 1)];
      const int at = optind - (value_apart ? 2 : 1);
      return at >= 1 && at < argc ? std::string(argv[static_cast<std::size_t>(at)]) : std::string();
    };
    if (code == kOperand) {
      parsed.operands.emplace_back(optarg);
      continue;
    }
    if (code == '?') {
      const KnownOption* match = optopt != 0 ? ByCode(known, optopt) : nullptr;
      if (optopt != 0 && optopt < kLongOnlyBase && (match == nullptr || match->short_name == '\0')) {
        parsed.error = "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
      } else {
        parsed.error = LongOptionError(argv[static_cast<std::size_t>(optind - 1)], known);
      }
      return parsed;
    }
    if (code == ':') {
      const KnownOption* match = ByCode(known, optopt);
      const std::string text = argv[static_cast<std::size_t>(optind - 1)];
      const std::string shown = text.starts_with("--") ? text : "-" + std::string(1, static_cast<char>(optopt));
      parsed.error = "option '" + shown + "' needs " + (match != nullptr ? match->value : "a value");
      return parsed;
    }
    const KnownOption* match = ByCode(known, code);
    if (match == nullptr) continue;
    GivenOption given;
    given.id = match->id;
    if (long_index >= 0) {
      const std::string text = option_text();
      given.as_given = text.substr(0, text.find('='));
    } else {
      given.as_given = "-" + std::string(1, match->short_name);
    }
    if (optarg != nullptr) {
      given.value = optarg;
      // An empty value ("--config=", -c "") names nothing.
      if (given.value.empty()) {
        parsed.error = "option '" + (long_index >= 0 ? option_text() : given.as_given) + "' needs " + match->value;
        return parsed;
      }
    }
    parsed.options.push_back(std::move(given));
  }
  for (int i = optind; i < argc; ++i) parsed.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
  return parsed;
}

}  // namespace quaylot
