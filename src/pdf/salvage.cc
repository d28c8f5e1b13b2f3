#include "pdf/salvage.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <utility>

#include <qpdf/QPDFTokenizer.hh>

namespace pdf {
namespace {

using T = QPDFTokenizer;

class Salvager {
 public:
  Salvager(QPDF& pdf, std::shared_ptr<InputSource> file) : pdf_(pdf), file_(std::move(file)) {}

  std::optional<SalvagedDictionary> run(QPDFObjGen id, qpdf_offset_t offset) {
    at_ = offset;
    T::Token number = next();
    T::Token generation = next();
    if (number.getType() != T::tt_integer || generation.getType() != T::tt_integer ||
        !next().isWord("obj") || !FitsInteger(number.getValue()) ||
        !FitsInteger(generation.getValue()) ||
        std::stoll(number.getValue()) != id.getObj() ||
        std::stoll(generation.getValue()) != id.getGen()) {
      return std::nullopt;
    }
    if (next().getType() != T::tt_dict_open) return std::nullopt;
    SalvagedDictionary out{QPDFObjectHandle::newDictionary(), {}};
    for (;;) {
      T::Token key = next();
      if (key.getType() == T::tt_dict_close) break;
      if (key.getType() != T::tt_name) return std::nullopt;
      changed_ = false;
      std::optional<QPDFObjectHandle> value = parseValue(2);
      if (!value) return std::nullopt;
      if (changed_) out.Altered.push_back(key.getValue());
      // A null value, or one left out, is no entry. (Only a direct null is seen: resolving
      // a reference here would read from the file under the tokens.)
      if (!value->isDirectNull()) out.Dictionary.replaceKey(key.getValue(), *value);
    }
    if (next().isWord("stream")) return std::nullopt;
    return out;
  }

 private:
  // The value that starts with the next token; `depth` is the nesting an array or
  // dictionary starting here would have. Nothing on a token that makes no value.
  std::optional<QPDFObjectHandle> parseValue(size_t depth) {
    T::Token t = next();
    switch (t.getType()) {
      case T::tt_integer:
        return integerOrReference(t);
      case T::tt_real:
        return QPDFObjectHandle::newReal(t.getValue());
      case T::tt_name:
        return QPDFObjectHandle::newName(t.getValue());
      case T::tt_string:
        return QPDFObjectHandle::newString(t.getValue());
      case T::tt_bool:
        return QPDFObjectHandle::newBool(t.getValue() == "true");
      case T::tt_null:
        return QPDFObjectHandle::newNull();
      case T::tt_array_open:
      case T::tt_dict_open:
        if (depth > kLibraryNesting) {
          changed_ = true;
          if (!skipNested()) return std::nullopt;
          return QPDFObjectHandle::newNull();
        }
        return t.getType() == T::tt_array_open ? parseArray(depth) : parseDictionary(depth);
      default:
        return std::nullopt;
    }
  }

  std::optional<QPDFObjectHandle> parseArray(size_t depth) {
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (;;) {
      T::Token t = next();
      if (t.getType() == T::tt_array_close) return array;
      ahead_.push_front(std::move(t));
      std::optional<QPDFObjectHandle> item = parseValue(depth + 1);
      if (!item) return std::nullopt;
      array.appendItem(*item);
    }
  }

  std::optional<QPDFObjectHandle> parseDictionary(size_t depth) {
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    for (;;) {
      T::Token key = next();
      if (key.getType() == T::tt_dict_close) return dict;
      if (key.getType() != T::tt_name) return std::nullopt;
      std::optional<QPDFObjectHandle> value = parseValue(depth + 1);
      if (!value) return std::nullopt;
      if (!value->isDirectNull()) dict.replaceKey(key.getValue(), *value);
    }
  }

  // "N G R" is a reference; any other integer stands alone (the two tokens read ahead go
  // back). An integer beyond 64 bits becomes a real of the same value; a reference with
  // such a number is null.
  QPDFObjectHandle integerOrReference(const T::Token& first) {
    T::Token generation = next();
    if (generation.getType() == T::tt_integer) {
      T::Token r = next();
      if (r.isWord("R")) {
        if (!FitsInteger(first.getValue()) || !FitsInteger(generation.getValue())) {
          changed_ = true;
          return QPDFObjectHandle::newNull();
        }
        const long long object = std::stoll(first.getValue());
        const long long gen = std::stoll(generation.getValue());
        if (object <= 0 || object > INT32_MAX || gen < 0 || gen > INT32_MAX) {
          return QPDFObjectHandle::newNull();
        }
        return pdf_.getObject(static_cast<int>(object), static_cast<int>(gen));
      }
      ahead_.push_front(std::move(r));
    }
    ahead_.push_front(std::move(generation));
    if (FitsInteger(first.getValue())) {
      return QPDFObjectHandle::newInteger(std::stoll(first.getValue()));
    }
    changed_ = true;
    return QPDFObjectHandle::newReal(first.getValue() + ".0");
  }

  // Reads past the rest of an array or dictionary whose opening was just read.
  bool skipNested() {
    size_t open = 1;
    while (open > 0) {
      T::Token t = next();
      switch (t.getType()) {
        case T::tt_array_open:
        case T::tt_dict_open:
          ++open;
          break;
        case T::tt_array_close:
        case T::tt_dict_close:
          --open;
          break;
        case T::tt_eof:
        case T::tt_bad:
          return false;
        default:
          break;
      }
    }
    return true;
  }

  T::Token next() {
    if (!ahead_.empty()) {
      T::Token t = std::move(ahead_.front());
      ahead_.pop_front();
      return t;
    }
    // The library reads from the same source whenever a reference is resolved (adding
    // one to a dictionary does that): the tokens go on from where they were.
    file_->seek(at_, SEEK_SET);
    T::Token t = tokenizer_.readToken(file_, kContext, true);
    at_ = file_->tell();
    if (!t.getErrorMessage().empty()) return T::Token(T::tt_bad, t.getValue());
    return t;
  }

  static inline const std::string kContext = "salvaged object";

  QPDF& pdf_;
  std::shared_ptr<InputSource> file_;
  QPDFTokenizer tokenizer_;
  std::deque<T::Token> ahead_;
  qpdf_offset_t at_ = 0;  ///< where the next token starts
  bool changed_ = false;
};

}  // namespace

bool FitsInteger(const std::string& digits) {
  const char* begin = digits.data();
  const char* end = begin + digits.size();
  if (begin != end && *begin == '+') ++begin;
  long long v = 0;
  auto [stop, ec] = std::from_chars(begin, end, v);
  return ec == std::errc() && stop == end;
}

std::optional<SalvagedDictionary> SalvageDictionary(QPDF& pdf,
                                                    const std::shared_ptr<InputSource>& file,
                                                    QPDFObjGen id, qpdf_offset_t offset) {
  if (!file) return std::nullopt;
  try {
    return Salvager(pdf, file).run(id, offset);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace pdf
