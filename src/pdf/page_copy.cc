#include "pdf/page_copy.h"

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFMatrix.hh>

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

// Copies the annotations of the pages `annotated` (indexes into `pages`) with their form
// fields, all in one pass of the library: within one pass a field is copied once, so a
// field whose widgets sit on several of the pages stays one field with all its widgets
// and its value. (Page by page, each page would get a copy of the field of its own, and
// the library would rename all but the first.) Fields then clash only with fields
// already in the target, from other inputs, and only those are renamed.
void copyFormAnnotations(QPDFAcroFormDocumentHelper& targetForm, QPDF& source,
                         QPDFAcroFormDocumentHelper& sourceForm,
                         const std::vector<QPDFObjectHandle>& pages,
                         const std::vector<size_t>& annotated,
                         std::vector<QPDFObjectHandle>& copies) {
  QPDFObjectHandle all = QPDFObjectHandle::newArray();
  std::vector<size_t> owner;  // per entry of `all`: the index of its page
  for (size_t i : annotated) {
    QPDFObjectHandle page = pages[i];
    for (QPDFObjectHandle annot : page.getKey("/Annots").aitems()) {
      // The library skips a stream and copies anything else as one annotation.
      if (annot.isStream()) continue;
      all.appendItem(annot);
      owner.push_back(i);
    }
  }
  std::vector<QPDFObjectHandle> newAnnots;
  std::vector<QPDFObjectHandle> newFields;
  std::set<QPDFObjGen> oldFields;  // filled only for annotations of the target itself
  targetForm.transformAnnotations(all, newAnnots, newFields, oldFields, QPDFMatrix(), &source,
                                  &sourceForm);
  if (newAnnots.size() != owner.size()) {
    throw std::runtime_error("copy annotations: " + std::to_string(owner.size()) +
                             " annotations gave " + std::to_string(newAnnots.size()) +
                             " copies");
  }
  for (size_t i : annotated) copies[i].replaceKey("/Annots", QPDFObjectHandle::newArray());
  for (size_t k = 0; k < newAnnots.size(); ++k) {
    copies[owner[k]].getKey("/Annots").appendItem(newAnnots[k]);
  }
  targetForm.addAndRenameFormFields(newFields);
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
  // A page listed again shares the annotations of its first copy.
  std::map<QPDFObjGen, size_t> firstCopy;
  std::vector<size_t> annotated;  // the first copy of each page with annotations
  std::vector<QPDFObjectHandle> sources = pages;  // the library's getters are not const
  for (size_t i = 0; i < sources.size(); ++i) {
    if (!sources[i].getKey("/Annots").isArray()) continue;
    if (firstCopy.emplace(sources[i].getObjGen(), i).second) annotated.push_back(i);
  }
  for (size_t i : annotated) resolveNamedDestinations(names, sources[i].getKey("/Annots"));
  if (sourceForm) {
    copyFormAnnotations(*targetForm, source, *sourceForm, pages, annotated, copies);
  } else {
    for (size_t i : annotated) {
      QPDFObjectHandle annots = sources[i].getKey("/Annots");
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
  }
  for (size_t i = 0; i < sources.size(); ++i) {
    if (!sources[i].getKey("/Annots").isArray()) continue;
    const size_t first = firstCopy.at(sources[i].getObjGen());
    if (first != i) copies[i].replaceKey("/Annots", copies[first].getKey("/Annots"));
  }
  return copies;
}

}  // namespace pdf
