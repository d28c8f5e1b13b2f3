/*
 * Collects the catalog entries that must follow pages out of a source PDF, and later joins such
 * entries from several inputs into one target catalog. On the way out, CatalogForPages runs one
 * helper for each kind of entry. Each helper returns nothing when the source has nothing to carry,
 * and builds new containers where it has to filter or renumber, leaving the source's own as they
 * are. On the way in, SetMergedCatalog looks the entries up by key, shifts page-based numbers by
 * each input's position and writes the result into the target's root. It relies on the shapes the
 * first half produces, such as a flat /Nums or /Names array.
 */
#include "pdf/catalog_copy.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include <qpdf/Buffer.hh>

#include "pdf/name_tree.h"
#include "pdf/named_destinations.h"

namespace pdf {
namespace {

// Optional-content lists are a few levels deep; deeper is damage.
constexpr int kMaxDepth = 32;

using GroupSet = std::set<QPDFObjGen>;

// `value` (part of an optional-content configuration) with every group not in `kept`
// taken out; nothing when `value` is such a group. An array inside an array (a sub-list
// of /Order, a radio-button group) that holds no group any more goes too.
std::optional<QPDFObjectHandle> prune(QPDFObjectHandle value, const GroupSet& all,
                                      const GroupSet& kept, int depth, bool nested) {
  // The group test comes before the container tests: a group is itself a dictionary, and
  // rebuilding it below would yield a direct copy that no longer is the object the pages refer to.
  if (value.isIndirect() && all.count(value.getObjGen())) {
    if (kept.count(value.getObjGen())) return value;
    return std::nullopt;
  }
  // Also ends the recursion when a damaged file has containers that refer back to themselves;
  // whatever lies deeper is dropped.
  if (depth > kMaxDepth) return std::nullopt;
  if (value.isArray()) {
    QPDFObjectHandle out = QPDFObjectHandle::newArray();
    // hadGroup notes that the source array had a group or sub-array in it, holdsGroup that
    // something other than a label string survived. Only an array that had some and lost them all
    // is dropped, so one holding nothing but labels stays.
    bool hadGroup = false, holdsGroup = false;
    for (QPDFObjectHandle item : value.aitems()) {
      const bool group = item.isIndirect() && all.count(item.getObjGen());
      hadGroup = hadGroup || group || item.isArray();
      auto kept_item = prune(item, all, kept, depth + 1, true);
      if (!kept_item) continue;
      holdsGroup = holdsGroup || !kept_item->isString();
      out.appendItem(*kept_item);
    }
    // With 6 0 R not kept, [(Sub) 6 0 R] shrinks to [(Sub)] and goes, so no heading is left
    // without layers. A list directly under a dictionary key, such as /OFF, is not nested and
    // stays even when empty.
    if (nested && hadGroup && !holdsGroup) return std::nullopt;
    return out;
  }
  if (value.isDictionary()) {
    QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
    for (auto& [key, item] : value.ditems()) {
      auto kept_item = prune(item, all, kept, depth + 1, false);
      if (kept_item) out.replaceKey(key, *kept_item);
    }
    return out;
  }
  return value;
}

// Builds a reduced /OCProperties in two passes: the first sorts the source's groups into `all` and
// `kept`, the second prunes the configurations against both sets. Nothing is returned when no
// group is in use, so the output then gets no /OCProperties at all.
std::optional<CatalogEntry> optionalContent(QPDF& source,
                                            const std::function<bool(QPDFObjGen)>& uses) {
  QPDFObjectHandle properties = source.getRoot().getKey("/OCProperties");
  if (!properties.isDictionary() || !properties.getKey("/OCGs").isArray()) return std::nullopt;
  GroupSet all, kept;
  QPDFObjectHandle groups = QPDFObjectHandle::newArray();
  for (QPDFObjectHandle group : properties.getKey("/OCGs").aitems()) {
    // Groups are told apart by object number, so a direct one cannot be tracked, and one listed
    // twice is taken once. Unused groups still enter `all`, since prune removes only what it can
    // recognise as a group.
    if (!group.isIndirect() || !all.insert(group.getObjGen()).second) continue;
    if (!uses(group.getObjGen())) continue;
    kept.insert(group.getObjGen());
    groups.appendItem(group);
  }
  if (kept.empty()) return std::nullopt;
  QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
  out.replaceKey("/OCGs", groups);
  for (const char* name : {"/D", "/Configs"}) {
    QPDFObjectHandle value = properties.getKey(name);
    if (value.isNull()) continue;
    if (auto pruned = prune(value, all, kept, 0, false)) out.replaceKey(name, *pruned);
  }
  return CatalogEntry{"/OCProperties", out};
}

int64_t integerOr(QPDFObjectHandle value, int64_t fallback) {
  return value.isInteger() ? value.getIntValue() : fallback;
}

// Labels for the output are worked out page by page: each page is looked up in the source's
// ranges, and a new entry is written wherever the output stops following the source's numbering.
std::optional<CatalogEntry> pageLabels(QPDF& source, const std::vector<size_t>& indexes) {
  QPDFObjectHandle labels = source.getRoot().getKey("/PageLabels");
  if (!labels.isDictionary()) return std::nullopt;
  std::vector<std::pair<long long, QPDFObjectHandle>> ranges;
  for (auto& [start, style] : NumberTreeEntries(labels)) {
    if (start >= 0 && style.isDictionary()) ranges.emplace_back(start, style);
  }
  // The binary search below needs ascending starts. The sort is stable, so of two ranges with the
  // same start the one read last applies.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  QPDFObjectHandle nums = QPDFObjectHandle::newArray();
  // -2 matches no real state: pages start at 0 and `range` at -1, so the first output page always
  // writes an entry. A number tree for page labels needs one at position 0.
  long long previousPage = -2, previousRange = -2;
  for (size_t i = 0; i < indexes.size(); ++i) {
    const long long page = static_cast<long long>(indexes[i]);
    // Finds the first range starting after the page; the one before it holds the page. With starts
    // 0 and 2, page 1 gives range 0 and page 2 gives range 1, while a page ahead of every start
    // gives -1.
    auto after = std::upper_bound(ranges.begin(), ranges.end(), page,
                                  [](long long p, const auto& r) { return p < r.first; });
    const long long range = (after - ranges.begin()) - 1;
    // An entry can be left out only when this page directly follows the previous one in the source
    // and shares its range; the viewer then counts on by itself. A swapped, skipped or repeated
    // page breaks the run.
    const bool continues = page == previousPage + 1 && range == previousRange;
    previousPage = page;
    previousRange = range;
    if (continues) continue;
    QPDFObjectHandle style = QPDFObjectHandle::newDictionary();
    int64_t first = page + 1;  // a page before every range: plain numbers
    if (range < 0) {
      style.replaceKey("/S", QPDFObjectHandle::newName("/D"));
    } else {
      QPDFObjectHandle from = ranges[static_cast<size_t>(range)].second;
      for (const char* name : {"/S", "/P"}) {
        if (!from.getKey(name).isNull()) style.replaceKey(name, from.getKey(name));
      }
      // The number the page had in the source: with a range starting at page 2 and /St 5, page 2
      // is 5 and page 3 is 6.
      first = integerOr(from.getKey("/St"), 1) + (page - ranges[static_cast<size_t>(range)].first);
    }
    if (first != 1) style.replaceKey("/St", QPDFObjectHandle::newInteger(first));
    // The key is the position in the output, not the source page. Source pages 1 and 0 of a roman
    // range give entry 0 starting at 2 and entry 1 starting at 1.
    nums.appendItem(QPDFObjectHandle::newInteger(static_cast<long long>(i)));
    nums.appendItem(style);
  }
  QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
  tree.replaceKey("/Nums", nums);
  return CatalogEntry{"/PageLabels", tree};
}

// A name tree must list its keys in ascending byte order, which the std::map's iteration supplies.
// Everything goes into a single node, so no /Kids or /Limits are needed.
QPDFObjectHandle nameTree(const std::map<std::string, QPDFObjectHandle>& names) {
  QPDFObjectHandle list = QPDFObjectHandle::newArray();
  for (const auto& [name, dest] : names) {
    list.appendItem(QPDFObjectHandle::newString(name));
    list.appendItem(dest);
  }
  QPDFObjectHandle dests = QPDFObjectHandle::newDictionary();
  dests.replaceKey("/Names", list);
  QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
  tree.replaceKey("/Dests", dests);
  return tree;
}

// Keeps a destination when its target page, the first item of its array, is one of `pages` by
// object number. Neither the position in the output nor the destination's view matters here.
std::optional<CatalogEntry> namedDestinations(QPDF& source,
                                              const std::vector<QPDFObjectHandle>& pages) {
  QPDFObjectHandle root = source.getRoot();
  if (!root.getKey("/Names").isDictionary() && !root.getKey("/Dests").isDictionary()) {
    return std::nullopt;
  }
  std::set<QPDFObjGen> kept;
  for (QPDFObjectHandle page : pages) kept.insert(page.getObjGen());
  std::map<std::string, QPDFObjectHandle> names;
  NamedDestinations all(source);
  for (auto [name, dest] : all.All()) {
    if (dest.getArrayNItems() == 0) continue;
    QPDFObjectHandle page = dest.getArrayItem(0);
    // A destination that gives its page as a plain number rather than a reference is left out too,
    // as it cannot be matched to a page object.
    if (!page.isIndirect() || kept.count(page.getObjGen()) == 0) continue;
    // Rebuilt, so that only this array, not an object shared with others, is written.
    QPDFObjectHandle copy = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle item : dest.aitems()) copy.appendItem(item);
    names.emplace(name, copy);
  }
  if (names.empty()) return std::nullopt;
  return CatalogEntry{"/Names", nameTree(names)};
}

// `dict`'s value under `key`; null when `dict` is no dictionary.
QPDFObjectHandle key(QPDFObjectHandle dict, const char* name) {
  return dict.isDictionary() ? dict.getKey(name) : QPDFObjectHandle::newNull();
}

// The items of `value`; none when it is no array.
std::vector<QPDFObjectHandle> items(QPDFObjectHandle value) {
  return value.isArray() ? value.getArrayAsVector() : std::vector<QPDFObjectHandle>{};
}

// A missing key comes back as a null object, so callers can go straight to a type test such as
// isDictionary. Both this and the two helpers above let lookups be chained without checks in
// between.
QPDFObjectHandle entry(const std::vector<CatalogEntry>& entries, const std::string& key) {
  for (const auto& [k, v] : entries) {
    if (k == key) return v;
  }
  return QPDFObjectHandle::newNull();
}


// The union of the inputs' optional content: every group, each input's default state
// (groups an input hides stay hidden, whatever its base state), its panel order, radio
// groups, locks and automatic states.
QPDFObjectHandle mergedOptionalContent(const std::vector<QPDFObjectHandle>& inputs) {
  QPDFObjectHandle groups = QPDFObjectHandle::newArray();
  QPDFObjectHandle off = QPDFObjectHandle::newArray();
  std::map<std::string, QPDFObjectHandle> lists;  // /Order, /RBGroups, /Locked, /AS
  for (QPDFObjectHandle properties : inputs) {
    QPDFObjectHandle config = key(properties, "/D");
    // Both lists are gathered as sets first, because an input can state its hidden groups in two
    // ways: listed in /OFF, or unlisted in /ON under a base state of off.
    std::set<QPDFObjGen> on, hidden;
    for (QPDFObjectHandle g : items(key(config, "/ON"))) {
      if (g.isIndirect()) on.insert(g.getObjGen());
    }
    for (QPDFObjectHandle g : items(key(config, "/OFF"))) {
      if (g.isIndirect()) hidden.insert(g.getObjGen());
    }
    const bool baseOff = key(config, "/BaseState").isNameAndEquals("/OFF");
    for (QPDFObjectHandle g : items(key(properties, "/OCGs"))) {
      groups.appendItem(g);
      // Brings both ways to one /OFF list, since the merged configuration has a single base state
      // for all inputs. With /BaseState /OFF, /ON [5 0 R 7 0 R] and groups 5, 6 and 7, only 6 is
      // added to `off`.
      const bool isOff = baseOff ? on.count(g.getObjGen()) == 0 : hidden.count(g.getObjGen()) > 0;
      if (isOff) off.appendItem(g);
    }
    for (const char* list : {"/Order", "/RBGroups", "/Locked", "/AS"}) {
      if (!key(config, list).isArray()) continue;
      // The first input with this list creates the array; for later ones emplace leaves it in
      // place and `it` points to it, so their items are added behind the earlier ones in input
      // order.
      auto [it, added] = lists.emplace(list, QPDFObjectHandle::newArray());
      for (QPDFObjectHandle item : items(key(config, list))) it->second.appendItem(item);
    }
  }
  QPDFObjectHandle config = QPDFObjectHandle::newDictionary();
  if (off.getArrayNItems() > 0) config.replaceKey("/OFF", off);
  for (auto& [name, list] : lists) config.replaceKey(name, list);
  QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
  out.replaceKey("/OCGs", groups);
  out.replaceKey("/D", config);
  return out;
}

// The pages (0-based) a /PrintPageRange of a document of `count` pages asks to print; all
// of them for a document without one, nothing when it is malformed.
std::optional<std::vector<bool>> printedPages(QPDFObjectHandle preferences, size_t count) {
  std::vector<bool> printed(count, true);
  QPDFObjectHandle range = key(preferences, "/PrintPageRange");
  if (range.isNull()) return printed;
  // The range is a flat list of first and last page pairs, so an odd count or an empty array is
  // malformed.
  if (!range.isArray() || range.getArrayNItems() == 0 || range.getArrayNItems() % 2 != 0) {
    return std::nullopt;
  }
  std::fill(printed.begin(), printed.end(), false);
  for (int i = 0; i + 1 < range.getArrayNItems(); i += 2) {
    QPDFObjectHandle first = range.getArrayItem(i), last = range.getArrayItem(i + 1);
    if (!first.isInteger() || !last.isInteger()) return std::nullopt;
    const long long from = first.getIntValue(), to = last.getIntValue();
    if (from < 1 || to < from) return std::nullopt;
    // Clipped to `count`, so a range may run past the end: [2 3 5 5] with a count of 4 marks pages
    // 2 and 3 only. The clipping also bounds the loop when the last page is a huge number.
    for (long long p = from; p <= to && p <= static_cast<long long>(count); ++p) {
      printed[static_cast<size_t>(p - 1)] = true;
    }
  }
  return printed;
}

// A /PrintPageRange that prints exactly the pages `printed`; nothing when that is every
// page, so that the key is left out.
std::optional<QPDFObjectHandle> printRange(const std::vector<bool>& printed) {
  // This holds for an empty vector as well. A vector without a single true gives an empty array
  // instead, which viewerPreferences has to rule out itself.
  if (std::all_of(printed.begin(), printed.end(), [](bool b) { return b; })) return std::nullopt;
  QPDFObjectHandle range = QPDFObjectHandle::newArray();
  for (size_t i = 0; i < printed.size();) {
    if (!printed[i]) {
      ++i;
      continue;
    }
    // Extends the run to its last printed page, then writes it as a 1-based pair: no, yes, yes,
    // no, yes becomes [2 3 5 5].
    size_t end = i;
    while (end + 1 < printed.size() && printed[end + 1]) ++end;
    range.appendItem(QPDFObjectHandle::newInteger(static_cast<long long>(i + 1)));
    range.appendItem(QPDFObjectHandle::newInteger(static_cast<long long>(end + 1)));
    i = end + 1;
  }
  return range;
}

// The print settings of `source` for an output of its pages `indexes`: every entry as it
// is, except /PrintPageRange, which is given in the output's page numbers, so the print
// dialog offers the same pages (an output that holds none of them prints all of its own,
// as no range can ask for nothing). /NumCopies stays: each page prints as often as before.
std::optional<CatalogEntry> viewerPreferences(QPDF& source, const std::vector<size_t>& indexes) {
  QPDFObjectHandle preferences = source.getRoot().getKey("/ViewerPreferences");
  if (!preferences.isDictionary()) return std::nullopt;
  QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
  for (auto& [name, value] : preferences.ditems()) {
    if (name != "/PrintPageRange") out.replaceKey(name, value);
  }
  if (preferences.hasKey("/PrintPageRange")) {
    // The source's page count isn't needed, only enough flags to index by the highest page taken.
    // For source range [2 3 5 5] and indexes 4, 3, 0, 2, `kept` becomes yes, no, no, yes, and the
    // output range [1 1 4 4].
    size_t count = 0;
    for (size_t i : indexes) count = std::max(count, i + 1);
    // A malformed range yields nothing here, and the output goes without the key while the other
    // settings stay.
    if (auto printed = printedPages(preferences, count)) {
      std::vector<bool> kept;
      for (size_t i : indexes) kept.push_back((*printed)[i]);
      const bool any = std::any_of(kept.begin(), kept.end(), [](bool b) { return b; });
      if (auto range = printRange(kept); range && any) out.replaceKey("/PrintPageRange", *range);
    }
  }
  return CatalogEntry{"/ViewerPreferences", out};
}

}  // namespace

std::vector<CatalogEntry> CatalogForPages(QPDF& source, const std::vector<size_t>& indexes,
                                          const std::vector<QPDFObjectHandle>& pages,
                                          const std::function<bool(QPDFObjGen)>& uses) {
  std::vector<CatalogEntry> out;
  QPDFObjectHandle root = source.getRoot();
  if (auto oc = optionalContent(source, uses)) out.push_back(*oc);
  if (root.getKey("/OutputIntents").isArray()) {
    out.emplace_back("/OutputIntents", root.getKey("/OutputIntents"));
  }
  if (root.getKey("/Lang").isString()) out.emplace_back("/Lang", root.getKey("/Lang"));
  if (auto labels = pageLabels(source, indexes)) out.push_back(*labels);
  if (auto names = namedDestinations(source, pages)) out.push_back(*names);
  if (auto preferences = viewerPreferences(source, indexes)) out.push_back(*preferences);
  // Metadata travels only with a source that IdentificationInfo recognises; for other files it is
  // left behind.
  if (root.getKey("/Metadata").isStream() && !IdentificationInfo(source).empty()) {
    out.emplace_back("/Metadata", root.getKey("/Metadata"));
  }
  return out;
}

namespace {

// Writes a value with its references followed, so two documents whose objects are numbered
// differently still give the same text. The depth limit also ends reference cycles.
void appendText(std::string& out, QPDFObjectHandle value, int depth) {
  if (depth > kMaxDepth) return;
  if (value.isStream()) {
    // The digest covers the raw, still encoded bytes, so the same data compressed differently
    // counts as different. std::hash promises equal results only within one run of the program, so
    // the text is for comparing then and there, not for storing.
    std::shared_ptr<Buffer> data = value.getRawStreamData();
    out += "stream " + std::to_string(data->getSize()) + " " +
           std::to_string(std::hash<std::string_view>{}(std::string_view(
               reinterpret_cast<const char*>(data->getBuffer()), data->getSize()))) + " ";
    value = value.getDict();
  }
  if (value.isArray()) {
    out += "[";
    for (QPDFObjectHandle item : value.aitems()) appendText(out, item, depth + 1);
    out += "]";
  } else if (value.isDictionary()) {
    out += "<<";
    for (auto& [key, item] : value.ditems()) {
      out += key + " ";
      appendText(out, item, depth + 1);
    }
    out += ">>";
  } else {
    out += value.unparseResolved() + " ";
  }
}

}  // namespace

// An absent entry is written as null, so two documents that both lack output intents and a
// language compare equal.
std::string IntentText(QPDF& source) {
  std::string out;
  QPDFObjectHandle root = source.getRoot();
  appendText(out, root.getKey("/OutputIntents"), 0);
  out += "| ";
  appendText(out, root.getKey("/Lang"), 0);
  return out;
}

std::vector<CatalogEntry> IdentificationInfo(QPDF& source) {
  std::vector<CatalogEntry> out;
  QPDFObjectHandle info = source.getTrailer().getKey("/Info");
  if (!info.isDictionary()) return out;
  bool identified = false;
  for (auto& [name, value] : info.ditems()) {
    if (value.isNull()) continue;
    // True when the name starts with /GTS_, as rfind from position 0 can match only there.
    if (name.rfind("/GTS_", 0) == 0) {
      identified = true;
      out.emplace_back(name, value);
    } else if (name == "/Trapped") {
      out.emplace_back(name, value);
    }
  }
  // /Trapped may be present in ordinary files, so by itself it identifies nothing and is dropped
  // again.
  if (!identified) out.clear();
  return out;
}

// Returns a test backed by one walk over the object graph. The result sits behind a shared_ptr, so
// copies of the returned function share it and the walk is done once. The walk reads objects of
// the source, which therefore must still be open at the first question.
std::function<bool(QPDFObjGen)> ReachedFrom(const std::vector<QPDFObjectHandle>& pages) {
  // Walked on the first question only: most sources have no optional content to ask about.
  auto reached = std::make_shared<std::optional<std::set<QPDFObjGen>>>();
  return [reached, pages](QPDFObjGen og) {
    if (!*reached) {
      std::set<QPDFObjGen> seen;
      std::vector<QPDFObjectHandle> todo;
      for (QPDFObjectHandle page : pages) {
        // Marking every kept page before the walk starts means a link from one to another is not
        // followed; their contents are queued here anyway.
        seen.insert(page.getObjGen());
        for (auto& [key, value] : page.ditems()) {
          // /Parent leads to the page tree and from there to every page of the source, which would
          // make every group look used.
          if (key != "/Parent") todo.push_back(value);
        }
      }
      while (!todo.empty()) {
        QPDFObjectHandle value = todo.back();
        todo.pop_back();
        if (value.isIndirect()) {
          // Skipping what was seen ends cycles and keeps shared objects, such as fonts, from being
          // walked again. Direct values have no number, so they are walked but not recorded.
          if (!seen.insert(value.getObjGen()).second) continue;
          // Another page (a link's target, a widget's /P) is not part of this copy.
          if (value.isPageObject()) continue;
        }
        // Only a stream's dictionary is searched, not its data. A layer used in page content is
        // still found, by its reference under /Resources /Properties.
        if (value.isStream()) value = value.getDict();
        if (value.isArray()) {
          for (QPDFObjectHandle item : value.aitems()) todo.push_back(item);
        } else if (value.isDictionary()) {
          for (auto& [key, item] : value.ditems()) todo.push_back(item);
        }
      }
      *reached = std::move(seen);
    }
    return (*reached)->count(og) > 0;
  };
}

namespace {

// The first input's print settings, with the pages every input asks to print as the
// /PrintPageRange (an input without one: all of its pages) and /NumCopies only when every
// input asks for as many copies (1 where it says nothing): the merge prints each page as
// its input would have.
void setMergedPreferences(QPDFObjectHandle root, const std::vector<MergedCatalogPart>& parts) {
  bool any = false;
  for (const MergedCatalogPart& part : parts) {
    any = any || entry(part.Entries, "/ViewerPreferences").isDictionary();
  }
  if (!any) return;
  QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
  QPDFObjectHandle first = entry(parts.front().Entries, "/ViewerPreferences");
  if (first.isDictionary()) {
    for (auto& [name, value] : first.ditems()) {
      if (name != "/PrintPageRange" && name != "/NumCopies") out.replaceKey(name, value);
    }
  }
  // Each input's flags are put one after another, so an index here is a page position in the
  // target. This needs `parts` in page order with a correct PageCount: two inputs of five pages,
  // each with [2 3 5 5], give [2 3 5 5 7 8 10 10].
  std::vector<bool> printed;
  bool rangesKnown = true;
  std::optional<long long> copies;
  bool copiesAgree = true;
  for (const MergedCatalogPart& part : parts) {
    QPDFObjectHandle preferences = entry(part.Entries, "/ViewerPreferences");
    auto own = printedPages(preferences, part.PageCount);
    // One malformed range leaves the merge without any, since the pages of that input cannot be
    // told.
    if (!own) rangesKnown = false;
    if (own) printed.insert(printed.end(), own->begin(), own->end());
    QPDFObjectHandle n = key(preferences, "/NumCopies");
    const long long value = n.isInteger() ? n.getIntValue() : 1;
    // Comparing with the previous input is enough: once a pair differs, copiesAgree stays false.
    if (copies && *copies != value) copiesAgree = false;
    copies = value;
  }
  if (rangesKnown) {
    if (auto range = printRange(printed)) out.replaceKey("/PrintPageRange", *range);
  }
  // One copy is the default, so it is not written out.
  if (copiesAgree && copies && *copies != 1) {
    out.replaceKey("/NumCopies", QPDFObjectHandle::newInteger(*copies));
  }
  if (out.getKeys().empty()) return;
  root.replaceKey("/ViewerPreferences", out);
}

}  // namespace

void SetMergedCatalog(QPDF& target, const std::vector<MergedCatalogPart>& parts) {
  // The code below takes parts.front() as the input that leads, so there has to be one.
  if (parts.empty()) return;
  QPDFObjectHandle root = target.getRoot();
  std::vector<QPDFObjectHandle> optional;
  bool anyLabels = false;
  for (const MergedCatalogPart& part : parts) {
    QPDFObjectHandle oc = entry(part.Entries, "/OCProperties");
    if (oc.isDictionary()) optional.push_back(oc);
    // Has to be known before labels are written: when no input has any, the target gets no
    // /PageLabels, otherwise each input needs an entry.
    anyLabels = anyLabels || entry(part.Entries, "/PageLabels").isDictionary();
  }
  if (!optional.empty()) root.replaceKey("/OCProperties", mergedOptionalContent(optional));
  for (const char* name : {"/OutputIntents", "/Lang"}) {
    QPDFObjectHandle first = entry(parts.front().Entries, name);
    if (!first.isNull()) root.replaceKey(name, first);
  }
  if (anyLabels) {
    QPDFObjectHandle nums = QPDFObjectHandle::newArray();
    for (const MergedCatalogPart& part : parts) {
      QPDFObjectHandle labels = entry(part.Entries, "/PageLabels");
      const long long first = static_cast<long long>(part.FirstPage);
      // A label range runs until the next entry, so without one of its own this input would carry
      // on the numbering of the input before it. The style has no /St, so its numbers start at 1.
      if (!labels.isDictionary()) {
        nums.appendItem(QPDFObjectHandle::newInteger(first));
        nums.appendItem(QPDFObjectHandle::parse("<< /S /D >>"));
        continue;
      }
      QPDFObjectHandle own = labels.getKey("/Nums");
      for (int i = 0; own.isArray() && i + 1 < own.getArrayNItems(); i += 2) {
        // Shifts the input's own positions to the target's: entries 0 and 2 of an input whose
        // first page is at 4 become 4 and 6. Keys stay ascending as long as `parts` are in page
        // order.
        nums.appendItem(QPDFObjectHandle::newInteger(first + own.getArrayItem(i).getIntValue()));
        nums.appendItem(own.getArrayItem(i + 1));
      }
    }
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Nums", nums);
    root.replaceKey("/PageLabels", tree);
  }
  std::map<std::string, QPDFObjectHandle> names;
  for (const MergedCatalogPart& part : parts) {
    QPDFObjectHandle list = key(key(entry(part.Entries, "/Names"), "/Dests"), "/Names");
    if (!list.isArray()) continue;
    for (int i = 0; i + 1 < list.getArrayNItems(); i += 2) {
      const std::string name = list.getArrayItem(i).getStringValue();
      std::string unique = name;
      // Earlier inputs keep their names and later ones give way. If "p1" is taken, "p1 (2)" is
      // tried, then "p1 (3)", until one is free; the suffixed names are checked as well, since an
      // input may already use one.
      for (int n = 2; names.count(unique); ++n) unique = name + " (" + std::to_string(n) + ")";
      names.emplace(unique, list.getArrayItem(i + 1));
    }
  }
  if (!names.empty()) root.replaceKey("/Names", nameTree(names));
  // Has to stay above the identification part, which returns early for most kinds of merges; a
  // step that applies to all of them belongs before it.
  setMergedPreferences(root, parts);
  // A merge is the PDF/X file its inputs are only when all of them say the same.
  auto same = [](const std::vector<CatalogEntry>& a, const std::vector<CatalogEntry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      QPDFObjectHandle x = a[i].second, y = b[i].second;
      if (a[i].first != b[i].first || x.unparseResolved() != y.unparseResolved()) {
        return false;
      }
    }
    return true;
  };
  const std::vector<CatalogEntry>& first = parts.front().Info;
  // Without identification in the first input there is nothing for the others to agree with, even
  // if they all have some.
  if (first.empty()) return;
  for (const MergedCatalogPart& part : parts) {
    if (!same(part.Info, first)) return;
  }
  QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
  for (const auto& [name, value] : first) info.replaceKey(name, value);
  // The trailer's /Info has to be a reference, so the dictionary is made an object of the target
  // first. It holds only the identifying entries, not titles or authors.
  target.getTrailer().replaceKey("/Info", target.makeIndirectObject(info));
  // The inputs' metadata isn't compared, so theirs may differ; only the agreement on the
  // information entries decides, and the first input's stream is used.
  QPDFObjectHandle xmp = entry(parts.front().Entries, "/Metadata");
  if (xmp.isStream()) root.replaceKey("/Metadata", xmp);
}

}  // namespace pdf
