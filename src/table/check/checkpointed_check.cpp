#include "table/check/checkpointed_check.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "table/byte_search.hpp"
#include "table/check/text_walk.hpp"
#include "table/read/converter_stream.hpp"
#include "table/read/text_reader.hpp"

namespace hextab {
namespace {

constexpr std::size_t no_stretch = std::numeric_limits<std::size_t>::max();

// The bytes of the parts from `first` on, in order. A read never goes past
// the end of a part, so that the reader's stretch ends where the part does.
class PartBytes final : public ByteSource {
 public:
  PartBytes(std::span<const TextPart> parts, std::size_t first) : parts_(parts), part_(first) {}

  Result read(std::uint8_t* buffer, std::size_t capacity) override {
    while (part_ < parts_.size() && offset_ == parts_[part_].bytes.size()) {
      ++part_;
      offset_ = 0;
    }
    if (part_ == parts_.size()) return {};
    const std::span<const std::uint8_t> rest = parts_[part_].bytes.subspan(offset_);
    const std::size_t count = std::min(capacity, rest.size());
    std::copy_n(rest.data(), count, buffer);
    offset_ += count;
    read_ += count;
    return {count, 0};
  }

  // The last read ended part `part()`.
  bool at_part_end() const {
    return part_ < parts_.size() && offset_ == parts_[part_].bytes.size();
  }
  std::size_t part() const { return part_; }
  std::uint64_t bytes_read() const { return read_; }

 private:
  std::span<const TextPart> parts_;
  std::size_t part_;
  std::size_t offset_ = 0;
  std::uint64_t read_ = 0;
};

bool same_no_table(const NoTable& a, const NoTable& b) {
  return a.line == b.line && a.column == b.column && a.code_line == b.code_line &&
         a.mark == b.mark && a.usual_pairs == b.usual_pairs;
}

}  // namespace

std::size_t CheckpointedCheck::finding_count() const {
  std::size_t count = 0;
  for (const Stretch& stretch : stretches_) count += stretch.findings.size();
  return count;
}

std::vector<TextFinding> CheckpointedCheck::findings() const {
  std::vector<TextFinding> all;
  for_each_finding([&all](const TextFinding& finding) { all.push_back(finding); });
  return all;
}

void CheckpointedCheck::check(std::span<const TextPart> parts) {
  walked_bytes_ = 0;
  std::vector<std::uint64_t> ids(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) ids[i] = parts[i].id;
  if (checked_ && ids == ids_) return;

  // The file's shape, from its first 64 KiB, and the usual count of pairs
  // a line that every finding carries: when they changed, so may every
  // finding.
  PartBytes start(parts, 0);
  ShapeAhead ahead(start, std::size_t{16} << 10);
  const NoTable no_table = ahead.decide();
  const bool again = !checked_ || !same_no_table(no_table, no_table_);
  no_table_ = no_table;

  Takeover takeover;
  takeover.old = std::move(stretches_);
  stretches_.clear();
  if (!again) {
    const std::size_t common = std::min(ids.size(), ids_.size());
    std::size_t prefix = 0;
    while (prefix < common && ids[prefix] == ids_[prefix]) ++prefix;
    std::size_t tail = 0;
    while (tail < common - prefix && ids[ids.size() - 1 - tail] == ids_[ids_.size() - 1 - tail]) {
      ++tail;
    }
    // The stretches before the change are kept as they are; never the last,
    // which the end of the text may change.
    std::vector<Stretch>& old = takeover.old;
    std::size_t kept = 0;
    while (kept + 1 < old.size() && old[kept].first_part + old[kept].parts <= prefix) ++kept;
    for (std::size_t s = 0; s < kept; ++s) stretches_.push_back(std::move(old[s]));
    takeover.old_stretch_at.assign(ids_.size(), no_stretch);
    for (std::size_t s = kept; s < old.size(); ++s) {
      if (old[s].first_part < ids_.size()) takeover.old_stretch_at[old[s].first_part] = s;
    }
    takeover.tail_begin = ids.size() - tail;
    takeover.old_part_count = ids_.size();
    takeover.old_too_long = too_long_;
    takeover.part_count = ids.size();
  }
  ids_ = std::move(ids);
  checked_ = true;
  too_long_ = false;
  if (walk(parts, again ? nullptr : &takeover) && !takeover.to_the_end) walk(parts, nullptr);
  total();
}

bool CheckpointedCheck::take_over(Takeover& takeover, std::size_t part, const LineStart& place) {
  if (part < takeover.tail_begin) return false;
  const std::size_t old_part = part - takeover.part_count + takeover.old_part_count;
  const std::size_t first = takeover.old_stretch_at[old_part];
  std::vector<Stretch>& old = takeover.old;
  if (first == no_stretch || first + 1 >= old.size()) return false;
  // The same parts from the same kind of place: the same findings, lines
  // and line reads moved by as much as the place moved. (In a file that is
  // no table, its one finding stays at the line its NoTable names, which
  // the check found unchanged: a change of lines before that line would
  // have moved it.)
  const std::uint64_t line_delta = place.line - old[first].start.line;
  const std::uint64_t reads_delta = place.line_reads - old[first].start.line_reads;
  // And the bytes before each address line by as much as those before the
  // place moved (modulo 2^64, as it may move back).
  const std::uint64_t bytes_delta = place.data_bytes - old[first].start.data_bytes;
  // The last stretch too, which ends where the text does, unless the walk
  // ended at the limit there: moved, it must still end short of it.
  for (std::size_t s = first; s < old.size(); ++s) {
    const bool last = s + 1 == old.size();
    if (last && takeover.old_too_long) break;
    Stretch stretch = std::move(old[s]);
    stretch.end.line_reads += reads_delta;
    // The limit on line reads falls in it now: it is walked again.
    if (stretch.end.line_reads >= max_line_reads) break;
    takeover.to_the_end = last;
    stretch.first_part = stretch.first_part - takeover.old_part_count + takeover.part_count;
    stretch.start.line += line_delta;
    stretch.start.line_reads += reads_delta;
    stretch.end.line += line_delta;
    stretch.start.data_bytes += bytes_delta;
    stretch.end.data_bytes += bytes_delta;
    for (TextFinding& finding : stretch.findings) {
      finding.line += line_delta;
      if (finding.kind == FindingKind::address_line) finding.bytes_before += bytes_delta;
    }
    stretches_.push_back(std::move(stretch));
  }
  return true;
}

bool CheckpointedCheck::walk(std::span<const TextPart> parts, Takeover* takeover) {
  const bool from_start = stretches_.empty();
  Stretch current;
  if (!from_start) {
    current.first_part = stretches_.back().first_part + stretches_.back().parts;
    current.start = stretches_.back().end;
  }
  PartBytes source(parts, current.first_part);
  CheckResult counts;
  CheckResult counts_before;  // of the stretches before `current` in this walk
  KeptFindings kept(current.findings);
  // One block a walk: the stretches of the reader end at the ends of the
  // parts, where the walk may stop.
  TextReader reader(source);
  reader.note_crlf_line_ends();
  check::Explainer explainer(kept, counts);
  check::TextWalk& walk = explainer.walk();
  walk.set_no_table(no_table_);
  if (!from_start) {
    walk.resume({current.start.line, current.start.line_reads, current.start.data_bytes});
  }

  const auto close = [&](std::size_t end_part) {
    current.parts = end_part - current.first_part;
    current.warnings = counts.warnings - counts_before.warnings;
    current.notes = counts.notes - counts_before.notes;
    current.bytes_from_words = counts.bytes_from_words - counts_before.bytes_from_words;
    counts_before = counts;
    stretches_.push_back(std::move(current));
  };

  for (auto text = reader.next(); !text.empty(); text = reader.next()) {
    explainer.take(text, reader.crlf_line_ends(text));
    if (walk.limit_reached()) break;
    if (!source.at_part_end() || reader.ended_at_ctrl_z()) continue;
    const std::size_t next = source.part() + 1;
    if (next >= parts.size() || !walk.at_resumable_line_start()) continue;
    const check::TextWalk::LineStart here = walk.line_start();
    current.end = {here.line, here.line_reads, here.data_bytes};
    close(next);
    if (takeover != nullptr && take_over(*takeover, next, current.end)) {
      walked_bytes_ += source.bytes_read();
      return true;
    }
    current = Stretch{};
    current.first_part = next;
    current.start = {here.line, here.line_reads, here.data_bytes};
    kept.keep_in(current.findings);
  }

  // The end, as check_table makes it. (A UTF-16 table's finding is kept
  // without the table as stored, which TextFinding does not hold.)
  if (walk.limit_reached()) {
    too_long_ = true;
    explainer.keep_limit_line_on(reader.holding_cr(), source);
    walk.too_long();
  } else {
    if (reader.ended_at_ctrl_z()) explainer.after_ctrl_z(reader.after_ctrl_z());
    const check::Explainer::AfterCtrlZ after = explainer.what_followed_ctrl_z();
    bool followed = after == check::Explainer::AfterCtrlZ::text;
    if (after != check::Explainer::AfterCtrlZ::no_ctrl_z) {
      std::vector<std::uint8_t> buffer(std::size_t{64} << 10);
      while (!followed || explainer.wants_start() || explainer.ctrl_z_line_goes_on()) {
        const ByteSource::Result got = source.read(buffer.data(), buffer.size());
        if (got.count == 0) break;
        const std::span<const std::uint8_t> rest(buffer.data(), got.count);
        if (explainer.wants_start()) explainer.take_start(rest);
        explainer.past_ctrl_z(rest);
        followed = followed || !check::only_separators(rest);
      }
    }
    walk.finish(followed);
  }
  const check::TextWalk::LineStart end = walk.line_start();
  current.end = {end.line, end.line_reads, end.data_bytes};
  close(parts.size());
  walked_bytes_ += source.bytes_read();
  return false;
}

void CheckpointedCheck::total() {
  result_ = {};
  for (const Stretch& stretch : stretches_) {
    result_.warnings += stretch.warnings;
    result_.notes += stretch.notes;
    result_.bytes_from_words += stretch.bytes_from_words;
  }
  result_.too_long = too_long_;
  result_.bytes = too_long_ ? 0 : result_.bytes_from_words;
}

CheckpointedCheck::LinePlace CheckpointedCheck::place_of_line(std::span<const TextPart> parts,
                                                              std::uint64_t line) const {
  return place_of_line(parts, line, LinePlace{});
}

CheckpointedCheck::LinePlace CheckpointedCheck::place_of_line(std::span<const TextPart> parts,
                                                              std::uint64_t line,
                                                              LinePlace after) const {
  // The last stretch that begins at or before the line.
  const auto stretch = std::upper_bound(
      stretches_.begin(), stretches_.end(), line,
      [](std::uint64_t wanted, const Stretch& each) { return wanted < each.start.line; });
  LinePlace place;
  if (stretch != stretches_.begin()) {
    const Stretch& found = *(stretch - 1);
    place = {found.start.line, found.first_part, 0};
  } else {
    place = {1, 0, 0};
  }
  if (after.line != 0 && after.line <= line && after.line >= place.line) place = after;
  while (place.line < line && place.part < parts.size()) {
    const std::span<const std::uint8_t> bytes = parts[place.part].bytes;
    const std::uint8_t* begin = bytes.data() + place.offset;
    const std::uint8_t* end = bytes.data() + bytes.size();
    const std::uint8_t* line_feed = find_byte(begin, end, '\n');
    if (line_feed == end) {
      if (place.part + 1 == parts.size()) {
        place.offset = bytes.size();
        return place;
      }
      ++place.part;
      place.offset = 0;
      continue;
    }
    place.offset = static_cast<std::size_t>(line_feed + 1 - bytes.data());
    ++place.line;
  }
  if (place.part == parts.size()) {  // no parts at all, or past them
    place = {line, parts.empty() ? 0 : parts.size() - 1,
             parts.empty() ? 0 : parts.back().bytes.size()};
  }
  return place;
}

std::uint64_t CheckpointedCheck::line_at(std::span<const TextPart> parts, std::size_t part,
                                         std::size_t offset) const {
  // From the start of the last stretch that begins at or before the part.
  const auto stretch = std::upper_bound(
      stretches_.begin(), stretches_.end(), part,
      [](std::size_t wanted, const Stretch& each) { return wanted < each.first_part; });
  std::uint64_t line = 1;
  std::size_t from = 0;
  if (stretch != stretches_.begin()) {
    line = (stretch - 1)->start.line;
    from = (stretch - 1)->first_part;
  }
  const auto line_feeds = [](std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  };
  for (std::size_t p = from; p < part && p < parts.size(); ++p) line += line_feeds(parts[p].bytes);
  if (part < parts.size()) {
    line += line_feeds(parts[part].bytes.first(std::min(offset, parts[part].bytes.size())));
  }
  return line;
}

}  // namespace hextab
