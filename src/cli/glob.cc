#include "cli/glob.h"

#include <algorithm>

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"

namespace cli {
namespace {

// A pattern is read as chunks: a run of stars, then the text up to the next star outside
// a class. Match fits the chunks to the name left to right; a chunk after a star may start
// at any later character before the next separator. When a chunk cannot fit, the rest of
// the pattern is still read so that a malformed class is always reported.

base::Error badPattern() { return base::MakeError("syntax error in pattern"); }

struct Chunk {
  bool star = false;
  std::string_view text;
  std::string_view rest;
};

Chunk scanChunk(std::string_view pattern) {
  Chunk c;
  while (!pattern.empty() && pattern[0] == '*') {
    pattern.remove_prefix(1);
    c.star = true;
  }
  bool inClass = false;
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    if (pattern[i] == '[') {
      inClass = true;
    } else if (pattern[i] == ']') {
      inClass = false;
    } else if (pattern[i] == '*' && !inClass) {
      break;
    }
  }
  c.text = pattern.substr(0, i);
  c.rest = pattern.substr(i);
  return c;
}

// Takes one character of a class from the front of `chunk`. False when the class is
// malformed there: nothing left, a "-" or "]" where a character belongs, an invalid byte,
// or nothing after the character (the class is never closed).
bool takeClassChar(std::string_view& chunk, char32_t& r) {
  if (chunk.empty() || chunk[0] == '-' || chunk[0] == ']') return false;
  base::DecodedRune d = base::DecodeRune(chunk);
  chunk.remove_prefix(d.size);
  r = d.rune;
  return d.valid && !chunk.empty();
}

struct ChunkMatch {
  bool ok = false;         ///< the chunk matched a prefix of the text
  std::string_view rest;   ///< the text after that prefix
  bool malformed = false;  ///< the chunk itself is not a valid pattern
};

// Matches `chunk` (no stars outside classes) against the start of `s`. After the first
// mismatch it keeps reading the chunk, to check its syntax, without looking at `s`.
ChunkMatch matchChunk(std::string_view chunk, std::string_view s) {
  bool failed = false;
  while (!chunk.empty()) {
    if (!failed && s.empty()) failed = true;
    switch (chunk[0]) {
      case '[': {
        char32_t r = 0;
        if (!failed) {
          base::DecodedRune d = base::DecodeRune(s);
          r = d.rune;
          s.remove_prefix(d.size);
        }
        chunk.remove_prefix(1);
        bool negated = false;
        if (!chunk.empty() && chunk[0] == '^') {
          negated = true;
          chunk.remove_prefix(1);
        }
        bool match = false;
        int ranges = 0;
        for (;;) {
          if (!chunk.empty() && chunk[0] == ']' && ranges > 0) {
            chunk.remove_prefix(1);
            break;
          }
          char32_t lo = 0;
          if (!takeClassChar(chunk, lo)) return ChunkMatch{false, {}, true};
          char32_t hi = lo;
          if (chunk[0] == '-') {
            chunk.remove_prefix(1);
            if (!takeClassChar(chunk, hi)) return ChunkMatch{false, {}, true};
          }
          if (lo <= r && r <= hi) match = true;
          ++ranges;
        }
        if (match == negated) failed = true;
        break;
      }
      case '?':
        if (!failed) {
          if (base::IsPathSeparator(s[0])) failed = true;
          s.remove_prefix(base::DecodeRune(s).size);
        }
        chunk.remove_prefix(1);
        break;
      default:
        if (!failed) {
          if (chunk[0] != s[0]) failed = true;
          s.remove_prefix(1);
        }
        chunk.remove_prefix(1);
        break;
    }
  }
  if (failed) return ChunkMatch{};
  return ChunkMatch{true, s, false};
}

bool hasMeta(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

// The folder part of a split pattern as a path to list: "" is ".", a root ("/", "C:\")
// stays, "C:" becomes "C:.", otherwise the trailing separator goes. `prefixLen` is the
// length of the volume (and root) that takes no part in matching.
std::string globFolder(std::string_view dir, std::size_t& prefixLen) {
  std::size_t volLen = base::VolumeNameLength(dir);
  if (dir.empty()) {
    prefixLen = 0;
    return ".";
  }
  if (volLen + 1 == dir.size() && base::IsPathSeparator(dir.back())) {
    prefixLen = volLen + 1;
    return std::string(dir);
  }
  if (volLen == dir.size() && dir.size() == 2) {
    prefixLen = volLen;
    return std::string(dir) + ".";
  }
  prefixLen = std::min(volLen, dir.size() - 1);
  return std::string(dir.substr(0, dir.size() - 1));
}

// Appends to `out` the entries of the folder `dir` whose names match `pattern`. A path that
// is no readable folder contributes nothing.
base::Result<void> globIn(const std::string& dir, std::string_view pattern, std::vector<std::string>& out) {
  auto st = base::Stat(dir);
  if (!st || st->type != base::FileType::kDirectory) return {};
  auto entries = base::ReadDir(dir);
  if (!entries) return {};
  for (const base::DirEntry& e : *entries) {
    auto matched = Match(pattern, e.name);
    if (!matched) return std::unexpected(matched.error());
    if (*matched) out.push_back(base::Join(dir, e.name));
  }
  return {};
}

}  // namespace

base::Result<bool> Match(std::string_view pattern, std::string_view name) {
  while (!pattern.empty()) {
    Chunk chunk = scanChunk(pattern);
    pattern = chunk.rest;
    if (chunk.star && chunk.text.empty()) {
      // A trailing star takes the rest of the name unless a separator is in it.
      return std::none_of(name.begin(), name.end(), base::IsPathSeparator);
    }
    ChunkMatch m = matchChunk(chunk.text, name);
    // The last chunk must use up the name; an earlier one may leave text for the next.
    if (m.ok && (m.rest.empty() || !pattern.empty())) {
      name = m.rest;
      continue;
    }
    if (m.malformed) return std::unexpected(badPattern());
    if (chunk.star) {
      bool moved = false;
      for (std::size_t i = 0; i < name.size() && !base::IsPathSeparator(name[i]); ++i) {
        ChunkMatch t = matchChunk(chunk.text, name.substr(i + 1));
        if (t.ok) {
          if (pattern.empty() && !t.rest.empty()) continue;
          name = t.rest;
          moved = true;
          break;
        }
        if (t.malformed) return std::unexpected(badPattern());
      }
      if (moved) continue;
    }
    while (!pattern.empty()) {
      Chunk next = scanChunk(pattern);
      pattern = next.rest;
      if (matchChunk(next.text, "").malformed) return std::unexpected(badPattern());
    }
    return false;
  }
  return name.empty();
}

base::Result<std::vector<std::string>> Glob(std::string_view pattern) {
  if (auto wellFormed = Match(pattern, ""); !wellFormed) return std::unexpected(wellFormed.error());

  std::vector<std::string> matches;
  if (!hasMeta(pattern)) {
    if (base::Lstat(std::string(pattern))) matches.emplace_back(pattern);
    return matches;
  }

  base::SplitPath parts = base::Split(pattern);
  std::size_t prefixLen = 0;
  std::string dir = globFolder(parts.dir, prefixLen);
  if (!hasMeta(std::string_view(dir).substr(prefixLen))) {
    if (auto r = globIn(dir, parts.file, matches); !r) return std::unexpected(r.error());
    return matches;
  }
  if (dir == pattern) return std::unexpected(badPattern());  // would never get shorter

  // Wildcards in the folder part too: find the matching folders first, then look in each.
  auto dirs = Glob(dir);
  if (!dirs) return dirs;
  for (const std::string& d : *dirs) {
    if (auto r = globIn(d, parts.file, matches); !r) return std::unexpected(r.error());
  }
  return matches;
}

}  // namespace cli
