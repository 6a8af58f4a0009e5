// SPDX-License-Identifier: MIT
#include "convert/converter.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/run_coded_text.h"
#include "platform/host_file.h"
#include "text/text.h"

namespace quaylot {
namespace {

void Message(std::FILE* out, const std::string& text) { std::fprintf(out, "\n%s\n\n", text.c_str()); }

std::string Reason(int error) { return std::string(" (") + std::strerror(error) + ")"; }

// A file name as the messages show it: upper case, and any control byte in it escaped,
// so that a name can never send a sequence to the terminal.
std::string Shown(const std::string& name) { return PrintableText(UpperCase(name)); }

struct ConverterFiles {
  std::string input_name, output_name;
  HostFile input, output;
};

// Opens the input and creates the output, which must not be the input under another
// name. Gives the message of a failure, or an empty text.
std::string OpenFiles(ConverterFiles& files) {
  const std::string input_shown = Shown(files.input_name);
  const std::string output_shown = Shown(files.output_name);
  if (const int error = files.input.OpenForReading(files.input_name)) {
    if (error == ENOENT) return "ERROR: Input file " + input_shown + " not found";
    return "ERROR: Can't open input file " + input_shown + Reason(error);
  }
  // Creating the output empties it, so this is checked before and again once it is open.
  const std::string same_file = "ERROR: Output file " + output_shown + " is the input file";
  if (files.input_name == files.output_name || IdentityOf(files.output_name) == files.input.Identity()) {
    return same_file;
  }
  if (files.output.OpenForWriting(files.output_name) != 0) return "ERROR: Can't create output file " + output_shown;
  if (files.output.Identity() == files.input.Identity()) return same_file;
  if (files.output.Empty() != 0) return "ERROR: Can't create output file " + output_shown;
  return "";
}

ConversionOutcome Convert(ConverterFiles& files) {
  ConversionOutcome outcome = ConvertRunCodedText(files.input, files.output);
  const auto failed_closing = [&outcome](int error, ConversionOutcome::Failure failure) {
    if (error != 0 && outcome.failure == ConversionOutcome::Failure::kNone) {
      outcome.failure = failure;
      outcome.error = error;
    }
  };
  failed_closing(files.output.Close(), ConversionOutcome::Failure::kWrite);
  failed_closing(files.input.Close(), ConversionOutcome::Failure::kRead);
  return outcome;
}

int Report(std::FILE* out, const ConverterFiles& files, const ConversionOutcome& outcome) {
  switch (outcome.failure) {
    case ConversionOutcome::Failure::kRead:
      Message(out, "ERROR: Can't read input file " + Shown(files.input_name) + Reason(outcome.error));
      return kConverterFailed;
    case ConversionOutcome::Failure::kWrite:
      Message(out, "ERROR: Can't write output file " + Shown(files.output_name) + Reason(outcome.error));
      return kConverterFailed;
    case ConversionOutcome::Failure::kNone:
      break;
  }
  if (outcome.long_lines) {
    std::fputs(
        "\n"
        "WARNING! Output file contains lines more than 127 characters long--\n"
        "         It will have to be edited before it can be used in Quaylot\n"
        "\n",
        out);
  }
  std::fputs("***Conversion completed***\n", out);
  return kConverterSucceeded;
}

}  // namespace

void ShowConverterBanner(std::FILE* out) {
  std::fputs(
      "\n"
      "------------------------------------\n"
      "IRX2QLT File Conversion Utility\n"
      "Written by the Quaylot team\n"
      "Expands IRX run codes into plain\n"
      "list files that Quaylot can read\n"
      "------------------------------------\n",
      out);
}

void ShowConverterUsage(std::FILE* out) {
  ShowConverterBanner(out);
  std::fputs(
      "\n"
      "IRX2QLT is used to convert IRX-encoded files to Quaylot<tm> format\n"
      "by \"expanding\" IRX character compression codes (ASCII 25 codes)\n"
      "\n"
      "Usage:  IRX2QLT [input file] [output file]\n"
      "\n",
      out);
}

int RunConverter(int argc, const char* const argv[], std::FILE* out) {
  // Options stand first; "--" before names that begin with a dash.
  int first = 1;
  if (argc > 1) {
    const std::string_view option = argv[1];
    if (option == "--help" || option == "-h") {
      ShowConverterUsage(out);
      return kConverterSucceeded;
    }
    if (option == "--version") {
      std::fprintf(out, "irx2qlt %s\n", QUAYLOT_VERSION_TEXT);  // Quaylot's version, from the build
      return kConverterSucceeded;
    }
    if (option == "--") first = 2;
  }
  if (argc - first < 2) {
    ShowConverterUsage(out);
    return kConverterUsage;
  }
  ShowConverterBanner(out);
  ConverterFiles files;
  files.input_name = argv[first];
  files.output_name = argv[first + 1];
  if (const std::string failure = OpenFiles(files); !failure.empty()) {
    Message(out, failure);
    return kConverterFailed;
  }
  return Report(out, files, Convert(files));
}

}  // namespace quaylot
