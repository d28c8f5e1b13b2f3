#pragma once

// For tests only: the outline of a written PDF as qpdf's command-line tool reports it
// (`qpdf --json=2`), a reader independent of the code that wrote it. Each entry is one
// line "<title> @<page> <view> [colour] [open|closed] [bold] [italic]", children indented
// by two spaces, so a test compares a whole outline with one text.

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pdf::testing {

/// Whether the qpdf tool can be run here (not under wine, where only the program runs).
inline bool HaveQpdfTool() {
#ifdef _WIN32
  return false;
#else
  return std::system("qpdf --version >/dev/null 2>&1") == 0;
#endif
}

/// Standard output of `qpdf --json=2 <keys> '<path>'`, or nothing when it did not run.
inline std::optional<nlohmann::json> QpdfJson(const std::string& path, const std::string& keys) {
#ifdef _WIN32
  (void)path;
  (void)keys;
  return std::nullopt;
#else
  const std::string command = "qpdf --json=2 " + keys + " '" + path + "' 2>/dev/null";
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // qpdf exits with 3 for warnings; the JSON is still whole.
  const int status = pclose(p);
  if (status == -1 || out.empty()) return std::nullopt;
  nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
#endif
}

namespace outline_json_detail {

inline std::string number(double v) {
  if (v == static_cast<long long>(v)) return std::to_string(static_cast<long long>(v));
  return std::to_string(v);
}

inline void render(const nlohmann::json& items, const std::map<std::string, nlohmann::json>& objects,
                   const std::string& indent, std::string& out) {
  for (const auto& item : items) {
    out += indent + item.value("title", std::string("<no title>"));
    const auto& page = item["destpageposfrom1"];
    out += " @" + (page.is_number() ? std::to_string(page.get<long long>()) : std::string("?"));
    const auto& dest = item["dest"];
    if (dest.is_array()) {
      for (std::size_t i = 1; i < dest.size(); ++i) {
        out += " " + (dest[i].is_string() ? dest[i].get<std::string>() : dest[i].dump());
      }
    }
    auto obj = objects.find(item.value("object", std::string()));
    if (obj != objects.end()) {
      const nlohmann::json& v = obj->second;
      if (v.contains("/C")) {
        const auto& c = v["/C"];
        if (c == nlohmann::json::array({0, 0, 1})) out += " blue";
        else if (c == nlohmann::json::array({1, 0, 0})) out += " red";
        else if (c == nlohmann::json::array({0, 0, 0})) out += " black";
        else out += " colour" + c.dump();
      }
      if (v.contains("/Count") && v["/Count"].is_number()) {
        out += v["/Count"].get<long long>() > 0 ? " open" : " closed";
      }
      if (v.contains("/F") && v["/F"].is_number()) {
        const long long f = v["/F"].get<long long>();
        if (f & 2) out += " bold";
        if (f & 1) out += " italic";
      }
    }
    out += "\n";
    if (item.contains("kids")) render(item["kids"], objects, indent + "  ", out);
  }
}

}  // namespace outline_json_detail

/// The outline of the PDF at `path` as lines (see the top of this file), "" for none, or
/// nothing when qpdf could not read it.
inline std::optional<std::string> ReadOutline(const std::string& path) {
  auto j = QpdfJson(path, "--json-key=outlines --json-key=qpdf");
  if (!j || !j->contains("outlines") || !j->contains("qpdf")) return std::nullopt;
  std::map<std::string, nlohmann::json> objects;
  const auto& qpdf = (*j)["qpdf"];
  if (qpdf.is_array() && qpdf.size() > 1) {
    for (const auto& [key, value] : qpdf[1].items()) {
      if (key.rfind("obj:", 0) == 0 && value.contains("value")) objects[key.substr(4)] = value["value"];
    }
  }
  std::string out;
  outline_json_detail::render((*j)["outlines"], objects, "", out);
  return out;
}

/// The media box width and height of each page of the PDF at `path` in points, as
/// "<w>x<h>" in page order ("?" for a page without one), or nothing when qpdf
/// could not read it: tells which page of which input landed where.
inline std::optional<std::vector<std::string>> QpdfPageSizes(const std::string& path) {
  auto j = QpdfJson(path, "--json-key=pages --json-key=qpdf");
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
    for (int depth = 0; depth < 32 && objects.contains(at); ++depth) {
      const nlohmann::json& value = objects[at]["value"];
      if (value.contains("/MediaBox") || !value.contains("/Parent")) break;
      at = "obj:" + value["/Parent"].get<std::string>();
    }
    if (objects.contains(at) && objects[at]["value"].contains("/MediaBox")) {
      nlohmann::json box = objects[at]["value"]["/MediaBox"];
      // A box shared by several pages is an indirect object of its own.
      if (box.is_string() && objects.contains("obj:" + box.get<std::string>())) {
        box = objects["obj:" + box.get<std::string>()]["value"];
      }
      if (box.is_array() && box.size() == 4) {
        size = outline_json_detail::number(box[2].get<double>() - box[0].get<double>()) + "x" +
               outline_json_detail::number(box[3].get<double>() - box[1].get<double>());
      }
    }
    sizes.push_back(size);
  }
  return sizes;
}

/// The number of pages of the PDF at `path` as qpdf counts them, or -1.
inline long long QpdfPageCount(const std::string& path) {
  auto j = QpdfJson(path, "--json-key=pages");
  if (!j || !(*j)["pages"].is_array()) return -1;
  return static_cast<long long>((*j)["pages"].size());
}

}  // namespace pdf::testing
