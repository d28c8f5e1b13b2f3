/*
 * Builds the benchmark PDF in two phases, a plan and a byte-exact write. Planning draws runs,
 * groups and page boxes from a seeded generator, then picks the scan size by running the writer
 * over a sink that counts instead of writing. Writing sends the same plan through the same writer
 * into a real file, which is why a measured size and a written file agree. Object numbers follow
 * from the plan's counts before output starts, so dictionaries can refer to objects that come
 * later; byte offsets are noted as objects are emitted and end up in the cross-reference table,
 * which has to come last.
 */
#include "bench/bench_pdf.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <utility>

namespace bench {
namespace {

/// 3 mm of bleed around a prepress page, in points.
constexpr double kBleedPt = 8.5;
/// Shared logo images, referenced by pages in turn.
constexpr int kLogoCount = 4;
// The logo dictionary spells this size out as text (/Width 128 /Height 128), so the two must
// change together. One logo takes 128 * 128 * 3 = 49152 bytes.
constexpr int kLogoSide = 128;
/// Object numbers of the fixed objects; the page tree and the pages follow the logos.
constexpr std::size_t kCatalogObj = 1;
constexpr std::size_t kRootObj = 2;
constexpr std::size_t kFontObj = 3;
constexpr std::size_t kInfoObj = 4;
// With four logos these are objects 5 to 8, and the group nodes start at 9.
constexpr std::size_t kFirstLogoObj = 5;

/// splitmix64: tiny, fast, and the same sequence on every platform (std:: distributions
/// are not specified bit for bit, so none are used).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    // Unsigned arithmetic wraps, which the generator relies on; the step is odd, so the state runs
    // through all 64-bit values before it repeats.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  /// A number in [0, n), n > 0; the tiny modulo bias does not matter here.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

/// A generator of its own for each page or image, so a page's bytes do not depend on
/// whether earlier pixel data was generated or only counted.
Rng StreamRng(std::uint64_t seed, std::uint64_t stream) {
  // The first output of a mixing generator becomes the seed, so neighbouring stream numbers do not
  // start from related states. Page p takes stream 2p + 1 for its text and 2p + 2 for its scan:
  // page 0 uses 1 and 2, page 1 uses 3 and 4.
  Rng mix(seed ^ (stream * 0xD1B54A32D192ED03ULL));
  return Rng(mix.Next());
}

// Finds a paper by exact name; an unknown name falls back to index 0, which is A4.
std::size_t paperIndex(std::string_view name) {
  const auto& papers = Papers();
  for (std::size_t i = 0; i < papers.size(); ++i) {
    if (papers[i].name == name) return i;
  }
  return 0;
}

/// Weighted choice of a paper: ordinary office sizes dominate, large sizes are rarer.
std::size_t pickPaper(Rng& rng) {
  // One weight per entry of Papers(), in the same order, so both lists must be edited together.
  // They add up to 100 and read as percentages. A draw of 55 goes 55 - 40 = 15, 15 - 12 = 3, and 3
  // < 15 selects index 2, A3.
  static constexpr std::array<int, 7> kWeights = {40, 12, 15, 8, 5, 10, 10};
  int total = 0;
  for (int w : kWeights) total += w;
  auto r = static_cast<int>(rng.Below(static_cast<std::size_t>(total)));
  for (std::size_t i = 0; i < kWeights.size(); ++i) {
    if (r < kWeights[i]) return i;
    r -= kWeights[i];
  }
  // Not reached while the draw stays below the sum of the weights.
  return 0;
}

// Swaps the two corners; the rectangle covered stays the same, and normalized() brings back the
// usual order.
Box reversed(const Box& b) { return Box{b.x2, b.y2, b.x1, b.y1}; }

Box normalized(const Box& b) {
  return Box{std::min(b.x1, b.x2), std::min(b.y1, b.y2), std::max(b.x1, b.x2),
             std::max(b.y1, b.y2)};
}

// Corners are put in order first, so that adding to the lower one and subtracting from the upper
// one moves the edges inward even for a reversed box. The box must be wider and higher than twice
// `by`.
Box inset(const Box& b, double by) {
  Box n = normalized(b);
  return Box{n.x1 + by, n.y1 + by, n.x2 - by, n.y2 - by};
}

/// Counts every byte and, unless it only counts, writes it; the first write error sticks.
class Sink {
 public:
  // A null file selects counting. The sink borrows the file and never closes it.
  explicit Sink(std::FILE* out) : out_(out) {}
  void Write(std::string_view bytes) {
    // After a failure nothing more is written, but the code that produces the bytes needs no
    // checks of its own: it runs to the end and the caller asks Error() once.
    if (out_ != nullptr && error_ == 0 && !bytes.empty() &&
        std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
      // errno may still be 0 after a short write, and 0 means success here, so EIO stands in.
      error_ = errno != 0 ? errno : EIO;
    }
    // Doubles as the file position that the cross-reference table records, which holds as long as
    // the file is written from its start.
    written_ += bytes.size();
  }
  /// Counts `n` bytes without writing them (only for a counting sink).
  void Count(std::uint64_t n) { written_ += n; }
  bool Counting() const { return out_ == nullptr; }
  std::uint64_t Written() const { return written_; }
  int Error() const { return error_; }

 private:
  std::FILE* out_;
  std::uint64_t written_ = 0;
  int error_ = 0;
};

/// A number as PDF writes it: at most two decimals, no trailing zeros, no exponent.
void appendNum(std::string& out, double v) {
  // std::to_chars ignores the locale, so the decimal separator is a point everywhere.
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v,
                                 std::chars_format::fixed, 2);
  std::string_view s(buf.data(), static_cast<std::size_t>(end - buf.data()));
  if (ec != std::errc{}) s = "0";
  // Zeros are stripped only behind a decimal point, so a whole number keeps its own: 8.5 goes
  // "8.50" to "8.5", and 600 goes "600.00" to "600." to "600".
  if (s.find('.') != std::string_view::npos) {
    while (s.back() == '0') s.remove_suffix(1);
    if (s.back() == '.') s.remove_suffix(1);
  }
  // A tiny negative value such as -0.001 rounds to "-0.00" and is trimmed to "-0".
  if (s == "-0") s = "0";
  out.append(s);
}

void appendInt(std::string& out, std::uint64_t v) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and its error
  // code is ignored.
  std::array<char, 24> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  (void)ec;
  out.append(buf.data(), end);
}

void appendRef(std::string& out, std::size_t obj) {
  appendInt(out, obj);
  out.append(" 0 R");
}

// Corners go out in stored order, so a reversed box stays reversed in the file. An absent box adds
// nothing, which leaves the reader to inherit it or use its default.
void appendBox(std::string& out, std::string_view key, const std::optional<Box>& box) {
  if (!box) return;
  out.append(" /").append(key).append(" [");
  appendNum(out, box->x1);
  out.push_back(' ');
  appendNum(out, box->y1);
  out.push_back(' ');
  appendNum(out, box->x2);
  out.push_back(' ');
  appendNum(out, box->y2);
  out.push_back(']');
}

void appendBoxSet(std::string& out, const BoxSet& set) {
  appendBox(out, "MediaBox", set.media);
  appendBox(out, "CropBox", set.crop);
  appendBox(out, "TrimBox", set.trim);
  appendBox(out, "BleedBox", set.bleed);
  appendBox(out, "ArtBox", set.art);
  if (set.rotate) {
    out.append(" /Rotate ");
    // The cast needs a rotation that is not negative; the planner sets 90 or nothing.
    appendInt(out, static_cast<std::uint64_t>(*set.rotate));
  }
}

// `step` is the distance between the object numbers of neighbouring kids: 1 for tree nodes, 3 for
// pages, since a page takes up three objects. First 31, count 3, step 3 gives 31, 34 and 37.
void appendKids(std::string& out, std::size_t first_obj, std::size_t count, std::size_t step) {
  out.append(" /Kids [");
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.push_back(' ');
    appendRef(out, first_obj + i * step);
  }
  out.append("]");
}

/// Words for the body text of the pages; plain ASCII without ( ) or \ so no escaping.
constexpr std::array<std::string_view, 24> kWords = {
    "proof",  "sheet",   "colour",  "offset", "binding", "matte",  "gloss",  "stock",
    "order",  "client",  "deliver", "trim",   "bleed",   "margin", "press",  "plate",
    "folder", "stapled", "copies",  "scan",   "draft",   "final",  "poster", "label"};

/// The content stream of one page: a title line, a block of text in Helvetica, the page's
/// scan below it and a logo in the top right corner, laid out in the visible box.
std::string pageContent(std::uint64_t seed, std::size_t page, std::size_t total,
                        std::string_view paper, const Box& visible, int image_w,
                        int image_h) {
  // The generator depends on the seed and the page alone. The order of the draws below is part of
  // the output: an added or moved draw changes the text of the pages.
  Rng rng = StreamRng(seed, 2 * page + 1);
  // The visible box may be a MediaBox written upper-right corner first, and the layout below
  // counts on v.x1 and v.y1 being the lower-left corner.
  Box v = normalized(visible);
  const double width = v.x2 - v.x1;
  const double height = v.y2 - v.y1;
  std::string s;
  s.reserve(1024);
  // q and Q enclose the title so its dark blue fill does not carry over to the body text.
  s.append("q 0.1 0.1 0.45 rg BT /F1 14 Tf ");
  appendNum(s, v.x1 + 24);
  s.push_back(' ');
  appendNum(s, v.y2 - 36);
  s.append(" Td (Order ");
  // Groups of 37 pages share an order number: pages 0 to 36 print 1000, page 37 starts 1001.
  appendInt(s, 1000 + page / 37);
  s.append("  sheet ");
  appendInt(s, page + 1);
  s.append(" of ");
  appendInt(s, total);
  s.append("  ").append(paper).append(") Tj ET Q\n");

  // TL sets the 10 point line distance that each T* below moves down by.
  s.append("BT /F1 8 Tf 10 TL ");
  appendNum(s, v.x1 + 24);
  s.push_back(' ');
  appendNum(s, v.y2 - 56);
  s.append(" Td\n");
  // Gives 4 to 9 lines, each with 5 to 10 words.
  const std::size_t lines = 4 + rng.Below(6);
  for (std::size_t line = 0; line < lines; ++line) {
    s.append("(");
    const std::size_t words = 5 + rng.Below(6);
    for (std::size_t w = 0; w < words; ++w) {
      if (w > 0) s.push_back(' ');
      s.append(kWords[rng.Below(kWords.size())]);
    }
    s.append(") Tj T*\n");
  }
  s.append("ET\n");

  // The scan fills the width below the text, keeping its aspect, at most half the height.
  double draw_w = std::max(1.0, width - 48);
  // The divisors are clamped to 1 because planning measures with an image height of 0. For a
  // square scan on A4, the width 595.28 - 48 = 547.28 gives an equal height, which is above 841.89
  // / 2 = 420.945, so both sides become 420.945.
  double draw_h = draw_w * image_h / std::max(1, image_w);
  if (draw_h > height / 2) {
    draw_h = height / 2;
    draw_w = draw_h * image_w / std::max(1, image_h);
  }
  // An image fills the unit square, so the matrix carries the drawn size as its scale and the
  // lower-left corner as its offset.
  s.append("q ");
  appendNum(s, draw_w);
  s.append(" 0 0 ");
  appendNum(s, draw_h);
  s.push_back(' ');
  appendNum(s, v.x1 + 24);
  s.push_back(' ');
  appendNum(s, v.y1 + 24);
  s.append(" cm /Im0 Do Q\n");

  // 40 points wide and placed 64 in from the corner, the logo keeps 24 points clear of the right
  // and top edges.
  s.append("q 40 0 0 40 ");
  appendNum(s, v.x2 - 64);
  s.push_back(' ');
  appendNum(s, v.y2 - 64);
  s.append(" cm /Lg0 Do Q\n");
  return s;
}

/// Writes `n` bytes of pseudo-random pixel data; a counting sink only counts them.
void writePixels(Sink& sink, Rng rng, std::uint64_t n) {
  // Returning before any pixel is generated makes measuring cheap. The generator was passed by
  // value, so skipping its draws affects no other output.
  if (sink.Counting()) {
    sink.Count(n);
    return;
  }
  std::array<char, 1 << 16> buf{};
  std::uint64_t left = n;
  while (left > 0) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
    // One draw fills eight bytes, lowest byte first, which gives the same data on either byte
    // order. The inner bound handles a tail: a chunk of 10 takes 8 bytes from one draw and 2 from
    // the next. The buffer size is a multiple of 8, so chunk borders waste no draws.
    for (std::size_t i = 0; i < chunk; i += 8) {
      const std::uint64_t r = rng.Next();
      for (std::size_t k = 0; k < 8 && i + k < chunk; ++k) {
        buf[i + k] = static_cast<char>(r >> (8 * k));
      }
    }
    sink.Write(std::string_view(buf.data(), chunk));
    left -= chunk;
  }
}

// Emits the whole file for one plan into a sink. It keeps references to both, so they must outlive
// it, and Run() is meant to be called once. Numbers are laid out as fixed objects, logos, groups,
// runs, then three per page. With 2 groups, 20 runs and 100 pages the groups start at 9, the runs
// at 11, the pages at 31, and the object count is 331.
class Writer {
 public:
  Writer(const BenchPdfPlan& plan, Sink& sink)
      : plan_(plan),
        sink_(sink),
        group_obj_(kFirstLogoObj + kLogoCount),
        run_obj_(group_obj_ + plan.groups.size()),
        page_obj_(run_obj_ + plan.runs.size()),
        object_count_(page_obj_ + 3 * plan.pages.size()),
        offsets_(object_count_, 0) {}

  void Run() {
    // The comment line with four bytes above 127 tells transfer tools that the file is binary.
    sink_.Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    writeFixedObjects();
    writeTree();
    writePages();
    // Needs the offset of each object, so nothing that calls begin() may follow it.
    writeXref();
  }

 private:
  void begin(std::size_t obj) {
    // The position must be taken before the header is written, as the table has to point at the
    // object number itself.
    offsets_[obj] = sink_.Written();
    std::string head;
    appendInt(head, obj);
    head.append(" 0 obj\n");
    sink_.Write(head);
  }

  void object(std::size_t obj, const std::string& body) {
    begin(obj);
    sink_.Write(body);
    sink_.Write("\nendobj\n");
  }

  // Opens a stream object. `dict` comes in without its closing brackets, as /Length is added here.
  // The caller must then write exactly `length` bytes and call streamTail().
  void streamHead(std::size_t obj, std::string dict, std::uint64_t length) {
    begin(obj);
    dict.append(" /Length ");
    appendInt(dict, length);
    dict.append(" >>\nstream\n");
    sink_.Write(dict);
  }

  // The newline before endstream is not part of the stream's /Length.
  void streamTail() { sink_.Write("\nendstream\nendobj\n"); }

  void writeFixedObjects() {
    std::string s = "<< /Type /Catalog /Pages ";
    appendRef(s, kRootObj);
    s.append(" >>");
    object(kCatalogObj, s);

    s = "<< /Type /Pages";
    appendKids(s, group_obj_, plan_.groups.size(), 1);
    s.append(" /Count ");
    // /Count is the number of pages below a node, not the number of its direct kids.
    appendInt(s, plan_.pages.size());
    appendBoxSet(s, plan_.root);
    s.append(" >>");
    object(kRootObj, s);

    object(kFontObj,
           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    object(kInfoObj, "<< /Title (Print shop day: benchmark input) /Producer (make_bench_pdf) >>");

    for (int i = 0; i < kLogoCount; ++i) {
      const auto bytes = static_cast<std::uint64_t>(kLogoSide) * kLogoSide * 3;
      streamHead(kFirstLogoObj + static_cast<std::size_t>(i),
                 "<< /Type /XObject /Subtype /Image /Width 128 /Height 128"
                 " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                 bytes);
      writePixels(sink_, StreamRng(plan_.seed, 0xF00D0000ULL + static_cast<std::uint64_t>(i)),
                  bytes);
      streamTail();
    }
  }

  void writeTree() {
    for (std::size_t g = 0; g < plan_.groups.size(); ++g) {
      const GroupPlan& group = plan_.groups[g];
      std::string s = "<< /Type /Pages /Parent ";
      appendRef(s, kRootObj);
      // The runs of a group are consecutive, so the first one and a count describe all the kids.
      appendKids(s, run_obj_ + group.first_run, group.run_count, 1);
      // Sums the pages below the group: two runs of 10 and 5 pages give /Count 15 with two kids.
      std::size_t count = 0;
      for (std::size_t r = 0; r < group.run_count; ++r) {
        count += plan_.runs[group.first_run + r].page_count;
      }
      s.append(" /Count ");
      appendInt(s, count);
      appendBoxSet(s, group.node);
      s.append(" >>");
      object(group_obj_ + g, s);
    }
    for (std::size_t g = 0; g < plan_.groups.size(); ++g) {
      const GroupPlan& group = plan_.groups[g];
      for (std::size_t r = group.first_run; r < group.first_run + group.run_count; ++r) {
        const RunPlan& run = plan_.runs[r];
        std::string s = "<< /Type /Pages /Parent ";
        appendRef(s, group_obj_ + g);
        // Page p is object page_obj_ + 3p, followed by its content stream and its scan.
        appendKids(s, page_obj_ + 3 * run.first_page, run.page_count, 3);
        s.append(" /Count ");
        appendInt(s, run.page_count);
        appendBoxSet(s, run.node);
        s.append(" >>");
        object(run_obj_ + r, s);
      }
    }
  }

  void writePages() {
    // Needed for the layout alone: a page without boxes of its own still has to know its visible
    // area.
    const std::vector<BoxSet> effective = EffectiveBoxes(plan_);
    const auto image_bytes = static_cast<std::uint64_t>(plan_.image_width) *
                             static_cast<std::uint64_t>(plan_.image_height) * 3;
    std::string image_dict = "<< /Type /XObject /Subtype /Image /Width ";
    appendInt(image_dict, static_cast<std::uint64_t>(plan_.image_width));
    image_dict.append(" /Height ");
    appendInt(image_dict, static_cast<std::uint64_t>(plan_.image_height));
    image_dict.append(" /ColorSpace /DeviceRGB /BitsPerComponent 8");

    for (std::size_t r = 0; r < plan_.runs.size(); ++r) {
      const RunPlan& run = plan_.runs[r];
      const std::string_view paper = Papers()[run.paper].name;
      for (std::size_t p = run.first_page; p < run.first_page + run.page_count; ++p) {
        const std::size_t obj = page_obj_ + 3 * p;
        std::string s = "<< /Type /Page /Parent ";
        appendRef(s, run_obj_ + r);
        // Writes what the page itself carries, not the effective boxes; writing those would remove
        // the inheritance the file is meant to exercise.
        appendBoxSet(s, plan_.pages[p]);
        s.append(" /Resources << /Font << /F1 ");
        appendRef(s, kFontObj);
        s.append(" >> /XObject << /Im0 ");
        appendRef(s, obj + 2);
        s.append(" /Lg0 ");
        // Pages take the logos in turn: page 0 uses object 5, page 5 uses object 6.
        appendRef(s, kFirstLogoObj + p % kLogoCount);
        s.append(" >> /ProcSet [/PDF /Text /ImageC] >> /Contents ");
        appendRef(s, obj + 1);
        s.append(" >>");
        object(obj, s);

        const BoxSet& eff = effective[p];
        // A page without a CropBox shows its MediaBox. The dereference relies on the MediaBox that
        // PlanBenchPdf puts on the root, which reaches pages that have no nearer one.
        const Box visible = eff.crop ? *eff.crop : *eff.media;
        const std::string content = pageContent(plan_.seed, p, plan_.pages.size(), paper,
                                                visible, plan_.image_width,
                                                plan_.image_height);
        streamHead(obj + 1, "<<", content.size());
        sink_.Write(content);
        streamTail();

        streamHead(obj + 2, image_dict, image_bytes);
        writePixels(sink_, StreamRng(plan_.seed, 2 * p + 2), image_bytes);
        streamTail();
      }
    }
  }

  void writeXref() {
    const std::uint64_t xref_at = sink_.Written();
    std::string s = "xref\n0 ";
    appendInt(s, object_count_);
    s.append("\n0000000000 65535 f\r\n");
    sink_.Write(s);
    // Entries are exactly 20 bytes, so a reader finds entry n by multiplication; the extra byte
    // holds the terminator, which is not written. Offsets must fit in ten digits.
    std::array<char, 21> entry{};
    for (std::size_t obj = 1; obj < object_count_; ++obj) {
      std::snprintf(entry.data(), entry.size(), "%010llu 00000 n\r\n",
                    static_cast<unsigned long long>(offsets_[obj]));
      sink_.Write(std::string_view(entry.data(), 20));
    }
    Rng id_rng = StreamRng(plan_.seed, 0x1D);
    std::array<char, 33> id{};
    std::snprintf(id.data(), id.size(), "%016llX%016llX",
                  static_cast<unsigned long long>(id_rng.Next()),
                  static_cast<unsigned long long>(id_rng.Next()));
    s = "trailer\n<< /Size ";
    appendInt(s, object_count_);
    s.append(" /Root ");
    appendRef(s, kCatalogObj);
    s.append(" /Info ");
    appendRef(s, kInfoObj);
    // The two identifiers are equal, as in a file that was not updated after its creation.
    s.append(" /ID [<").append(id.data()).append("> <").append(id.data()).append(">] >>\n");
    s.append("startxref\n");
    appendInt(s, xref_at);
    s.append("\n%%EOF\n");
    sink_.Write(s);
  }

  const BenchPdfPlan& plan_;
  Sink& sink_;
  // These are initialised in declaration order, each from the one before, so the declarations must
  // not be reordered.
  const std::size_t group_obj_;
  const std::size_t run_obj_;
  const std::size_t page_obj_;
  const std::size_t object_count_;  ///< including object 0
  std::vector<std::uint64_t> offsets_;
};

// Turning swaps the sides: A4 landscape becomes a 595.28 x 841.89 box, which /Rotate 90 shows as
// landscape again.
Box paperBox(const Paper& paper, bool turned) {
  return turned ? Box{0, 0, paper.height_pt, paper.width_pt}
                : Box{0, 0, paper.width_pt, paper.height_pt};
}

/// Plans one run: where its boxes go and what each page carries itself.
void planRun(Rng& rng, BenchPdfPlan& plan, RunPlan& run, const GroupPlan& group) {
  const auto& papers = Papers();
  // Of 12 equally likely values, 4 put the boxes on the run node, 4 on the pages, 2 split them and
  // 2 leave them out.
  const std::size_t kind = rng.Below(12);
  run.placement = kind < 4    ? Placement::kOnRunNode
                  : kind < 8  ? Placement::kOnPages
                  : kind < 10 ? Placement::kMediaNodeCropPage
                              : Placement::kInherited;

  std::optional<Box> media;
  std::optional<Box> crop;
  std::optional<int> rotate;
  if (run.placement == Placement::kInherited) {
    // Replaces the paper drawn earlier with the one whose MediaBox the run will inherit, so the
    // size printed on its pages agrees with their boxes.
    run.paper = paperIndex(group.node.media ? "A3" : "A4");
  } else {
    run.prepress = rng.Below(4) == 0;
    // Half of the landscape runs are portrait boxes turned by /Rotate.
    const bool turned = papers[run.paper].name == "A4 landscape" && rng.Below(2) == 0;
    if (turned) rotate = 90;
    const Box trim = paperBox(papers[run.paper], turned);
    if (run.prepress) {
      // A4 with bleed gets the MediaBox 0 0 612.28 858.89 and the CropBox 8.5 8.5 603.78 850.39,
      // so the crop keeps the paper size and is moved in by the bleed.
      media = Box{0, 0, trim.x2 + 2 * kBleedPt, trim.y2 + 2 * kBleedPt};
      crop = Box{kBleedPt, kBleedPt, trim.x2 + kBleedPt, trim.y2 + kBleedPt};
    } else {
      media = trim;
      // A split run needs a CropBox to put on its pages; for the other placements one is written
      // about half the time.
      if (run.placement == Placement::kMediaNodeCropPage || rng.Below(2) == 0) crop = trim;
    }
  }

  if (run.placement == Placement::kOnRunNode || run.placement == Placement::kMediaNodeCropPage) {
    run.node.media = media;
    run.node.rotate = rotate;
  }
  if (run.placement == Placement::kOnRunNode) run.node.crop = crop;

  for (std::size_t i = 0; i < run.page_count; ++i) {
    BoxSet& page = plan.pages[run.first_page + i];
    if (run.placement == Placement::kOnPages) {
      page.media = media;
      page.rotate = rotate;
      // Some producers write the upper-right corner first.
      if (rng.Below(16) == 0) page.media = reversed(*media);
    }
    if (run.placement == Placement::kOnPages || run.placement == Placement::kMediaNodeCropPage) {
      page.crop = crop;
    }
    // TrimBox and BleedBox are not inheritable, so they go on each page wherever the run keeps its
    // other boxes.
    if (run.prepress) {
      page.trim = crop;
      page.bleed = media;
    }
    if (rng.Below(10) == 0) {
      // An inherited run has neither box here, so the area comes from the paper chosen to match
      // its inherited MediaBox.
      const Box visible = crop ? *crop
                          : media ? *media
                                  : paperBox(papers[run.paper], false);
      page.art = inset(visible, 36);
    }
  }
}

}  // namespace

// The order matters beyond this list: pickPaper's weights go by position, and paperIndex falls
// back to the first entry.
const std::vector<Paper>& Papers() {
  static const std::vector<Paper> kPapers = {
      {"A4", 595.28, 841.89},      {"A4 landscape", 841.89, 595.28},
      {"A3", 841.89, 1190.55},     {"A2", 1190.55, 1683.78},
      {"A0", 2383.94, 3370.39},    {"100x150", 283.46, 425.2},
      {"500x700", 1417.32, 1984.25},
  };
  return kPapers;
}

base::Result<BenchPdfPlan> PlanBenchPdf(const BenchPdfOptions& options) {
  if (options.pages == 0) return base::Fail("page count must be at least 1");
  // The negated comparison also rejects NaN, which compares false with everything; infinity passes
  // it and is caught by isfinite.
  if (!(options.target_mb > 0) || !std::isfinite(options.target_mb)) {
    return base::Fail("target size must be a positive number of MB");
  }
  const auto& papers = Papers();
  BenchPdfPlan plan;
  plan.seed = options.seed;
  plan.root.media = paperBox(papers[paperIndex("A4")], false);
  // planRun fills these entries in place, so they must exist before the loop.
  plan.pages.resize(options.pages);

  Rng rng(options.seed);
  std::size_t next_page = 0;
  while (next_page < options.pages) {
    // True for runs 0, 16, 32 and so on, so a group is opened just before its first run and none
    // stays empty.
    if (plan.runs.size() % kRunsPerGroup == 0) {
      GroupPlan group;
      group.first_run = plan.runs.size();
      // Every third group carries an A3 MediaBox for its bare runs to inherit.
      if (plan.groups.size() % 3 == 1) {
        group.node.media = paperBox(papers[paperIndex("A3")], false);
      }
      plan.groups.push_back(group);
    }
    GroupPlan& group = plan.groups.back();
    RunPlan run;
    run.first_page = next_page;
    // Draws 1 to 50 pages and cuts the last run short, so the runs cover the pages exactly.
    run.page_count = std::min<std::size_t>(1 + rng.Below(50), options.pages - next_page);
    run.paper = pickPaper(rng);
    planRun(rng, plan, run, group);
    next_page += run.page_count;
    plan.runs.push_back(run);
    ++group.run_count;
  }

  // Size the per-page scans so the file lands near the target: measure the file without
  // pixel data, share out the rest, then correct the height once for the exact overhead.
  const double target = options.target_mb * 1e6;
  const auto pages = static_cast<double>(options.pages);
  // A height of 0 makes the scans empty, so the measured size is everything except their pixels.
  plan.image_width = 1;
  plan.image_height = 0;
  const auto overhead = static_cast<double>(BenchPdfSize(plan));
  const double per_page = (target - overhead) / pages;
  // A pixel takes 3 bytes. When the rest of the file leaves less than that per page, or already
  // exceeds the target, the scans shrink to 1 x 1 and the file may come out larger than asked.
  if (per_page < 3) {
    plan.image_height = 1;
    return plan;
  }
  // Aims at a square scan: 30000 bytes per page are 10000 pixels, so 100 x 100.
  plan.image_width = std::max(1, static_cast<int>(std::lround(std::sqrt(per_page / 3))));
  plan.image_height =
      std::max(1, static_cast<int>(std::lround(per_page / (3.0 * plan.image_width))));
  // The real dimensions change the length of dictionaries and page contents, and rounding adds its
  // share. One row more costs 3 * width bytes on each page: at width 100 and 10 pages that is 3000
  // bytes, so an excess of 6000 removes two rows.
  const double error = target - static_cast<double>(BenchPdfSize(plan));
  plan.image_height = std::max(
      1, plan.image_height +
             static_cast<int>(std::lround(error / (3.0 * plan.image_width * pages))));
  return plan;
}

std::vector<BoxSet> EffectiveBoxes(const BenchPdfPlan& plan) {
  std::vector<BoxSet> out(plan.pages.size());
  for (const GroupPlan& group : plan.groups) {
    for (std::size_t r = group.first_run; r < group.first_run + group.run_count; ++r) {
      const RunPlan& run = plan.runs[r];
      // Nearest dictionary first: page, run node, group node, root.
      const std::array<const BoxSet*, 3> ancestors = {&run.node, &group.node, &plan.root};
      for (std::size_t p = run.first_page; p < run.first_page + run.page_count; ++p) {
        BoxSet e = plan.pages[p];
        // The first ancestor with a value wins, separately for each attribute, so a split run
        // takes its MediaBox from the run node while the page keeps its own CropBox. TrimBox,
        // BleedBox and ArtBox are left as the page has them.
        for (const BoxSet* a : ancestors) {
          if (!e.media) e.media = a->media;
          if (!e.crop) e.crop = a->crop;
          if (!e.rotate) e.rotate = a->rotate;
        }
        out[p] = e;
      }
    }
  }
  return out;
}

base::Result<void> WriteBenchPdf(const BenchPdfPlan& plan, std::FILE* out) {
  Sink sink(out);
  Writer(plan, sink).Run();
  // Covers failures seen by fwrite. Bytes may still sit in the stream's buffer, so the caller has
  // to check the result of closing the file too.
  if (sink.Error() != 0) return std::unexpected(base::SystemError(sink.Error()));
  return {};
}

std::uint64_t BenchPdfSize(const BenchPdfPlan& plan) {
  // Runs the real writer, so any change to the output is measured without separate bookkeeping.
  Sink sink(nullptr);
  Writer(plan, sink).Run();
  return sink.Written();
}

}  // namespace bench
