#include "pdf/page_tree.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>
#include <qpdf/QUtil.hh>

namespace pdf {
namespace {

const std::string kType = "/Type";
const std::string kKids = "/Kids";
const std::string kParent = "/Parent";
const std::string kMediaBox = "/MediaBox";
const std::string kCropBox = "/CropBox";
const std::string kTrimBox = "/TrimBox";
const std::string kBleedBox = "/BleedBox";
const std::string kArtBox = "/ArtBox";
const std::string kRotate = "/Rotate";
const std::string kUserUnit = "/UserUnit";
const std::string kPagesType = "/Pages";
const std::string kPageType = "/Page";

struct Field {
  const std::string* key;
  std::optional<QPDFObjectHandle> NodeEntries::*member;
};
const Field kFields[] = {
    {&kType, &NodeEntries::Type},         {&kKids, &NodeEntries::Kids},
    {&kParent, &NodeEntries::Parent},     {&kMediaBox, &NodeEntries::MediaBox},
    {&kCropBox, &NodeEntries::CropBox},   {&kTrimBox, &NodeEntries::TrimBox},
    {&kBleedBox, &NodeEntries::BleedBox}, {&kArtBox, &NodeEntries::ArtBox},
    {&kRotate, &NodeEntries::Rotate},     {&kUserUnit, &NodeEntries::UserUnit},
};

// The member of NodeEntries that holds `key`, or null for a key the walk does not read.
std::optional<QPDFObjectHandle> NodeEntries::*memberFor(const std::string& key) {
  for (const Field& f : kFields) {
    if (*f.key == key) return f.member;
  }
  return nullptr;
}

// A rectangle when `value` is an array of exactly four numbers, in the order written.
std::optional<Rect> readRect(QPDFObjectHandle value) {
  if (!value.isArray() || value.getArrayNItems() != 4) return std::nullopt;
  double n[4];
  for (int i = 0; i < 4; ++i) {
    if (!value.getArrayItem(i).getValueAsNumber(n[i])) return std::nullopt;
  }
  return Rect{n[0], n[1], n[2], n[3]};
}

int readRotate(QPDFObjectHandle value) {
  if (value.isInteger()) return value.getIntValueAsInt();
  double r = 0;
  if (value.getValueAsNumber(r)) {
    r = std::round(r);
    if (std::isfinite(r) && std::fabs(r) < 1e9) return static_cast<int>(r);
  }
  return 0;
}

bool isType(const std::optional<QPDFObjectHandle>& type, const std::string& name) {
  return type && QPDFObjectHandle(*type).isNameAndEquals(name);
}

// Sets the inheritable values that `node` has itself and `into` still lacks.
void takeOwn(const NodeEntries& node, Inheritable& into) {
  if (!into.HasMediaBox && node.MediaBox) {
    into.HasMediaBox = true;
    into.MediaBox = readRect(*node.MediaBox);
  }
  if (!into.HasCropBox && node.CropBox) {
    into.HasCropBox = true;
    into.CropBox = readRect(*node.CropBox);
  }
  if (!into.HasRotate && node.Rotate) {
    into.HasRotate = true;
    into.Rotate = readRotate(*node.Rotate);
  }
}

// Fills what `into` lacks from `above`.
void takeMissing(const Inheritable& above, Inheritable& into) {
  if (!into.HasMediaBox) {
    into.HasMediaBox = above.HasMediaBox;
    into.MediaBox = above.MediaBox;
  }
  if (!into.HasCropBox) {
    into.HasCropBox = above.HasCropBox;
    into.CropBox = above.CropBox;
  }
  if (!into.HasRotate) {
    into.HasRotate = above.HasRotate;
    into.Rotate = above.Rotate;
  }
}

bool complete(const Inheritable& v) { return v.HasMediaBox && v.HasCropBox && v.HasRotate; }

bool isSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// Whether a token that ends at `c` is complete: white space or a delimiter follows.
bool endsToken(char c) { return isSpace(c) || std::strchr("()<>[]{}/%", c) != nullptr; }

// Whether the source holds "<object> <generation> obj" for `id` at its position (white
// space before and between allowed, as writers put it); leaves the position after "obj".
// Anything less plain (a comment, say) is left to the library.
bool readObjectHeader(InputSource& in, QPDFObjGen id) {
  char buf[64];
  const qpdf_offset_t start = in.tell();
  const char* end = buf + in.read(buf, sizeof buf);
  const char* p = buf;
  auto space = [&] {
    const char* from = p;
    while (p < end && isSpace(*p)) ++p;
    return p > from;
  };
  auto number = [&](long long& v) {
    auto [next, ec] = std::from_chars(p, end, v);
    if (ec != std::errc() || next == p) return false;
    p = next;
    return true;
  };
  long long object = -1;
  long long generation = -1;
  space();
  if (!number(object) || !space() || !number(generation) || !space()) return false;
  if (end - p < 3 || std::memcmp(p, "obj", 3) != 0) return false;
  p += 3;
  if (p < end && !endsToken(*p)) return false;
  in.seek(start + (p - buf), SEEK_SET);
  return object == id.getObj() && generation == id.getGen();
}

// Whether "endobj" follows at the source's position, after white space.
bool readEndObj(InputSource& in) {
  char buf[32];
  const char* end = buf + in.read(buf, sizeof buf);
  const char* p = buf;
  while (p < end && isSpace(*p)) ++p;
  if (end - p < 6 || std::memcmp(p, "endobj", 6) != 0) return false;
  p += 6;
  return p == end || endsToken(*p);
}

// Walks a regular page tree; see ReadRegularPageTree.
class RegularTree {
 public:
  RegularTree(QPDF& pdf, std::shared_ptr<InputSource> file)
      : pdf_(pdf), file_(std::move(file)), xref_(pdf.getXRefTable()) {}

  bool Read(std::vector<PageBoundaries>& out) {
    QPDFObjectHandle root = pdf_.getRoot().getKey("/Pages");
    if (!root.isIndirect() || !root.isDictionary()) return false;
    NodeEntries entries = EntriesOf(root);
    if (entries.Parent || !entries.Kids || !isType(entries.Type, kPagesType)) return false;
    seen_.insert(root.getObjGen());
    return readNode(entries, 0, out);
  }

 private:
  using T = QPDFTokenizer;

  // Deeper trees are left to the library (real files have a few levels).
  static constexpr int kMaxDepth = 100;

  bool readNode(const NodeEntries& node, int depth, std::vector<PageBoundaries>& out) {
    if (depth > kMaxDepth) return false;
    QPDFObjectHandle kids = *node.Kids;
    if (!kids.isArray()) return false;
    const int n = kids.getArrayNItems();
    for (int i = 0; i < n; ++i) {
      QPDFObjectHandle ref = kids.getArrayItem(i);
      // Neither call resolves the reference.
      if (!ref.isIndirect() || !seen_.insert(ref.getObjGen()).second) return false;
      std::optional<NodeEntries> kid = load(ref);
      if (!kid) return false;
      if (kid->Kids) {
        if (!isType(kid->Type, kPagesType) || !readNode(*kid, depth + 1, out)) return false;
      } else {
        if (!isType(kid->Type, kPageType)) return false;
        out.push_back(reader_.Read(*kid));
      }
    }
    return true;
  }

  // The entries of the dictionary `ref` refers to, read from its place in the file and
  // not kept by the document; nothing when it is not a dictionary where the
  // cross-reference table says.
  std::optional<NodeEntries> load(QPDFObjectHandle ref) {
    QPDFObjGen id = ref.getObjGen();
    auto entry = xref_.find(id);
    if (entry == xref_.end()) return std::nullopt;
    // An object in an object stream comes from the library, which decodes the stream
    // once and keeps its objects.
    if (entry->second.getType() == 2) {
      if (!ref.isDictionary()) return std::nullopt;
      return EntriesOf(ref);
    }
    if (entry->second.getType() != 1) return std::nullopt;

    file_->seek(entry->second.getOffset(), SEEK_SET);
    if (!readObjectHeader(*file_, id)) return std::nullopt;
    const qpdf_offset_t body = file_->tell();
    std::optional<NodeEntries> entries = skimDictionary();
    QPDFObjectHandle whole = QPDFObjectHandle::newNull();
    if (!entries) {
      file_->seek(body, SEEK_SET);
      bool empty = false;
      whole = QPDFObjectHandle::parse(file_, kContext, tokenizer_, empty, nullptr, &pdf_);
      if (empty) return std::nullopt;
    }
    // A stream, or anything else before endobj, is for the library to judge.
    if (!readEndObj(*file_)) return std::nullopt;
    // Only now may references be resolved: the library reads them through the same source.
    if (!entries) {
      if (!whole.isDictionary()) return std::nullopt;
      return EntriesOf(whole);
    }
    for (const Field& f : kFields) {
      std::optional<QPDFObjectHandle>& value = (*entries).*f.member;
      if (value && value->isNull()) value.reset();
    }
    return entries;
  }

  // The entries of the dictionary at the source's position. Their values are made from
  // the library's tokens (numbers, names, references and flat arrays of them); the other
  // values (resources, annotations, ...) are only tokenized, never built, which is most of
  // the work saved. Nothing when the dictionary holds anything less plain (a repeated
  // key, a keyword, unbalanced brackets, a nested value where a box belongs): the caller
  // then has the library parse it whole.
  std::optional<NodeEntries> skimDictionary() {
    if (next().getType() != T::tt_dict_open) return std::nullopt;
    NodeEntries entries;
    keys_.clear();
    for (;;) {
      T::Token key = next();
      if (key.getType() == T::tt_dict_close) break;
      if (key.getType() != T::tt_name) return std::nullopt;
      for (const std::string& k : keys_) {
        if (k == key.getValue()) return std::nullopt;
      }
      keys_.push_back(key.getValue());
      std::optional<QPDFObjectHandle> NodeEntries::*member = memberFor(key.getValue());
      if (member == nullptr) {
        if (!skipValue()) return std::nullopt;
        continue;
      }
      std::optional<QPDFObjectHandle> value = readValue();
      if (!value) return std::nullopt;
      // A null value (direct, or found through a reference) counts as none; the caller
      // drops those once the dictionary is read.
      entries.*member = std::move(*value);
    }
    return entries;
  }

  // One value made from tokens as the library's parser makes it: a simple object, a
  // reference, or an array of those.
  std::optional<QPDFObjectHandle> readValue() {
    tokens_.clear();
    T::Token first = next();
    if (first.getType() == T::tt_array_open) {
      for (;;) {
        T::Token t = next();
        if (t.getType() == T::tt_array_close) break;
        if (t.getType() == T::tt_array_open || t.getType() == T::tt_dict_open) {
          return std::nullopt;
        }
        tokens_.push_back(std::move(t));
      }
      std::vector<QPDFObjectHandle> items;
      for (size_t i = 0; i < tokens_.size();) {
        std::optional<QPDFObjectHandle> item = makeObject(i);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
      }
      return QPDFObjectHandle::newArray(items);
    }
    tokens_.push_back(std::move(first));
    if (tokens_[0].getType() == T::tt_integer) {
      // A reference is three tokens; otherwise the two read ahead belong to the next key.
      const qpdf_offset_t after = file_->tell();
      T::Token generation = next();
      T::Token r = next();
      if (generation.getType() == T::tt_integer && r.isWord("R")) {
        tokens_.push_back(std::move(generation));
        tokens_.push_back(std::move(r));
      } else {
        file_->seek(after, SEEK_SET);
      }
    }
    size_t i = 0;
    std::optional<QPDFObjectHandle> value = makeObject(i);
    if (i != tokens_.size()) return std::nullopt;
    return value;
  }

  // The object that starts at tokens_[i]; advances i past it.
  std::optional<QPDFObjectHandle> makeObject(size_t& i) {
    const T::Token& t = tokens_[i++];
    switch (t.getType()) {
      case T::tt_integer:
        if (i + 1 < tokens_.size() && tokens_[i].getType() == T::tt_integer &&
            tokens_[i + 1].isWord("R")) {
          const int object = QUtil::string_to_int(t.getValue().c_str());
          const int generation = QUtil::string_to_int(tokens_[i].getValue().c_str());
          i += 2;
          if (object <= 0 || generation < 0) return std::nullopt;
          return pdf_.getObject(object, generation);
        }
        return QPDFObjectHandle::newInteger(QUtil::string_to_ll(t.getValue().c_str()));
      case T::tt_real:
        return QPDFObjectHandle::newReal(t.getValue());
      case T::tt_name:
        return QPDFObjectHandle::newName(t.getValue());
      case T::tt_bool:
        return QPDFObjectHandle::newBool(t.getValue() == "true");
      case T::tt_null:
        return QPDFObjectHandle::newNull();
      default:
        return std::nullopt;
    }
  }

  // Reads past one value: a simple object, a reference ("N G R") or a whole array or
  // dictionary. False on anything the parser would warn about.
  bool skipValue() {
    const T::token_type_e first = next().getType();
    switch (first) {
      case T::tt_name:
      case T::tt_real:
      case T::tt_string:
      case T::tt_bool:
      case T::tt_null:
        return true;
      case T::tt_integer: {
        const qpdf_offset_t after = file_->tell();
        if (next().getType() == T::tt_integer && next().isWord("R")) return true;
        file_->seek(after, SEEK_SET);
        return true;
      }
      case T::tt_array_open:
      case T::tt_dict_open:
        break;
      default:
        return false;
    }
    open_.assign(1, first);
    while (!open_.empty()) {
      T::Token t = next();
      switch (t.getType()) {
        case T::tt_array_open:
        case T::tt_dict_open:
          open_.push_back(t.getType());
          break;
        case T::tt_array_close:
          if (open_.back() != T::tt_array_open) return false;
          open_.pop_back();
          break;
        case T::tt_dict_close:
          if (open_.back() != T::tt_dict_open) return false;
          open_.pop_back();
          break;
        case T::tt_name:
        case T::tt_real:
        case T::tt_string:
        case T::tt_bool:
        case T::tt_null:
        case T::tt_integer:
          break;
        case T::tt_word:
          if (!t.isWord("R")) return false;
          break;
        default:
          return false;
      }
    }
    return true;
  }

  // The next token; one the library would warn about (a stray # in a name, say) comes
  // back as bad, which ends the skim so the parser sees it.
  T::Token next() {
    T::Token t = tokenizer_.readToken(file_, kContext, true);
    if (!t.getErrorMessage().empty()) return T::Token(T::tt_bad, t.getValue());
    return t;
  }

  static inline const std::string kContext = "page tree";

  QPDF& pdf_;
  std::shared_ptr<InputSource> file_;
  std::map<QPDFObjGen, QPDFXRefEntry> xref_;
  std::set<QPDFObjGen> seen_;
  QPDFTokenizer tokenizer_;
  PageReader reader_;
  std::vector<std::string> keys_;      // scratch for skimDictionary
  std::vector<T::Token> tokens_;       // scratch for readValue
  std::vector<T::token_type_e> open_;  // scratch for skipValue
};

}  // namespace

NodeEntries EntriesOf(QPDFObjectHandle node) {
  NodeEntries entries;
  if (!node.isDictionary()) return entries;
  for (const Field& f : kFields) {
    // hasKey is false for a null value, which counts as no entry.
    if (node.hasKey(*f.key)) entries.*f.member = node.getKey(*f.key);
  }
  return entries;
}

PageBoundaries PageReader::Read(QPDFObjectHandle page) { return Read(EntriesOf(page)); }

PageBoundaries PageReader::Read(const NodeEntries& page) {
  Inheritable values;
  takeOwn(page, values);
  if (!complete(values) && page.Parent) takeMissing(passedDown(*page.Parent), values);

  PageBoundaries b;
  b.MediaBox = values.MediaBox;
  b.CropBox = values.CropBox;
  b.Rotate = values.Rotate;
  // Trim, bleed and art boxes and the unit are not inheritable.
  if (page.TrimBox) b.TrimBox = readRect(*page.TrimBox);
  if (page.BleedBox) b.BleedBox = readRect(*page.BleedBox);
  if (page.ArtBox) b.ArtBox = readRect(*page.ArtBox);
  double unit = 0;
  if (page.UserUnit && QPDFObjectHandle(*page.UserUnit).getValueAsNumber(unit) &&
      std::isfinite(unit) && unit > 0) {
    b.UserUnit = unit;
  }
  return b;
}

Inheritable PageReader::passedDown(QPDFObjectHandle node) {
  // Climb to the nearest node already known (or the top), then work back down, so every
  // node is read once however many pages it has.
  const QPDFObjectHandle start = node;
  std::vector<std::pair<QPDFObjGen, NodeEntries>> chain;
  Inheritable above;
  while (node.isDictionary()) {
    const QPDFObjGen id = node.getObjGen();
    if (id.getObj() == 0) return passedDownUnremembered(start);
    if (auto known = known_.find(id); known != known_.end()) {
      above = known->second;
      break;
    }
    for (const auto& c : chain) {
      // A /Parent loop: answer without remembering, as the values of the nodes on the
      // loop depend on where one enters it.
      if (c.first == id) return passedDownUnremembered(start);
    }
    chain.emplace_back(id, EntriesOf(node));
    if (!chain.back().second.Parent) break;
    node = *chain.back().second.Parent;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Inheritable own;
    takeOwn(it->second, own);
    takeMissing(above, own);
    known_.emplace(it->first, own);
    above = own;
  }
  return above;
}

Inheritable PageReader::passedDownUnremembered(QPDFObjectHandle node) {
  Inheritable values;
  std::vector<QPDFObjGen> seen;
  while (node.isDictionary() && !complete(values)) {
    const QPDFObjGen id = node.getObjGen();
    if (id.getObj() != 0) {
      for (const QPDFObjGen& s : seen) {
        if (s == id) return values;
      }
      seen.push_back(id);
    }
    NodeEntries entries = EntriesOf(node);
    takeOwn(entries, values);
    if (!entries.Parent) break;
    node = *entries.Parent;
  }
  return values;
}

std::vector<PageBoundaries> ReadPagesThroughLibrary(QPDF& pdf) {
  const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
  std::vector<PageBoundaries> out;
  out.reserve(pages.size());
  PageReader reader;
  for (const QPDFObjectHandle& page : pages) out.push_back(reader.Read(page));
  return out;
}

std::optional<std::vector<PageBoundaries>> ReadRegularPageTree(
    QPDF& pdf, const std::shared_ptr<InputSource>& file) {
  const size_t warnings = pdf.numWarnings();
  try {
    std::vector<PageBoundaries> out;
    RegularTree tree(pdf, file);
    if (!tree.Read(out) || pdf.numWarnings() != warnings) return std::nullopt;
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace pdf
