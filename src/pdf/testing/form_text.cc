/*
 * Renders a PDF's form, or one entry of its catalog, as plain text through qpdf, so that files can
 * be compared as strings. DescribeForm lets walk collect the field names and a map from widget
 * object to field name, then goes through each page's /Annots and looks its widgets up in that
 * map. Standard exceptions thrown on the way come back as an "error: " string.
 */
#include "pdf/testing/form_text.h"

#include <exception>
#include <map>
#include <set>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace pdf::testing {
namespace {

// Walks the field tree below `node` (its full name `name`), noting each terminal field's
// widgets: the node itself when it is a widget, else its kids without /T.
void walk(QPDFObjectHandle node, const std::string& name, std::set<QPDFObjGen>& seen,
          std::vector<std::string>& names, std::map<QPDFObjGen, std::string>& widgets, int depth) {
  if (!node.isDictionary() || depth > 32) return;
  // `seen` is shared by the walks of all top-level fields, so an indirect node is entered once:
  // this ends cycles in /Kids and keeps a field listed twice from being named twice.
  if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;
  bool terminal = true;
  for (QPDFObjectHandle kid : node.getKey("/Kids").aitems()) {
    // One kid with /T makes this an inner node; its kids without /T are then skipped by the last
    // loop and stay out of `widgets`.
    if (kid.getKey("/T").isString()) terminal = false;
  }
  if (terminal) {
    names.push_back(name);
    if (node.getKey("/Subtype").isNameAndEquals("/Widget")) widgets[node.getObjGen()] = name;
    for (QPDFObjectHandle kid : node.getKey("/Kids").aitems()) {
      // A direct kid has no object number of its own to be looked up by, so it is not recorded.
      if (kid.isIndirect()) widgets[kid.getObjGen()] = name;
    }
    return;
  }
  for (QPDFObjectHandle kid : node.getKey("/Kids").aitems()) {
    if (!kid.getKey("/T").isString()) continue;
    walk(kid, name + "." + kid.getKey("/T").getUTF8Value(), seen, names, widgets, depth + 1);
  }
}

}  // namespace

std::string DescribeForm(const std::string& path) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    std::set<QPDFObjGen> seen;
    std::vector<std::string> names;
    std::map<QPDFObjGen, std::string> widgets;
    for (QPDFObjectHandle field : pdf.getRoot().getKey("/AcroForm").getKey("/Fields").aitems()) {
      walk(field, field.getKey("/T").getUTF8Value(), seen, names, widgets, 0);
    }
    std::string out = "fields:";
    for (const std::string& name : names) out += " " + name;
    std::set<QPDFObjGen> onPages;
    for (QPDFObjectHandle page : pdf.getAllPages()) {
      std::string line;
      for (QPDFObjectHandle annot : page.getKey("/Annots").aitems()) {
        if (!annot.getKey("/Subtype").isNameAndEquals("/Widget")) continue;
        onPages.insert(annot.getObjGen());
        auto it = widgets.find(annot.getObjGen());
        line += " " + (it != widgets.end() ? it->second : std::string("(no field)"));
      }
      out += "\n" + (line.empty() ? std::string(" -") : line);
    }
    int elsewhere = 0;
    for (const auto& [og, name] : widgets) {
      // Compared by object, so a widget listed on two pages still counts as one that is placed.
      if (!onPages.count(og)) ++elsewhere;
    }
    if (elsewhere > 0) out += "\nwidgets on no page: " + std::to_string(elsewhere);
    return out;
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

std::string CatalogValue(const std::string& path, const std::string& key) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    return pdf.getRoot().getKey(key).unparseResolved();
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

}  // namespace pdf::testing
