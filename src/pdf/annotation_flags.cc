/*
 * Reads an annotation's flags straight from the file's tokens, without building the object. The
 * entry point finds the object's offset, then the skimmer checks the object header, walks the
 * dictionary key by key and insists on endobj. Tokens that are in doubt are turned into bad ones,
 * which no check accepts, so trouble ends as an empty result. All steps share the file's read
 * position, so a look ahead that finds no reference must seek back.
 */
#include "pdf/annotation_flags.h"

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include <qpdf/QUtil.hh>

#include "pdf/salvage.h"

namespace pdf {
namespace {

using T = QPDFTokenizer;

class FlagsSkimmer {
 public:
  FlagsSkimmer(const std::shared_ptr<InputSource>& file, QPDFTokenizer& tokenizer)
      : file_(file), tokenizer_(tokenizer) {}

  // Leaves the file wherever reading stopped; the position is set here at the start and not
  // restored.
  std::optional<int> read(QPDFObjGen id, qpdf_offset_t offset) {
    file_->seek(offset, SEEK_SET);
    T::Token object = next();
    T::Token generation = next();
    // The next() calls run left to right and consume the header in order. Comparing both numbers
    // with `id` catches a table entry that points at another object.
    if (object.getType() != T::tt_integer || generation.getType() != T::tt_integer ||
        !next().isWord("obj") || QUtil::string_to_ll(object.getValue().c_str()) != id.getObj() ||
        QUtil::string_to_ll(generation.getValue().c_str()) != id.getGen()) {
      return std::nullopt;
    }
    if (next().getType() != T::tt_dict_open) return std::nullopt;
    std::optional<long long> flags;
    std::vector<std::string> keys;
    for (;;) {
      T::Token key = next();
      if (key.getType() == T::tt_dict_close) break;
      if (key.getType() != T::tt_name) return std::nullopt;
      // Any repeated key ends the skim, not just /F.
      for (const std::string& k : keys) {
        if (k == key.getValue()) return std::nullopt;
      }
      keys.push_back(key.getValue());
      if (key.getValue() != "/F") {
        if (!skipValue()) return std::nullopt;
        continue;
      }
      T::Token value = next();
      if (value.getType() != T::tt_integer) return std::nullopt;
      // "F G R" would make it a reference.
      const qpdf_offset_t after = file_->tell();
      if (next().getType() == T::tt_integer && next().isWord("R")) return std::nullopt;
      file_->seek(after, SEEK_SET);
      flags = QUtil::string_to_ll(value.getValue().c_str());
      // Checked before the cast: 4294967300 would otherwise narrow to 4.
      if (*flags < INT_MIN || *flags > INT_MAX) return std::nullopt;
    }
    // A stream, or anything else before endobj, is for the library to judge.
    if (!next().isWord("endobj")) return std::nullopt;
    return static_cast<int>(flags.value_or(0));
  }

 private:
  // Reads past one value: a simple object, a reference or a whole array or dictionary.
  bool skipValue() {
    // Brackets still open, innermost last. The value ends when this is empty, which for a simple
    // value is after one pass.
    std::vector<T::token_type_e> open;
    do {
      T::Token t = next();
      switch (t.getType()) {
        case T::tt_array_open:
        case T::tt_dict_open:
          // The 2 counts the bracket being opened and the annotation's own dictionary around it.
          if (open.size() + 2 > kLibraryNesting) return false;
          open.push_back(t.getType());
          break;
        case T::tt_array_close:
          if (open.empty() || open.back() != T::tt_array_open) return false;
          open.pop_back();
          break;
        case T::tt_dict_close:
          if (open.empty() || open.back() != T::tt_dict_open) return false;
          open.pop_back();
          break;
        case T::tt_integer: {
          // Inside a container the numbers of a reference can pass one by one, and its R is
          // accepted below as a word.
          if (!open.empty()) break;
          // A reference is three tokens; otherwise the two read ahead belong to the next key.
          const qpdf_offset_t after = file_->tell();
          if (next().getType() == T::tt_integer && next().isWord("R")) break;
          file_->seek(after, SEEK_SET);
          break;
        }
        case T::tt_name:
        case T::tt_real:
        case T::tt_string:
        case T::tt_bool:
        case T::tt_null:
          break;
        case T::tt_word:
          if (open.empty() || !t.isWord("R")) return false;
          break;
        default:
          return false;
      }
    } while (!open.empty());
    return true;
  }

  // The next token; one the library would warn about comes back as bad.
  T::Token next() {
    static const std::string kContext = "annotation";
    // With true the tokenizer returns a bad token instead of throwing.
    T::Token t = tokenizer_.readToken(file_, kContext, true);
    if (!t.getErrorMessage().empty()) return T::Token(T::tt_bad, t.getValue());
    if (t.getType() == T::tt_integer && !FitsInteger(t.getValue())) return T::Token(T::tt_bad, t.getValue());
    return t;
  }

  // A reference to the caller's pointer, so the skimmer must not outlive the call that made it.
  const std::shared_ptr<InputSource>& file_;
  QPDFTokenizer& tokenizer_;
};

}  // namespace

std::optional<int> SkimAnnotationFlags(const std::shared_ptr<InputSource>& file, QPDFTokenizer& tokenizer,
                                       const std::map<QPDFObjGen, QPDFXRefEntry>& xref,
                                       QPDFObjGen id) {
  try {
    auto entry = xref.find(id);
    // Only type 1 entries hold a byte offset; type 2 means an object stream.
    if (entry == xref.end() || entry->second.getType() != 1) return std::nullopt;
    return FlagsSkimmer(file, tokenizer).read(id, entry->second.getOffset());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace pdf
