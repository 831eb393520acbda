// Framing: a message split across reads or several in one, headers in any
// case, garbage told apart and passed, and the end of the input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_test_support.hpp"

namespace hextab::lsp {
namespace {

using testing::ScriptedInput;

// What the reader makes of `bytes` in reads of `sizes`: each body, or
// "malformed".
std::vector<std::string> frames_of(const std::string& bytes, std::vector<std::size_t> sizes,
                                   std::size_t largest_body = MessageReader::default_largest_body) {
  ScriptedInput input(bytes, std::move(sizes));
  MessageReader reader(input, largest_body);
  std::vector<std::string> frames;
  Frame frame;
  while (reader.next(frame)) {
    frames.push_back(frame.malformed ? "malformed" : std::string(frame.body.view()));
  }
  return frames;
}

TEST(Framing, MessagesSplitAcrossReadsOrJoinedInOne) {
  const std::string bytes = framed("{\"a\":1}") + framed("[]") + framed(std::string(70000, 'x'));
  const std::vector<std::string> expected = {"{\"a\":1}", "[]", std::string(70000, 'x')};
  for (const std::size_t size : {1u, 2u, 3u, 7u, 21u, 64u, 4096u, 1u << 20}) {
    EXPECT_EQ(frames_of(bytes, {size}), expected) << "reads of " << size;
  }
  EXPECT_EQ(frames_of(bytes, {5, 1, 30000, 2}), expected);
}

TEST(Framing, HeadersInAnyCaseAndLineEnd) {
  EXPECT_EQ(frames_of("content-LENGTH:2\r\n\r\n{}", {100}), std::vector<std::string>{"{}"});
  EXPECT_EQ(frames_of("Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n"
                      "Content-Length:  2 \r\n\r\n{}",
                      {100}),
            std::vector<std::string>{"{}"});
  EXPECT_EQ(frames_of("Content-Length: 2\n\n{}", {100}), std::vector<std::string>{"{}"});
  // Blank lines between messages are passed over.
  EXPECT_EQ(frames_of("\r\n" + framed("1") + "\r\n\r\n" + framed("2"), {3}),
            (std::vector<std::string>{"1", "2"}));
}

TEST(Framing, GarbageIsMalformedAndTheNextMessageIsRead) {
  const std::string next = framed("{}");
  const std::string garbage[] = {
      "hello\r\n\r\n",                                      // no colon, no length
      "X-Other: 1\r\n\r\n",                                 // no length
      "Content-Length: abc\r\n\r\n",                        // no number
      "Content-Length: -1\r\n\r\n",                         //
      "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}x",  // two that differ: skipped by the last
      "garbage\r\nContent-Length: 4\r\n\r\n[1]x",  // a line without a colon: skipped by its length
  };
  for (const std::string& bad : garbage) {
    EXPECT_EQ(frames_of(bad + next, {1 << 20}), (std::vector<std::string>{"malformed", "{}"}))
        << ::testing::PrintToString(bad);
    EXPECT_EQ(frames_of(bad + next, {1}), (std::vector<std::string>{"malformed", "{}"}))
        << ::testing::PrintToString(bad);
  }
  // Longer than the largest body: skipped without being held.
  EXPECT_EQ(frames_of(framed(std::string(5000, 'y')) + next, {100}, 1000),
            (std::vector<std::string>{"malformed", "{}"}));
  // No header's end at all: dropped a piece at a time, never held whole.
  const auto frames = frames_of(std::string(100000, 'z') + "\r\n\r\n" + next, {4096});
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames.back(), "{}");
}

TEST(Framing, TheEndOfTheInputEndsTheReading) {
  EXPECT_TRUE(frames_of("", {10}).empty());
  EXPECT_TRUE(frames_of("Content-Length: 10\r\n\r\n{}", {10}).empty());  // inside a body
  EXPECT_TRUE(frames_of("Content-Length: 10\r\n", {10}).empty());        // inside a header
  EXPECT_EQ(frames_of(framed("{}") + "Content-Len", {3}), std::vector<std::string>{"{}"});
}

TEST(Framing, WhatIsBufferedIsTakenWithoutReading) {
  ScriptedInput input(framed("1") + framed("22") + "Content-Length: 5\r\n\r\n12", {1 << 20});
  MessageReader reader(input);
  Frame frame;
  ASSERT_TRUE(reader.next(frame));
  EXPECT_EQ(frame.body.view(), "1");
  const std::size_t reads = input.reads();
  ASSERT_TRUE(reader.next_if_buffered(frame));
  EXPECT_EQ(frame.body.view(), "22");
  EXPECT_FALSE(reader.next_if_buffered(frame));  // its body is not all here
  EXPECT_EQ(input.reads(), reads);
}

}  // namespace
}  // namespace hextab::lsp
