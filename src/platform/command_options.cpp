#include "platform/command_options.h"

#include <getopt.h>

#include <string_view>

namespace quaylot {
namespace {

// getopt_long's codes: a short option is its letter; a long-only option gets a code past
// every byte; an operand, in "-" mode, is 1.
constexpr int kLongOnlyBase = 256;
constexpr int kOperand = 1;

const OptionSpec* ByCode(std::span<const OptionSpec> specs, int code) {
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const int own = specs[i].short_name != '\0' ? static_cast<unsigned char>(specs[i].short_name)
                                                 : kLongOnlyBase + static_cast<int>(i);
    if (own == code) return &specs[i];
  }
  return nullptr;
}

// Why getopt refused a long option, told from the text as given: "--name" or
// "--name=value".
std::string LongOptionError(std::string_view text, std::span<const OptionSpec> specs) {
  if (!text.starts_with("--")) return "unknown option '" + std::string(text) + "'";
  const std::string_view name = text.substr(2, text.find('=') - 2);
  std::vector<const OptionSpec*> matches;
  for (const OptionSpec& spec : specs) {
    const std::string_view long_name = spec.name;
    if (long_name == name) {
      matches = {&spec};
      break;
    }
    if (long_name.starts_with(name)) matches.push_back(&spec);
  }
  const std::string shown(text.substr(0, text.find('=')));
  if (matches.empty() || name.empty()) return "unknown option '" + shown + "'";
  if (matches.size() > 1) {
    std::string names;
    for (const OptionSpec* match : matches) names += std::string(names.empty() ? "" : ", ") + "--" + match->name;
    return "option '" + shown + "' is ambiguous (" + names + ")";
  }
  return "option '--" + std::string(matches.front()->name) + "' takes no value";
}

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string> arguments, std::span<const OptionSpec> specs,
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
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const OptionSpec& spec = specs[i];
    const bool takes_value = spec.value != nullptr && spec.value[0] != '\0';
    const int code = spec.short_name != '\0' ? static_cast<unsigned char>(spec.short_name)
                                              : kLongOnlyBase + static_cast<int>(i);
    if (spec.short_name != '\0') {
      short_options += spec.short_name;
      if (takes_value) short_options += ':';
    }
    long_options.push_back(option{spec.name, takes_value ? required_argument : no_argument, nullptr, code});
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
      const OptionSpec* known = optopt != 0 ? ByCode(specs, optopt) : nullptr;
      if (optopt != 0 && optopt < kLongOnlyBase && (known == nullptr || known->short_name == '\0')) {
        parsed.error = "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
      } else {
        parsed.error = LongOptionError(argv[static_cast<std::size_t>(optind - 1)], specs);
      }
      return parsed;
    }
    if (code == ':') {
      const OptionSpec* spec = ByCode(specs, optopt);
      const std::string text = argv[static_cast<std::size_t>(optind - 1)];
      const std::string shown = text.starts_with("--") ? text : "-" + std::string(1, static_cast<char>(optopt));
      parsed.error = "option '" + shown + "' needs " + (spec != nullptr ? spec->value : "a value");
      return parsed;
    }
    const OptionSpec* spec = ByCode(specs, code);
    if (spec == nullptr) continue;
    GivenOption given;
    given.id = spec->id;
    if (long_index >= 0) {
      const std::string text = option_text();
      given.as_given = text.substr(0, text.find('='));
    } else {
      given.as_given = "-" + std::string(1, spec->short_name);
    }
    if (optarg != nullptr) {
      given.value = optarg;
      // An empty value ("--config=", -c "") names nothing.
      if (given.value.empty()) {
        parsed.error = "option '" + (long_index >= 0 ? option_text() : given.as_given) + "' needs " + spec->value;
        return parsed;
      }
    }
    parsed.options.push_back(std::move(given));
  }
  for (int i = optind; i < argc; ++i) parsed.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
  return parsed;
}

}  // namespace quaylot
