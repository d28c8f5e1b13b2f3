// make_samples <folder>: writes the sample PDFs that the README's examples run on. The
// files are byte-identical on every run, so the committed copies can be regenerated and
// compared.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pdf/testing/pdf_builder.h"

namespace {

using pdf::Rect;
using pdf::testing::Node;

/// `mm` in PDF points, rounded to 0.01 pt as PDF writers do; divided by `unit` for a page
/// written with /UserUnit.
double pt(double mm, double unit = 1) { return std::round(mm / 25.4 * 72 / unit * 100) / 100; }

/// A box of `w` x `h` millimetres with its lower-left corner at the origin.
Rect sizeMM(double w, double h, double unit = 1) { return Rect{0, 0, pt(w, unit), pt(h, unit)}; }

Node page(Rect media, std::string text) {
  Node n = pdf::testing::Page(media);
  n.Text = std::move(text);
  return n;
}

/// Three A4 pages that take their media box from the page tree, an A3 page and an A4
/// page in landscape.
Node orderA4A3() {
  Node a4 = pdf::testing::Pages({});
  a4.MediaBox = sizeMM(210, 297);
  for (int i = 1; i <= 3; ++i) {
    Node p;
    p.Text = "A4 portrait 210 x 297 mm, page " + std::to_string(i) + " of the letter";
    a4.Kids.push_back(p);
  }
  return pdf::testing::Pages({
      a4,
      page(sizeMM(297, 420), "A3 portrait 297 x 420 mm: the site plan"),
      page(sizeMM(297, 210), "A4 landscape 297 x 210 mm: the price table"),
  });
}

/// An A0 drawing and a 914 mm roll drawing 1500 mm long, the latter written in units of
/// 2 pt (/UserUnit 2) as large-format software does.
Node drawingA0() {
  Node roll = page(sizeMM(914, 1500, 2), "Roll drawing 914 x 1500 mm, written with UserUnit 2");
  roll.UserUnit = 2;
  return pdf::testing::Pages({
      page(sizeMM(841, 1189), "A0 drawing 841 x 1189 mm"),
      roll,
  });
}

/// A postcard with 3 mm bleed (its crop and trim boxes are the 100 x 150 mm card) and a
/// 500 x 700 mm poster turned by 90 degrees.
Node oddSizes() {
  Node card = page(sizeMM(106, 156), "Postcard 100 x 150 mm with 3 mm bleed");
  double bleed = pt(3);
  Rect cut{bleed, bleed, bleed + pt(100), bleed + pt(150)};
  card.CropBox = cut;
  card.TrimBox = cut;
  card.BleedBox = card.MediaBox;
  Node poster = page(sizeMM(500, 700), "Poster 500 x 700 mm, shown in landscape");
  poster.Rotate = 90;
  return pdf::testing::Pages({card, poster});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  struct Sample {
    const char* name;
    Node root;
  };
  const std::vector<Sample> samples = {
      {"order-a4-a3.pdf", orderA4A3()},
      {"drawing-a0.pdf", drawingA0()},
      {"odd-sizes.pdf", oddSizes()},
  };
  for (const Sample& s : samples) {
    std::string path = folder + "/" + s.name;
    auto written = pdf::testing::WritePdf(s.root, path);
    if (!written) {
      std::fprintf(stderr, "error: write \"%s\": %s\n", path.c_str(),
                   written.error().message.c_str());
      return 1;
    }
  }
  return 0;
}
