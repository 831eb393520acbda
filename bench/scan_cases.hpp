// What the scanner benchmarks run: input classes made from a fixed seed, so
// that runs compare, and the scanner paths of this build and processor.
// Shared by the Google Benchmark program and the plain timing main.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "table/read/scanner/scanner_internal.hpp"

namespace hextab::bench {

using Text = std::vector<std::uint8_t>;

inline constexpr std::size_t text_size = std::size_t{2} << 20;  // well inside L3, beyond L2
inline constexpr char digits[] = "0123456789ABCDEF";

// Repeats lines made by `line` until the text has text_size characters.
inline Text lines_of(const std::function<std::string(std::mt19937_64&)>& line) {
  std::mt19937_64 random(20261221);
  Text text;
  text.reserve(text_size + 256);
  while (text.size() < text_size) {
    const std::string next = line(random);
    text.insert(text.end(), next.begin(), next.end());
  }
  text.resize(text_size);
  return text;
}

inline std::string pairs_line(std::mt19937_64& random, int pairs, const std::string& line_end) {
  std::string line;
  for (int k = 0; k < pairs; ++k) {
    const auto value = random();
    line += digits[value & 15];
    line += digits[(value >> 4) & 15];
    line += k + 1 < pairs ? std::string(" ") : line_end;
  }
  return line;
}

// Characters drawn uniformly from `alphabet`, one long stretch.
inline Text drawn_from(const std::string& alphabet) {
  std::mt19937_64 random(20261221);
  Text text(text_size);
  for (auto& c : text)
    c = static_cast<std::uint8_t>(alphabet[static_cast<std::size_t>(random() % alphabet.size())]);
  return text;
}

struct InputClass {
  const char* name;
  Text (*make)();
};

inline const InputClass input_classes[] = {
    // The tables the tool is for: 32 pairs a line.
    {"table_lf", [] { return lines_of([](auto& r) { return pairs_line(r, 32, "\n"); }); }},
    {"table_crlf", [] { return lines_of([](auto& r) { return pairs_line(r, 32, "\r\n"); }); }},
    {"table_cr_only", [] { return lines_of([](auto& r) { return pairs_line(r, 32, "\r"); }); }},
    // 64 pairs a line: 192 characters, cut into pieces of 99.
    {"long_lines", [] { return lines_of([](auto& r) { return pairs_line(r, 64, "\n"); }); }},
    {"random_bytes",
     [] {
       std::mt19937_64 random(20261221);
       Text text(text_size);
       for (auto& c : text) c = static_cast<std::uint8_t>(random());
       return text;
     }},
    // Digits, spaces and line feeds at random: runs of every length.
    {"random_table_chars", [] { return drawn_from("0123456789ABCDEF  \n"); }},
    {"digits_only", [] { return drawn_from("0123456789ABCDEF"); }},
    // Runs of 3 to 40 digits, one space apart, lines of about 90 characters.
    {"long_digit_runs",
     [] {
       return lines_of([](auto& r) {
         std::string line;
         while (line.size() < 90) {
           line.append(static_cast<std::size_t>(3 + r() % 38), digits[r() & 15]);
           line += ' ';
         }
         line.back() = '\n';
         return line;
       });
     }},
    {"separators_only", [] { return drawn_from(" \r\n"); }},
    {"spaces_only", [] { return drawn_from(" "); }},
    // A NUL in every line drops the rest of it.
    {"nul_every_line",
     [] {
       return lines_of([](auto& r) {
         std::string line = pairs_line(r, 32, "\n");
         line[static_cast<std::size_t>(r() % 95)] = '\0';
         return line;
       });
     }},
};

struct Path {
  const char* name;
  hextab::detail::ChunkScanner chunks;
};

// The path scan_text takes, then every path this processor runs, fastest first.
inline std::vector<Path> paths_here() {
  std::vector<Path> paths{{"best", hextab::detail::best_chunk_scanner()}};
  const std::vector<hextab::detail::ChunkPath> vector_paths = hextab::detail::chunk_paths();
  for (auto path = vector_paths.rbegin(); path != vector_paths.rend(); ++path) {
    if (path->runs_here) paths.push_back({path->name, path->scan});
  }
  paths.push_back({"bytewise", nullptr});
  return paths;
}

}  // namespace hextab::bench
