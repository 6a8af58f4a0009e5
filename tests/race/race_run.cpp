// SPDX-License-Identifier: MIT
#include "race/race_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "race/quaylot_pane.h"
#include "race/race_board.h"
#include "race/race_check.h"
#include "race/race_writers.h"
#include "support/temp_dir.h"

namespace quaylot::race {

std::atomic<bool> g_stop{false};

namespace {

namespace fs = std::filesystem;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kCalibrations = 7;
constexpr std::size_t kPruneAt = 300;  // list lines; Quaylot takes at most 512
constexpr auto kVisibleWait = std::chrono::seconds(30);
// The writes are spread from this long before the Esc to this long past the directory
// menu; the window aimed at ends this long after the list changes on disk.
constexpr double kOutsideMs = 40;
constexpr double kAfterAimMs = 1;

std::string Hex4(std::mt19937_64& random) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 4; ++i) text += digits[random() % 16];
  return text;
}

std::string Padded(int value) {
  std::string text = std::to_string(value);
  return std::string(text.size() < 6 ? 6 - text.size() : 0, '0') + text;
}

// FNV-1a: each kind's choices follow from the seed alike in every build.
std::uint64_t StableHash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One Quaylot of a kind's races, with what it is about to save.
struct Side {
  std::unique_ptr<QuaylotPane> pane;
  std::unique_ptr<SaverCheck> check;
  std::string list;  // the list as it sees it
  Change change;
  std::vector<std::string> expected;  // its region once its change is saved
  SaveOutcome outcome;
};

class KindRun {
 public:
  KindRun(const RaceOptions& options, std::string kind, const std::string& name)
      : options_(options),
        random_(options.seed ^ StableHash(kind)),
        root_(options.board + "/" + name),
        writer_root_(options.writer_board + "/" + name),
        written_(writer_root_ != root_ && IsUnlockedKind(kind)) {
    tally_.kind = std::move(kind);
  }
  ~KindRun() {
    // Panes and the writer go first: nothing may still write the board as it goes.
    sides_.clear();
    writer_.reset();
    if (!options_.keep) {
      std::error_code error;
      fs::remove_all(root_, error);
      fs::remove_all(options_.local + "/" + tally_.kind, error);
    }
  }

  KindTally Run();

 private:
  void SetUp();
  void CalibrateWriter();
  void CalibrateSave(Side& side, std::vector<double>& saves, std::vector<double>& menus);
  void Race(int number);
  // Plans and makes each side's change on the list as it stands.
  void MakeChanges();
  // The instant, from the first Quaylot's Esc, at which the write is to land.
  double PickInstant();
  void Count(double write_ms);
  // After every race, with nothing writing: the list and the rescue files.
  void Check(const std::string& what);
  // `exact`: both mounts must show the same bytes (else a longer view on the writers'
  // node, held open there by the writer, is let be).
  std::vector<std::string> ReadList(bool exact = false) const;
  std::string NewWriterLine();
  void Log(const std::string& text) const {
    if (options_.verbose) std::fprintf(stderr, "%s: %s\n", tally_.kind.c_str(), text.c_str());
  }
  void Report(const std::string& text) const { std::fprintf(stderr, "%s: %s\n", tally_.kind.c_str(), text.c_str()); }

  const RaceOptions& options_;
  std::mt19937_64 random_;
  std::string root_, writer_root_;
  KindTally tally_;
  std::vector<Side> sides_;  // the Quaylot under test, then a second one for "quaylot"
  std::unique_ptr<Writer> writer_;
  WriterLines written_;
  std::vector<std::string> lines_;  // the list as it stands between races
  int tokens_ = 0;
  double second_save_ms_ = 0;  // the second Quaylot's own save, for its Esc
};

void KindRun::SetUp() {
  LayOutBoard(root_);
  if (writer_root_ != root_) {
    // The writers' mount must show the board the suite made through Quaylot's.
    const Clock::time_point deadline = Clock::now() + kVisibleWait;
    while (!fs::exists(ListPath(writer_root_))) {
      if (Clock::now() >= deadline)
        throw std::runtime_error(writer_root_ + " does not show the board made in " + root_);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  const std::string local = options_.local + "/" + tally_.kind;
  fs::create_directories(local + "/config");
  const bool two = tally_.kind == kSecondQuaylotKind;
  for (const char* owner : {kFirstQuaylot, kSecondQuaylot}) {
    if (owner == kSecondQuaylot && !two) break;
    const bool first = owner == kFirstQuaylot;
    Side side;
    const std::string state = local + "/" + owner + "-state";
    fs::create_directories(state);
    side.list = ListPath(first ? root_ : writer_root_);
    side.check = std::make_unique<SaverCheck>(owner, state + "/quaylot");
    side.pane = std::make_unique<QuaylotPane>(
        QuaylotPane::Setup{owner, first ? root_ : writer_root_, options_.quaylot,
                           first ? options_.quaylot_prefix : options_.writer_prefix, state, local + "/config"});
    sides_.push_back(std::move(side));
  }
  if (!two)
    writer_ = std::make_unique<Writer>(tally_.kind, writer_root_ + "/" + kAreaDir, options_.writer_prefix,
                                       options_.race_writer);
  lines_ = ReadList();
  for (Side& side : sides_) {
    if (const std::optional<RegionSpan> span = FindRegion(lines_, side.pane->owner())) {
      side.expected = RegionLines(lines_, *span);
    }
  }
}

std::string KindRun::NewWriterLine() {
  ++tokens_;
  const std::string token = "w-" + Padded(tokens_) + "-" + Hex4(random_);
  const std::string line = WriterLine(tokens_, tally_.kind, token);
  written_.Add(token, line);
  return line;
}

void KindRun::CalibrateWriter() {
  std::vector<double> latencies;
  for (int i = 0; i < kCalibrations; ++i) {
    const std::string line = NewWriterLine();
    const Clock::time_point go = Clock::now();
    writer_->Go(line);
    latencies.push_back(Ms(writer_->Done() - go).count());
  }
  tally_.writer_ms = Median(latencies);
  Check("the writer's calibration");
}

void KindRun::MakeChanges() {
  for (Side& side : sides_) {
    side.pane->OpenArea();
    const std::optional<RegionSpan> span = FindRegion(lines_, side.pane->owner());
    if (!span) throw std::runtime_error("the list has no region of " + side.pane->owner());
    const std::vector<std::string> region = RegionLines(lines_, *span);
    ++tokens_;
    side.change = PlanChange(region, side.pane->owner() + "-" + Padded(tokens_) + "-" + Hex4(random_), random_);
    side.expected = Applied(region, side.change);
    side.outcome = {};
  }
  for (Side& side : sides_) side.pane->Apply(side.change, lines_);
}

void KindRun::CalibrateSave(Side& side, std::vector<double>& saves, std::vector<double>& menus) {
  // By its bytes: a list written in place keeps its size for an Alter, and a shared file
  // system may keep times to the second.
  const std::string before = testing::ReadFileBytes(side.list);
  const Clock::time_point esc = Clock::now();
  side.pane->SendEsc();
  const Clock::time_point deadline = esc + std::chrono::seconds(10);
  while (testing::ReadFileBytes(side.list) == before) {
    if (Clock::now() >= deadline) throw std::runtime_error("the list does not change on Esc");
  }
  saves.push_back(Ms(Clock::now() - esc).count());
  side.outcome = side.pane->AwaitSaved();
  menus.push_back(Ms(Clock::now() - esc).count());
}

double KindRun::PickInstant() {
  const double save = tally_.save_ms, menu = std::max(tally_.menu_ms, save + kAfterAimMs);
  const auto uniform = [this](double from, double to) {
    return std::uniform_real_distribution<double>(from, to)(random_);
  };
  switch (random_() % 4) {
    case 0:
      return uniform(-kOutsideMs, std::max(-kOutsideMs, save - tally_.aim_ms));
    case 1:
      return uniform(save + kAfterAimMs, menu + kOutsideMs);
    default:
      return uniform(save - tally_.aim_ms, save + kAfterAimMs);
  }
}

void KindRun::Count(double write_ms) {
  int& bucket = write_ms < 0                                ? tally_.before
                : write_ms < tally_.save_ms - tally_.aim_ms ? tally_.early
                : write_ms <= tally_.save_ms + kAfterAimMs  ? tally_.around
                                                            : tally_.after;
  ++bucket;
}

void KindRun::Race(int number) {
  MakeChanges();
  const double instant = PickInstant();
  const bool second_quaylot = sides_.size() == 2;
  const double lead = second_quaylot ? second_save_ms_ : tally_.writer_ms;
  const std::string line = second_quaylot ? "" : NewWriterLine();

  // The writer may have to start well before the Esc: the second Quaylot takes as long
  // as a save to write.
  const Clock::time_point esc =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(Ms(3 + std::max(0.0, lead - instant)));
  const Clock::time_point go = esc + std::chrono::duration_cast<Clock::duration>(Ms(instant - lead));
  std::future<void> first = std::async(std::launch::async, [&] {
    std::this_thread::sleep_until(esc);
    sides_[0].pane->SendEsc();
  });
  std::this_thread::sleep_until(go);
  const Clock::time_point went = Clock::now();
  // The writer's answer is read as it comes: a shell writer's instant is when it says so.
  std::future<Clock::time_point> done;
  if (second_quaylot) {
    sides_[1].pane->SendEsc();
  } else {
    writer_->Go(line);
    done = std::async(std::launch::async, [this] { return writer_->Done(); });
  }
  first.get();

  // Both Quaylots are watched at once: a notice of one may come and go while the other
  // still saves.
  std::future<SaveOutcome> second;
  if (second_quaylot) second = std::async(std::launch::async, [this] { return sides_[1].pane->AwaitSaved(); });
  sides_[0].outcome = sides_[0].pane->AwaitSaved();
  if (second_quaylot) sides_[1].outcome = second.get();
  Clock::time_point wrote = went + std::chrono::duration_cast<Clock::duration>(Ms(lead));
  if (writer_) wrote = done.get();
  ++tally_.written;
  const double write_ms = Ms(wrote - esc).count();
  Count(write_ms);
  char what[160];
  std::snprintf(what, sizeof what, "race %d (%s of %s, the write %+.1f ms from the Esc, the save's at %.1f)", number,
                KindName(sides_[0].change.kind), sides_[0].pane->owner().c_str(), write_ms, tally_.save_ms);
  Check(what);
  ++tally_.races;
}

std::vector<std::string> KindRun::ReadList(bool exact) const {
  // Through two mounts of a shared file system: once both show the same, so that a cache
  // that has not caught up yet is not taken for a lost line. A list that reads empty
  // (a replaced file on a network file system) is read again: the list is never empty.
  const std::string list = ListPath(root_), theirs = ListPath(writer_root_);
  const Clock::time_point deadline = Clock::now() + kVisibleWait;
  for (;;) {
    const std::string bytes = testing::ReadFileBytes(list);
    const std::string other = theirs == list ? bytes : testing::ReadFileBytes(theirs);
    // While a writer there holds the list open and has written to it, MooseFS's client
    // on the writers' node counts the file as long as that writer's own writes took it,
    // a shorter file shows there with NUL bytes at its end until the writer closes it
    // (tools/cluster/FINDINGS.md); its appends still go to the true end.
    const bool longer_there = !exact && other.size() > bytes.size() && other.starts_with(bytes) &&
                              other.find_first_not_of('\0', bytes.size()) == std::string::npos;
    if (!bytes.empty() && (bytes == other || longer_there)) return ReadListLines(list);
    if (Clock::now() >= deadline) {
      std::size_t at = 0;
      while (at < bytes.size() && at < other.size() && bytes[at] == other[at]) ++at;
      throw std::runtime_error("the list reads empty, or differently through the two mounts (" +
                               std::to_string(bytes.size()) + " and " + std::to_string(other.size()) +
                               " bytes, the first difference at byte " + std::to_string(at) + ")");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void KindRun::Check(const std::string& what) {
  const std::vector<std::string> lines = ReadList();
  Findings findings;
  written_.Check(lines, findings);
  for (Side& side : sides_) {
    side.check->Check(lines, side.expected, side.outcome, findings);
    tally_.retries += side.outcome.retries;
  }
  tally_.lost += findings.lost;
  tally_.crossed += findings.crossed;
  tally_.undone += findings.undone;
  tally_.clashes += findings.clashes;
  tally_.rescued += findings.rescued;
  tally_.rescue_faults += findings.rescue_faults;
  for (const std::string& note : findings.notes) Report(what + ": " + note);
  if (findings.notes.empty()) Log(what + ": ok");
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (!written_.IsCrossed(line)) kept.push_back(line);
  }
  if (const std::string damage = FixedLinesDamage(kept); !damage.empty()) {
    throw std::runtime_error(what + ": the list is broken: " + damage);
  }
  lines_ = lines;
  if (lines_.size() > kPruneAt) {
    PruneWriterLines(ListPath(root_));
    lines_ = ReadList();
    written_.Clear();
  }
}

KindTally KindRun::Run() {
  const Clock::time_point start = Clock::now();
  try {
    SetUp();
    if (writer_) CalibrateWriter();
    std::vector<double> saves, menus;
    for (std::size_t s = 0; s < sides_.size(); ++s) {
      std::vector<double> side_saves, side_menus;
      for (int i = 0; i < kCalibrations; ++i) {
        MakeChanges();
        // Only this side saves; the other's change stays for its own turn.
        CalibrateSave(sides_[s], side_saves, side_menus);
        for (std::size_t other = 0; other < sides_.size(); ++other) {
          if (other == s) continue;
          sides_[other].pane->SendEsc();
          sides_[other].outcome = sides_[other].pane->AwaitSaved();
        }
        Check("the save's calibration");
      }
      if (s == 0)
        saves = side_saves, menus = side_menus;
      else
        second_save_ms_ = Median(side_saves);
    }
    tally_.save_ms = Median(saves);
    tally_.menu_ms = Median(menus);
    // The spread without the fastest and the slowest save: one save slowed by another
    // program on the machine does not widen the aim.
    std::sort(saves.begin(), saves.end());
    tally_.aim_ms = std::max(kFewestAimMs, 2 * (saves[saves.size() - 2] - saves[1]));
    char timing[200];
    std::snprintf(timing, sizeof timing,
                  "the list changes on disk %.1f to %.1f ms after the Esc, the directory menu shows at %.1f ms, "
                  "the writer writes %.2f ms after its start",
                  saves.front(), saves.back(), tally_.menu_ms, writer_ ? tally_.writer_ms : second_save_ms_);
    Log(timing);
    for (int race = 1; race <= options_.races && !g_stop; ++race) Race(race);
    for (Side& side : sides_) {
      if (const int status = side.pane->Quit(); status != 0) {
        throw std::runtime_error("quaylot " + side.pane->owner() + " ended with " + std::to_string(status));
      }
    }
    if (writer_) {
      writer_->Finish();
      // With the writer gone, nothing holds the list open: both mounts show the same.
      if (ReadList(true) != lines_) throw std::runtime_error("the list changed when the writer ended");
    }
  } catch (const std::exception& error) {
    tally_.error = error.what();
  }
  tally_.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return tally_;
}

}  // namespace

KindTally RunKind(const RaceOptions& options, const std::string& kind, const std::string& name) {
  KindRun run(options, kind, name);
  return run.Run();
}

}  // namespace quaylot::race
