// End-to-end runs over forms: the outputs of every command print each field as its source
// does, and each output's form holds what its own pages hold.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pdf/testing/form_text.h"
#include "pdf/testing/pdf_builder.h"
#include "pdf/testing/poppler.h"
#include "program_runner.h"

namespace e2e {
namespace forms_e2e_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using pdf::testing::Field;
using pdf::testing::Node;
using pdf::testing::Page;
using pdf::testing::Pages;

constexpr const char* kSettings = R"({
  "formats": [ { "name": "A4", "h": 297, "w": 210 }, { "name": "A3", "h": 420, "w": 297 } ]
})";
const pdf::Rect kA4{0, 0, 595, 842};
const pdf::Rect kA3{0, 0, 842, 1191};

// A form of an A4 and an A3 page whose default font is /Helv, in `baseFont`; its values
// begin with `who`.
pdf::testing::Document form(const std::string& baseFont, const std::string& who) {
  pdf::testing::Document doc;
  doc.FormBaseFont = baseFont;
  Node a4 = Page(kA4);
  a4.Fields = {{"Name", who + " on A4", pdf::Rect{40, 700, 400, 730}},
               {"Total", "1.00 " + who, pdf::Rect{40, 650, 400, 680}}};
  Node a3 = Page(kA3);
  a3.Fields = {{"Note", who + " on A3", pdf::Rect{40, 1000, 400, 1030}}};
  doc.Root = Pages({a4, a3});
  return doc;
}

std::vector<std::string> pdfsIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".pdf") names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Two forms in Helvetica and Courier, both naming their font /Helv, given to every
// command: each output page prints as the source page it came from, every value in its
// own font.
TEST(FormsTest, FormsNamingTheirFontsAlikePrintAsTheirSourcesInEveryOutput) {
  if (!pdf::testing::PopplerInstalled()) GTEST_SKIP() << "poppler is not installed";
  TempDir dir;
  writeFile(dir / "settings.json", kSettings);
  ASSERT_TRUE(pdf::testing::WritePdf(form("Helvetica", "Alice"), (dir / "a.pdf").string()));
  ASSERT_TRUE(pdf::testing::WritePdf(form("Courier", "Bob"), (dir / "b.pdf").string()));
  // A source page: input and page number.
  using Source = std::pair<std::string, int>;
  const Source a1{"a.pdf", 1}, a2{"a.pdf", 2}, b1{"b.pdf", 1}, b2{"b.pdf", 2};
  struct Case {
    std::vector<std::string> args;  ///< the outputs go into the folder "out"
    std::vector<std::vector<Source>> outputs;  ///< per output, by name, its pages' sources
  };
  const Case cases[] = {
      {{"j", "-o", "out/j.pdf", "a.pdf", "b.pdf", "b.pdf"}, {{a1, a2, b1, b2, b1, b2}}},
      {{"j", "-nb", "-o", "out/j.pdf", "b.pdf", "a.pdf", "b.pdf"}, {{b1, b2, a1, a2, b1, b2}}},
      {{"sr", "-o", "out/r.csv", "a.pdf", "b.pdf"}, {{a1}, {a2}, {b1}, {b2}}},
      {{"sf", "-o", "out/r.csv", "b.pdf", "a.pdf", "b.pdf"}, {{b2, a2, b2}, {b1, a1, b1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {"-c", "settings.json"});
    RunResult r = run(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> outputs = pdfsIn(dir / "out");
    ASSERT_EQ(outputs.size(), c.outputs.size());
    for (size_t o = 0; o < outputs.size(); ++o) {
      const std::string out = (dir / "out" / outputs[o]).string();
      auto text = pdf::testing::PopplerText(out);
      ASSERT_TRUE(text.has_value()) << outputs[o];
      for (size_t p = 0; p < c.outputs[o].size(); ++p) {
        const auto& [input, page] = c.outputs[o][p];
        const std::string who = input == "a.pdf" ? "Alice" : "Bob";
        EXPECT_THAT(*text, HasSubstr(who + (page == 1 ? " on A4" : " on A3"))) << outputs[o];
        auto want = pdf::testing::PopplerPage((dir / input).string(), page, 20);
        auto got = pdf::testing::PopplerPage(out, static_cast<int>(p) + 1, 20);
        ASSERT_TRUE(want && got) << outputs[o];
        EXPECT_TRUE(*want == *got) << outputs[o] << " page " << p + 1 << " prints unlike " << input
                                   << " page " << page;
      }
    }
  }
}

// Fields of several inputs share names (each input has Name, Total and Note): a name
// changes only in an output that holds more than one field of it.
TEST(FormsTest, FieldsAreRenamedOnlyInOutputsHoldingTheFieldsTheyClashWith) {
  TempDir dir;
  writeFile(dir / "settings.json", kSettings);
  ASSERT_TRUE(pdf::testing::WritePdf(form("Helvetica", "Alice"), (dir / "a.pdf").string()));
  ASSERT_TRUE(pdf::testing::WritePdf(form("Courier", "Bob"), (dir / "b.pdf").string()));
  struct Case {
    std::vector<std::string> args;    ///< the outputs go into the folder "out"
    std::vector<std::string> forms;  ///< per output, by name: DescribeForm
  };
  const std::string a4 = "fields: Name Total\n Name Total";
  const std::string a3 = "fields: Note\n Note";
  const Case cases[] = {
      // Every output holds one input's page.
      {{"sr", "-o", "out/r.csv", "a.pdf", "b.pdf"}, {a4, a3, a4, a3}},
      {{"sr", "-o", "out/r.csv", "b.pdf", "a.pdf", "b.pdf"}, {a4, a3, a4, a3, a4, a3}},
      // The A3 and the A4 output each hold a page of every input.
      {{"sf", "-o", "out/r.csv", "a.pdf", "b.pdf"},
       {"fields: Note Note+1\n Note\n Note+1",
        "fields: Name Total Name+1 Total+1\n Name Total\n Name+1 Total+1"}},
      {{"sf", "-o", "out/r.csv", "b.pdf", "a.pdf", "b.pdf"},
       {"fields: Note Note+1 Note+2\n Note\n Note+1\n Note+2",
        "fields: Name Total Name+1 Total+1 Name+2 Total+2\n Name Total\n Name+1 Total+1\n"
        " Name+2 Total+2"}},
      {{"j", "-nb", "-o", "out/j.pdf", "a.pdf", "b.pdf"},
       {"fields: Name Total Note Name+1 Total+1 Note+1\n Name Total\n Note\n Name+1 Total+1\n"
        " Note+1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[4] + " " + c.args[5]);
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {"-c", "settings.json"});
    RunResult r = run(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> outputs = pdfsIn(dir / "out");
    ASSERT_EQ(outputs.size(), c.forms.size());
    for (size_t o = 0; o < outputs.size(); ++o) {
      EXPECT_EQ(pdf::testing::DescribeForm((dir / "out" / outputs[o]).string()), c.forms[o])
          << outputs[o];
    }
  }
}

// A field "Sign" with a widget on each of three pages, and a widget on page 2 that has a
// field's keys but is no field of the form: each output's form holds the fields of its
// own pages with their widgets on those pages, and the unlisted widget stays no field.
TEST(FormsTest, OutputsHoldTheFieldsAndWidgetsOfTheirOwnPages) {
  TempDir dir;
  writeFile(dir / "settings.json", kSettings);
  pdf::testing::Document doc;
  Node p1 = Page(kA4), p2 = Page(kA3), p3 = Page(kA4);
  p1.Fields = {{"Sign", "one", pdf::Rect{40, 100, 300, 130}}, {"Name", "n", pdf::Rect{40, 200, 300, 230}}};
  p2.Fields = {{"Sign", "one", pdf::Rect{40, 100, 300, 130}},
               {"Loose", "l", pdf::Rect{40, 200, 300, 230}, false}};
  p3.Fields = {{"Sign", "one", pdf::Rect{40, 100, 300, 130}}};
  doc.Root = Pages({p1, p2, p3});
  ASSERT_TRUE(pdf::testing::WritePdf(doc, (dir / "f.pdf").string()));
  ASSERT_EQ(pdf::testing::DescribeForm((dir / "f.pdf").string()),
            "fields: Name Sign\n Sign Name\n Sign (no field)\n Sign");
  struct Case {
    std::vector<std::string> args;   ///< the outputs go into the folder "out"
    std::vector<std::string> forms;  ///< per output, by name: DescribeForm
  };
  const Case cases[] = {
      {{"sr", "-o", "out/r.csv", "f.pdf"},
       {"fields: Sign Name\n Sign Name", "fields: Sign\n Sign (no field)", "fields: Sign\n Sign"}},
      {{"sf", "-o", "out/r.csv", "f.pdf"},
       {"fields: Sign\n Sign (no field)", "fields: Sign Name\n Sign Name\n Sign"}},
      // Pages 3 and 4 make one output: the first copy's Sign and the second's clash there.
      {{"sr", "-o", "out/r.csv", "f.pdf", "f.pdf"},
       {"fields: Sign Name\n Sign Name", "fields: Sign\n Sign (no field)",
        "fields: Sign Sign+1 Name\n Sign\n Sign+1 Name", "fields: Sign\n Sign (no field)",
        "fields: Sign\n Sign"}},
      {{"j", "-nb", "-o", "out/j.pdf", "f.pdf", "f.pdf"},
       {"fields: Sign Name Sign+1 Name+1\n Sign Name\n Sign (no field)\n Sign\n"
        " Sign+1 Name+1\n Sign+1 (no field)\n Sign+1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {"-c", "settings.json"});
    RunResult r = run(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> outputs = pdfsIn(dir / "out");
    ASSERT_EQ(outputs.size(), c.forms.size());
    for (size_t o = 0; o < outputs.size(); ++o) {
      EXPECT_EQ(pdf::testing::DescribeForm((dir / "out" / outputs[o]).string()), c.forms[o])
          << outputs[o];
    }
  }
}

}  // namespace
}  // namespace forms_e2e_test
}  // namespace e2e
