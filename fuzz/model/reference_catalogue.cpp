// The reference reader: one function per production of the grammar, each reading from `pos`
// and answering false at the first byte that breaks it, where the syntax error is recorded.
#include "model/reference_catalogue.h"

#include "model/reference_utf8.h"

namespace korvath::fuzz::model {

namespace {

// A production that answers false has already recorded its one syntax error, and its callers pass
// the false up without adding another. That is what keeps the syntax error single and last. A
// Reader is good for one run, which moves the result out.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {
    // Entry k holds the offset where line k + 1 begins, so "a\nb" gives 0 and 2. A newline at the
    // very end adds a start equal to the text's size, which places an error at the end on a new
    // line.
    line_starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') line_starts_.push_back(i + 1);
  }

  ModelRead run() {
    // The byte order mark is skipped but still counted: offsets run from the start of the text, so
    // a brace right after it is at column 4.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    std::vector<ModelSegment> path;
    if (value(path, nullptr, true)) {
      whitespace();
      if (pos_ != text_.size()) error(pos_);
    }
    return std::move(read_);
  }

 private:
  // The token that begins at `begin`, located by the table of line starts.
  ModelToken token(std::size_t begin, std::size_t size) const {
    std::size_t line = 0;
    while (line + 1 < line_starts_.size() && line_starts_[line + 1] <= begin) ++line;
    return {begin, line + 1, begin - line_starts_[line] + 1, size};
  }

  // The result is false in every case, so that a production can record the error and fail in one
  // return statement.
  bool error(std::size_t at) {
    const ModelToken place = token(at, 0);
    read_.problems.push_back({ModelProblemKind::syntax_error, place.line, place.col});
    return false;
  }

  // Unlike a syntax error, this does not stop the reading.
  void not_a_string(std::size_t at) {
    const ModelToken place = token(at, 0);
    read_.problems.push_back({ModelProblemKind::not_a_string, place.line, place.col});
  }

  bool at_end() const { return pos_ >= text_.size(); }
  // The zero byte returned at the end matches nothing in the grammar, so most callers can compare
  // without testing for the end first. A zero byte in the text looks the same, and is an error
  // wherever a token is expected.
  char peek() const { return at_end() ? '\0' : text_[pos_]; }

  void whitespace() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits from `pos_`, or -1 having recorded the error at the first bad one.
  long hex4() {
    long unit = 0;
    for (int i = 0; i < 4; ++i) {
      // At the end of the text there is no digit, so an escape that is cut off is reported one
      // past the last byte.
      const int digit = at_end() ? -1 : hex(peek());
      if (digit < 0) {
        error(pos_);
        return -1;
      }
      unit = unit * 16 + digit;
      ++pos_;
    }
    return unit;
  }

  // A string token at `pos_` (a quote): its decoded text and its token.
  bool string(std::string& out, ModelToken& place) {
    const std::size_t begin = pos_++;
    for (;;) {
      if (at_end()) return error(pos_);
      // Without the cast, bytes of multi-byte characters could be negative where char is signed,
      // and would be taken for control characters by the next test.
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c < 0x20) return error(pos_);
      if (c == '"') {
        ++pos_;
        place = token(begin, pos_ - begin);
        return true;
      }
      if (c != '\\') {
        out += static_cast<char>(c);
        ++pos_;
        continue;
      }
      const std::size_t backslash = pos_++;
      const char escape = peek();
      const std::string_view simple = "\"\\/bfnrt";
      // Both strings list the escapes in the same order, and the index found in one selects from
      // the other: n is at index 5, where the newline stands. An escape added to one must be added
      // to the other.
      const std::string_view means = "\"\\/\b\f\n\r\t";
      if (!at_end() && simple.find(escape) != std::string_view::npos) {
        out += means[simple.find(escape)];
        ++pos_;
        continue;
      }
      if (escape != 'u' || at_end()) return error(pos_);
      ++pos_;
      const long unit = hex4();
      if (unit < 0) return false;
      if (unit >= 0xDC00 && unit <= 0xDFFF) return error(backslash);
      if (unit < 0xD800 || unit > 0xDBFF) {
        append_utf8(out, static_cast<char32_t>(unit));
        continue;
      }
      // Near the end the view is shorter than two bytes and compares unequal, so a high surrogate
      // at the end is refused here.
      if (text_.substr(pos_, 2) != "\\u") return error(backslash);
      pos_ += 2;
      const long low = hex4();
      if (low < 0) return false;
      // `backslash` still marks the first escape of the pair, so a wrong second half is reported
      // where the pair begins.
      if (low < 0xDC00 || low > 0xDFFF) return error(backslash);
      append_utf8(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
    }
  }

  bool digits() {
    if (at_end() || peek() < '0' || peek() > '9') return error(pos_);
    while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    return true;
  }

  bool number() {
    if (peek() == '-') ++pos_;
    // A leading zero ends the integer part. For 01 this function succeeds after the 0, and the
    // caller then finds the 1 where a comma or a closer belongs.
    if (peek() == '0') {
      ++pos_;
    } else if (!digits()) {
      return false;
    }
    if (peek() == '.') {
      ++pos_;
      if (!digits()) return false;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!digits()) return false;
    }
    return true;
  }

  bool literal(std::string_view word) {
    for (const char c : word) {
      if (peek() != c) return error(pos_);
      ++pos_;
    }
    return true;
  }

  // A value at `path`, whose nearest member name is `key` (none: nullptr).
  bool value(std::vector<ModelSegment>& path, const ModelToken* key, bool top) {
    whitespace();
    const std::size_t begin = pos_;
    const char c = peek();
    if (at_end()) return error(pos_);
    if (c == '{') return object(path, top);
    if (c == '[') return array(path, key, top);
    if (c == '"') {
      ModelLeaf leaf{path, {}, {}, {}};
      if (!string(leaf.value, leaf.value_token)) return false;
      // A string outside any object has no member name, so its own token stands in.
      leaf.key_token = key != nullptr ? *key : leaf.value_token;
      read_.entries.push_back(std::move(leaf));
      return true;
    }
    bool read = false;
    if (c == '-' || (c >= '0' && c <= '9')) {
      read = number();
    } else if (c == 't') {
      read = literal("true");
    } else if (c == 'f') {
      read = literal("false");
    } else if (c == 'n') {
      read = literal("null");
    } else {
      return error(pos_);
    }
    // The problem is recorded once the token is complete, so 1. gives just the syntax error. For
    // {"a": 01} the problem at the 0 comes first and the syntax error at the 1 follows.
    if (read) not_a_string(begin);
    return read;
  }

  // What follows a member's or an element's value: a comma, the container's `closer`, or
  // anything else, which is the error.
  enum class After { comma, closed, failed };
  After after_value(char closer) {
    whitespace();
    if (peek() == ',') {
      ++pos_;
      return After::comma;
    }
    if (peek() == closer) {
      ++pos_;
      return After::closed;
    }
    error(pos_);
    return After::failed;
  }

  bool object(std::vector<ModelSegment>& path, bool top) {
    const std::size_t open = pos_++;
    whitespace();
    if (peek() == '}') {
      ++pos_;
      // A nested empty container holds no string and is reported at its opening bracket; one with
      // contents is judged by what is in it.
      if (!top) not_a_string(open);
      return true;
    }
    for (;;) {
      whitespace();
      // This also runs after a comma, so a trailing comma fails at the closing brace.
      if (peek() != '"') return error(pos_);
      std::string name;
      ModelToken key;
      if (!string(name, key)) return false;
      whitespace();
      if (peek() != ':') return error(pos_);
      ++pos_;
      path.emplace_back(name);
      const bool read = value(path, &key, false);
      // The segment is removed before the result is looked at, so the shared path is balanced on
      // failure too. Each leaf has taken its own copy.
      path.pop_back();
      if (!read) return false;
      const After after = after_value('}');
      if (after != After::comma) return after == After::closed;
    }
  }

  bool array(std::vector<ModelSegment>& path, const ModelToken* key, bool top) {
    const std::size_t open = pos_++;
    whitespace();
    if (peek() == ']') {
      ++pos_;
      if (!top) not_a_string(open);
      return true;
    }
    for (std::size_t index = 0;; ++index) {
      path.emplace_back(index);
      // The key is handed on unchanged, so elements at any depth of nested arrays carry the token
      // of the member that holds the outermost array.
      const bool read = value(path, key, false);
      path.pop_back();
      if (!read) return false;
      const After after = after_value(']');
      if (after != After::comma) return after == After::closed;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<std::size_t> line_starts_;
  ModelRead read_;
};

}  // namespace

ModelRead read_catalogue(std::string_view text) { return Reader(text).run(); }

}  // namespace korvath::fuzz::model
