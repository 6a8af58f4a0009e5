// SPDX-License-Identifier: MIT
#include "board/journal_record.h"

#include <set>
#include <unordered_map>

#include "board/journal_json.h"
#include "text/text.h"

namespace quaylot {
namespace {

using json::Value;

// Indexed by JournalFile::How, so the order must match the enum: HowName picks kHowNames[2],
// "trash", for kTrash, and DecodeFile turns the place back into the value. The words stand in the
// journal itself, so changing one makes DecodeFile refuse lines written with the old word.
constexpr std::string_view kHowNames[] = {"move", "copy", "trash", "delete"};

// null says there was no line, which an empty string would not: a blank line is "" in the journal.
std::string OptionalText(const std::optional<std::string>& text) { return text ? json::Quote(*text) : "null"; }

std::string EncodeHunk(const JournalHunk& hunk) {
  return json::ObjectWriter()
      .Text("dir", hunk.dir)
      .Number("line", hunk.line)
      .Raw("before", json::TextArray(hunk.before))
      .Raw("after", json::TextArray(hunk.after))
      .Raw("above", OptionalText(hunk.above))
      .Raw("below", OptionalText(hunk.below))
      .Raw("appended", hunk.appended ? "true" : "false")
      .Done();
}

std::string EncodeFile(const JournalFile& file) {
  json::ObjectWriter writer;
  writer.Text("how", HowName(file.how)).Text("from", file.from);
  // DecodeFile asks for the same members by kind: a delete has no "to", and only a trashed file
  // has "info".
  if (file.how != JournalFile::How::kDelete) writer.Text("to", file.to);
  if (file.how == JournalFile::How::kTrash) writer.Text("info", file.info);
  return writer.Number("size", file.size).Number("mtime_ns", file.time_ns).Done();
}

template <typename T, typename F>
std::string ArrayOf(const std::vector<T>& items, F encode) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += encode(items[i]);
  }
  return out + "]";
}

// Appends to out as it goes, so after false out may hold the texts before the bad item; the
// callers here drop the whole record then.
bool Texts(const Value* value, std::vector<std::string>& out) {
  if (value == nullptr || value->kind != Value::Kind::kArray) return false;
  for (const Value& item : value->items) {
    if (item.kind != Value::Kind::kString) return false;
    out.push_back(item.text);
  }
  return true;
}

// Absent and null both count as success and leave out as it was; only another kind is an error.
bool OptionalTextOf(const Value& object, std::string_view name, std::optional<std::string>& out) {
  const Value* value = object.Find(name);
  if (value == nullptr || value->kind == Value::Kind::kNull) return true;
  if (value->kind != Value::Kind::kString) return false;
  out = value->text;
  return true;
}

std::optional<JournalHunk> DecodeHunk(const Value& value) {
  JournalHunk hunk;
  const auto dir = value.Text("dir");
  const auto line = value.Number("line");
  // The range is checked while the number is still 64 bits wide, so the cast to int below cannot
  // change it.
  if (!dir || !line || *line < 1 || *line > 1'000'000) return std::nullopt;
  hunk.dir = *dir;
  hunk.line = static_cast<int>(*line);
  if (!Texts(value.Find("before"), hunk.before) || !Texts(value.Find("after"), hunk.after)) return std::nullopt;
  if (!OptionalTextOf(value, "above", hunk.above) || !OptionalTextOf(value, "below", hunk.below)) return std::nullopt;
  if (const Value* appended = value.Find("appended"); appended != nullptr && appended->kind == Value::Kind::kBool) {
    hunk.appended = appended->boolean;
  }
  return hunk;
}

std::optional<JournalFile> DecodeFile(const Value& value) {
  JournalFile file;
  const auto how = value.Text("how");
  const auto from = value.Text("from");
  if (!how || !from) return std::nullopt;
  bool known = false;
  for (std::size_t i = 0; i < std::size(kHowNames); ++i) {
    if (*how == kHowNames[i]) {
      file.how = static_cast<JournalFile::How>(i);
      known = true;
    }
  }
  if (!known) return std::nullopt;
  file.from = *from;
  if (file.how != JournalFile::How::kDelete) {
    const auto to = value.Text("to");
    if (!to) return std::nullopt;
    file.to = *to;
  }
  if (file.how == JournalFile::How::kTrash) {
    const auto info = value.Text("info");
    if (!info) return std::nullopt;
    file.info = *info;
  }
  // Size and time may be missing; the file then reads as size -1 and time 0, the defaults of
  // JournalFile.
  file.size = value.Number("size").value_or(-1);
  file.time_ns = value.Number("mtime_ns").value_or(0);
  return file;
}

// Only the id and the act's name are required, and of an undo the id it undoes. One bad hunk or
// file refuses the whole act, so the caller never gets an act with a bad item silently dropped.
std::optional<JournalAct> DecodeAct(const Value& value) {
  JournalAct act;
  const auto id = value.Text("id");
  const auto name = value.Text("act");
  if (!id || id->empty() || !name || name->empty()) return std::nullopt;
  act.id = *id;
  act.act = *name;
  act.time = value.Text("time").value_or("");
  act.user = value.Text("user").value_or("");
  act.host = value.Text("host").value_or("");
  act.area = value.Text("area").value_or("");
  act.undoes = value.Text("undoes").value_or("");
  if (act.act == "undo" && act.undoes.empty()) return std::nullopt;
  if (const Value* names = value.Find("names"); names != nullptr && !Texts(names, act.names)) return std::nullopt;
  if (const Value* lists = value.Find("lists")) {
    if (lists->kind != Value::Kind::kArray) return std::nullopt;
    for (const Value& item : lists->items) {
      auto hunk = DecodeHunk(item);
      if (!hunk) return std::nullopt;
      act.lists.push_back(std::move(*hunk));
    }
  }
  if (const Value* files = value.Find("files")) {
    if (files->kind != Value::Kind::kArray) return std::nullopt;
    for (const Value& item : files->items) {
      auto file = DecodeFile(item);
      if (!file) return std::nullopt;
      act.files.push_back(std::move(*file));
    }
  }
  return act;
}

std::string Capitalised(std::string_view word) {
  std::string text(word);
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// The views point into text, which must outlive them. A line end closes a line rather than
// starting one: "a\nb\n" gives "a" and "b", with no empty third. A last line without its line end
// is returned too.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string_view HowName(JournalFile::How how) { return kHowNames[static_cast<std::size_t>(how)]; }

std::string EncodeAct(const JournalAct& act) {
  json::ObjectWriter writer;
  writer.Text("id", act.id)
      .Text("time", act.time)
      .Text("user", act.user)
      .Text("host", act.host)
      .Text("area", act.area)
      .Text("act", act.act);
  if (!act.undoes.empty()) writer.Text("undoes", act.undoes);
  return writer.Raw("names", json::TextArray(act.names))
      .Raw("lists", ArrayOf(act.lists, EncodeHunk))
      .Raw("files", ArrayOf(act.files, EncodeFile))
      .Done();
}

std::string EncodeDone(std::string_view id, bool failed) {
  json::ObjectWriter writer;
  writer.Text("done", id);
  if (failed) writer.Raw("failed", "true");
  return writer.Done();
}

std::optional<JournalLine> DecodeJournalLine(std::string_view line) {
  const std::optional<Value> value = json::Parse(line);
  if (!value || value->kind != Value::Kind::kObject) return std::nullopt;
  JournalLine decoded;
  // The done test comes first, so an object with a "done" text is a done mark even if it has an id
  // and an act as well.
  if (const auto done = value->Text("done")) {
    if (done->empty()) return std::nullopt;
    decoded.done = *done;
    const Value* failed = value->Find("failed");
    decoded.failed = failed != nullptr && failed->kind == Value::Kind::kBool && failed->boolean;
    return decoded;
  }
  decoded.act = DecodeAct(*value);
  if (!decoded.act) return std::nullopt;
  return decoded;
}

std::vector<JournalEntry> ReadJournal(std::string_view text) {
  std::vector<JournalEntry> entries;
  // Holds places in entries, not pointers, since entries moves its elements as it grows.
  std::unordered_map<std::string, std::size_t> by_id;
  for (const std::string_view line : Lines(text)) {
    std::optional<JournalLine> decoded = DecodeJournalLine(line);
    if (!decoded) continue;
    if (decoded->act) {
      // An id seen twice is a second writer's slip or a hand edit: the first one holds.
      if (by_id.contains(decoded->act->id)) continue;
      // Must come before the push_back: the place is the size before it, and the id is copied
      // before the act is moved away.
      by_id.emplace(decoded->act->id, entries.size());
      entries.push_back(JournalEntry{std::move(*decoded->act), false, false});
      continue;
    }
    const auto found = by_id.find(decoded->done);
    // A mark counts only after its act, so one whose act was not read, or comes further down, is
    // passed over.
    if (found == by_id.end()) continue;
    JournalEntry& entry = entries[found->second];
    if (entry.done) continue;
    entry.done = true;
    entry.failed = decoded->failed;
    // The target is marked only once the undo is done and did not fail. An undo cut short leaves
    // its act undoable, so it can be tried again.
    if (entry.act.act == "undo" && !entry.failed) {
      if (const auto target = by_id.find(entry.act.undoes); target != by_id.end()) entries[target->second].undone = true;
    }
  }
  return entries;
}

// The pointers lead into entries, which must not change or go away while they are used. An empty
// area takes every directory.
std::vector<const JournalEntry*> UndoableActs(const std::vector<JournalEntry>& entries, std::string_view area) {
  std::vector<const JournalEntry*> acts;
  const std::string wanted = UpperCase(area);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    // An act cut short is undoable: the undo takes back what of it was made.
    if (it->failed || it->undone || it->act.act == "undo") continue;
    if (!wanted.empty() && UpperCase(it->act.area) != wanted) continue;
    acts.push_back(&*it);
  }
  return acts;
}

std::optional<std::string> CutJournal(std::string_view text, std::size_t keep) {
  const std::vector<std::string_view> lines = Lines(text);
  std::vector<std::optional<JournalLine>> decoded;
  decoded.reserve(lines.size());
  std::size_t acts = 0;
  for (const std::string_view line : lines) {
    decoded.push_back(DecodeJournalLine(line));
    if (decoded.back() && decoded.back()->act) ++acts;
  }
  // With keep at 100, 200 acts are left alone; at 201 the first 101 are skipped. The gap means
  // that a rewrite comes once in many acts, not at each one.
  if (acts <= 2 * keep) return std::nullopt;
  std::set<std::string> kept;
  std::size_t skip = acts - keep;
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<JournalLine>& line = decoded[i];
    if (!line) continue;  // a cut line of an old crash has nothing to tell any more
    if (line->act) {
      if (skip > 0) {
        --skip;
        continue;
      }
      // Its id does not enter kept either, so the done mark of this undo falls to the test below.
      if (line->act->act == "undo" && !kept.contains(line->act->undoes)) continue;
      kept.insert(line->act->id);
    } else if (!kept.contains(line->done)) {
      continue;
    }
    // The line is copied byte for byte, not encoded anew, so members this code does not know stay
    // in the journal.
    out.append(lines[i]);
    out += '\n';
  }
  return out;
}

std::string ActSummary(const JournalAct& act) {
  std::string summary = Capitalised(act.act);
  if (!act.names.empty()) {
    summary += ' ' + act.names.front();
    if (act.names.size() > 1) summary += " and " + std::to_string(act.names.size() - 1) + " more";
  } else if (act.lists.size() == 1 && act.lists.front().before.size() + act.lists.front().after.size() <= 2) {
    // Reached by a single hunk of at most two lines, such as one deleted (1 + 0) or one replaced
    // by another (1 + 1); larger acts without names show the act's word alone.
    summary += " line " + std::to_string(act.lists.front().line);
  }
  return summary;
}

}  // namespace quaylot
