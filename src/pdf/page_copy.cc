#include "pdf/page_copy.h"

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Per resource type (/Font ...): a name of a copied form's default resources -> the name it
// has in the target's.
using Renames = std::map<std::string, std::map<std::string, std::string>>;

// Adds the default resources `copied` (a form's /DR, already copied into `target`) to the
// target form's, and returns the names that had to change: a name the target's resources
// already give to another object gets the first free name + "_1", "_2" ...
Renames mergeDefaultResources(QPDF& target, QPDFObjectHandle copied) {
  Renames renames;
  QPDFObjectHandle form = target.getRoot().getKey("/AcroForm");
  if (!form.isDictionary() || !copied.isDictionary()) return renames;
  QPDFObjectHandle dr = form.getKey("/DR");
  if (!dr.isDictionary()) {
    dr = target.makeIndirectObject(QPDFObjectHandle::newDictionary());
    form.replaceKey("/DR", dr);
  }
  for (auto& [type, entries] : copied.ditems()) {
    QPDFObjectHandle own = dr.getKey(type);
    if (!entries.isDictionary()) {
      if (own.isNull()) dr.replaceKey(type, entries);
      continue;
    }
    if (!own.isDictionary()) {
      own = QPDFObjectHandle::newDictionary();
      dr.replaceKey(type, own);
    } else if (own.isIndirect()) {
      own = own.shallowCopy();
      dr.replaceKey(type, own);
    }
    for (auto& [name, value] : entries.ditems()) {
      if (value.isNull()) continue;
      if (!value.isIndirect()) value = target.makeIndirectObject(value);
      QPDFObjectHandle taken = own.getKey(name);
      if (taken.isNull()) {
        own.replaceKey(name, value);
        continue;
      }
      if (taken.isIndirect() && taken.getObjGen() == value.getObjGen()) continue;
      std::string fresh;
      for (int n = 1; fresh.empty() || own.hasKey(fresh); ++n) fresh = name + "_" + std::to_string(n);
      own.replaceKey(fresh, value);
      renames[type][name] = fresh;
    }
  }
  return renames;
}

// `da` (a default appearance: "/Helv 10 Tf 0 g") with its font names renamed by `fonts`.
std::string renameInAppearance(const std::string& da, const std::map<std::string, std::string>& fonts) {
  std::string out;
  size_t i = 0;
  auto delimiter = [](char c) {
    return std::string_view(" \t\r\n\f/[]()<>{}%").find(c) != std::string_view::npos || c == '\0';
  };
  while (i < da.size()) {
    if (da[i] != '/') {
      out += da[i++];
      continue;
    }
    size_t end = i + 1;
    while (end < da.size() && !delimiter(da[end])) ++end;
    const std::string name = da.substr(i, end - i);
    auto it = fonts.find(name);
    out += it != fonts.end() ? it->second : name;
    i = end;
  }
  return out;
}

// Renames the fonts of the default appearances of the copied fields `fields` (with their
// kids), which a viewer draws them with when it draws a field anew; a field that took its
// default appearance from its form's gets its own. An appearance stream without resources
// of its own gets the ones it was drawn with, the source form's, under their old names.
void applyRenames(const Renames& renames, const std::string& formDefault, QPDFObjectHandle resources,
                  const std::vector<QPDFObjectHandle>& fields,
                  const std::vector<QPDFObjectHandle>& annots) {
  auto fonts = renames.find("/Font");
  if (fonts != renames.end()) {
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle top : fields) {
      if (!top.hasKey("/DA") && !formDefault.empty()) {
        const std::string renamed = renameInAppearance(formDefault, fonts->second);
        if (renamed != formDefault) top.replaceKey("/DA", QPDFObjectHandle::newString(renamed));
      }
      std::vector<QPDFObjectHandle> todo = {top};
      while (!todo.empty()) {
        QPDFObjectHandle field = todo.back();
        todo.pop_back();
        if (!field.isDictionary() || (field.isIndirect() && !seen.insert(field.getObjGen()).second)) {
          continue;
        }
        QPDFObjectHandle da = field.getKey("/DA");
        if (da.isString()) {
          const std::string text = da.getStringValue();
          const std::string renamed = renameInAppearance(text, fonts->second);
          if (renamed != text) field.replaceKey("/DA", QPDFObjectHandle::newString(renamed));
        }
        for (QPDFObjectHandle kid : field.getKey("/Kids").aitems()) todo.push_back(kid);
      }
    }
  }
  for (QPDFObjectHandle annot : annots) {
    QPDFObjectHandle ap = annot.getKey("/AP");
    if (!ap.isDictionary()) continue;
    for (auto& [kind, value] : ap.ditems()) {
      std::vector<QPDFObjectHandle> streams;
      if (value.isStream()) streams.push_back(value);
      if (value.isDictionary()) {
        for (auto& [state, stream] : value.ditems()) {
          if (stream.isStream()) streams.push_back(stream);
        }
      }
      for (QPDFObjectHandle stream : streams) {
        if (!stream.getDict().hasKey("/Resources")) stream.getDict().replaceKey("/Resources", resources);
      }
    }
  }
}

// Gives each field of `target`'s form that a merge renamed (`restore`: its name there ->
// its own /T) its own name back when no other field of the form would then share it: a
// field is renamed only in a document that holds the fields its name clashed with.
void restoreNames(QPDF& target, const std::map<std::string, std::string>& restore) {
  QPDFObjectHandle fields = target.getRoot().getKey("/AcroForm").getKey("/Fields");
  if (!fields.isArray()) return;
  auto own = [&](QPDFObjectHandle field) -> std::string {
    QPDFObjectHandle t = field.getKey("/T");
    if (!t.isString()) return {};
    auto it = restore.find(t.getUTF8Value());
    return it != restore.end() ? QPDFObjectHandle::newString(it->second).getUTF8Value()
                               : t.getUTF8Value();
  };
  std::map<std::string, int> holders;
  for (QPDFObjectHandle field : fields.aitems()) ++holders[own(field)];
  for (QPDFObjectHandle field : fields.aitems()) {
    QPDFObjectHandle t = field.getKey("/T");
    if (!t.isString()) continue;
    auto it = restore.find(t.getUTF8Value());
    if (it == restore.end() || holders[own(field)] != 1) continue;
    field.replaceKey("/T", QPDFObjectHandle::newString(it->second));
  }
}

// Field trees are a few levels deep; deeper is damage.
constexpr int kMaxFieldDepth = 32;

// The top of the field tree `node` belongs to, following /Parent.
QPDFObjectHandle topField(QPDFObjectHandle node) {
  std::set<QPDFObjGen> seen;
  for (int depth = 0; depth < kMaxFieldDepth; ++depth) {
    QPDFObjectHandle parent = node.getKey("/Parent");
    if (!parent.isDictionary() || (parent.isIndirect() && !seen.insert(parent.getObjGen()).second)) break;
    node = parent;
  }
  return node;
}

// The objects of `source`'s form: what its /AcroForm /Fields leads to through /Kids.
std::set<QPDFObjGen> formObjects(QPDF& source) {
  std::set<QPDFObjGen> seen;
  std::vector<std::pair<QPDFObjectHandle, int>> todo;
  for (QPDFObjectHandle field : source.getRoot().getKey("/AcroForm").getKey("/Fields").aitems()) {
    todo.emplace_back(field, 0);
  }
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    if (!node.isDictionary() || !node.isIndirect() || depth > kMaxFieldDepth) continue;
    if (!seen.insert(node.getObjGen()).second) continue;
    for (QPDFObjectHandle kid : node.getKey("/Kids").aitems()) todo.emplace_back(kid, depth + 1);
  }
  return seen;
}

// Takes out of the copied field `copy` (of the source's field `from`, kid for kid) the
// widgets that sit on a page of the source not copied: the library copies a field whole,
// and an output would hold widgets of pages it does not have. A widget that names no
// page, or a page that was copied, stays. Returns false when `copy` is left without kids
// it had, and so should go too.
bool pruneWidgets(QPDFObjectHandle copy, QPDFObjectHandle from, const std::set<QPDFObjGen>& copied,
                  const std::set<QPDFObjGen>& copiedPages, int depth) {
  QPDFObjectHandle kids = copy.getKey("/Kids");
  QPDFObjectHandle sourceKids = from.getKey("/Kids");
  if (!kids.isArray() || !sourceKids.isArray() || depth > kMaxFieldDepth ||
      kids.getArrayNItems() != sourceKids.getArrayNItems() || kids.getArrayNItems() == 0) {
    return true;
  }
  QPDFObjectHandle kept = QPDFObjectHandle::newArray();
  for (int i = 0; i < kids.getArrayNItems(); ++i) {
    QPDFObjectHandle kid = kids.getArrayItem(i);
    QPDFObjectHandle sourceKid = sourceKids.getArrayItem(i);
    if (sourceKid.getKey("/Subtype").isNameAndEquals("/Widget") && !copied.count(kid.getObjGen())) {
      QPDFObjectHandle page = sourceKid.getKey("/P");
      if (page.isIndirect() && page.isPageObject() && !copiedPages.count(page.getObjGen())) continue;
    }
    if (!pruneWidgets(kid, sourceKid, copied, copiedPages, depth + 1)) continue;
    kept.appendItem(kid);
  }
  if (kept.getArrayNItems() == kids.getArrayNItems()) return true;
  copy.replaceKey("/Kids", kept);
  return kept.getArrayNItems() > 0;
}

// An output's form holds what the source's form holds of its pages: the fields of its
// widgets with those widgets only, and a widget that was no field of the source's form
// (the library makes one of it) stays an annotation alone.
void keepFormAsItWas(QPDF& source, const std::vector<QPDFObjectHandle>& pages, QPDFObjectHandle all,
                     const std::vector<QPDFObjectHandle>& newAnnots,
                     std::vector<QPDFObjectHandle>& newFields) {
  const std::set<QPDFObjGen> form = formObjects(source);
  std::set<QPDFObjGen> copied, copiedPages, notFields;
  for (QPDFObjectHandle annot : newAnnots) copied.insert(annot.getObjGen());
  for (QPDFObjectHandle page : pages) copiedPages.insert(page.getObjGen());
  std::map<QPDFObjGen, QPDFObjectHandle> sourceOf;  // a new top field -> the source's
  for (size_t k = 0; k < newAnnots.size(); ++k) {
    QPDFObjectHandle from = topField(all.getArrayItem(static_cast<int>(k)));
    QPDFObjectHandle to = topField(newAnnots[k]);
    if (!from.isIndirect() || !form.count(from.getObjGen())) {
      notFields.insert(to.getObjGen());
    } else {
      sourceOf.emplace(to.getObjGen(), from);
    }
  }
  std::vector<QPDFObjectHandle> fields;
  for (QPDFObjectHandle field : newFields) {
    if (notFields.count(field.getObjGen())) continue;
    auto it = sourceOf.find(field.getObjGen());
    if (it != sourceOf.end()) pruneWidgets(field, it->second, copied, copiedPages, 0);
    fields.push_back(field);
  }
  newFields = std::move(fields);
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
                         std::vector<QPDFObjectHandle>& copies, const FieldNaming& naming) {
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
  // The library would merge the source form's default resources itself, renaming in the
  // target's resources a name the target already has (/Helv becomes /Helv_1) and in the
  // fields' default appearances, but it renames the names inside appearance streams only
  // when a stream is decoded on writing; the output keeps streams as stored, so a copied
  // value would print in another font or not at all. (It also gave a third form's fonts
  // the names the second form's had taken.) The resources are merged here instead: each
  // appearance stream keeps the resources it was drawn with and its names as they are.
  QPDF& target = targetForm.getQPDF();
  QPDFObjectHandle sourceAcroForm = source.getRoot().getKey("/AcroForm");
  QPDFObjectHandle sourceResources = sourceAcroForm.isDictionary()
                                         ? sourceAcroForm.getKey("/DR")
                                         : QPDFObjectHandle::newNull();
  {
    KeysAside aside(sourceAcroForm.isDictionary() ? sourceAcroForm : QPDFObjectHandle::newDictionary(),
                    {"/DR"});
    targetForm.transformAnnotations(all, newAnnots, newFields, oldFields, QPDFMatrix(), &source,
                                    &sourceForm);
  }
  if (sourceResources.isDictionary() && !newFields.empty()) {
    if (!sourceResources.isIndirect()) sourceResources = source.makeIndirectObject(sourceResources);
    QPDFObjectHandle copied = target.copyForeignObject(sourceResources);
    const Renames renames = mergeDefaultResources(target, copied);
    if (!renames.empty()) {
      QPDFObjectHandle da = sourceAcroForm.getKey("/DA");
      applyRenames(renames, da.isString() ? da.getStringValue() : std::string(), copied, newFields,
                   newAnnots);
    }
  }
  if (newAnnots.size() != owner.size()) {
    throw std::runtime_error("copy annotations: " + std::to_string(owner.size()) +
                             " annotations gave " + std::to_string(newAnnots.size()) +
                             " copies");
  }
  for (size_t i : annotated) copies[i].replaceKey("/Annots", QPDFObjectHandle::newArray());
  for (size_t k = 0; k < newAnnots.size(); ++k) {
    copies[owner[k]].getKey("/Annots").appendItem(newAnnots[k]);
  }
  keepFormAsItWas(source, pages, all, newAnnots, newFields);
  std::vector<QPDFObjectHandle> names;  // each new field's /T before the renaming
  for (QPDFObjectHandle field : newFields) names.push_back(field.getKey("/T"));
  targetForm.addAndRenameFormFields(newFields);
  if (naming.Renamed != nullptr) {
    for (size_t i = 0; i < newFields.size(); ++i) {
      QPDFObjectHandle now = newFields[i].getKey("/T");
      if (!now.isString() || !names[i].isString()) continue;
      if (now.getStringValue() != names[i].getStringValue()) {
        (*naming.Renamed)[now.getUTF8Value()] = names[i].getStringValue();
      }
    }
  }
  if (naming.Restore != nullptr && !naming.Restore->empty()) restoreNames(target, *naming.Restore);
}

}  // namespace

std::vector<QPDFObjectHandle> CopyPages(QPDF& target, QPDF& source,
                                        const std::vector<QPDFObjectHandle>& pages,
                                        QPDFObjectHandle parent, const FieldNaming& naming) {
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
    copyFormAnnotations(*targetForm, source, *sourceForm, pages, annotated, copies, naming);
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
