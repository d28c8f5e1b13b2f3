#include "pdf/outline.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>

#include "base/testing/system_error.h"
#include "pdf/documents.h"
#include "pdf/qpdf_tool.h"
#include "pdf/test_util.h"
#include "pdf/testing/pdf_builder.h"

namespace pdf {
namespace outline_test {
namespace {

using testing::TempDir;

std::string fourPages() {
  testing::Node tree = testing::Pages({});
  for (int i = 1; i <= 4; ++i) tree.Kids.push_back(testing::Page(Rect{0, 0, 100.0 + i, 200}));
  return testing::BuildPdf(tree);
}

OutlineItem item(std::string title, int64_t page, std::vector<OutlineItem> children = {}) {
  OutlineItem i;
  i.Title = std::move(title);
  i.Page = page;
  i.Children = std::move(children);
  return i;
}

// The outline as qpdf's JSON output reads it, one line per item: indent, title, target
// page, open state.
std::string outlineByQpdf(const std::string& path) {
  const std::string text = testing::RunQpdf({"--json=2", "--json-key=outlines", path}).out;
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return "not json: " + text;
  std::string out;
  auto walk = [&](auto& self, const nlohmann::json& items, int depth) -> void {
    for (const auto& i : items) {
      out += std::string(2 * depth, ' ') + i["title"].get<std::string>() + " -> " +
             std::to_string(i["destpageposfrom1"].get<int>()) +
             (i["open"].get<bool>() ? " open" : " closed") + "\n";
      self(self, i["kids"], depth + 1);
    }
  };
  walk(walk, json["outlines"], 0);
  return out;
}

TEST(AddOutlineTest, WrittenOutlineReadsBackWithTitlesPagesAndStyles) {
  TempDir dir;
  const std::string in = dir.Write("in.pdf", fourPages());
  const std::string out = dir.File("out.pdf");
  OutlineItem a4 = item("A4 0001-0002", 1, {item("Лист 1", 1), item("Лист 2", 2)});
  a4.Bold = true;
  a4.Blue = 1;
  OutlineItem other = item("!!! 100x150 (2 pg.)", 3, {item("x", 4)});
  other.Italic = true;
  other.Red = 1;
  ASSERT_TRUE(AddOutline(in, out, {a4, other}).has_value());

  EXPECT_EQ(outlineByQpdf(out),
            "A4 0001-0002 -> 1 open\n  Лист 1 -> 1 open\n  Лист 2 -> 2 open\n"
            "!!! 100x150 (2 pg.) -> 3 open\n  x -> 4 open\n");

  QPDF pdf;
  pdf.processFile(out.c_str());
  QPDFObjectHandle outlines = pdf.getRoot().getKey("/Outlines");
  EXPECT_EQ(outlines.getKey("/Count").getIntValue(), 5);
  QPDFObjectHandle first = outlines.getKey("/First");
  QPDFObjectHandle second = outlines.getKey("/Last");
  EXPECT_EQ(first.getKey("/F").getIntValue(), 2);
  QPDFObjectHandle color = first.getKey("/C");
  ASSERT_EQ(color.getArrayNItems(), 3);
  EXPECT_EQ(color.getArrayItem(0).getNumericValue(), 0);
  EXPECT_EQ(color.getArrayItem(2).getNumericValue(), 1);
  EXPECT_EQ(first.getKey("/Count").getIntValue(), 2);
  EXPECT_EQ(second.getKey("/F").getIntValue(), 1);
  EXPECT_EQ(second.getKey("/Prev").getObjGen(), first.getObjGen());
  EXPECT_EQ(first.getKey("/Next").getObjGen(), second.getObjGen());
  EXPECT_EQ(first.getKey("/Dest").getArrayItem(1).getName(), "/Fit");
  // The Cyrillic title is UTF-16BE with a byte-order mark, the ASCII one plain.
  const std::string cyrillic = first.getKey("/First").getKey("/Title").getStringValue();
  EXPECT_EQ(cyrillic.substr(0, 2), "\xfe\xff");
  EXPECT_EQ(first.getKey("/Title").getStringValue(), "A4 0001-0002");
}

TEST(AddOutlineTest, ReplacesTheOutlineOfAMergedFile) {
  TempDir dir;
  const std::string a = dir.Write("a.pdf", fourPages());
  const std::string merged = dir.File("merged.pdf");
  ASSERT_TRUE(MergeFiles({a, a}, merged).has_value());
  ASSERT_EQ(outlineByQpdf(merged), "a.pdf -> 1 open\na.pdf -> 5 open\n");
  // Output empty and output equal to the input both write over the input.
  for (const std::string& output : {std::string(), merged}) {
    SCOPED_TRACE(output.empty() ? "empty output" : "same path");
    ASSERT_TRUE(AddOutline(merged, output, {item("All", 1, {item("Back", 8)})}).has_value());
    EXPECT_EQ(outlineByQpdf(merged), "All -> 1 open\n  Back -> 8 open\n");
  }
}

TEST(AddOutlineTest, RefusedOutlinesLeaveTheTargetUnchanged) {
  TempDir dir;
  const std::string in = dir.Write("in.pdf", fourPages());
  const std::string out = dir.Write("out.pdf", "old");
  struct Case {
    std::vector<OutlineItem> items;
    const char* want;
  };
  const Case cases[] = {
      {{item("a", 5)}, "outline entry \"a\": page 5 is out of range 1-4"},
      {{item("a", 0)}, "outline entry \"a\": page 0 is out of range 1-4"},
      {{item("a", 3), item("b", 2)}, "outline entry \"b\": page 2 comes after page 3"},
      {{item("a", 1, {item("c", 3), item("d", 2)})},
       "outline entry \"d\": page 2 comes after page 3"},
      {{item("a", 3, {item("c", 2)})},
       "outline entry \"c\": page 2 lies before its parent's page 3"},
      {{item("a", 1, {item("c", 9)})}, "outline entry \"c\": page 9 is out of range 1-4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    auto r = AddOutline(in, out, c.items);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.want);
    EXPECT_EQ(base::testing::ReadFile(out).value_or(""), "old");
  }
  // Same siblings on one page and a later child are fine.
  EXPECT_TRUE(AddOutline(in, out, {item("a", 2, {item("b", 2), item("c", 4)}), item("d", 2)})
                  .has_value());
}

// The old outline is let go of before the new one is made, but only its own items: a
// damaged outline whose chains lead to a page, the page tree and the catalog leaves them
// as they were, and one that loops or shares a subtree ends the walk.
TEST(AddOutlineTest, ReplacingADamagedOutlineKeepsWhatItLeadsTo) {
  TempDir dir;
  const std::string in = dir.Write(
      "in.pdf",
      testing::RawPdf({
          "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
          "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 200] >>",
          "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
          "<< /Type /Page /Parent 2 0 R /Resources << >> /MediaBox [0 0 300 400] >>",
          "<< /Type /Outlines /First 6 0 R /Last 7 0 R /Count 2 >>",
          // /First leads to the second page, /Next to a page tree node.
          "<< /Title (Old) /Parent 5 0 R /Next 7 0 R /First 4 0 R /Last 4 0 R /Count 1 >>",
          // A dictionary without /Type whose /Parent is right, opening a subtree that
          // leads back to the catalog and, by /Next, back to itself.
          "<< /Title (Loop) /Parent 5 0 R /Prev 6 0 R /Next 2 0 R /First 8 0 R /Last 8 0 R >>",
          "<< /Title (Back) /Parent 7 0 R /First 1 0 R /Next 7 0 R >>",
      }));
  const std::string out = dir.File("out.pdf");
  auto r = AddOutline(in, out, {item("First", 1), item("Second", 2)});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(testing::QpdfCheck(out), "");
  EXPECT_EQ(outlineByQpdf(out), "First -> 1 open\nSecond -> 2 open\n");
  QPDF pdf;
  pdf.processFile(out.c_str());
  std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].getKey("/MediaBox").unparseResolved(), "[ 0 0 100 200 ]");
  EXPECT_EQ(pages[1].getKey("/MediaBox").unparseResolved(), "[ 0 0 300 400 ]");
  EXPECT_TRUE(pdf.getRoot().getKey("/Type").isNameAndEquals("/Catalog"));
}

TEST(AddOutlineTest, UnreadableInputIsAnErrorAndLeavesTheInput) {
  TempDir dir;
  const std::string bad = dir.Write("bad.pdf", "not a pdf");
  auto r = AddOutline(bad, "", {item("a", 1)});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(base::testing::ReadFile(bad).value_or(""), "not a pdf");
  auto missing = AddOutline(dir.File("missing.pdf"), dir.File("out.pdf"), {item("a", 1)});
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(base::testing::IsSystemError(missing.error().message, "", "no such file or directory"));
  EXPECT_FALSE(base::testing::ReadFile(dir.File("out.pdf")).has_value());
}

}  // namespace
}  // namespace outline_test
}  // namespace pdf
