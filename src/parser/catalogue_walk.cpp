// The structural walk of a nested catalogue: a grammar loop over an explicit stack of open
// containers (no recursion, so no depth can overflow the machine's stack), tracking lines in
// the whitespace between tokens, where alone JSON lets a newline stand.
#include "parser/catalogue_walk.h"

#include <bit>
#include <cstring>
#include <utility>

#include "core/unescape.h"
#include "core/vectors.h"

namespace korvath::parser {

// --- DecodedTexts

struct DecodedTexts::Chunk {
  Chunk* previous;
  std::size_t size;
  [[nodiscard]] char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
};

DecodedTexts::DecodedTexts(DecodedTexts&& other) noexcept
    : chunks_(std::exchange(other.chunks_, nullptr)), used_(std::exchange(other.used_, 0)) {}

DecodedTexts& DecodedTexts::operator=(DecodedTexts&& other) noexcept {
  std::swap(chunks_, other.chunks_);
  std::swap(used_, other.used_);
  return *this;
}

DecodedTexts::~DecodedTexts() {
  while (chunks_ != nullptr) core::free_bytes(std::exchange(chunks_, chunks_->previous));
}

char* DecodedTexts::room(std::size_t size) {
  constexpr std::size_t kChunkBytes = 64 * 1024;
  if (chunks_ == nullptr || chunks_->size - used_ < size) {
    const std::size_t bytes = size > kChunkBytes ? size : kChunkBytes;
    auto* chunk = static_cast<Chunk*>(core::allocate_bytes(sizeof(Chunk) + bytes));
    *chunk = Chunk{chunks_, bytes};
    chunks_ = chunk;
    used_ = 0;
  }
  char* room = chunks_->bytes() + used_;
  used_ += size;
  return room;
}

namespace {

// The bytes below 0x20 (which JSON refuses inside a string, a newline among them) of the
// `size` bytes at `at`, one bit per byte as the block classifier gives its masks; bytes past
// `size` (a short last block) read as spaces. Eight bytes at a time, each byte's flag exact: a
// byte whose high bit is clear is below 0x20 exactly when adding 0x60 to it leaves bit 7 clear,
// and no add carries into the next byte (0x7F + 0x60 < 0x100).
std::uint64_t control_bytes(const char* at, std::size_t size) noexcept {
  constexpr std::uint64_t kOnes = 0x0101'0101'0101'0101;
  char padded[core::kByteClassBlockSize];
  if (size < core::kByteClassBlockSize) {
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, at, size);
    at = padded;
  }
  core::PortableVectors::Equal below[core::kByteClassBlockSize / 8];
  for (std::size_t lane = 0; lane < std::size(below); ++lane) {
    std::uint64_t word;
    std::memcpy(&word, at + lane * 8, 8);
    below[lane].high_bits = ~(((word & (kOnes * 0x7F)) + kOnes * 0x60) | word) & (kOnes * 0x80);
  }
  return core::PortableVectors::movemask(below);
}

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr TokenPlace kNoKey{0, 0, 0, 0};

class Walk {
 public:
  Walk(std::string_view text, core::ClassifyBlockFn classify, CatalogueRead& out) noexcept
      : text_(text.data()), size_(text.size()), classify_(classify), out_(out) {}

  void run();

 private:
  struct Frame {
    bool object;
    std::uint32_t node;   // the container's own node
    std::uint32_t count;  // members or elements begun so far, less one
    TokenPlace key;       // what its elements take as their key
  };

  [[nodiscard]] TokenPlace place_at(std::size_t begin) const noexcept {
    return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(line_),
            static_cast<std::uint32_t>(begin - line_start_ + 1), 0};
  }

  void skip_whitespace() noexcept {
    while (pos_ < size_) {
      const char c = text_[pos_];
      if (c == ' ') {
        // Indentation comes in runs of spaces: eight at a time, up to the first other byte.
        ++pos_;
        for (std::uint64_t word; pos_ + 8 <= size_; pos_ += 8) {
          std::memcpy(&word, text_ + pos_, 8);
          if (const std::uint64_t other = word ^ 0x2020'2020'2020'2020; other != 0) {
            pos_ += static_cast<std::size_t>(std::countr_zero(other) / 8);
            break;
          }
        }
      } else if (c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '\n') {
        ++pos_;
        ++line_;
        line_start_ = pos_;
      } else {
        return;
      }
    }
  }

  // What stands at `at`, for a message: the end, a line break, a control character, or the
  // character itself between backticks.
  void describe(std::size_t at, core::String& out) const {
    if (at >= size_) {
      out += "the end of the text";
      return;
    }
    const auto c = static_cast<unsigned char>(text_[at]);
    if (c == '\n') {
      out += "a line break";
    } else if (c < 0x20 || c == 0x7F) {
      out += "a control character";
    } else {
      const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      out += '`';
      out.append(text_ + at, length < size_ - at ? length : size_ - at);
      out += '`';
    }
  }

  // Ends the walk with a syntax error at `at`.
  void fail_with(std::size_t at, core::String message) {
    // The error's line and column are those of `at`, which lies on the current line: the walk
    // never reports a byte past a newline it has not counted.
    out_.problems.push_back({ProblemKind::syntax_error, static_cast<std::uint32_t>(line_),
                             static_cast<std::uint32_t>(at - line_start_ + 1), std::move(message)});
  }

  void fail(std::size_t at, std::string_view expected) {
    core::String message("expected ");
    message += expected;
    message += ", found ";
    describe(at, message);
    fail_with(at, std::move(message));
  }

  void not_a_string(const TokenPlace& place, std::string_view found) {
    core::String message("expected a string, found ");
    message += found;
    out_.problems.push_back({ProblemKind::not_a_string, place.line, place.col, std::move(message)});
  }

  // The index of the first quote, backslash or byte below 0x20 at or after `p`, or size_.
  // Blocks are classified at multiples of 64 bytes and the last one is kept, so that the strings
  // of one block (a key and its value, most often) take one classification, and a string's
  // bytes are checked for control bytes once per block rather than once per string.
  std::size_t string_stop(std::size_t p) noexcept {
    while (p < size_) {
      const std::size_t base = p & ~(core::kByteClassBlockSize - 1);
      if (base != classified_) {
        core::ByteClasses classes;
        classify_(text_ + base, text_ + size_, classes);
        const std::size_t size = size_ - base < core::kByteClassBlockSize ? size_ - base : core::kByteClassBlockSize;
        stops_ = classes.quote | classes.backslash | control_bytes(text_ + base, size);
        classified_ = base;
      }
      if (const std::uint64_t ahead = stops_ >> (p - base); ahead != 0)
        return p + static_cast<std::size_t>(std::countr_zero(ahead));
      p = base + core::kByteClassBlockSize;
    }
    return size_;
  }

  // The four hexadecimal digits of a \u escape whose digits start at `p`, or -1 having failed.
  long read_hex4(std::size_t p) {
    long value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int digit = p + i < size_ ? hex_digit(text_[p + i]) : -1;
      if (digit < 0) {
        fail(p + i, "a hexadecimal digit");
        return -1;
      }
      value = value * 16 + digit;
    }
    return value;
  }

  // Checks the escape whose backslash is at `at`; answers the index after it, or 0 having failed.
  std::size_t check_escape(std::size_t at) {
    const char c = at + 1 < size_ ? text_[at + 1] : '\0';
    switch (c) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        return at + 2;
      case 'u':
        break;
      default:
        fail(at + 1, "an escape (one of `\"\\/bfnrtu` after the backslash)");
        return 0;
    }
    const long unit = read_hex4(at + 2);
    if (unit < 0) return 0;
    const std::string_view escape(text_ + at, 6);
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      core::String message("expected a character escape, found the lone low surrogate `");
      message += escape;
      message += '`';
      fail_with(at, std::move(message));
      return 0;
    }
    if (unit < 0xD800 || unit > 0xDBFF) return at + 6;
    if (at + 7 < size_ && text_[at + 6] == '\\' && text_[at + 7] == 'u') {
      const long low = read_hex4(at + 8);
      if (low < 0) return 0;
      if (low >= 0xDC00 && low <= 0xDFFF) return at + 12;
    }
    core::String message("expected `\\u` and a low surrogate after the high surrogate `");
    message += escape;
    message += "`, found ";
    describe(at + 6, message);
    fail_with(at, std::move(message));
    return 0;
  }

  // Reads the string token at pos_ (a quote); false having failed.
  bool read_string(TokenPlace& place, std::string_view& decoded) {
    const std::size_t begin = pos_;
    place = place_at(begin);
    bool escaped = false;
    std::size_t p = begin + 1;
    std::size_t end = 0;
    while (end == 0) {
      const std::size_t stop = string_stop(p);
      if (stop == size_ || static_cast<unsigned char>(text_[stop]) < 0x20) {
        fail(stop, "the closing quote of the string");
        return false;
      }
      if (text_[stop] == '"') {
        end = stop + 1;
      } else {
        escaped = true;
        p = check_escape(stop);
        if (p == 0) return false;
      }
    }
    place.size = static_cast<std::uint32_t>(end - begin);
    pos_ = end;
    const std::string_view raw(text_ + begin + 1, end - begin - 2);
    if (!escaped) {
      decoded = raw;
      return true;
    }
    char* room = out_.decoded.room(raw.size());
    // Every escape was checked above, and JSON's escapes decode the same here.
    const std::size_t written = core::unescape_into(raw, room).value_or(0);
    out_.decoded.give_back(raw.size() - written);
    decoded = {room, written};
    return true;
  }

  bool read_digits(std::size_t& p) {
    if (p >= size_ || text_[p] < '0' || text_[p] > '9') {
      fail(p, "a digit");
      return false;
    }
    while (p < size_ && text_[p] >= '0' && text_[p] <= '9') ++p;
    return true;
  }

  // Reads the number at pos_; false having failed.
  bool read_number() {
    std::size_t p = pos_;
    if (text_[p] == '-') ++p;
    if (p < size_ && text_[p] == '0') {
      ++p;
    } else if (!read_digits(p)) {
      return false;
    }
    if (p < size_ && text_[p] == '.' && !read_digits(++p)) return false;
    if (p < size_ && (text_[p] == 'e' || text_[p] == 'E')) {
      ++p;
      if (p < size_ && (text_[p] == '+' || text_[p] == '-')) ++p;
      if (!read_digits(p)) return false;
    }
    pos_ = p;
    return true;
  }

  // Reads `word` (true, false or null) at pos_; false having failed.
  bool read_literal(std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (pos_ + i >= size_ || text_[pos_ + i] != word[i]) {
        core::String expected("`");
        expected += word;
        expected += '`';
        fail(pos_ + i, expected);
        return false;
      }
    }
    pos_ += word.size();
    return true;
  }

  std::uint32_t add_node(std::uint32_t parent, std::uint32_t index, std::string_view name, TokenPlace key) {
    out_.nodes.push_back({parent, index, name, key});
    return static_cast<std::uint32_t>(out_.nodes.size() - 1);
  }

  // Reads a member's name and colon at pos_ and answers its node, or kNoNode having failed.
  std::uint32_t read_member(bool first) {
    skip_whitespace();
    if (pos_ >= size_ || text_[pos_] != '"') {
      fail(pos_, first ? "a member name or `}`" : "a member name");
      return kNoNode;
    }
    TokenPlace key;
    std::string_view name;
    if (!read_string(key, name)) return kNoNode;
    skip_whitespace();
    if (pos_ >= size_ || text_[pos_] != ':') {
      fail(pos_, "`:`");
      return kNoNode;
    }
    ++pos_;
    return add_node(stack_.back().node, PathNode::kMemberSegment, name, key);
  }

  [[nodiscard]] TokenPlace key_of(std::uint32_t node) const noexcept {
    return node == kNoNode ? kNoKey : out_.nodes[node].key;
  }

  const char* text_;
  std::size_t size_;
  core::ClassifyBlockFn classify_;
  CatalogueRead& out_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
  core::Vector<Frame> stack_;
  // The block classified last (its first byte's index) and its stops; none yet.
  std::size_t classified_ = ~std::size_t{0};
  std::uint64_t stops_ = 0;
};

void Walk::run() {
  if (size_ >= 3 && std::memcmp(text_, "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  std::uint32_t node = kNoNode;  // the node whose value is read next
  std::string_view expected_value = "a value";
  for (;;) {
    skip_whitespace();
    const char c = pos_ < size_ ? text_[pos_] : '\0';
    const TokenPlace token = place_at(pos_);
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      ++pos_;
      skip_whitespace();
      if (pos_ < size_ && text_[pos_] == (object ? '}' : ']')) {
        ++pos_;
        if (!stack_.empty()) not_a_string(token, object ? "an empty object" : "an empty array");
      } else {
        stack_.push_back({object, node, 0, key_of(node)});
        if (object) {
          node = read_member(true);
          if (node == kNoNode) return;
        } else {
          node = add_node(stack_.back().node, 0, {}, stack_.back().key);
          expected_value = "a value or `]`";
        }
        continue;
      }
    } else if (c == '"') {
      CatalogueItem item{node, {}, {}, {}};
      if (!read_string(item.value_token, item.value)) return;
      const TokenPlace key = key_of(node);
      item.key_token = key.size != 0 ? key : item.value_token;
      out_.entries.push_back(item);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (!read_number()) return;
      not_a_string(token, "a number");
    } else if (c == 't' || c == 'f') {
      if (!read_literal(c == 't' ? "true" : "false")) return;
      not_a_string(token, "a boolean");
    } else if (c == 'n') {
      if (!read_literal("null")) return;
      not_a_string(token, "null");
    } else {
      fail(pos_, expected_value);
      return;
    }
    // After a value: the next member or element, or the end of containers.
    for (;;) {
      skip_whitespace();
      if (stack_.empty()) {
        if (pos_ < size_) fail(pos_, "the end of the text");
        return;
      }
      Frame& frame = stack_.back();
      const char next = pos_ < size_ ? text_[pos_] : '\0';
      if (next == ',') {
        ++pos_;
        ++frame.count;
        break;
      }
      if (next != (frame.object ? '}' : ']')) {
        fail(pos_, frame.object ? "`,` or `}`" : "`,` or `]`");
        return;
      }
      ++pos_;
      stack_.pop_back();
    }
    const Frame& frame = stack_.back();
    if (frame.object) {
      node = read_member(false);
      if (node == kNoNode) return;
    } else {
      node = add_node(frame.node, frame.count, {}, frame.key);
    }
    expected_value = "a value";
  }
}

}  // namespace

CatalogueRead read_catalogue(std::string_view text, core::ClassifyBlockFn classify) {
  CatalogueRead read;
  // Catalogues hold an entry (and a path node) per few tens of bytes: room for that up front
  // spares most of the copies of growing.
  read.entries.reserve(text.size() / 64 + 1);
  read.nodes.reserve(text.size() / 64 + 1);
  Walk(text, classify, read).run();
  return read;
}

}  // namespace korvath::parser
