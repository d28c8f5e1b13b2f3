#include "inspect/collect.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string_view>

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "inspect/formats.h"
#include "pdf/page_color.h"

namespace inspect {

namespace {

const std::optional<pdf::Rect>& firstPresent(const std::optional<pdf::Rect>& a,
                                             const std::optional<pdf::Rect>& b,
                                             const std::optional<pdf::Rect>& c) {
  if (a) return a;
  if (b) return b;
  return c;
}

// The length of the part of [a1, a2] (corners in any order) that lies within [m1, m2]:
// negative when the two do not meet. For an interval inside the other the result is
// max - min of its own ends, which is exactly |a2 - a1|.
double overlap(double a1, double a2, double m1, double m2) {
  double lo = std::max(std::min(a1, a2), std::min(m1, m2));
  double hi = std::min(std::max(a1, a2), std::max(m1, m2));
  return hi - lo;
}

// Sets Color and PrintCost of `records` from the verdicts `judge` gives (it is handed a
// pageDone of its own); see AddPageColors.
base::Result<void> addColors(
    std::vector<PageRecord>& records, const std::string& inFile, std::vector<std::string>* warnings,
    const std::function<void()>& pageDone,
    const std::function<base::Result<std::vector<pdf::PageColor>>(const std::function<void()>&)>&
        judge) {
  // One call of pageDone per record, however many pages the detection finds.
  size_t done = 0;
  std::function<void()> onPage;
  if (pageDone) {
    onPage = [&] {
      if (done < records.size()) {
        ++done;
        pageDone();
      }
    };
  }
  auto detected = judge(onPage);
  if (!detected) return base::Fail("colors " + base::Quote(inFile), detected.error());
  const std::vector<pdf::PageColor>& colors = *detected;
  for (size_t at = 0; at < records.size(); ++at) {
    PageRecord& r = records[at];
    // Both readers take the same page list; should they ever differ, a page without a
    // verdict counts as colour rather than be charged too little.
    bool color = at >= colors.size() || colors[at].Color;
    if (at < colors.size() && !colors[at].Problem.empty()) {
      std::string line = "warning: " + base::Quote(inFile) + " page " + std::to_string(at + 1) +
                         ": drawing cannot be read (" + colors[at].Problem + "); counted as colour";
      if (warnings != nullptr) {
        warnings->push_back(std::move(line));
      } else {
        // Through the same writer as the progress lines, so the two keep their order.
        base::WriteToStderr(line + "\n");
      }
    }
    r.Color = yesNo(color);
    r.PrintCost = color ? r.ColorCost : r.BWCost;
  }
  for (; pageDone && done < records.size(); ++done) pageDone();
  return {};
}

}  // namespace

std::optional<pdf::Rect> selectBoundaryBox(const config::Config* cfg,
                                           const pdf::PageBoundaries& pb) {
  std::string choice = "crop";
  if (cfg != nullptr) {
    std::string_view word = base::TrimSpace(cfg->UseSizeBox);
    if (!word.empty()) choice = base::ToLower(word);
  }
  if (choice == "media") return pb.MediaBox;
  if (choice == "trim") return firstPresent(pb.TrimBox, pb.CropBox, pb.MediaBox);
  if (choice == "bleed") return firstPresent(pb.BleedBox, pb.CropBox, pb.MediaBox);
  if (choice == "art") return firstPresent(pb.ArtBox, pb.CropBox, pb.MediaBox);
  return pb.CropBox ? pb.CropBox : pb.MediaBox;
}

HW measureBox(const pdf::Rect& box, const std::optional<pdf::Rect>& media, double userUnit) {
  double dx = std::fabs(box.x2 - box.x1);
  double dy = std::fabs(box.y2 - box.y1);
  if (media) {
    // Viewers and printers show a page box only where it overlaps the media box.
    dx = overlap(box.x1, box.x2, media->x1, media->x2);
    dy = overlap(box.y1, box.y2, media->y1, media->y2);
    if (dx < 0 || dy < 0) dx = dy = 0;
  }
  if (!(userUnit > 0) || !std::isfinite(userUnit)) userUnit = 1;
  double h = round1(dy * userUnit * kPointToMM);
  double w = round1(dx * userUnit * kPointToMM);
  return normalizeHW(h, w);
}

base::Result<std::vector<PageRecord>> CollectPageRecordsFile(const std::string& inFile,
                                                             const config::Config* cfg,
                                                             std::vector<std::string>* warnings,
                                                             PendingColors* later) {
  base::Result<pdf::InputFile> opened = pdf::OpenInput(inFile);
  if (!opened) return base::Fail("open pdf " + base::Quote(inFile), opened.error());
  // The file closes when `input` goes out of scope, on every path, or when `later` lets
  // it go. With colours asked for, the file is read once for both the boundaries and the
  // colours.
  const bool detectColor = cfg != nullptr && cfg->DetectColor;
  PendingColors here;
  PendingColors& pending = detectColor && later != nullptr ? *later : here;
  pending.reader.reset();
  pending.input = std::move(*opened);
  pdf::InputFile* input = &pending.input;
  std::optional<pdf::PageColorReader>& colorReader = pending.reader;
  std::vector<pdf::PageBoundaries> measured;
  const std::vector<pdf::PageBoundaries>* boxes = &measured;
  if (detectColor) {
    auto reader = pdf::OpenPageColorReader(*input, pdf::ColorOptions{cfg->ColorTolerance});
    if (!reader) {
      pending.input = {};
      return base::Fail("boxes " + base::Quote(inFile), reader.error());
    }
    colorReader.emplace(std::move(*reader));
    boxes = &colorReader->Boundaries();
  } else {
    auto read = pdf::ReadPageBoundaries(*input);
    if (!read) return base::Fail("boxes " + base::Quote(inFile), read.error());
    measured = std::move(*read);
  }

  std::vector<PageRecord> records;
  if (boxes->empty()) return records;
  records.reserve(boxes->size());
  std::string label(base::Label(inFile));
  int64_t i = 0;
  for (const pdf::PageBoundaries& pb : *boxes) {
    ++i;
    std::optional<pdf::Rect> box = selectBoundaryBox(cfg, pb);
    if (!box) return base::Fail("page " + std::to_string(i) + ": selected page box is nil");
    HW size = measureBox(*box, pb.MediaBox, pb.UserUnit);
    // A box of 1e308 points is a number, but not a size: nothing could print or bill it.
    if (!std::isfinite(size.H) || !std::isfinite(size.W)) {
      return base::Fail("page " + std::to_string(i) + ": page size is not a finite number");
    }
    matchedFormat mf = findFormat(size.H, size.W, cfg);
    Prices prices = pagePrices(size.H, size.W, mf, cfg);
    // Fixed prices are finite once loaded; only a base price times the area can overflow.
    if (!std::isfinite(prices.ColorCost)) {
      return base::Fail("page " + std::to_string(i) + ": colour price from cpricebase is not a finite number");
    }
    if (!std::isfinite(prices.BWCost)) {
      return base::Fail("page " + std::to_string(i) + ": black-and-white price from bwpricebase is not a finite number");
    }
    PageRecord r;
    r.SourceFile = label;
    r.SourcePage = i;
    r.MergedPage = 0;
    r.WidthMM = size.W;
    r.HeightMM = size.H;
    r.FormatName = mf.cfgFormat.Name;
    r.Std = yesNo(mf.std);
    r.ColorCost = prices.ColorCost;
    r.BWCost = prices.BWCost;
    if (cfg != nullptr && cfg->AddRollSize) r.Roll = mf.cfgFormat.Roll;
    records.push_back(std::move(r));
  }
  if (detectColor && &pending == &here) {
    base::Result<void> colored = JudgePendingColors(records, inFile, here, warnings);
    if (!colored) return std::unexpected(std::move(colored.error()));
  }
  return records;
}

base::Result<void> JudgePendingColors(std::vector<PageRecord>& records, const std::string& inFile,
                                      PendingColors& later, std::vector<std::string>* warnings,
                                      const std::function<void()>& pageDone) {
  if (!later.reader) return base::Fail("colors " + base::Quote(inFile), base::MakeError("the file was not kept open"));
  base::Result<void> colored =
      addColors(records, inFile, warnings, pageDone, [&](const std::function<void()>& onPage) {
        return later.reader->JudgePages(onPage);
      });
  later.reader.reset();
  later.input = {};
  return colored;
}

base::Result<void> AddPageColors(std::vector<PageRecord>& records, const std::string& inFile,
                                 const config::Config& cfg, std::vector<std::string>* warnings,
                                 const std::function<void()>& pageDone) {
  base::Result<pdf::InputFile> input = pdf::OpenInput(inFile);
  if (!input) return base::Fail("open pdf " + base::Quote(inFile), input.error());
  return addColors(records, inFile, warnings, pageDone, [&](const std::function<void()>& onPage) {
    return pdf::DetectPageColors(*input, pdf::ColorOptions{cfg.ColorTolerance}, onPage);
  });
}


}  // namespace inspect
