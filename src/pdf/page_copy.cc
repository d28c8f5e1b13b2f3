#include "pdf/page_copy.h"

#include <map>
#include <memory>
#include <set>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include "pdf/named_destinations.h"

namespace pdf {
namespace {

// Takes keys out of a dictionary for the length of a scope and puts them back.
class KeysAside {
 public:
  KeysAside(QPDFObjectHandle dict, std::initializer_list<const char*> keys) : dict_(dict) {
    for (const char* key : keys) {
      if (!dict_.hasKey(key)) continue;
      saved_.emplace_back(key, dict_.getKey(key));
      dict_.removeKey(key);
    }
  }
  ~KeysAside() {
    // Putting a key back allocates; a failure must not leave a destructor (that would end
    // the process). The copy fails anyway then: the allocator has noted it.
    try {
      for (auto& [key, value] : saved_) dict_.replaceKey(key, value);
    } catch (...) {
    }
  }
  KeysAside(const KeysAside&) = delete;
  KeysAside& operator=(const KeysAside&) = delete;

 private:
  QPDFObjectHandle dict_;
  std::vector<std::pair<std::string, QPDFObjectHandle>> saved_;
};

// Makes the destinations of the links in `annots` explicit: a named destination is
// looked up (the target has no name tree to look it up in), and a structure destination
// becomes the page its element is drawn on (the target has no structure tree).
void resolveNamedDestinations(NamedDestinations& names, QPDFObjectHandle annots) {
  for (QPDFObjectHandle annot : annots.aitems()) {
    if (!annot.isDictionary()) continue;
    QPDFObjectHandle dest = annot.getKey("/Dest");
    if (dest.isName() || dest.isString()) {
      QPDFObjectHandle resolved = names.Resolve(dest);
      if (resolved.isArray()) annot.replaceKey("/Dest", resolved);
      continue;
    }
    QPDFObjectHandle action = annot.getKey("/A");
    if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/GoTo")) continue;
    QPDFObjectHandle d = action.getKey("/D");
    if (d.isArray() && !action.hasKey("/SD")) continue;
    QPDFObjectHandle resolved = ExplicitDestination(names, annot);
    if (resolved.isArray()) action.replaceKey("/D", resolved);
    action.removeKey("/SD");
  }
}

}  // namespace

std::vector<QPDFObjectHandle> CopyPages(QPDF& target, QPDF& source,
                                        const std::vector<QPDFObjectHandle>& pages,
                                        QPDFObjectHandle parent) {
  std::vector<QPDFObjectHandle> copies;
  copies.reserve(pages.size());
  std::set<QPDFObjGen> used;
  for (QPDFObjectHandle page : pages) {
    QPDFObjectHandle copy;
    {
      // Without /Parent the library does not walk up into the source's page tree; without
      // /Annots no link is copied before the page it leads to.
      KeysAside aside(page, {"/Parent", "/Annots"});
      copy = target.copyForeignObject(page);
    }
    // A page listed again gets its own object (a page object may appear once in a
    // page tree); it shares the first copy's contents and resources.
    if (!used.insert(copy.getObjGen()).second) copy = target.makeIndirectObject(copy.shallowCopy());
    copy.replaceKey("/Parent", parent);
    copies.push_back(copy);
  }

  bool anyAnnots = false;
  for (QPDFObjectHandle page : pages) {
    if (page.getKey("/Annots").isArray()) anyAnnots = true;
  }
  if (!anyAnnots) return copies;

  NamedDestinations names(source);
  std::unique_ptr<QPDFAcroFormDocumentHelper> sourceForm;
  std::unique_ptr<QPDFAcroFormDocumentHelper> targetForm;
  if (QPDFAcroFormDocumentHelper probe(source); probe.hasAcroForm()) {
    sourceForm = std::make_unique<QPDFAcroFormDocumentHelper>(source);
    targetForm = std::make_unique<QPDFAcroFormDocumentHelper>(target);
  }
  std::map<QPDFObjGen, QPDFObjectHandle> copiedAnnots;
  for (size_t i = 0; i < pages.size(); ++i) {
    QPDFObjectHandle page = pages[i];
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    auto done = copiedAnnots.find(page.getObjGen());
    if (done != copiedAnnots.end()) {
      copies[i].replaceKey("/Annots", done->second);
      continue;
    }
    resolveNamedDestinations(names, annots);
    if (sourceForm) {
      // The library copies the annotations and their fields, renames fields that clash
      // and adds them to the target's form.
      copies[i].replaceKey("/Annots", QPDFObjectHandle::newArray());
      targetForm->fixCopiedAnnotations(copies[i], page, *sourceForm);
    } else {
      QPDFObjectHandle copied = QPDFObjectHandle::newArray();
      for (int k = 0; k < annots.getArrayNItems(); ++k) {
        QPDFObjectHandle annot = annots.getArrayItem(k);
        if (!annot.isDictionary()) continue;
        // Only indirect objects can be copied across documents.
        if (!annot.isIndirect()) {
          annot = source.makeIndirectObject(annot);
          annots.setArrayItem(k, annot);
        }
        copied.appendItem(target.copyForeignObject(annot));
      }
      copies[i].replaceKey("/Annots", copied);
    }
    copiedAnnots.emplace(page.getObjGen(), copies[i].getKey("/Annots"));
  }
  return copies;
}

}  // namespace pdf
