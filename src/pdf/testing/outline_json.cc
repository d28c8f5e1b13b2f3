/*
 * Runs the qpdf tool on a PDF and turns its output into an outline text, page sizes or a page
 * count that can be compared directly. ReadOutline, QpdfPageSizes and QpdfPageCount go through
 * qpdfJson and name the JSON sections they need, while QpdfShowNpages reads the plain number
 * another option prints. A failed run or unusable output comes back as nullopt or -1.
 */
#include "pdf/testing/outline_json.h"

#include <map>

#include <nlohmann/json.hpp>

#include "pdf/qpdf_tool.h"

namespace pdf::testing {
namespace {

// qpdf's JSON for `keys` ("--json-key=outlines ..."), or nothing when it could not run.
// Exit status 3 means warnings: the JSON is whole then too.
std::optional<nlohmann::json> qpdfJson(const std::string& path, const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"--json=2"};
  args.insert(args.end(), keys.begin(), keys.end());
  args.push_back(path);
  ToolRun run = RunQpdf(args);
  if (run.exitCode != 0 && run.exitCode != 3) return std::nullopt;
  // Warnings follow the JSON text; the parser stops at its end.
  const size_t end = run.out.rfind("\n}");
  if (end == std::string::npos) return std::nullopt;
  // `end` is the line break before the unindented closing brace, so end + 2 keeps both characters.
  // The last argument turns exceptions off: text that does not parse gives a discarded value
  // instead.
  nlohmann::json j = nlohmann::json::parse(run.out.substr(0, end + 2), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

std::string number(double v) {
  // Whole values are written without decimals: 595.0 gives "595", while 595.28 gives "595.280000".
  if (v == static_cast<long long>(v)) return std::to_string(static_cast<long long>(v));
  return std::to_string(v);
}

void render(const nlohmann::json& items, const std::map<std::string, nlohmann::json>& objects,
            const std::string& indent, std::string& out) {
  for (const auto& item : items) {
    out += indent + item.value("title", std::string("<no title>"));
    const nlohmann::json page = item.value("destpageposfrom1", nlohmann::json());
    out += " @" + (page.is_number() ? std::to_string(page.get<long long>()) : std::string("?"));
    const nlohmann::json dest = item.value("dest", nlohmann::json());
    if (dest.is_array()) {
      // Element 0 is the page, already written as a number above, so the view starts at 1, as in "
      // /XYZ 0 760 0". Strings are taken with get because dump() would add quotes.
      for (std::size_t i = 1; i < dest.size(); ++i) {
        out += " " + (dest[i].is_string() ? dest[i].get<std::string>() : dest[i].dump());
      }
    }
    // Colour, open state and style are read from the item's raw dictionary, found by its
    // reference, such as "16 0 R".
    auto obj = objects.find(item.value("object", std::string()));
    if (obj != objects.end()) {
      const nlohmann::json& v = obj->second;
      if (v.contains("/C")) {
        const nlohmann::json& c = v.at("/C");
        // Numbers compare by value here, so 1 and 1.0 both match.
        if (c == nlohmann::json::array({0, 0, 1})) out += " blue";
        else if (c == nlohmann::json::array({1, 0, 0})) out += " red";
        else if (c == nlohmann::json::array({0, 0, 0})) out += " black";
        else out += " colour" + c.dump();
      }
      if (v.contains("/Count") && v.at("/Count").is_number()) {
        // A positive /Count means the item is shown open; without the entry neither word is
        // written.
        out += v.at("/Count").get<long long>() > 0 ? " open" : " closed";
      }
      if (v.contains("/F") && v.at("/F").is_number()) {
        const long long f = v.at("/F").get<long long>();
        // /F is a set of bits, so 3 gives " bold italic".
        if (f & 2) out += " bold";
        if (f & 1) out += " italic";
      }
    }
    out += "\n";
    if (item.contains("kids")) render(item.at("kids"), objects, indent + "  ", out);
  }
}

}  // namespace

std::optional<std::string> ReadOutline(const std::string& path) {
  auto j = qpdfJson(path, {"--json-key=outlines", "--json-key=qpdf"});
  if (!j || !j->contains("outlines") || !j->contains("qpdf")) return std::nullopt;
  std::map<std::string, nlohmann::json> objects;
  const auto& qpdf = (*j)["qpdf"];
  if (qpdf.is_array() && qpdf.size() > 1) {
    for (const auto& [key, value] : qpdf[1].items()) {
      // Keys look like "obj:16 0 R"; the prefix of four characters is cut so that they match the
      // items' "object". Entries without "value", such as streams, are passed over.
      if (key.rfind("obj:", 0) == 0 && value.contains("value")) objects[key.substr(4)] = value["value"];
    }
  }
  std::string out;
  render((*j)["outlines"], objects, "", out);
  return out;
}

std::optional<std::vector<std::string>> QpdfPageSizes(const std::string& path) {
  auto j = qpdfJson(path, {"--json-key=pages", "--json-key=qpdf"});
  if (!j || !(*j)["pages"].is_array() || !(*j)["qpdf"].is_array() || (*j)["qpdf"].size() < 2) {
    return std::nullopt;
  }
  const nlohmann::json& objects = (*j)["qpdf"][1];
  std::vector<std::string> sizes;
  for (const auto& page : (*j)["pages"]) {
    const std::string key = "obj:" + page.value("object", std::string());
    std::string size = "?";
    // The box of the page or, inherited, of the nearest /Pages node above it.
    std::string at = key;
    // The limit ends a cycle of /Parent links. However the loop stops, `at` is the last node
    // reached, and a missing box there leaves the size as "?".
    for (int depth = 0; depth < 32 && objects.contains(at); ++depth) {
      const nlohmann::json value = objects.at(at).value("value", nlohmann::json::object());
      if (value.contains("/MediaBox") || !value.contains("/Parent")) break;
      if (!value.at("/Parent").is_string()) break;
      at = "obj:" + value.at("/Parent").get<std::string>();
    }
    const nlohmann::json holder =
        objects.contains(at) ? objects.at(at).value("value", nlohmann::json::object()) : nlohmann::json::object();
    if (holder.contains("/MediaBox")) {
      nlohmann::json box = holder.at("/MediaBox");
      // A box shared by several pages is an indirect object of its own.
      if (box.is_string() && objects.contains("obj:" + box.get<std::string>())) {
        box = objects.at("obj:" + box.get<std::string>()).value("value", nlohmann::json());
      }
      if (box.is_array() && box.size() == 4 && box[0].is_number() && box[1].is_number() &&
          box[2].is_number() && box[3].is_number()) {
        // Taken as differences, since a box need not start at 0: [10 10 605 852] gives "595x842".
        size = number(box[2].get<double>() - box[0].get<double>()) + "x" +
               number(box[3].get<double>() - box[1].get<double>());
      }
    }
    // Added even when no box was found, so entry i always belongs to page i + 1.
    sizes.push_back(size);
  }
  return sizes;
}

long long QpdfPageCount(const std::string& path) {
  auto j = qpdfJson(path, {"--json-key=pages"});
  if (!j || !(*j)["pages"].is_array()) return -1;
  // Counts the pages qpdf lists, whatever /Count in the file says.
  return static_cast<long long>((*j)["pages"].size());
}

long long QpdfShowNpages(const std::string& path) {
  ToolRun run = RunQpdf({"--show-npages", path});
  // Only status 0 is accepted here, so a run that ends with warnings gives -1, unlike in qpdfJson.
  if (run.exitCode != 0) return -1;
  try {
    // Stops at the line break after the digits, and throws when there is no number at the start.
    return std::stoll(run.out);
  } catch (...) {
    return -1;
  }
}

}  // namespace pdf::testing
