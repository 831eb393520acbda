#include "programs/lsp/document_text.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <utility>

namespace hextab::lsp {

namespace {

// About this many bytes a block: a few pages to copy on an edit, a few
// thousand blocks to total in a table of 192 MB.
constexpr std::size_t block_target = 64 * 1024;
// An edit that leaves fewer bytes than this takes the next block in too, so
// that deletions do not leave a trail of tiny blocks.
constexpr std::size_t smallest_block = block_target / 4;

// The end of the block that begins at `from`: just past the first LF from
// `block_target` bytes on, or the end of `bytes`.
std::size_t block_end(std::string_view bytes, std::size_t from) {
  if (bytes.size() - from <= block_target + block_target / 2) return bytes.size();
  const void* line_feed =
      std::memchr(bytes.data() + from + block_target, '\n', bytes.size() - from - block_target);
  if (line_feed == nullptr) return bytes.size();
  return static_cast<std::size_t>(static_cast<const char*>(line_feed) - bytes.data()) + 1;
}

// The id of the next block made, in any document.
std::atomic<std::uint64_t> next_block_id{1};

}  // namespace

DocumentText::Block::Block() : id(next_block_id++) {}

DocumentText::DocumentText(std::string text) {
  auto owner = std::make_shared<const std::string>(std::move(text));
  build(owner, *owner);
}

DocumentText::DocumentText(std::shared_ptr<const void> owner, std::string_view bytes) {
  build(owner, bytes);
}

void DocumentText::build(const std::shared_ptr<const void>& owner, std::string_view bytes) {
  cut_into_blocks(bytes, owner, blocks_);
  if (blocks_.empty()) blocks_.emplace_back();  // an empty text
  block_begin_.assign(blocks_.size() + 1, 0);
  line_ends_before_.assign(blocks_.size() + 1, 0);
  total_from(0);
}

void DocumentText::cut_into_blocks(std::string_view bytes, const std::shared_ptr<const void>& owner,
                                   std::vector<Block>& blocks) {
  for (std::size_t from = 0; from < bytes.size();) {
    const std::size_t to = block_end(bytes, from);
    Block block;
    if (owner) {
      block.owner = owner;
      block.viewed = bytes.substr(from, to - from);
    } else {
      block.own.assign(bytes.substr(from, to - from));
    }
    index_lines(block);
    blocks.push_back(std::move(block));
    from = to;
  }
}

void DocumentText::index_lines(Block& block) {
  const std::string_view bytes = block.bytes();
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::vector<std::uint32_t>& starts = block.line_starts;
  starts.clear();
  if (std::memchr(data, '\r', size) == nullptr) {
    // LF alone, the usual case: memchr finds each.
    for (const char* at = data; at != data + size;) {
      const void* line_feed = std::memchr(at, '\n', static_cast<std::size_t>(data + size - at));
      if (line_feed == nullptr) break;
      at = static_cast<const char*>(line_feed) + 1;
      starts.push_back(static_cast<std::uint32_t>(at - data));
    }
    return;
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;  // CR LF: one line end
    if (data[i] == '\n' || data[i] == '\r') starts.push_back(static_cast<std::uint32_t>(i + 1));
  }
}

void DocumentText::total_from(std::size_t first_block) {
  for (std::size_t b = first_block; b < blocks_.size(); ++b) {
    block_begin_[b + 1] = block_begin_[b] + blocks_[b].bytes().size();
    line_ends_before_[b + 1] = line_ends_before_[b] + blocks_[b].line_starts.size();
  }
}

std::size_t DocumentText::block_of_offset(std::size_t offset) const {
  // The last block that begins at or before `offset`: only an empty text
  // has an empty block, so blocks begin at increasing offsets.
  const auto after = std::upper_bound(block_begin_.begin(), block_begin_.end() - 1, offset);
  return static_cast<std::size_t>(after - block_begin_.begin()) - 1;
}

std::size_t DocumentText::block_of_line(std::size_t line) const {
  // Every block but the last ends with a line end, so the lines that begin
  // in each are at increasing numbers.
  const auto after = std::upper_bound(line_ends_before_.begin(), line_ends_before_.end() - 1, line);
  return static_cast<std::size_t>(after - line_ends_before_.begin()) - 1;
}

DocumentText::Line DocumentText::line(std::size_t number) const {
  assert(number < line_count());
  const std::size_t b = block_of_line(number);
  const Block& block = blocks_[b];
  const std::string_view bytes = block.bytes();
  const std::size_t local = number - line_ends_before_[b];
  const std::size_t begin = local == 0 ? 0 : block.line_starts[local - 1];
  std::size_t end = bytes.size();
  std::size_t content_end = end;
  if (local < block.line_starts.size()) {
    end = block.line_starts[local];
    const bool crlf = bytes[end - 1] == '\n' && end - begin >= 2 && bytes[end - 2] == '\r';
    content_end = end - (crlf ? 2 : 1);
  }
  const std::size_t block_start = block_begin_[b];
  return {block_start + begin, block_start + content_end, block_start + end};
}

std::string_view DocumentText::line_text(std::size_t number) const {
  const Line found = line(number);
  const std::size_t b = block_of_offset(found.begin);
  return blocks_[b].bytes().substr(found.begin - block_begin_[b], found.content_end - found.begin);
}

std::size_t DocumentText::line_of(std::size_t offset) const {
  assert(offset <= size());
  const std::size_t b = block_of_offset(offset);
  const std::vector<std::uint32_t>& starts = blocks_[b].line_starts;
  const auto local = static_cast<std::uint32_t>(offset - block_begin_[b]);
  const auto after = std::upper_bound(starts.begin(), starts.end(), local);
  return line_ends_before_[b] + static_cast<std::size_t>(after - starts.begin());
}

std::size_t DocumentText::offset_of(Position position, PositionEncoding encoding) const {
  if (position.line >= line_count()) return size();
  const Line found = line(position.line);
  return found.begin + byte_of_units(line_text(position.line), position.character, encoding);
}

Position DocumentText::position_of(std::size_t offset, PositionEncoding encoding) const {
  const std::size_t number = line_of(offset);
  const Line found = line(number);
  return {static_cast<std::uint32_t>(number),
          units_of_bytes(line_text(number), offset - found.begin, encoding)};
}

void DocumentText::replace(std::size_t begin, std::size_t end, std::string_view text) {
  assert(begin <= end && end <= size());
  // The blocks that hold `begin` and `end`; at a block's start, `end` takes
  // that block in as well, so that a CR at the end of `text` meets the LF
  // that may follow it in one block.
  const std::size_t first = block_of_offset(begin);
  std::size_t last = block_of_offset(end);
  std::string content;
  const std::string_view head = blocks_[first].bytes().substr(0, begin - block_begin_[first]);
  const std::string_view tail = blocks_[last].bytes().substr(end - block_begin_[last]);
  content.reserve(head.size() + text.size() + tail.size());
  content.append(head).append(text).append(tail);
  while (content.size() < smallest_block && last + 1 < blocks_.size()) {
    content.append(blocks_[++last].bytes());
  }

  std::vector<Block> rebuilt;
  cut_into_blocks(content, nullptr, rebuilt);
  if (rebuilt.empty() && blocks_.size() == last - first + 1) rebuilt.emplace_back();
  const auto at = blocks_.begin() + static_cast<std::ptrdiff_t>(first);
  blocks_.erase(at, blocks_.begin() + static_cast<std::ptrdiff_t>(last + 1));
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                 std::make_move_iterator(rebuilt.begin()), std::make_move_iterator(rebuilt.end()));
  block_begin_.resize(blocks_.size() + 1);
  line_ends_before_.resize(blocks_.size() + 1);
  total_from(first);
}

std::string DocumentText::substr(std::size_t begin, std::size_t end) const {
  assert(begin <= end && end <= size());
  std::string bytes;
  bytes.reserve(end - begin);
  for (std::size_t b = block_of_offset(begin); b < blocks_.size() && block_begin_[b] < end; ++b) {
    const std::string_view block = blocks_[b].bytes();
    const std::size_t from = begin > block_begin_[b] ? begin - block_begin_[b] : 0;
    const std::size_t to = std::min(block.size(), end - block_begin_[b]);
    bytes.append(block.substr(from, to - from));
  }
  return bytes;
}

}  // namespace hextab::lsp
