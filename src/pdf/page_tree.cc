#include "pdf/page_tree.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>
#include <qpdf/QUtil.hh>

#include "pdf/salvage.h"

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
const std::string kCount = "/Count";
const std::string kResources = "/Resources";
const std::string kAnnots = "/Annots";
const std::string kContents = "/Contents";
const std::string kPagesType = "/Pages";
const std::string kPageType = "/Page";

struct Field {
  const std::string* key;
  std::optional<QPDFObjectHandle> NodeEntries::*member;
};
// The entries skimming builds; /Resources (a dictionary, mostly) is only loaded.
const Field kSkimFields[] = {
    {&kType, &NodeEntries::Type},         {&kKids, &NodeEntries::Kids},
    {&kParent, &NodeEntries::Parent},     {&kMediaBox, &NodeEntries::MediaBox},
    {&kCropBox, &NodeEntries::CropBox},   {&kTrimBox, &NodeEntries::TrimBox},
    {&kBleedBox, &NodeEntries::BleedBox}, {&kArtBox, &NodeEntries::ArtBox},
    {&kRotate, &NodeEntries::Rotate},     {&kUserUnit, &NodeEntries::UserUnit},
    {&kCount, &NodeEntries::Count},
};
const Field kResourcesField = {&kResources, &NodeEntries::Resources};

// The member of NodeEntries that skimming fills for `key`, or null for a key it skips.
std::optional<QPDFObjectHandle> NodeEntries::*memberFor(const std::string& key) {
  for (const Field& f : kSkimFields) {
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
  if (value.isInteger()) {
    // Taken as a 64-bit value: asking the library for an int it does not fit prints a
    // warning on the terminal. Whole turns do not change a rotation.
    const long long r = value.getIntValue();
    return static_cast<int>(r >= INT_MIN && r <= INT_MAX ? r : r % 360);
  }
  double r = 0;
  if (value.getValueAsNumber(r)) {
    r = std::round(r);
    if (std::isfinite(r) && std::fabs(r) < 1e9) return static_cast<int>(r);
  }
  return 0;
}

// The kinds of resources a /Resources dictionary lists, each in a dictionary of its own.
bool isResourceKind(const std::string& key) {
  for (const char* kind : {"/Font", "/XObject", "/ExtGState", "/Pattern", "/Shading",
                           "/ColorSpace", "/Properties"}) {
    if (key == kind) return true;
  }
  return false;
}

// The dictionaries `resources` (a /Resources value) names by reference: itself, or the
// dictionaries of its kinds.
void resourceDictsOf(QPDFObjectHandle resources, std::vector<QPDFObjGen>& out) {
  if (resources.isIndirect()) out.push_back(resources.getObjGen());
  if (!resources.isDictionary()) return;
  for (const char* kind : {"/Font", "/XObject", "/ExtGState", "/Pattern", "/Shading",
                           "/ColorSpace", "/Properties"}) {
    QPDFObjectHandle dict = resources.getKey(kind);
    if (dict.isIndirect()) out.push_back(dict.getObjGen());
  }
}

bool isType(const std::optional<QPDFObjectHandle>& type, const std::string& name) {
  return type && QPDFObjectHandle(*type).isNameAndEquals(name);
}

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

// Reads nodes of the page tree without the document's object cache; see page_tree.h.
class NodeSkimmer {
 public:
  NodeSkimmer(QPDF& pdf, std::shared_ptr<InputSource> file)
      : pdf_(pdf), file_(std::move(file)), xref_(pdf.getXRefTable()) {}

  // The entries of the dictionary `ref` refers to, read from its place in the file and
  // not kept by the document; nothing when that is not plain (the caller then asks the
  // library). Never throws.
  std::optional<NodeEntries> load(QPDFObjGen id) {
    try {
      return loadOrThrow(id);
    } catch (...) {
      return std::nullopt;
    }
  }

 private:
  using T = QPDFTokenizer;

  std::optional<NodeEntries> loadOrThrow(QPDFObjGen id) {
    resourcesRef_.reset();
    auto entry = xref_.find(id);
    // An object in an object stream comes from the library, which decodes the stream
    // once and keeps its objects.
    if (entry == xref_.end() || entry->second.getType() != 1) return std::nullopt;
    const size_t warnings = pdf_.numWarnings();
    file_->seek(entry->second.getOffset(), SEEK_SET);
    if (!readObjectHeader(*file_, id)) return std::nullopt;
    std::optional<NodeEntries> entries = skimDictionary();
    // A stream, or anything else before endobj, is for the library to judge; so is
    // anything that raised a warning on the way (a reference resolved while skimming).
    if (!entries || !readEndObj(*file_) || pdf_.numWarnings() != warnings) return std::nullopt;
    for (const Field& f : kSkimFields) {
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
    NodeEntries::ValueOffsets at;
    keys_.clear();
    for (;;) {
      T::Token key = next();
      if (key.getType() == T::tt_dict_close) break;
      if (key.getType() != T::tt_name) return std::nullopt;
      for (const std::string& k : keys_) {
        if (k == key.getValue()) return std::nullopt;
      }
      keys_.push_back(key.getValue());
      if (key.getValue() == kAnnots) {
        entries.HasAnnots = true;
        at.Annots = file_->tell();
      } else if (key.getValue() == kContents) {
        at.Contents = file_->tell();
      } else if (key.getValue() == kResources) {
        at.Resources = file_->tell();
      }
      std::optional<QPDFObjectHandle> NodeEntries::*member = memberFor(key.getValue());
      if (key.getValue() == kResources) {
        entries.HasResources = true;
        if (!(collectResources_ ? skimResources(entries.ResourceDicts) : skipValue())) {
          return std::nullopt;
        }
        continue;
      }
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
    entries.SkimmedAt = at;
    return entries;
  }

  static bool isSimple(const T::Token& t) {
    switch (t.getType()) {
      case T::tt_integer:
      case T::tt_real:
      case T::tt_name:
      case T::tt_bool:
      case T::tt_null:
        return true;
      case T::tt_word:
        return t.isWord("R");
      default:
        return false;
    }
  }

  // Reads past a /Resources value, noting the dictionaries it names by reference: the
  // value itself, or the kinds (/Font, /XObject, ...) of a direct dictionary.
  bool skimResources(std::vector<QPDFObjGen>& out) {
    const qpdf_offset_t start = file_->tell();
    T::Token first = next();
    if (first.getType() == T::tt_integer) {
      T::Token generation = next();
      T::Token r = next();
      if (generation.getType() == T::tt_integer && r.isWord("R")) {
        resourcesRef_ = QPDFObjGen(QUtil::string_to_int(first.getValue().c_str()),
                                   QUtil::string_to_int(generation.getValue().c_str()));
        return true;
      }
    }
    if (first.getType() != T::tt_dict_open) {
      file_->seek(start, SEEK_SET);
      return skipValue();
    }
    for (;;) {
      T::Token key = next();
      if (key.getType() == T::tt_dict_close) return true;
      if (key.getType() != T::tt_name) return false;
      const qpdf_offset_t value = file_->tell();
      T::Token object = next();
      if (object.getType() == T::tt_integer) {
        T::Token generation = next();
        T::Token r = next();
        if (generation.getType() == T::tt_integer && r.isWord("R")) {
          if (isResourceKind(key.getValue())) {
            out.push_back(QPDFObjGen(QUtil::string_to_int(object.getValue().c_str()),
                                     QUtil::string_to_int(generation.getValue().c_str())));
          }
          continue;
        }
      }
      file_->seek(value, SEEK_SET);
      if (!skipValue()) return false;
    }
  }

 public:
  void collectResources() { collectResources_ = true; }
  /// The /Resources reference of the dictionary skimmed last, if it had one.
  std::optional<QPDFObjGen> takeResourcesRef() { return std::exchange(resourcesRef_, std::nullopt); }

 private:
  // One value made from tokens as the library's parser makes it: a simple object, a
  // reference, or an array of those.
  std::optional<QPDFObjectHandle> readValue() {
    tokens_.clear();
    T::Token first = next();
    if (first.getType() == T::tt_array_open) {
      for (;;) {
        T::Token t = next();
        if (t.getType() == T::tt_array_close) break;
        // Only flat arrays of simple objects and references are built here; anything
        // else, the end of the file or a bad token included, is for the library.
        if (!isSimple(t)) return std::nullopt;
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
      // Deeper than the library parses: it reads the whole node as null (see salvage.h).
      if (open_.size() + 1 > kLibraryNesting) return false;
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
    // An integer beyond 64 bits makes the library read the whole node as null.
    if (t.getType() == T::tt_integer && !FitsInteger(t.getValue())) {
      return T::Token(T::tt_bad, t.getValue());
    }
    return t;
  }

  static inline const std::string kContext = "page tree";

  QPDF& pdf_;
  std::shared_ptr<InputSource> file_;
  std::map<QPDFObjGen, QPDFXRefEntry> xref_;
  QPDFTokenizer tokenizer_;
  std::vector<std::string> keys_;      // scratch for skimDictionary
  std::vector<T::Token> tokens_;       // scratch for readValue
  std::vector<T::token_type_e> open_;  // scratch for skipValue
  bool collectResources_ = false;
  std::optional<QPDFObjGen> resourcesRef_;
};

// The library's recursion over the page tree is safe this deep; real files have a few
// levels.
constexpr size_t kLibraryDepth = 100;

// Carries out WalkPageTree.
class Walker {
 public:
  Walker(QPDF& pdf, NodeReading reading, const std::shared_ptr<InputSource>& file,
         const std::function<void(const WalkedPage&)>& onPage)
      : pdf_(pdf), onPage_(onPage), file_(file) {
    if (reading != NodeReading::Load && file) skimmer_.emplace(pdf, file);
    load_ = reading == NodeReading::Load;
    collect_ = reading == NodeReading::SkimForCopy;
    if (collect_ && skimmer_) skimmer_->collectResources();
  }

  WalkSummary Run() {
    QPDFObjectHandle top = pdf_.getRoot().getKey(kPagesType);
    if (top.isIndirect() && salvaged(top)) top = pdf_.getObject(top.getObjGen());
    QPDFObjectHandle root = topNode(top);
    if (!root.isDictionary()) {
      pagesInFileOrder();
    } else {
      walkFrom(root);
      // A tree so damaged that it leads to no page at all (a loop back to the top, say)
      // is no better than none: the page objects the file holds are its pages.
      if (summary_.Pages == 0) pagesInFileOrder();
    }
    summary_.RegularExceptRepeats = summary_.Regular;
    if (summary_.Repeats) summary_.Regular = false;
    return summary_;
  }

 private:
  // One /Pages node on the way down: its kids, the next kid to visit, and what the node
  // passes down to them.
  struct Frame {
    QPDFObjectHandle Kids;
    int Next = 0;
    int Count = 0;
    QPDFObjGen Id;  ///< the node's object; 0 0 for a direct node
    std::optional<long long> DeclaredCount;  ///< the node's /Count
    size_t PagesBefore = 0;                  ///< pages found before the node
    NodeEntries PassedDown;
    WalkedPage::Origins From;  ///< where each value of PassedDown comes from
  };

  // The node the catalog's /Pages leads to. A catalog that names a page or an inner
  // node (the library repairs those too) leads up along /Parent to the top node.
  QPDFObjectHandle topNode(QPDFObjectHandle node) {
    std::set<QPDFObjGen> seen;
    while (node.isDictionary() && !node.hasKey(kKids)) {
      if (!node.isIndirect() || !seen.insert(node.getObjGen()).second) break;
      QPDFObjectHandle parent = node.getKey(kParent);
      if (!parent.isDictionary()) break;
      summary_.Regular = false;
      node = parent;
    }
    if (!node.isDictionary() || !node.hasKey(kKids)) return QPDFObjectHandle::newNull();
    if (!node.isIndirect()) summary_.Regular = false;
    return node;
  }

  void walkFrom(QPDFObjectHandle root) {
    NodeEntries rootEntries = entriesOf(root);
    if (rootEntries.Parent || !isType(rootEntries.Type, kPagesType)) summary_.Regular = false;
    nodes_.insert(root.getObjGen());
    push(root.getObjGen(), rootEntries, NodeEntries{}, WalkedPage::Origins{});

    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.Next >= top.Count) {
        if (top.DeclaredCount != static_cast<long long>(summary_.Pages - top.PagesBefore)) {
          summary_.CountsRight = false;
        }
        stack_.pop_back();
        continue;
      }
      QPDFObjectHandle kid = top.Kids.getArrayItem(top.Next++);
      const QPDFObjGen parentId = top.Id;
      // Copied: pushing a frame may move the one `top` refers to.
      const NodeEntries passedDown = top.PassedDown;
      const WalkedPage::Origins from = top.From;

      std::optional<NodeEntries> entries;
      if (kid.isIndirect()) {
        // A node reached a second time (a loop, or a subtree listed twice) is skipped, so
        // every node is read once. A page may be listed twice.
        if (nodes_.count(kid.getObjGen()) != 0) {
          summary_.Regular = false;
          continue;
        }
        entries = pages_.count(kid.getObjGen()) != 0 ? entriesOfRepeated(kid) : entriesOfReference(kid);
      } else {
        summary_.Regular = false;
        if (kid.isDictionary()) entries = entriesOf(kid);
      }
      if (!entries) {
        // An object the file holds in an object stream that the library could not read
        // (a stream claiming more objects than it holds, one inside another) is a page or
        // a node all the same: other readers show it, so it is not left out in silence.
        if (kid.isIndirect() && inObjectStream(kid.getObjGen())) {
          throw std::runtime_error("page " + std::to_string(summary_.Pages + 1) + ": object " +
                                   kid.getObjGen().unparse(' ') +
                                   " in an object stream cannot be read");
        }
        // Not a dictionary (a dangling reference, a number): no page.
        summary_.Regular = false;
        continue;
      }
      if (entries->Kids) {
        if (kid.isIndirect()) nodes_.insert(kid.getObjGen());
        if (!isType(entries->Type, kPagesType) || !parentIs(*entries, parentId)) {
          summary_.Regular = false;
        }
        push(kid.isIndirect() ? kid.getObjGen() : QPDFObjGen(), *entries, passedDown, from);
        if (stack_.size() > kLibraryDepth) summary_.Regular = false;
        continue;
      }
      if (!isType(entries->Type, kPageType) || !parentIs(*entries, parentId)) {
        summary_.Regular = false;
      }
      // A dictionary of another kind (a font, an annotation) where a page belongs, with no
      // size of its own or from above: every command refuses it alike, rather than one
      // finding no size to measure and another copying it as a page. One of another
      // /Type that has a media box is shown as a page by common readers, and kept.
      if (entries->Type && QPDFObjectHandle(*entries->Type).isName() &&
          !isType(entries->Type, kPageType) && !isType(entries->Type, kPagesType) &&
          !entries->MediaBox && !passedDown.MediaBox) {
        throw std::runtime_error(
            "page " + std::to_string(summary_.Pages + 1) + ": the page tree lists " +
            (kid.isIndirect() ? "object " + kid.getObjGen().unparse(' ') : std::string("a dictionary")) +
            " of /Type " + QPDFObjectHandle(*entries->Type).getName() + " as a page");
      }
      WalkedPage page{kid, std::move(*entries), passedDown};
      page.From = from;
      if (kid.isIndirect() && !pages_.insert(kid.getObjGen()).second) {
        page.Repeated = true;
        summary_.Repeats = true;
      }
      emit(page);
    }
  }

  void push(QPDFObjGen id, const NodeEntries& node, const NodeEntries& above,
            const WalkedPage::Origins& from) {
    Frame f;
    f.Id = id;
    f.PagesBefore = summary_.Pages;
    if (node.Count && QPDFObjectHandle(*node.Count).isInteger()) {
      f.DeclaredCount = QPDFObjectHandle(*node.Count).getIntValue();
    }
    f.From = from;
    if (node.MediaBox) f.From.MediaBox = id;
    if (node.CropBox) f.From.CropBox = id;
    if (node.Rotate) f.From.Rotate = id;
    if (node.HasResources) f.From.Resources = id;
    if (node.Kids && QPDFObjectHandle(*node.Kids).isArray()) {
      f.Kids = *node.Kids;
      f.Count = f.Kids.getArrayNItems();
    } else {
      summary_.Regular = false;
    }
    f.PassedDown = above;
    for (auto member : {&NodeEntries::MediaBox, &NodeEntries::CropBox, &NodeEntries::Rotate,
                        &NodeEntries::Resources}) {
      if (node.*member) f.PassedDown.*member = node.*member;
    }
    // A node's value read otherwise than written passes down like the value itself.
    for (const std::string& key : {kMediaBox, kCropBox, kRotate, kResources}) {
      const bool altered = isAltered(node, key);
      if (!altered && !has(node, key)) continue;
      std::erase(f.PassedDown.Altered, key);
      if (altered) f.PassedDown.Altered.push_back(key);
    }
    stack_.push_back(std::move(f));
  }

  static bool parentIs(const NodeEntries& entries, QPDFObjGen parent) {
    return entries.Parent && QPDFObjectHandle(*entries.Parent).isIndirect() &&
           QPDFObjectHandle(*entries.Parent).getObjGen() == parent;
  }

  static bool isAltered(const NodeEntries& entries, const std::string& key) {
    return std::find(entries.Altered.begin(), entries.Altered.end(), key) != entries.Altered.end();
  }

  static bool has(const NodeEntries& entries, const std::string& key) {
    if (key == kResources) return entries.HasResources;
    std::optional<QPDFObjectHandle> NodeEntries::*member = memberFor(key);
    return member != nullptr && entries.*member;
  }

  void emit(const WalkedPage& page) {
    ++summary_.Pages;
    // What decides how the page prints must be read as written, or the page is refused:
    // measured or copied otherwise, it would come out wrong without a word.
    for (const std::string* key : {&kMediaBox, &kCropBox, &kTrimBox, &kBleedBox, &kArtBox,
                                   &kUserUnit, &kRotate, &kContents, &kResources}) {
      const bool own = isAltered(page.Own, *key);
      const bool inherited =
          !own && !has(page.Own, *key) && isAltered(page.Inherited, *key);
      if (own || inherited) {
        throw std::runtime_error("page " + std::to_string(summary_.Pages) + ": the value of " +
                                 *key + " cannot be read");
      }
    }
    onPage_(page);
  }

  std::optional<NodeEntries> entriesOfReference(QPDFObjectHandle ref) {
    if (!load_ && skimmer_ && !libraryRepaired_) {
      std::optional<NodeEntries> skimmed = skimmer_->load(ref.getObjGen());
      const std::optional<QPDFObjGen> resources = skimmer_->takeResourcesRef();
      if (skimmed) {
        // A /Resources given by reference names its kinds' dictionaries inside; the
        // library reads it now that the skim is over.
        if (collect_ && resources) {
          resourceDictsOf(pdf_.getObject(resources->getObj(), resources->getGen()),
                          skimmed->ResourceDicts);
        }
        return skimmed;
      }
    }
    // What the library reads may repair the file on the way, rebuilding its cross-reference
    // table: from then on the skimmer's copy of the table is stale, and the library reads
    // every node (as it would have anyway, had it read all of them).
    const size_t warnings = pdf_.numWarnings();
    const bool dictionary = ref.isDictionary();
    if (pdf_.numWarnings() != warnings) libraryRepaired_ = true;
    if (!dictionary) return salvaged(ref);
    return entriesOf(ref);
  }

  // The entries of a page listed before. A file may list one page a million times: its
  // entries are read once more, at its first repeat, and kept for the repeats after it,
  // so a repeat costs neither a read of the page nor a walk of its resources.
  std::optional<NodeEntries> entriesOfRepeated(QPDFObjectHandle ref) {
    auto [it, added] = repeated_.try_emplace(ref.getObjGen());
    if (added) it->second = entriesOfReference(ref);
    return it->second;
  }

  // Whether the cross-reference table puts object `id` in an object stream.
  bool inObjectStream(QPDFObjGen id) {
    // Read afresh: the library may have rebuilt the table since it was last read.
    xref_ = pdf_.getXRefTable();
    auto entry = xref_->find(id);
    return entry != xref_->end() && entry->second.getType() == 2;
  }

    // A node the library read as null, read again where the file holds a dictionary it
  // gave up on (salvage.h); the document keeps what was read in place of the null.
  std::optional<NodeEntries> salvaged(QPDFObjectHandle ref) {
    if (!file_ || !ref.isNull()) return std::nullopt;
    if (!xref_) xref_ = pdf_.getXRefTable();
    const QPDFObjGen id = ref.getObjGen();
    auto entry = xref_->find(id);
    if (entry == xref_->end() || entry->second.getType() != 1) return std::nullopt;
    std::optional<SalvagedDictionary> read =
        SalvageDictionary(pdf_, file_, id, entry->second.getOffset());
    if (!read) return std::nullopt;
    summary_.Regular = false;
    pdf_.replaceObject(id, read->Dictionary);
    altered_[id] = std::move(read->Altered);
    return entriesOf(pdf_.getObject(id.getObj(), id.getGen()));
  }

  NodeEntries entriesOf(QPDFObjectHandle node) {
    NodeEntries entries = EntriesOf(node);
    if (node.isIndirect()) {
      if (auto it = altered_.find(node.getObjGen()); it != altered_.end()) {
        entries.Altered = it->second;
      }
    }
    if (collect_ && entries.Resources) resourceDictsOf(*entries.Resources, entries.ResourceDicts);
    if (!load_) entries.Resources.reset();
    return entries;
  }

  // A catalog without a usable /Pages, or a tree without a page: the page objects of the
  // file, in the order they stand in it (objects inside an object stream at the place of
  // their stream).
  void pagesInFileOrder() {
    summary_.Regular = false;
    std::map<QPDFObjGen, QPDFXRefEntry> xref = pdf_.getXRefTable();
    std::vector<std::pair<std::pair<qpdf_offset_t, int>, QPDFObjGen>> order;
    for (const auto& [id, entry] : xref) {
      if (entry.getType() == 1) {
        order.push_back({{entry.getOffset(), 0}, id});
      } else if (entry.getType() == 2) {
        auto stream = xref.find(QPDFObjGen(entry.getObjStreamNumber(), 0));
        const qpdf_offset_t at = stream != xref.end() && stream->second.getType() == 1
                                     ? stream->second.getOffset()
                                     : std::numeric_limits<qpdf_offset_t>::max();
        order.push_back({{at, entry.getObjStreamIndex()}, id});
      }
    }
    std::sort(order.begin(), order.end());
    for (const auto& [at, id] : order) {
      QPDFObjectHandle object = pdf_.getObject(id.getObj(), id.getGen());
      std::optional<NodeEntries> entries = entriesOfReference(object);
      if (!entries || entries->Kids || !isType(entries->Type, kPageType)) continue;
      emit(WalkedPage{object, std::move(*entries), NodeEntries{}});
    }
  }

  QPDF& pdf_;
  const std::function<void(const WalkedPage&)>& onPage_;
  std::shared_ptr<InputSource> file_;  ///< the document's source, for salvage; may be null
  std::optional<std::map<QPDFObjGen, QPDFXRefEntry>> xref_;
  std::map<QPDFObjGen, std::vector<std::string>> altered_;  ///< of each salvaged node
  std::optional<NodeSkimmer> skimmer_;
  bool load_ = false;
  bool collect_ = false;
  bool libraryRepaired_ = false;
  WalkSummary summary_;
  std::vector<Frame> stack_;
  std::set<QPDFObjGen> nodes_;
  std::set<QPDFObjGen> pages_;
  std::map<QPDFObjGen, std::optional<NodeEntries>> repeated_;  ///< entriesOfRepeated
};

}  // namespace

std::array<std::pair<const char*, QPDFObjGen>, 4> InheritedKeys(const WalkedPage::Origins& from) {
  return {{{"/MediaBox", from.MediaBox},
           {"/CropBox", from.CropBox},
           {"/Rotate", from.Rotate},
           {"/Resources", from.Resources}}};
}

NodeEntries EntriesOf(QPDFObjectHandle node) {
  NodeEntries entries;
  if (!node.isDictionary()) return entries;
  for (const Field& f : kSkimFields) {
    // hasKey is false for a null value, which counts as no entry.
    if (node.hasKey(*f.key)) entries.*f.member = node.getKey(*f.key);
  }
  if (node.hasKey(*kResourcesField.key)) {
    entries.Resources = node.getKey(*kResourcesField.key);
    entries.HasResources = true;
  }
  entries.HasAnnots = node.hasKey(kAnnots);
  return entries;
}

WalkSummary WalkPageTree(QPDF& pdf, NodeReading reading, const std::shared_ptr<InputSource>& file,
                         const std::function<void(const WalkedPage&)>& onPage) {
  return Walker(pdf, reading, file, onPage).Run();
}

PageBoundaries BoundariesOf(const WalkedPage& page) {
  auto value = [&](std::optional<QPDFObjectHandle> NodeEntries::*member) {
    return page.Own.*member ? page.Own.*member : page.Inherited.*member;
  };
  PageBoundaries b;
  if (auto media = value(&NodeEntries::MediaBox)) b.MediaBox = readRect(*media);
  if (auto crop = value(&NodeEntries::CropBox)) b.CropBox = readRect(*crop);
  if (auto rotate = value(&NodeEntries::Rotate)) b.Rotate = readRotate(*rotate);
  // Trim, bleed and art boxes and the unit are not inheritable.
  if (page.Own.TrimBox) b.TrimBox = readRect(*page.Own.TrimBox);
  if (page.Own.BleedBox) b.BleedBox = readRect(*page.Own.BleedBox);
  if (page.Own.ArtBox) b.ArtBox = readRect(*page.Own.ArtBox);
  double unit = 0;
  if (page.Own.UserUnit && QPDFObjectHandle(*page.Own.UserUnit).getValueAsNumber(unit) &&
      std::isfinite(unit) && unit > 0) {
    b.UserUnit = unit;
  }
  return b;
}

}  // namespace pdf
