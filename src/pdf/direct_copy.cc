/*
 * Numbers the output's objects and appends them to one stream, noting each one's byte offset for
 * the cross-reference table. The constructor reserves numbers for the catalog, the page tree and
 * the listed pages and writes the header. writePage, addCatalogEntry and setInfo then build text,
 * during which a newly met reference gets a number and joins pending_, and they empty that list
 * before returning. The size of offsets_ is the next free number throughout. finish comes last,
 * because the page tree, the catalog and the table of offsets are written there.
 */
#include "pdf/direct_copy.h"

#include <cerrno>
#include <stdexcept>
#include <utility>

#include <qpdf/Buffer.hh>

#include "base/error.h"
#include "pdf/write_document.h"

namespace pdf {
namespace {

constexpr int kCatalog = 1;
constexpr int kPageTree = 2;
constexpr int kFirstPage = 3;

std::string reference(int number) { return std::to_string(number) + " 0 R"; }

// "1.7" from the source's version, at least "1.3" (what the library writes for a new
// document); anything but digits and dots in a damaged header is not carried over.
std::string headerVersion(const std::string& version) {
  const std::string v = HigherVersion("1.3", version);
  if (v.size() > 8 || v.find_first_not_of("0123456789.") != std::string::npos) return "1.3";
  return v;
}

// Two 64-bit FNV-1a hashes of `seed`, as the 32 hexadecimal digits of a file identifier.
std::string identifier(const std::string& seed) {
  std::string hex;
  // The second basis is the first with its 32-bit halves swapped, so the same seed yields two
  // different runs of 16 digits.
  for (uint64_t basis : {0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL}) {
    uint64_t h = basis;
    for (unsigned char c : seed) {
      h ^= c;
      h *= 0x100000001b3ULL;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(h));
    hex += digits;
  }
  return hex;
}

bool isNodeOrPage(QPDFObjectHandle object) {
  if (!object.isDictionary()) return false;
  QPDFObjectHandle type = object.getKey("/Type");
  return type.isNameAndEquals("/Page") || type.isNameAndEquals("/Pages");
}

bool isBox(const std::string& key) {
  return key == "/MediaBox" || key == "/CropBox" || key == "/TrimBox" || key == "/BleedBox" ||
         key == "/ArtBox";
}

}  // namespace

DirectCopy::DirectCopy(std::FILE* out, std::vector<QPDFObjGen> pages, const std::string& version)
    : out_(out), pages_(std::move(pages)) {
  // For pages A, B, A the numbers are 3, 4 and 5. A keeps 3, so references to A lead to its first
  // listing, and A is marked as repeated.
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (!pageNumbers_.emplace(pages_[i], kFirstPage + static_cast<int>(i)).second) {
      repeated_.insert(pages_[i]);
    }
  }
  // Slot 0 belongs to the table's free entry. Three pages make six slots, so the next object found
  // becomes number 6.
  offsets_.assign(kFirstPage + pages_.size(), 0);
  // The second line marks the file as binary for programs that guess.
  put("%PDF-" + headerVersion(version) + "\n%\xbf\xf7\xa2\xfe\n");
}

void DirectCopy::put(std::string_view bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
    throw std::runtime_error(base::SystemMessage(errno));
  }
  // Counted from the first byte put here, so the offsets are right only if out_ starts at the
  // beginning of the file and nothing else writes to it.
  offset_ += static_cast<int64_t>(bytes.size());
}

int DirectCopy::numberFor(QPDFObjectHandle ref) {
  const QPDFObjGen og = ref.getObjGen();
  if (auto page = pageNumbers_.find(og); page != pageNumbers_.end()) return page->second;
  if (auto known = numbers_.find(og); known != numbers_.end()) return known->second;
  // A missing object reads as null; pages and nodes of the source stay out.
  if (ref.isNull() || isNodeOrPage(ref)) {
    // Zero is remembered too, so later references to the same object are answered by the lookup
    // above.
    numbers_.emplace(og, 0);
    return 0;
  }
  const int number = static_cast<int>(offsets_.size());
  offsets_.push_back(0);
  // The number is recorded before the object is written, so objects that refer to each other in a
  // loop are each queued once.
  numbers_.emplace(og, number);
  pending_.push_back(og);
  return number;
}

void DirectCopy::appendValue(std::string& text, QPDFObjectHandle value) {
  if (value.isIndirect()) {
    const int number = numberFor(value);
    // Writing null keeps the other items of an array in their places, such as the view after the
    // page in a destination.
    text += number ? reference(number) : "null";
    return;
  }
  appendContents(text, value);
}

// Recursion follows direct values only; an indirect item is merely numbered and queued, so long
// chains of references do not deepen the stack.
void DirectCopy::appendContents(std::string& text, QPDFObjectHandle value) {
  switch (value.getTypeCode()) {
    case ::ot_array:
      text += '[';
      for (QPDFObjectHandle item : value.aitems()) {
        text += ' ';
        appendValue(text, item);
      }
      text += " ]";
      return;
    case ::ot_dictionary:
      text += "<<";
      for (auto& [key, item] : value.ditems()) appendEntry(text, key, item);
      text += " >>";
      return;
    default:
      // Resolved: a number kept as an object of its own is written as that number, not
      // as a reference to itself.
      text += value.unparseResolved();
      return;
  }
}

void DirectCopy::appendEntry(std::string& text, const std::string& key, QPDFObjectHandle value) {
  // A null value is no entry.
  if (value.isNull()) return;
  text += ' ';
  text += QPDFObjectHandle::newName(key).unparse();
  text += ' ';
  appendValue(text, value);
}

void DirectCopy::appendSharedEntry(std::string& text, QPDFObjGen holder, const std::string& key,
                                   QPDFObjectHandle value) {
  // Page boxes stay in the page, where readers (and this program) read them fastest.
  if (value.isIndirect() || !(value.isDictionary() || value.isArray()) || isBox(key)) {
    appendEntry(text, key, value);
    return;
  }
  // The holder is the page or the node it inherits from, so repeated pages that inherit one node's
  // /Resources share a single object.
  auto [it, added] = sharedValues_.try_emplace({holder, key}, 0);
  if (added) {
    it->second = static_cast<int>(offsets_.size());
    offsets_.push_back(0);
    // Written at once: the objects it names follow with the page's (writePending).
    writeObject(it->second, value);
  }
  text += ' ';
  text += QPDFObjectHandle::newName(key).unparse();
  text += ' ';
  text += reference(it->second);
}

void DirectCopy::writeObject(int number, QPDFObjectHandle object) {
  // The offset can be taken before the text is built because building it here only queues objects
  // and puts no bytes.
  offsets_[static_cast<size_t>(number)] = offset_;
  std::string text = std::to_string(number) + " 0 obj\n";
  if (!object.isStream()) {
    appendContents(text, object);
    text += "\nendobj\n";
    put(text);
    return;
  }
  // Encoded and compressed as in the source; /Length is what is written now.
  std::shared_ptr<Buffer> data = object.getRawStreamData();
  text += "<<";
  for (auto& [key, item] : object.getDict().ditems()) {
    // The source's /Length is dropped, since it may be a reference, which would bring a needless
    // object into the output.
    if (key != "/Length") appendEntry(text, key, item);
  }
  text += " /Length " + std::to_string(data->getSize()) + " >>\nstream\n";
  put(text);
  put(std::string_view(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
  put("\nendstream\nendobj\n");
}

void DirectCopy::writePending(QPDF& source) {
  // Writing one object can queue more, so the loop runs until none is left. Nothing stays pending
  // between pages, which lets the next page come from another opening of the file.
  while (!pending_.empty()) {
    const QPDFObjGen og = pending_.back();
    pending_.pop_back();
    writeObject(numbers_.at(og), source.getObject(og.getObj(), og.getGen()));
  }
}

void DirectCopy::writePage(QPDF& source, size_t index, const WalkedPage::Origins& from) {
  const QPDFObjGen og = pages_.at(index);
  QPDFObjectHandle page = source.getObject(og.getObj(), og.getGen());
  // Taken from the position in the list, not from pageNumbers_, so each listing of a repeated page
  // gets its own object.
  const int number = kFirstPage + static_cast<int>(index);
  const bool repeated = repeated_.count(og) != 0;
  std::string text;
  for (auto& [key, value] : page.ditems()) {
    if (key == "/Parent") continue;
    if (repeated) {
      appendSharedEntry(text, og, key, value);
    } else {
      appendEntry(text, key, value);
    }
  }
  for (const auto& [key, node] : InheritedKeys(from)) {
    // Object number 0 means that no node supplies this key; a value of the page's own wins over an
    // inherited one.
    if (node.getObj() == 0 || page.hasKey(key)) continue;
    QPDFObjectHandle value = source.getObject(node.getObj(), node.getGen()).getKey(key);
    if (repeated) {
      appendSharedEntry(text, node, key, value);
    } else {
      appendEntry(text, key, value);
    }
  }
  // The object's header and offset wait until the entries are complete, because appendSharedEntry
  // may have put whole objects into the file meanwhile.
  text = std::to_string(number) + " 0 obj\n<<" + text;
  text += " /Parent " + reference(kPageTree) + " >>\nendobj\n";
  offsets_[static_cast<size_t>(number)] = offset_;
  put(text);
  writePending(source);
}

void DirectCopy::addCatalogEntry(QPDF& source, const std::string& key, QPDFObjectHandle value) {
  appendEntry(catalogEntries_, key, value);
  writePending(source);
}

void DirectCopy::setInfo(QPDF& source, QPDFObjectHandle info) {
  info_ = static_cast<int>(offsets_.size());
  offsets_.push_back(0);
  writeObject(info_, info);
  writePending(source);
}

bool DirectCopy::holds(QPDFObjGen og) const {
  if (pageNumbers_.count(og)) return true;
  auto it = numbers_.find(og);
  // A number of 0 marks a reference written as null, so such an object is not held.
  return it != numbers_.end() && it->second != 0;
}

void DirectCopy::finish(const std::string& idSeed) {
  offsets_[kPageTree] = offset_;
  std::string tree = std::to_string(kPageTree) + " 0 obj\n<< /Count " +
                     std::to_string(pages_.size()) + " /Kids [";
  // Names every listed page, so writePage must have run for each index by now; otherwise its
  // offset would still be 0.
  for (size_t i = 0; i < pages_.size(); ++i) {
    tree += ' ';
    tree += reference(kFirstPage + static_cast<int>(i));
  }
  tree += " ] /Type /Pages >>\nendobj\n";
  put(tree);
  offsets_[kCatalog] = offset_;
  put(std::to_string(kCatalog) + " 0 obj\n<<" + catalogEntries_ + " /Pages " +
      reference(kPageTree) + " /Type /Catalog >>\nendobj\n");

  const int64_t xref = offset_;
  std::string table = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t n = 1; n < offsets_.size(); ++n) {
    // Each entry must be exactly 20 bytes, including the space before the line end, because
    // readers find entry n by multiplication.
    std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(offsets_[n]));
    table += line;
    // Passed on in pieces of about 64 KB, some 3,300 entries, so a long table is not held whole.
    if (table.size() >= 1 << 16) {
      put(table);
      table.clear();
    }
  }
  const std::string id = "<" + identifier(idSeed) + ">";
  const std::string info = info_ != 0 ? " /Info " + reference(info_) : std::string();
  table += "trailer << /Root " + reference(kCatalog) + info + " /Size " +
           std::to_string(offsets_.size()) + " /ID [" + id + id + "] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  put(table);
}

}  // namespace pdf
