#include "convert/converter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "text/text.h"
#include "convert/run_coded_text.h"

namespace quaylot {
namespace {

void Message(std::FILE* out, const std::string& text) {
  std::fprintf(out, "\n%s\n\n", text.c_str());
}

std::string Reason(int error) { return std::string(" (") + std::strerror(error) + ")"; }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
  if (argc < 3) {
    ShowConverterUsage(out);
    return kConverterUsage;
  }
  ShowConverterBanner(out);
  const char* input_name = argv[1];
  const char* output_name = argv[2];
  const std::string input_shown = UpperCase(input_name);
  const std::string output_shown = UpperCase(output_name);

  const int input_fd = ::open(input_name, O_RDONLY | O_CLOEXEC);
  if (input_fd < 0) {
    if (errno == ENOENT)
      Message(out, "ERROR: Input file " + input_shown + " not found");
    else
      Message(out, "ERROR: Can't open input file " + input_shown + Reason(errno));
    return kConverterFailed;
  }
  struct stat input_status {};
  if (::fstat(input_fd, &input_status) != 0 || S_ISDIR(input_status.st_mode)) {
    const int error = S_ISDIR(input_status.st_mode) ? EISDIR : errno;
    ::close(input_fd);
    Message(out, "ERROR: Can't open input file " + input_shown + Reason(error));
    return kConverterFailed;
  }

  // Creating the output empties it, so it must not be the input under another name.
  const auto refuse_same_file = [&] {
    Message(out, "ERROR: Output file " + output_shown + " is the input file");
    return kConverterFailed;
  };
  struct stat existing {};
  const bool output_existed = ::stat(output_name, &existing) == 0;
  if (std::strcmp(input_name, output_name) == 0 || (output_existed && SameFile(existing, input_status))) {
    ::close(input_fd);
    return refuse_same_file();
  }
  const auto cannot_create = [&](int fd) {
    if (fd >= 0) ::close(fd);
    ::close(input_fd);
    Message(out, "ERROR: Can't create output file " + output_shown);
    return kConverterFailed;
  };
  // A file without its owner's write bit is read-only, for root too, as everywhere in Quaylot.
  if (output_existed && S_ISREG(existing.st_mode) && (existing.st_mode & S_IWUSR) == 0) return cannot_create(-1);

  // Opened without truncating: the check above could be stale by now, this one is not.
  const int output_fd = ::open(output_name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (output_fd < 0) return cannot_create(-1);
  struct stat output_status {};
  if (::fstat(output_fd, &output_status) != 0) return cannot_create(output_fd);
  if (SameFile(output_status, input_status)) {
    ::close(output_fd);
    ::close(input_fd);
    return refuse_same_file();
  }
  if (S_ISREG(output_status.st_mode) && ::ftruncate(output_fd, 0) != 0) return cannot_create(output_fd);

  ConversionOutcome outcome = ConvertRunCodedText(input_fd, output_fd);
  if (::close(output_fd) != 0 && outcome.failure == ConversionOutcome::Failure::kNone) {
    outcome.failure = ConversionOutcome::Failure::kWrite;
    outcome.error = errno;
  }
  if (::close(input_fd) != 0 && outcome.failure == ConversionOutcome::Failure::kNone) {
    outcome.failure = ConversionOutcome::Failure::kRead;
    outcome.error = errno;
  }
  switch (outcome.failure) {
    case ConversionOutcome::Failure::kRead:
      Message(out, "ERROR: Can't read input file " + input_shown + Reason(outcome.error));
      return kConverterFailed;
    case ConversionOutcome::Failure::kWrite:
      Message(out, "ERROR: Can't write output file " + output_shown + Reason(outcome.error));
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

}  // namespace quaylot
