/*
 * Checks the colour verdicts of page_color.h on small PDFs assembled here as text, so that a test
 * knows exactly what its pages paint. A test builds the file's objects, has RawPdf join them,
 * writes the result into a temporary directory, opens it with OpenInput and compares what
 * DetectPageColors returns, either directly or through PageColours. The large table in Cases is
 * also rendered by pdftoppm, which checks the expected values themselves and not just the reader.
 * Later tests cover what one page's judging could do to another: shared images, glyphs and
 * annotations, repeated pages, inherited entries and unreadable streams. The last two tests run
 * calculator functions directly, with no PDF around them.
 */
#include "pdf/page_color.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/color_function.h"
#include "pdf/test_util.h"
#include "pdf/testing/hostile_pdf.h"
#include "pdf/testing/sample_images.h"
#include "pdf/color_walk.h"

namespace pdf {
namespace page_color_test {
namespace {

using testing::RawPdf;
using testing::TempDir;

// A stream object: its dictionary entries (besides /Length) and its data.
std::string Stream(const std::string& entries, const std::string& data) {
  // /Length counts the data alone, without the line break put before endstream: for the data "0.5
  // g" it is 5. Because it is taken from data.size(), binary data holding zero bytes or the word
  // endstream keeps its right length.
  return "<< /Length " + std::to_string(data.size()) + " " + entries + " >>\nstream\n" + data +
         "\nendstream";
}

// A one-page PDF of 200 x 200 pt: `content` draws the page with `resources`; `objects` are
// objects 5, 6, ... that both may refer to; `pageExtra` adds entries to the page.
std::string OnePage(const std::string& content, const std::string& resources,
                    const std::vector<std::string>& objects = {}, const std::string& pageExtra = "") {
  // An object's number is its place in this list, counted from 1: catalog 1, page tree 2, page 3,
  // content 4. The references written into these strings rely on that order, so an object put in
  // between would make them point at the wrong one.
  std::vector<std::string> all = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " + resources +
          " >> /Contents 4 0 R " + pageExtra + " >>",
      Stream("", content)};
  // Coming after the four fixed objects, the first extra one is object 5 and the second object 6.
  // The resource strings and lambdas in Cases write "5 0 R" and "6 0 R" on that ground.
  all.insert(all.end(), objects.begin(), objects.end());
  return RawPdf(all);
}

std::string Jpeg(int width, int height, bool colour) { return testing::TestJpeg(width, height, colour); }

// An 8 x 8 image of `components` components per pixel, every pixel `pixel`.
std::string Pixels(const std::string& pixel) {
  // The 64 repeats fill an 8 x 8 image whatever the pixel's size: a three-byte RGB pixel gives 192
  // bytes, a one-byte palette index 64. The string passed must therefore be one whole pixel, in
  // the layout the image dictionary states.
  std::string out;
  for (int i = 0; i < 64; ++i) out += pixel;
  return out;
}

// Whether poppler's rendering of page 1 at 40 dpi shows colour: at least 0.01% of its
// pixels, and at least 3, have channels more than 25/255 apart. Nothing when pdftoppm
// cannot run.
std::optional<bool> RenderedColour(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return std::nullopt;
#else
  // Without an output name pdftoppm writes the picture to standard output, which is the pipe read
  // below. At 40 dpi a 200 pt page is about 111 pixels on a side. The path is put between single
  // quotes, so it must not contain one itself.
  const std::string command = "pdftoppm -r 40 -f 1 -l 1 -singlefile '" + path + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  // The output is gathered whole before it is parsed, as the size of the picture is known only
  // from its header. The string is filled by byte count, so zero bytes in the pixels are kept.
  std::string out;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  // The exit status is what tells a missing program from a rendering: popen starts a shell, which
  // succeeds even when pdftoppm does not exist, and the failure shows only when the pipe is
  // closed.
  if (::pclose(pipe) != 0) return std::nullopt;
  // P6 <w> <h> <max>\n<rgb bytes>
  size_t pos = 0;
  std::vector<long> header;
  // Moves pos over white space in front of a header number. The cast to unsigned char is needed
  // because isspace is undefined for negative values, which a plain char can hold.
  auto skip = [&] {
    while (pos < out.size() && std::isspace(static_cast<unsigned char>(out[pos]))) ++pos;
  };
  // This also covers a run that printed nothing: comparing from position 0 of an empty string is
  // allowed and finds it unequal.
  if (out.compare(0, 2, "P6") != 0) return std::nullopt;
  pos = 2;
  // Reads width, height and the maximum sample value. The third number is not used afterwards, but
  // it has to be read so that pos ends up behind it.
  for (int i = 0; i < 3; ++i) {
    skip();
    size_t start = pos;
    while (pos < out.size() && std::isdigit(static_cast<unsigned char>(out[pos]))) ++pos;
    header.push_back(std::atol(out.substr(start, pos - start).c_str()));
  }
  // Exactly one white-space byte separates the header from the pixels. Calling skip() here would
  // also swallow leading pixel bytes that happen to equal a space or a line break, such as 0x20,
  // and shift the channels of the whole picture.
  ++pos;
  long pixels = header[0] * header[1];
  long colour = 0;
  // The bound asks for the last byte of pixel i, at pos + 3i + 2, to lie within the output. A
  // picture shorter than its header claims is counted as far as it goes instead of being read past
  // its end.
  for (long i = 0; i < pixels && pos + 3 * static_cast<size_t>(i) + 2 < out.size(); ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(out.data() + pos + 3 * static_cast<size_t>(i));
    // The distance between the largest and the smallest channel measures colour without regard to
    // brightness: (128, 128, 128) gives 0, while (224, 32, 32) gives 192 and is counted.
    int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    if (hi - lo > 25) ++colour;
  }
  // For the 200 pt pages of these tests the floor of 3 pixels decides: about 12,300 pixels make
  // 0.01% little more than 1. The share takes over above 30,000 pixels.
  return colour >= 3 && static_cast<double>(colour) >= 0.0001 * static_cast<double>(pixels);
#endif
}

// Bytes from numbers 0 to 255, for the binary data of mesh shadings.
// The verdict on each page of the file at `path`, every page of which must be read
// without a problem; empty (and a failure) when the file cannot be judged.
std::vector<bool> PageColours(const std::string& path) {
  auto input = OpenInput(path);
  if (!input) {
    // ADD_FAILURE is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a vector. The test goes on with an empty list, which then differs from
    // the verdicts its caller expects.
    ADD_FAILURE() << "open " << path << ": " << input.error().message;
    return {};
  }
  auto verdicts = DetectPageColors(*input, ColorOptions{});
  if (!verdicts) {
    ADD_FAILURE() << "judge " << path << ": " << verdicts.error().message;
    return {};
  }
  std::vector<bool> colour;
  for (const PageColor& v : *verdicts) {
    // A page that cannot be read is given the verdict colour, so a test expecting true could pass
    // on a page nobody read. Requiring an empty Problem rules that out for the callers of this
    // helper.
    EXPECT_EQ(v.Problem, "");
    colour.push_back(v.Color);
  }
  return colour;
}

// The bytes are appended one at a time, so zeros are kept; a string built from a C literal would
// end at the first one. The values are given as int so that 0xFF and the like can be written
// without a cast at each use.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// One row of the table: what the page shows, the bytes of the whole file, and the verdict expected
// from both the reader and the rendering.
struct Case {
  const char* name;
  std::string pdf;
  bool colour;
};

// A font of the standard set, which a dictionary may name without giving widths or a font program.
// That lets the text cases do without a further object.
const char* kFont = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
// The leading space matters: the string is appended straight to an operator, as in "0.5 g" +
// kSquare, and without it the two would run together into one word. The square spans 20 to 180 in
// both directions and so lies wholly on the 200 pt page.
const char* kSquare = " 20 20 160 160 re f";

// Builds the table of one-page files. The lambdas return object bodies with references already
// fixed to 5 0 R, 6 0 R and so on, so a row has to list its objects in the order the lambda it
// uses expects. Related rows often differ in a single trait, such as the paint or the place, so
// that a wrong verdict points at that trait.
std::vector<Case> Cases() {
  // Each pixel is (224, 32, 32). Its channels lie 192/255, about 0.75 of full scale, apart, far
  // beyond the default tolerance of 0.05.
  const std::string redImage = Stream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8",
      Pixels("\xE0\x20\x20"));
  // The same dictionary as the red image, with three equal channels of 128. It shows that the
  // verdict comes from the samples and not from the colour space, which could hold colour.
  const std::string greyRgbImage = Stream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8",
      Pixels("\x80\x80\x80"));
  // Entry 0 is black, entry 1 grey and entry 2 red. Rows draw with some of these indices only, to
  // show that an entry no pixel uses has no say.
  const std::string paletteObj = "[/Indexed /DeviceRGB 2 <000000 808080 FF0000>]";
  // The colour space is a reference to object 6, so rows have to pass paletteObj second, right
  // behind the image. The index is one byte and fills the 64 pixels alike.
  auto indexedImage = [](const std::string& index) {
    return Stream(
        "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace 6 0 R /BitsPerComponent 8",
        Pixels(index));
  };
  // A 32 x 32 image (more pixels than its samples have values, so they are decoded
  // through a table) whose data is `pattern` repeated to `bytes` bytes.
  auto largeImage = [](const std::string& entries, const std::string& pattern, size_t bytes) {
    // Whole patterns are appended until there are enough bytes. The pattern must not be empty, as
    // data would then never grow and the loop would not end.
    std::string data;
    while (data.size() < bytes) data += pattern;
    // Cuts the last repeat to the exact size. Rows pass 1024 bytes for one 8-bit sample per pixel
    // (32 x 32) and 1536 for three 4-bit ones (1024 x 12 bits / 8).
    return Stream("/Type /XObject /Subtype /Image /Width 32 /Height 32 " + entries, data.substr(0, bytes));
  };
  // An image fills the unit square, which this matrix scales to 160 pt and moves to (20, 20): the
  // same area as kSquare. The q and Q keep the matrix from whatever a row draws afterwards.
  const std::string drawImage = "q 160 0 0 160 20 20 cm /Im0 Do Q";
  const std::string imageRes = "/XObject << /Im0 5 0 R >>";
  // A gradient from left to right between x = 20 and x = 180. With /N 1 the function is linear, so
  // between "0 0 0" and "1 1 1" the three channels stay equal all the way and the shading is grey,
  // although both its colour space and its ends are RGB.
  auto axial = [](const std::string& c0, const std::string& c1, const std::string& space) {
    return "<< /ShadingType 2 /ColorSpace " + space + " /Coords [20 0 180 0] /Function << " +
           "/FunctionType 2 /Domain [0 1] /C0 [" + c0 + "] /C1 [" + c1 + "] /N 1 >> >>";
  };
  // The box equals the page, so it cuts nothing off and the content alone decides. Rows that test
  // the box write their own stream.
  auto form = [](const std::string& res, const std::string& content) {
    return Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << " + res + " >>",
                  content);
  };
  // Gives the annotation as object 5 and its appearance as object 6, which is why the page entry
  // in the rows reads /Annots [5 0 R]. In the flags 4 means print and 2 hidden, so 6 is an
  // annotation that is both and must not show.
  auto annotated = [](int flags, const std::string& apContent) {
    std::string annot = "<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /F " +
                        std::to_string(flags) + " /AP << /N 6 0 R >> >>";
    // The appearance's box equals the annotation's /Rect, so its content lands on the page
    // unscaled and unmoved, and coordinates in apContent can be read as page coordinates.
    return std::vector<std::string>{
        annot, Stream("/Type /XObject /Subtype /Form /BBox [20 20 180 180]", apContent)};
  };
  // The tint function is object 5, supplied by the row. The alternate space is CMYK, so that
  // function has to return four values; a row with an RGB alternate space writes its own entry.
  const std::string separation = "/ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 5 0 R] >>";
  // A calculator function must state a /Range, and the number of its pairs is the number of
  // outputs. One "0 1 " pair is written for each: three outputs give "0 1 0 1 0 1 ".
  auto psTint = [](const std::string& program, int outputs) {
    std::string range;
    for (int i = 0; i < outputs; ++i) range += "0 1 ";
    return Stream("/FunctionType 4 /Domain [0 1] /Range [" + range + "]", program);
  };
  std::string sampled;  // tint 0 -> white, tint 1 -> (0 0.5 1 0) cyan-blue in CMYK
  // Two samples of four one-byte outputs, in line with /Size [2] and the four pairs in /Range
  // below. A tint of 1 falls on the second sample: 0, 128/255 (about 0.5), 1 and 0.
  for (int v : {0, 0, 0, 0, 0, 128, 255, 0}) sampled += static_cast<char>(v);
  const std::string sampledTint = Stream(
      "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [2] /BitsPerSample 8", sampled);
  // Mixes magenta and yellow in equal parts as the tint grows: 0.8 gives (0, 0.8, 0.8, 0), which
  // is red.
  const std::string type2Tint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>";
  // Moves the black channel alone: 0.8 gives (0, 0, 0, 0.8), a dark grey. A spot colour through
  // this function must count as grey, though its space is CMYK.
  const std::string greyTint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>";
  // Tints below 0.5 go to the grey function and the rest to the colour one, each half stretched to
  // 0 to 1 by /Encode. So 0.3 becomes 0.6 of black, and 0.9 becomes (0.9 - 0.5) / 0.5 = 0.8 of
  // magenta and yellow.
  const std::string stitched =
      "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [" + greyTint +
      " " + type2Tint + "] >>";
  const std::string cyanJpeg = Jpeg(64, 64, true);
  const std::string greyJpeg = Jpeg(64, 64, false);
  // The dictionary states 64 x 64, so the data must come from a JPEG made at that size, as the two
  // above are.
  auto jpegImage = [](const std::string& data) {
    return Stream(
        "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8 /Filter /DCTDecode",
        data);
  };
  // /PaintType 1 means the cell sets its own colours, so the red is found only by reading the
  // cell's content and not in the operands of scn. A 10 pt square in a 20 pt step repeats over the
  // whole filled area.
  const std::string tiling = Stream(
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 "
      "/YStep 20 /Resources << >>",
      "1 0 0 rg 0 0 10 10 re f");
  // The counterpart of the cell above, with grey as its one difference: using a pattern must not
  // in itself count as colour.
  const std::string greyTiling = Stream(
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 "
      "/YStep 20 /Resources << >>",
      "0.3 g 0 0 10 10 re f");

  // A Type 3 font of one glyph, A, a 60 pt square at 60 pt whose procedure is `proc`.
  auto type3 = [](const std::string& proc) {
    // Returns the font as object 5 and the glyph procedure as object 6. Code 65 leads through
    // /Differences to /sq and on to object 6. The 1000-unit square times the matrix's 0.001 is 1,
    // so at a font size of 60 it measures 60 pt.
    return std::vector<std::string>{
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /sq 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /sq] >> "
        "/FirstChar 65 /LastChar 65 /Widths [1000] >>",
        Stream("", proc)};
  };
  const std::string type3Res = "/Font << /T3 5 0 R >>";
  // Both fonts in one dictionary, for the rows that switch between them inside one text object.
  // There the same code 65 is a grey glyph in /T3 and a plain letter, painted in the text's
  // colour, in /F1.
  const std::string type3AndPlainRes =
      "/Font << /T3 5 0 R /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
  // The colour is set before the text begins, so the row decides what the glyph inherits. Whether
  // that colour shows depends on the procedure: one that starts with d1 or sets no colour takes
  // it, one that starts with d0 and sets its own does not.
  auto showType3 = [](const std::string& colour) { return colour + " BT /T3 60 Tf 20 80 Td (A) Tj ET"; };
  // A triangle over the page with the colours (r g b, 0 to 255) at its corners, in an
  // RGB free-form mesh of 8-bit coordinates and components.
  auto triangles = [](std::initializer_list<int> rgb) {
    // Takes nine numbers, three for each corner; the loop below reads v[0] to v[8], so a shorter
    // list must not be passed.
    std::vector<int> v(rgb);
    const int corners[3][2] = {{20, 20}, {180, 20}, {100, 180}};
    std::string data;
    for (int i = 0; i < 3; ++i) {
      // Each vertex takes six bytes: the flag 0, x, y and the three channels. The /Decode below
      // maps a coordinate byte of 0 to 255 onto 0 to 255 pt, so the byte 180 is simply 180 pt,
      // while a channel byte is mapped onto 0 to 1.
      data += Bytes({0, corners[i][0], corners[i][1], v[3 * i], v[3 * i + 1], v[3 * i + 2]});
    }
    return Stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                  "/BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1]",
                  data);
  };
  // A Coons patch over the page whose corners carry the parameters `t` (0 to 255 for 0 to
  // 1) of a function grey up to 0.5 and colour above.
  auto coons = [&](std::initializer_list<int> t) {
    // The flag 0 is followed by twelve control points, walked around the square from (20, 20) over
    // (20, 180), (180, 180) and (180, 20). They lie on straight edges, so the patch is a plain
    // square.
    std::string data = Bytes({0, 20, 20, 20, 73, 20, 126, 20, 180, 73, 180, 126, 180, 180, 180, 180, 126,
                              180, 73, 180, 20, 126, 20, 73, 20});
    // Four parameter bytes, one for each corner, go through the stitched function. A largest value
    // of 100 is 100/255, about 0.39, and values between corners cannot exceed it, so the patch
    // stays in the grey half. 230 gives 0.9 and reaches the colour half.
    for (int v : t) data += static_cast<char>(v);
    return Stream("/ShadingType 6 /ColorSpace /DeviceCMYK /BitsPerCoordinate 8 /BitsPerComponent 8 "
                  "/BitsPerFlag 8 /Decode [0 255 0 255 0 1] /Function " + stitched,
                  data);
  };
  const std::string shadingRes = "/Shading << /Sh0 5 0 R >>";
  // Forms 5, 6, ... each drawing the next, `levels` deep, the last painting `paint`.
  auto nestedForms = [&](int levels, const std::string& paint) {
    // With i counted from 0 the form at i is object 5 + i, so "6 + i" is the one after it. With
    // three levels object 5 draws 6, 6 draws 7, and 7 paints.
    std::vector<std::string> forms;
    for (int i = 0; i < levels; ++i) {
      // Only the innermost form paints, so a walk that stopped early would see no paint at all and
      // call a colour chain grey.
      forms.push_back(i + 1 < levels ? form("/XObject << /Fm " + std::to_string(6 + i) + " 0 R >>", "/Fm Do")
                                     : form("", paint));
    }
    return forms;
  };
  // The page's content stream compressed by run-length encoding: literal runs only.
  auto runLengthPage = [](const std::string& content) {
    // Uses the literal runs of run-length encoding: a length byte of n - 1 followed by n bytes.
    // The 27 characters of the red drawing become the byte 26 and the text itself.
    std::string encoded;
    for (size_t at = 0; at < content.size(); at += 128) {
      const std::string run = content.substr(at, 128);
      // A run holds 1 to 128 bytes, so the length byte is 0 to 127. The loop's condition rules out
      // an empty run, for which size() - 1 would wrap around.
      encoded += static_cast<char>(run.size() - 1);
      encoded += run;
    }
    // The length byte 128 stands for the end of the data in this encoding and not for a run, which
    // is why the runs above stop at 128 bytes, written as 127.
    encoded += static_cast<char>(128);
    // The objects are listed here because OnePage gives its content stream no entries, and this
    // one needs a /Filter. There is no /Resources either, so the drawings passed in may use plain
    // operators only.
    return RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                   Stream("/Filter /RunLengthDecode", encoded)});
  };

  // Like jpegImage, with room for entries behind the filter such as /DecodeParms. The rows using
  // it show that parameters, empty or not, must not keep a grey JPEG from being decoded and seen
  // as grey.
  auto jpegWith = [](const std::string& entries, const std::string& data) {
    return Stream(
        "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8 /Filter /DCTDecode " + entries,
        data);
  };
  auto inlineJpeg = [](const std::string& data) {
    // ID is followed by one white-space byte that does not belong to the data. The second line
    // break therefore counts as data and stands in front of the JPEG's first marker, so the reader
    // has to cope with a stray byte there to decode the image.
    return "q 160 0 0 160 20 20 cm BI /W 64 /H 64 /CS /RGB /BPC 8 /F /DCT ID\n\n" + data + "\nEI Q";
  };
  // A JPEG 2000 codestream of 8 x 8 pixels of `components` 8-bit components whose one
  // packet is empty: every sample mid-grey.
  auto jpx = [](int components) {
    // The segment length grows by 3 for each component because the last loop adds three bytes for
    // each: one component makes it 41. Changing what that loop writes means changing this sum as
    // well.
    std::string siz = Bytes({0xFF, 0x4F, 0xFF, 0x51, 0, 38 + 3 * components, 0, 0});
    // Writes eight 32-bit numbers, high byte first. A single low byte is enough for these sizes,
    // as they are all below 256.
    for (int v : {8, 8, 0, 0, 8, 8, 0, 0}) siz += Bytes({0, 0, 0, v});
    siz += Bytes({0, components});
    for (int c = 0; c < components; ++c) siz += Bytes({7, 1, 1});
    const std::string rest = Bytes({0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 0, 4, 4, 0, 1,   // COD
                                    0xFF, 0x5C, 0, 4, 0x40, 0x40,                     // QCD
                                    0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 15, 0, 1,       // SOT
                                    0xFF, 0x93, 0, 0xFF, 0xD9});                      // SOD, EOC
    // The dictionary carries no /ColorSpace, so the number of components in the codestream itself
    // has to tell the reader that the one-component image is grey.
    return Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /Filter /JPXDecode",
                  siz + rest);
  };
  // A JBIG2 image of 8 x 8 pixels, every bit 0 (an MMR generic region), in the palette
  // `palette`: every pixel shows its entry 1 (a 0 bit is white, taken as 1).
  auto jbig2 = [](const std::string& palette) {
    // The last byte of each header, 19 and 22, is the number of bytes in the block after it. The
    // two have to be kept in step when a block is edited.
    const std::string data =
        Bytes({0, 0, 0, 0, 48, 0, 1, 0, 0, 0, 19}) +  // page information
        Bytes({0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
        Bytes({0, 0, 0, 1, 38, 0, 1, 0, 0, 0, 22}) +  // immediate generic region
        Bytes({0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0x00, 0x10, 0x01});
    // The palette is spliced in as hexadecimal text; white space inside it is ignored, which lets
    // rows write "FFFFFF FF0000" for two entries. Only the second entry differs between the rows,
    // so the verdict shows which entry the pixels were taken to use.
    return Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 1 /Filter /JBIG2Decode "
                  "/ColorSpace [/Indexed /DeviceRGB 1 <" + palette + ">]",
                  data);
  };

  // /ca applies to fills and images and /CA to strokes, and the names here set them apart on
  // purpose: /Stroke0 hides strokes while fills stay. Red at 0.02 over white leaves about (1,
  // 0.98, 0.98), a spread of 0.02 and so within the tolerance of 0.05.
  const std::string alphaRes =
      "/ExtGState << /Faint << /ca 0.02 /CA 0.02 >> /Half << /ca 0.5 >> /None << /ca 0 /CA 0 >> "
      "/Stroke0 << /CA 0 >> >>";

  // A 200 x 200 grey image with `red` red pixels in its row 190, printed 600 pt wide from
  // the page's corner: each pixel 3 pt on the page, the red ones on it.
  auto largeGreyImage = [](int red) {
    // Printed 600 pt wide, the image reaches far beyond the 200 pt page, and its lower left part
    // alone is visible. Image rows run from the top, so row 190 covers the heights from 27 to 30
    // pt and is on the page.
    std::string pixels;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) {
        // Picks the columns 10, 20, 30 and so on, up to `red` of them; x / 10 >= 1 leaves out
        // column 0. With red = 3 the pixels stand at 30, 60 and 90 pt across. Zero gives an image
        // of plain grey.
        const bool isRed = y == 190 && x % 10 == 0 && x / 10 >= 1 && x / 10 <= red;
        pixels += isRed ? "\xF0\x10\x10" : "\x80\x80\x80";
      }
    }
    return Stream("/Type /XObject /Subtype /Image /Width 200 /Height 200 /ColorSpace /DeviceRGB "
                  "/BitsPerComponent 8",
                  pixels);
  };

  // Many rows come as pairs on either side of a limit. A vertical stroke at x = -3 that is 12 pt
  // wide covers -9 to 3, so 3 pt of it show and the page is colour; at 2 pt wide it covers -4 to
  // -2 and nothing shows. The fill 0.5 0.52 0.5 differs by 0.02, within the tolerance. A new row
  // has to name its resources and objects by the numbers OnePage gives them, and its paint must be
  // large and strong enough for RenderedColour to see.
  return {
      {"tiling cell painting colour only outside its box",
       OnePage("/Pattern cs /P0 scn" + std::string(kSquare), "/Pattern << /P0 5 0 R >>",
               {Stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 40 "
                       "/YStep 40 /Resources << >>",
                       "0.5 g 0 0 10 10 re f 1 0 0 rg 25 25 10 10 re f")}),
       false},
      {"annotation appearance painting colour only outside its box",
       OnePage("", "", annotated(4, "0.5 g 20 20 50 50 re f 1 0 0 rg 185 185 10 10 re f"), "/Annots [5 0 R]"), false},
      {"annotation appearance in colour with an empty box",
       OnePage("", "",
               {"<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /F 4 /AP << /N 6 0 R >> >>",
                Stream("/Type /XObject /Subtype /Form /BBox [0 0 0 0]", "1 0 0 rg 0 0 160 160 re f")},
               "/Annots [5 0 R]"),
       false},
      {"three colour pixels of a large image, each printed 3 pt wide",
       OnePage("q 600 0 0 600 0 0 cm /Im0 Do Q", imageRes, {largeGreyImage(3)}), true},
      {"no colour pixel in a large image printed large",
       OnePage("q 600 0 0 600 0 0 cm /Im0 Do Q", imageRes, {largeGreyImage(0)}), false},
      {"colour filled at a constant alpha of 0.02", OnePage("/Faint gs 1 0 0 rg" + std::string(kSquare), alphaRes),
       false},
      {"colour filled at a constant alpha of 0.5", OnePage("/Half gs 1 0 0 rg" + std::string(kSquare), alphaRes),
       true},
      {"colour image at an alpha of 0", OnePage("/None gs " + drawImage, imageRes + " " + alphaRes, {redImage}),
       false},
      {"colour stroked at a stroke alpha of 0, grey fill",
       OnePage("/Stroke0 gs 1 0 0 RG 0.5 g 6 w 20 20 160 160 re B", alphaRes), false},
      {"colour filled at a stroke alpha of 0", OnePage("/Stroke0 gs 1 0 0 rg" + std::string(kSquare), alphaRes),
       true},
      {"colour shading at an alpha of 0",
       OnePage("/None gs /Sh0 sh", shadingRes + " " + alphaRes, {axial("1 0 0", "0 0 1", "/DeviceRGB")}), false},
      {"colour after a clip of a lone point", OnePage("q 100 100 m W n 1 0 0 rg" + std::string(kSquare) + " Q", ""),
       false},
      {"colour after a text clip wholly off the page",
       OnePage("BT /F1 40 Tf 7 Tr 300 300 Td (HHH) Tj ET 1 0 0 rg" + std::string(kSquare), kFont), false},
      {"grey jpeg with empty decode parameters",
       OnePage(drawImage, imageRes, {jpegWith("/DecodeParms << >>", greyJpeg)}), false},
      {"grey jpeg with a colour transform and a quality",
       OnePage(drawImage, imageRes, {jpegWith("/DecodeParms << /ColorTransform 1 /Quality 65 >>", greyJpeg)}),
       false},
      {"colour jpeg with decode parameters",
       OnePage(drawImage, imageRes, {jpegWith("/DecodeParms << /ColorTransform 1 >>", cyanJpeg)}), true},
      {"inline grey jpeg whose data starts after a second newline", OnePage(inlineJpeg(greyJpeg), ""), false},
      {"inline colour jpeg whose data starts after a second newline", OnePage(inlineJpeg(cyanJpeg), ""), true},
      {"one-component jpeg 2000 without a colour space", OnePage(drawImage, imageRes, {jpx(1)}), false},
      {"one-bit jbig2 image in a palette with a colour entry",
       OnePage(drawImage, imageRes, {jbig2("FFFFFF FF0000")}), true},
      {"one-bit jbig2 image in a palette of greys", OnePage(drawImage, imageRes, {jbig2("FFFFFF 808080")}), false},
      {"wide colour stroke just off the page, half its width on it",
       OnePage("1 0 0 RG 12 w -3 20 m -3 180 l S", ""), true},
      {"wide colour stroke below the page", OnePage("1 0 0 RG 20 w 20 -5 m 180 -5 l S", ""), true},
      {"colour stroke off the page, its width scaled onto it",
       OnePage("q 10 0 0 10 0 0 cm 1 0 0 RG 1.2 w -0.3 2 m -0.3 18 l S Q", ""), true},
      {"dashed wide colour stroke just off the page",
       OnePage("1 0 0 RG 12 w [6 3] 0 d -3 20 m -3 180 l S", ""), true},
      {"colour stroke whose square cap reaches the page",
       OnePage("1 0 0 RG 30 w 2 J 100 -8 m 100 -60 l S", ""), true},
      {"thin colour stroke wholly off the page", OnePage("1 0 0 RG 2 w -3 20 m -3 180 l S", ""), false},
      {"colour in a form 40 levels deep",
       OnePage("/Fm0 Do", "/XObject << /Fm0 5 0 R >>", nestedForms(40, "1 0 0 rg" + std::string(kSquare))), true},
      {"grey in a form 40 levels deep",
       OnePage("/Fm0 Do", "/XObject << /Fm0 5 0 R >>", nestedForms(40, "0.5 g" + std::string(kSquare))), false},
      {"colour written with a lone point and a sign for numbers",
       OnePage(". .59 .84 rg" + std::string(kSquare) + " 1 - + RG 6 w 20 20 m 180 180 l S", ""), true},
      {"black written with lone points for numbers", OnePage(". -. + rg" + std::string(kSquare), ""), false},
      {"shading pattern with a colour background around a grey shading",
       OnePage("/Pattern cs /P0 scn" + std::string(kSquare), "/Pattern << /P0 5 0 R >>",
               {"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [90 0 110 0] "
                "/Background [1 0 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> "
                ">> >>"}),
       true},
      {"shading pattern with a grey background around a grey shading",
       OnePage("/Pattern cs /P0 scn" + std::string(kSquare), "/Pattern << /P0 5 0 R >>",
               {"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [90 0 110 0] "
                "/Background [0.5 0.5 0.5] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] "
                "/N 1 >> >> >>"}),
       false},
      {"run-length content stream in colour", runLengthPage("1 0 0 rg" + std::string(kSquare)), true},
      {"run-length content stream in grey", runLengthPage("0.5 g" + std::string(kSquare)), false},
      {"grey fill", OnePage("0.5 g" + std::string(kSquare), ""), false},
      {"rgb fill", OnePage("1 0 0 rg" + std::string(kSquare), ""), true},
      {"rgb fill within the tolerance", OnePage("0.5 0.52 0.5 rg" + std::string(kSquare), ""), false},
      {"rgb grey fill", OnePage("0.3 0.3 0.3 rg" + std::string(kSquare), ""), false},
      {"cmyk fill", OnePage("0 1 1 0 k" + std::string(kSquare), ""), true},
      {"cmyk black only", OnePage("0 0 0 0.6 k" + std::string(kSquare), ""), false},
      {"rgb stroke", OnePage("1 0 0 RG 6 w 20 20 m 180 180 l S", ""), true},
      {"grey stroke, colour fill unused", OnePage("1 0 0 rg 0 G 6 w 20 20 m 180 180 l S", ""), false},
      {"colour set, then grey painted", OnePage("1 0 0 rg 0 g" + std::string(kSquare), ""), false},
      {"colour path ended without painting", OnePage("1 0 0 rg 20 20 160 160 re n", ""), false},
      {"colour painted outside the page", OnePage("1 0 0 rg 300 300 100 100 re f", ""), false},
      {"colour painted outside through a transformation",
       OnePage("q 1 0 0 1 400 0 cm 1 0 0 rg" + std::string(kSquare) + " Q", ""), false},
      {"colour painted after q/Q restores grey",
       OnePage("q 1 0 0 rg Q" + std::string(kSquare), ""), false},
      {"colour text", OnePage("BT /F1 60 Tf 1 0 0 rg 20 80 Td (HHH) Tj ET", kFont), true},
      {"colour operands with a word that is no number",
       OnePage("1.0000.00 0.00 0.00 rg" + std::string(kSquare), ""), false},
      {"colour operator with too few numbers, refused",
       OnePage("0.5 g 1 0 rg 0 1 1 k" + std::string(kSquare) + " 0.3 G 1 0 RG 6 w 20 20 m 180 180 l S", ""), false},
      {"colour operator with one number too many", OnePage("0.5 1 0 0 rg" + std::string(kSquare), ""), true},
      {"colour text of nothing but spaces",
       OnePage("BT /F1 60 Tf 1 0 0 rg 20 80 Td (   ) Tj [( ) -200 <2020>] TJ ( ) ' ET", kFont), false},
      {"colour spaces and one letter",
       OnePage("BT /F1 60 Tf 1 0 0 rg 20 80 Td [(  ) 100 (H)] TJ ET", kFont), true},
      {"colour spaces in hex with white space between the digits",
       OnePage("BT /F1 60 Tf 1 0 0 rg 20 80 Td <2 0\n20> Tj ET", kFont), false},
      {"colour hex space and one letter", OnePage("BT /F1 60 Tf 1 0 0 rg 20 80 Td <2048> Tj ET", kFont), true},
      {"colour hex letter whose digits begin as a space's",
       OnePage("BT /F1 60 Tf 1 0 0 rg 20 80 Td <2120> Tj ET", kFont), true},
      {"invisible colour text", OnePage("BT /F1 60 Tf 3 Tr 1 0 0 rg 20 80 Td (HHH) Tj ET", kFont), false},
      {"clip-only colour text",
       OnePage("BT /F1 60 Tf 7 Tr 1 0 0 rg 20 80 Td (HHH) Tj ET", kFont), false},
      {"colour stroked text", OnePage("BT /F1 60 Tf 1 Tr 2 w 0 0 1 RG 20 80 Td (HHH) Tj ET", kFont), true},
      {"colour image", OnePage(drawImage, imageRes, {redImage}), true},
      {"grey image in rgb", OnePage(drawImage, imageRes, {greyRgbImage}), false},
      {"colour image outside the page",
       OnePage("q 100 0 0 100 300 300 cm /Im0 Do Q", imageRes, {redImage}), false},
      {"stencil mask in colour",
       OnePage("1 0 0 rg " + drawImage, imageRes,
               {Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true",
                       std::string(8, '\0'))}),
       true},
      {"stencil mask in grey",
       OnePage("0.2 g " + drawImage, imageRes,
               {Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true",
                       std::string(8, '\0'))}),
       false},
      {"palette with colour, only grey entries used",
       OnePage(drawImage, imageRes, {indexedImage("\x01"), paletteObj}), false},
      {"palette entry in colour used", OnePage(drawImage, imageRes, {indexedImage("\x02"), paletteObj}),
       true},
      {"large palette image, only grey entries used",
       OnePage(drawImage, imageRes,
               {largeImage("/ColorSpace 6 0 R /BitsPerComponent 8", std::string("\x00\x01", 2), 1024), paletteObj}),
       false},
      {"large palette image, a colour entry used",
       OnePage(drawImage, imageRes,
               {largeImage("/ColorSpace 6 0 R /BitsPerComponent 8", std::string("\x01\x02", 2), 1024), paletteObj}),
       true},
      {"large 4-bit rgb image, its red made black by its decode array",
       OnePage(drawImage, imageRes,
               {largeImage("/ColorSpace /DeviceRGB /BitsPerComponent 4 /Decode [1 0 0 1 0 1]",
                           std::string("\xF0\x0F\x00", 3), 1536)}),
       false},
      {"large 4-bit rgb image, its black made red by its decode array",
       OnePage(drawImage, imageRes,
               {largeImage("/ColorSpace /DeviceRGB /BitsPerComponent 4 /Decode [1 0 0 1 0 1]",
                           std::string("\x00", 1), 1536)}),
       true},
      {"small image drawn large, two of its four pixels in colour",
       OnePage(drawImage, imageRes,
               {Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 1 "
                       "/ColorSpace [/Indexed /DeviceRGB 1 <000000 FF8000>]",
                       std::string("\x00\xC0", 2))}),
       true},
      {"inline colour image",
       OnePage("q 160 0 0 160 20 20 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID \xE0\x20\x20\xE0\x20\x20"
               "\xE0\x20\x20\xE0\x20\x20 EI Q",
               ""),
       true},
      {"inline grey image in rgb",
       OnePage("q 160 0 0 160 20 20 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID \x40\x40\x40\x40\x40\x40"
               "\x90\x90\x90\x90\x90\x90 EI Q",
               ""),
       false},
      {"colour jpeg", OnePage(drawImage, imageRes, {jpegImage(cyanJpeg)}), true},
      {"grey jpeg with colour noise", OnePage(drawImage, imageRes, {jpegImage(greyJpeg)}), false},
      {"colour shading", OnePage("/Sh0 sh", "/Shading << /Sh0 5 0 R >>", {axial("1 0 0", "0 0 1", "/DeviceRGB")}),
       true},
      {"grey shading in rgb",
       OnePage("/Sh0 sh", "/Shading << /Sh0 5 0 R >>", {axial("0 0 0", "1 1 1", "/DeviceRGB")}), false},
      {"shading pattern as fill",
       OnePage("/Pattern cs /P0 scn" + std::string(kSquare), "/Pattern << /P0 5 0 R >>",
               {"<< /PatternType 2 /Shading " + axial("1 0 0", "0 1 0", "/DeviceRGB") + " >>"}),
       true},
      {"shading pattern set, never painted",
       OnePage("/Pattern cs /P0 scn 20 20 160 160 re n", "/Pattern << /P0 5 0 R >>",
               {"<< /PatternType 2 /Shading " + axial("1 0 0", "0 1 0", "/DeviceRGB") + " >>"}),
       false},
      {"colour tiling pattern",
       OnePage("/Pattern cs /P0 scn" + std::string(kSquare), "/Pattern << /P0 5 0 R >>", {tiling}), true},
      {"grey tiling pattern",
       OnePage("/Pattern cs /P0 scn" + std::string(kSquare), "/Pattern << /P0 5 0 R >>", {greyTiling}),
       false},
      {"colour in a nested form",
       OnePage("/Fm0 Do", "/XObject << /Fm0 5 0 R >>",
               {form("/XObject << /Fm1 6 0 R >>", "q 0.5 0 0 0.5 0 0 cm /Fm1 Do Q"),
                form("", "0 0 1 rg" + std::string(kSquare))}),
       true},
      {"grey in a nested form that contains itself",
       OnePage("/Fm0 Do", "/XObject << /Fm0 5 0 R >>",
               {form("/XObject << /Fm1 6 0 R >>", "/Fm1 Do"),
                form("/XObject << /Fm0 5 0 R /Fm1 6 0 R >>", "0.4 g" + std::string(kSquare) + " /Fm0 Do /Fm1 Do")}),
       false},
      {"form painting the colour set before it",
       OnePage("0 1 0 rg /Fm0 Do", "/XObject << /Fm0 5 0 R >>", {form("", "20 20 160 160 re f")}), true},
      {"printing annotation in colour", OnePage("", "", annotated(4, "1 0 0 rg 20 20 160 160 re f"), "/Annots [5 0 R]"),
       true},
      {"printing annotation in grey", OnePage("", "", annotated(4, "0.5 g 20 20 160 160 re f"), "/Annots [5 0 R]"),
       false},
      {"hidden annotation in colour", OnePage("", "", annotated(6, "1 0 0 rg 20 20 160 160 re f"), "/Annots [5 0 R]"),
       false},
      {"printing highlight without an appearance, in colour",
       OnePage("", "",
               {"<< /Type /Annot /Subtype /Highlight /Rect [20 20 180 180] /F 4 /C [1 0.9 0] "
                "/QuadPoints [20 180 180 180 20 20 180 20] >>"},
               "/Annots [5 0 R]"),
       true},
      {"printing square without an appearance, in grey",
       OnePage("", "",
               {"<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /F 4 /C [0.2] /IC [0.8] >>"},
               "/Annots [5 0 R]"),
       false},
      {"separation through a sampled tint",
       OnePage("/CS0 cs 1 sc" + std::string(kSquare), separation, {sampledTint}), true},
      {"separation through an exponential tint",
       OnePage("/CS0 cs 0.8 sc" + std::string(kSquare), separation, {type2Tint}), true},
      {"separation whose tint is grey",
       OnePage("/CS0 cs 0.8 sc" + std::string(kSquare), separation, {greyTint}), false},
      {"separation through a stitched tint, grey part",
       OnePage("/CS0 cs 0.3 sc" + std::string(kSquare), separation, {stitched}), false},
      {"separation through a stitched tint, colour part",
       OnePage("/CS0 cs 0.9 sc" + std::string(kSquare), separation, {stitched}), true},
      {"separation Black",
       OnePage("/CS0 cs 0.8 sc" + std::string(kSquare),
               "/ColorSpace << /CS0 [/Separation /Black /DeviceCMYK 5 0 R] >>", {greyTint}),
       false},
      {"devicen through a calculator tint in colour",
       OnePage("/CS0 cs 0.7 0.2 sc" + std::string(kSquare),
               "/ColorSpace << /CS0 [/DeviceN [/Spot1 /Spot2] /DeviceRGB 5 0 R] >>",
               {Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                       "{ 2 copy gt { pop 1 exch sub dup 1 } { exch pop 1 exch sub dup dup } ifelse }")}),
       true},
      {"separation through a calculator tint in grey",
       OnePage("/CS0 cs 0.7 sc" + std::string(kSquare),
               "/ColorSpace << /CS0 [/Separation /Spot /DeviceRGB 5 0 R] >>", {psTint("{ 1 exch sub dup dup }", 3)}),
       false},
      {"lab colour",
       OnePage("/CS0 cs 50 60 40 sc" + std::string(kSquare),
               "/ColorSpace << /CS0 [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] >>"),
       true},
      {"lab grey",
       OnePage("/CS0 cs 50 0 0 sc" + std::string(kSquare),
               "/ColorSpace << /CS0 [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] >>"),
       false},
      {"calrgb colour",
       OnePage("/CS0 cs 0.1 0.2 0.9 sc" + std::string(kSquare),
               "/ColorSpace << /CS0 [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >>"),
       true},
      {"colour clipped away by a clip path",
       OnePage("0.5 g 20 20 40 40 re f q 20 20 40 40 re W n 1 0 0 rg 100 100 60 60 re f Q", ""), false},
      {"colour clipped away by an even-odd clip path",
       OnePage("q 20 20 40 40 re W* n 1 0 0 rg 100 100 60 60 re f Q", ""), false},
      {"colour inside a clip path", OnePage("q 20 20 100 100 re W n 1 0 0 rg 60 60 100 100 re f Q", ""), true},
      {"colour painted after Q lifts a clip",
       OnePage("q 20 20 40 40 re W n Q 1 0 0 rg 100 100 60 60 re f", ""), true},
      {"colour path that also clips", OnePage("1 0 0 rg 100 100 60 60 re W f 0 g 20 20 40 40 re f", ""), true},
      {"colour image clipped away",
       OnePage("q 300 300 50 50 re W n " + drawImage + " Q", imageRes, {redImage}), false},
      {"colour text clipped away",
       OnePage("q 300 300 50 50 re W n BT /F1 60 Tf 1 0 0 rg 20 80 Td (HHH) Tj ET Q", kFont), false},
      {"colour text outside the page", OnePage("BT /F1 40 Tf 1 0 0 rg 300 300 Td (HHH) Tj ET", kFont), false},
      {"colour text beside a clip path",
       OnePage("q 100 100 80 80 re W n BT /F1 20 Tf 1 0 0 rg 10 10 Td (HHH) Tj ET Q", kFont), false},
      {"colour text inside a clip path",
       OnePage("q 100 100 80 80 re W n BT /F1 20 Tf 1 0 0 rg 110 130 Td (HHH) Tj ET Q", kFont), true},
      {"colour text back on the page after a line off it",
       OnePage("BT /F1 40 Tf 1 0 0 rg 500 500 Td (H) Tj -480 -420 Td (H) Tj ET", kFont), true},
      {"colour text brought onto the page by a new line",
       OnePage("BT /F1 40 Tf 150 TL 1 0 0 rg 20 300 Td (H) ' ET", kFont), true},
      {"colour text that follows a long grey string into a clip",
       OnePage("q 150 0 50 200 re W n BT /F1 14 Tf 10 80 Td 0 g (HHHHHHHHHHHHHH) Tj 1 0 0 rg (HHH) Tj ET Q", kFont),
       true},
      {"colour shading clipped away",
       OnePage("q 300 300 50 50 re W n /Sh0 sh Q", shadingRes,
               {axial("1 0 0", "0 0 1", "/DeviceRGB")}),
       false},
      {"colour in a form, outside the form's box",
       OnePage("/Fm0 Do", "/XObject << /Fm0 5 0 R >>",
               {Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "1 0 0 rg 100 100 60 60 re f")}),
       false},
      {"colour painted through a text clip",
       OnePage("BT /F1 60 Tf 7 Tr 20 80 Td (HHH) Tj ET 1 0 0 rg" + std::string(kSquare), kFont), true},
      {"type 3 glyph painting its own colour, shown in black",
       OnePage(showType3("0 g"), type3Res, type3("1000 0 d0 1 0 0 rg 0 0 1000 1000 re f")), true},
      {"type 3 glyph painting its own grey, shown in colour",
       OnePage(showType3("1 0 0 rg"), type3Res, type3("1000 0 d0 0.5 g 0 0 1000 1000 re f")), false},
      {"type 3 glyph painting the colour of its text",
       OnePage(showType3("0 0 1 rg"), type3Res, type3("1000 0 d0 0 0 1000 1000 re f")), true},
      {"type 3 glyph of one colour shown in colour",
       OnePage(showType3("0 0 1 rg"), type3Res, type3("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f")), true},
      {"type 3 glyph of one colour shown in grey, its own colour ignored",
       OnePage(showType3("0.3 g"), type3Res, type3("1000 0 0 0 1000 1000 d1 1 0 0 rg 0 0 1000 1000 re f")),
       false},
      {"type 3 grey glyph shown in colour between invisible plain text, fonts switched back",
       OnePage("1 0 0 rg BT /T3 60 Tf 20 80 Td (A) Tj /F1 60 Tf 3 Tr (H) Tj 0 Tr /T3 60 Tf (A) Tj ET",
               type3AndPlainRes, type3("1000 0 d0 0.5 g 0 0 1000 1000 re f")),
       false},
      {"type 3 grey glyph shown in colour, then the same code in colour in a plain font",
       OnePage("1 0 0 rg BT /T3 60 Tf 20 80 Td (A) Tj /F1 60 Tf (A) Tj ET", type3AndPlainRes,
               type3("1000 0 d0 0.5 g 0 0 1000 1000 re f")),
       true},
      {"colour written with long, signed and bare-point numbers",
       OnePage("0.00000000000000000001 +.9 1.0000000000000000001 rg" + std::string(kSquare), ""), true},
      {"grey written with long, signed and bare-point numbers",
       OnePage("0.4000000000000000001 .40 +0.400 rg" + std::string(kSquare), ""), false},
      {"colour restored through nested q/Q", OnePage("1 0 0 rg q 0 g q 0.5 g Q Q" + std::string(kSquare), ""), true},
      {"triangle mesh with colour corners", OnePage("/Sh0 sh", shadingRes, {triangles({255, 0, 0, 0, 255, 0, 0, 0, 255})}),
       true},
      {"triangle mesh with grey corners in rgb",
       OnePage("/Sh0 sh", shadingRes, {triangles({40, 40, 40, 200, 200, 200, 120, 120, 120})}), false},
      {"patch mesh through a function, colour part used",
       OnePage("/Sh0 sh", shadingRes, {coons({0, 60, 230, 255})}), true},
      {"patch mesh through a function, grey part alone used",
       OnePage("/Sh0 sh", shadingRes, {coons({0, 40, 80, 100})}), false},
      {"calgray",
       OnePage("/CS0 cs 0.5 sc" + std::string(kSquare),
               "/ColorSpace << /CS0 [/CalGray << /WhitePoint [0.9505 1 1.089] >>] >>"),
       false},
  };
}

// Judges each row twice, by the reader and by a rendering, and holds both against the expected
// value. The ASSERT checks end the whole test at the first row that cannot be opened, judged or
// rendered, while a wrong verdict is an EXPECT and lets the remaining rows run.
TEST(PageColorTest, EachPaintingKindAndColourSpaceAgreesWithARendering) {
  TempDir dir;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/case.pdf";
    {
      // The block around the stream closes it, and so flushes it, before the file is opened for
      // reading. Without it the reader could find a file that is still partly in the stream's
      // buffer.
      std::ofstream out(path, std::ios::binary);
      out << c.pdf;
    }
    auto input = OpenInput(path);
    ASSERT_TRUE(input.has_value());
    auto verdicts = DetectPageColors(*input, ColorOptions{});
    ASSERT_TRUE(verdicts.has_value()) << verdicts.error().message;
    // The size is asserted first because the lines below index element 0, which an empty list does
    // not have.
    ASSERT_EQ(verdicts->size(), 1u);
    EXPECT_EQ((*verdicts)[0].Color, c.colour);
    // A row expecting colour would also pass if its page failed to read, as such a page is
    // reported as colour. The empty Problem shows that the verdict came from the drawing.
    EXPECT_EQ((*verdicts)[0].Problem, "");
    std::optional<bool> rendered = RenderedColour(path);
#ifndef _WIN32
    // Outside Windows a renderer that cannot run fails the test instead of being passed over.
    // Otherwise the expected values would go unchecked without anyone noticing.
    ASSERT_TRUE(rendered.has_value()) << "pdftoppm could not render the case";
    // A failure here and not above means that the row's expectation, or the threshold in
    // RenderedColour, is in question rather than the reader alone.
    EXPECT_EQ(*rendered, c.colour) << "the rendering disagrees with the case";
#else
    (void)rendered;  // no poppler beside the Windows build
#endif
  }
}

// Green stands 0.08 above the other two channels: more than 0.05, so colour, and less than 0.1, so
// grey. No rendering is asked, as 0.08 x 255 is about 20 and RenderedColour counts differences
// above 25.
TEST(PageColorTest, TheToleranceDecidesNearGreys) {
  TempDir dir;
  const std::string path = dir.path() + "/near.pdf";
  {
    std::ofstream out(path, std::ios::binary);
    out << OnePage("0.5 0.58 0.5 rg" + std::string(kSquare), "");
  }
  // The file is opened anew for each tolerance, since opening and judging happen in one call of
  // DetectPageColors. One file giving both answers shows that the option reaches the comparison.
  for (auto [tolerance, colour] : {std::pair{0.05, true}, std::pair{0.1, false}}) {
    SCOPED_TRACE(tolerance);
    auto input = OpenInput(path);
    ASSERT_TRUE(input.has_value());
    auto verdicts = DetectPageColors(*input, ColorOptions{tolerance});
    ASSERT_TRUE(verdicts.has_value());
    EXPECT_EQ((*verdicts)[0].Color, colour);
  }
}

// A crop box that misses the media box leaves nothing of the page to print (poppler
// then shows the media box instead, so no rendering is asked here).
TEST(PageColorTest, NothingShowsWhereTheCropBoxMissesTheMediaBox) {
  TempDir dir;
  const std::string path = dir.path() + "/missed.pdf";
  {
    std::ofstream out(path, std::ios::binary);
    // The square lies well inside the media box, so the page would be colour if the crop box were
    // ignored. The boxes, 0 to 200 and 300 to 400, have no point in common.
    out << OnePage("1 0 0 rg" + std::string(kSquare), "", {}, "/CropBox [300 300 400 400]");
  }
  auto input = OpenInput(path);
  ASSERT_TRUE(input.has_value());
  auto verdicts = DetectPageColors(*input, ColorOptions{});
  ASSERT_TRUE(verdicts.has_value());
  ASSERT_EQ(verdicts->size(), 1u);
  EXPECT_FALSE((*verdicts)[0].Color);
}

// A glyph that paints in the colour of the text is kept for the document once read, and
// must still be judged by each text's own colour: grey on page 1, blue on page 2.
TEST(PageColorTest, AType3GlyphIsJudgedByTheColourOfEachTextThatShowsIt) {
  TempDir dir;
  const std::string path = dir.path() + "/glyphs.pdf";
  {
    std::ofstream out(path, std::ios::binary);
    // The glyph begins with d0 and sets no colour, so it takes the text's. The media box and the
    // font are given on the page-tree node, so both pages inherit them and share one font object.
    // <41> in hexadecimal and (\101) in octal are both code 65, written in two ways to show that
    // the form of the string does not matter.
    out << RawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] "
                   "/Resources << /Font << /T3 5 0 R >> >> >>",
                   "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
                   "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>",
                   "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                   "/CharProcs << /sq 6 0 R >> /Encoding << /Differences [65 /sq] >> /FirstChar 65 "
                   "/LastChar 65 /Widths [1000] >>",
                   Stream("", "1000 0 d0 0 0 1000 1000 re f"),
                   Stream("", "0.4 g BT /T3 60 Tf 20 80 Td <41> Tj ET"),
                   Stream("", "0 0 1 rg BT /T3 60 Tf 20 80 Td (\\101) Tj ET")});
  }
  auto input = OpenInput(path);
  ASSERT_TRUE(input.has_value());
  auto verdicts = DetectPageColors(*input, ColorOptions{});
  ASSERT_TRUE(verdicts.has_value());
  ASSERT_EQ(verdicts->size(), 2u);
  // The order of the pages is part of the test: the grey text comes first, so a verdict stored for
  // the glyph alone would be carried over to page 2 and make it grey.
  EXPECT_FALSE((*verdicts)[0].Color);
  EXPECT_TRUE((*verdicts)[1].Color);
}

// What cannot be read for certain is judged as before, by what could show: a mesh whose
// /Decode does not fit its colour space by its space, text in a Type 3 font whose code
// leads to no glyph procedure by the text's colour.
TEST(PageColorTest, WhatCannotBeReadForCertainIsTakenAsColourWhereItCouldBe) {
  // /LastChar is 66, so code 66 has a width, but /Differences names a glyph for 65 alone. Showing
  // "AB" thus uses one glyph that can be read and one code that leads nowhere.
  const std::string font =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /sq 6 0 R >> /Encoding << /Differences [65 /sq] >> /FirstChar 65 /LastChar 66 "
      "/Widths [1000 1000] >>";
  // This glyph paints its own grey and ignores the text's red. In the row that shows "AB" the
  // colour verdict can therefore come from the second code only.
  const std::string greyGlyph = Stream("", "1000 0 d0 0.5 g 0 0 1000 1000 re f");
  // Three vertices of six bytes: the flag, x, y and three equal channels (40, 200 and 90). Were
  // the corners read, the page would be grey, so a colour verdict shows that the mesh was judged
  // by its colour space instead.
  const std::string greyCorners = Bytes({0, 20, 20, 40, 40, 40, 0, 180, 20, 200, 200, 200, 0, 100, 180, 90, 90, 90});
  struct Row {
    const char* name;
    std::string pdf;
  };
  // The first mesh gives /Decode three pairs where five are needed, for x, y and three channels.
  // The second has a fitting /Decode but 7 bits for each component, where the format allows 1, 2,
  // 4, 8, 12 or 16.
  const Row rows[] = {
      {"mesh with a short /Decode",
       OnePage("/Sh0 sh", "/Shading << /Sh0 5 0 R >>",
               {Stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                       "/BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                       greyCorners)})},
      {"mesh with bits of a size the format does not allow",
       OnePage("/Sh0 sh", "/Shading << /Sh0 5 0 R >>",
               {Stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 7 "
                       "/BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1]",
                       greyCorners)})},
      {"type 3 code without a glyph, in colour",
       OnePage("1 0 0 rg BT /T3 60 Tf 20 80 Td (AB) Tj ET", "/Font << /T3 5 0 R >>", {font, greyGlyph})},
  };
  TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.path() + "/doubt.pdf";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened below.
    std::ofstream(path, std::ios::binary) << row.pdf;
    auto input = OpenInput(path);
    ASSERT_TRUE(input.has_value());
    auto verdicts = DetectPageColors(*input, ColorOptions{});
    ASSERT_TRUE(verdicts.has_value());
    ASSERT_EQ(verdicts->size(), 1u);
    EXPECT_TRUE((*verdicts)[0].Color);
  }
}

// The first page's content claims to be deflated and is not; the second is plain black. Putting
// the broken page first shows that its failure stays its own: judging goes on, and the later page
// still gets a clean grey verdict.
TEST(PageColorTest, ABrokenContentStreamMakesAColourPageWithItsProblem) {
  TempDir dir;
  const std::string path = dir.path() + "/broken.pdf";
  {
    std::ofstream out(path, std::ios::binary);
    // Counted in order, the pages are objects 3 and 5 and their contents objects 4 and 6, as the
    // /Kids and /Contents entries say.
    out << RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                   Stream("/Filter /FlateDecode", "this is not deflated data"),
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>",
                   Stream("", "0 g 10 10 50 50 re f")});
  }
  auto input = OpenInput(path);
  ASSERT_TRUE(input.has_value());
  int done = 0;
  // Counts the progress calls. The callback has to run for the page that failed as well, or a
  // caller's progress would stop short of the number of pages; hence 2 is expected at the end.
  auto verdicts = DetectPageColors(*input, ColorOptions{}, [&] { ++done; });
  ASSERT_TRUE(verdicts.has_value());
  ASSERT_EQ(verdicts->size(), 2u);
  EXPECT_TRUE((*verdicts)[0].Color);
  // The test asks for some text and not for a certain one, as the wording may come from the PDF
  // library.
  EXPECT_NE((*verdicts)[0].Problem, "");
  EXPECT_FALSE((*verdicts)[1].Color);
  EXPECT_EQ((*verdicts)[1].Problem, "");
  EXPECT_EQ(done, 2);
}

// A content stream whose compressed data was cut short is read as far as its data goes,
// as renderers draw it: the colour painted before the cut shows.
TEST(PageColorTest, ACompressedContentStreamCutShortIsReadAsFarAsItGoes) {
  std::string drawing = "1 0 0 rg 10 10 50 50 re f\n";
  // The red square is followed by 2000 small black ones, which make the stream long enough that
  // cutting it in half still leaves the red at its start. i % 150 keeps them between x = 0 and
  // 149, on the page.
  for (int i = 0; i < 2000; ++i) drawing += "0 g " + std::to_string(i % 150) + " 20 5 5 re f\n";
  Pl_Buffer out("deflated");
  Pl_Flate flate("flate", &out, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(drawing.data()), drawing.size());
  // finish() makes the compressor pass on what it still holds. The buffer can be taken from
  // Pl_Buffer only after that, so the order of write, finish and getBuffer matters.
  flate.finish();
  // getBuffer hands over a raw pointer that the caller has to delete, so it is put into a
  // unique_ptr at once.
  std::unique_ptr<Buffer> deflated(out.getBuffer());
  // Keeps the first half of the compressed bytes. Stream then computes /Length from this shorter
  // data, so the PDF around it is intact and the compressed data alone ends too early.
  const std::string cut(reinterpret_cast<const char*>(deflated->getBuffer()), deflated->getSize() / 2);
  TempDir dir;
  const std::string path = dir.path() + "/cut.pdf";
  std::ofstream(path, std::ios::binary) << RawPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
       Stream("/Filter /FlateDecode", cut)});
  // PageColours also requires an empty Problem, so the cut must neither fail the page nor be
  // reported: the colour has to come from the data that could be read.
  EXPECT_EQ(PageColours(path), std::vector<bool>{true});
}

// Forms are followed as deep as the library follows them when it copies a page; a page
// whose drawing goes deeper is not judged by the part the walk saw, but counts as colour
// with its problem. (The chain's last form paints black.)
TEST(PageColorTest, FormsAreFollowedAsDeepAsTheReaderGoesAndNoDeeperSilently) {
  // Two depths are tried: 20000 levels, which the walk must finish, and one more than
  // kMaxFormDepth, which it must refuse. The limit is named and not written out, so the test
  // follows it when it changes.
  TempDir dir;
  struct Row {
    int64_t levels;
    bool finished;
  };
  for (const Row& row : {Row{20000, true}, Row{kMaxFormDepth + 1, false}}) {
    SCOPED_TRACE(row.levels);
    const std::string path = dir.path() + "/deep.pdf";
    std::ofstream(path, std::ios::binary) << testing::DeepFormsPdf(row.levels);
    auto input = OpenInput(path);
    ASSERT_TRUE(input.has_value());
    auto verdicts = DetectPageColors(*input, ColorOptions{});
    ASSERT_TRUE(verdicts.has_value()) << verdicts.error().message;
    // Both pages of the file are checked. The second is judged with the same cache after the
    // first, so a deep chain must come out the same when parts of it have been met before.
    ASSERT_EQ(verdicts->size(), 2u);
    for (const PageColor& v : *verdicts) {
      // As the innermost form paints black, a finished walk gives grey. A walk that stopped must
      // give colour, because what it did not reach could have been in colour.
      EXPECT_EQ(v.Color, !row.finished);
      if (row.finished) {
        EXPECT_EQ(v.Problem, "");
      } else {
        // The message has to mention nesting, which sets this refusal apart from a page that
        // failed for some other reason and is also reported as colour.
        EXPECT_NE(v.Problem.find("nested"), std::string::npos) << v.Problem;
      }
    }
  }
}

TEST(PageColorTest, AnImageSharedByManyPagesIsJudgedTheSameOnEach) {
  TempDir dir;
  const std::string path = dir.path() + "/shared.pdf";
  // The image is object 3, in front of both pages, and each page refers to it from its own
  // resources. Its pixels are (16, 240, 16), a strong green.
  const std::string image = Stream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8",
      Pixels("\x10\xF0\x10"));
  // The two pages draw the image at 100 pt and at 50 pt in different places. The second verdict
  // must therefore hold for its own placement, even when the image's samples have already been
  // read for the first page.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>", image,
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
                                      "/Resources << /XObject << /Im0 3 0 R >> >> /Contents 5 0 R >>",
                                      Stream("", "q 100 0 0 100 0 0 cm /Im0 Do Q"),
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
                                      "/Resources << /XObject << /Im0 3 0 R >> >> /Contents 7 0 R >>",
                                      Stream("", "q 50 0 0 50 10 10 cm /Im0 Do Q")};
  {
    std::ofstream out(path, std::ios::binary);
    out << RawPdf(objects);
  }
  auto input = OpenInput(path);
  ASSERT_TRUE(input.has_value());
  auto verdicts = DetectPageColors(*input, ColorOptions{});
  ASSERT_TRUE(verdicts.has_value());
  ASSERT_EQ(verdicts->size(), 2u);
  EXPECT_TRUE((*verdicts)[0].Color);
  EXPECT_TRUE((*verdicts)[1].Color);
}

// Readers draw an annotation without an appearance from its colours, and a form field
// from its border and background colours when the form asks for its appearances to be
// made anew; what does not print is not drawn on paper, whatever a viewer shows.
TEST(PageColorTest, AnnotationsWithoutAppearanceAreJudgedByTheColoursReadersDrawThemWith) {
  // The appearance that the rows refer to as 6 0 R. Being grey, it tells the two sources apart: a
  // colour verdict for a field that has it means the field's /MK colours were used, a grey one
  // that its own appearance was.
  const std::string greyLook = Stream("/Type /XObject /Subtype /Form /BBox [0 0 160 20]", "0.5 g 0 0 160 20 re f");
  struct AnnotCase {
    const char* name;
    std::string annot;
    // Adds a form dictionary with /NeedAppearances true to the catalog, which asks readers to
    // build the fields' appearances again from the /MK colours.
    bool needAppearances;
    bool colour;
  };
  // The flag /F 4 lets an annotation print; the first row lacks it and counts as nothing despite
  // its blue. A border is left out by a width of 0, given as the third number of /Border or as /W
  // in /BS. The number of values in /C names its space: none is no colour, four are CMYK. The two
  // rows with a red /BC and a grey appearance differ in needAppearances alone, and so does their
  // verdict.
  const AnnotCase cases[] = {
      {"link in colour that does not print", "/Subtype /Link /C [0 0 1]", false, false},
      {"printing link with a colour border", "/Subtype /Link /F 4 /C [0 0 1]", false, true},
      {"printing link without a border", "/Subtype /Link /F 4 /C [0 0 1] /Border [0 0 0]", false, false},
      {"printing link whose border style has no width", "/Subtype /Link /F 4 /C [0 0 1] /BS << /W 0 >>", false, false},
      {"printing ink in cmyk colour", "/Subtype /Ink /F 4 /C [0 1 0 0] /InkList [[20 20 180 180]]", false, true},
      {"printing note with an empty colour", "/Subtype /Text /F 4 /C []", false, false},
      {"field with a red border made anew", "/Subtype /Widget /F 4 /FT /Tx /MK << /BC [1 0 0] >> /AP << /N 6 0 R >>", true, true},
      {"field with a red border and its own grey appearance", "/Subtype /Widget /F 4 /FT /Tx /MK << /BC [1 0 0] >> /AP << /N 6 0 R >>", false, false},
      {"field with grey colours made anew", "/Subtype /Widget /F 4 /FT /Tx /MK << /BC [0] /BG [1 1 1] >>", true, false},
      {"field with a colour background and no appearance", "/Subtype /Widget /F 4 /FT /Tx /MK << /BG [0.8 0.9 1] >>", false, true},
  };
  TempDir dir;
  for (const AnnotCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/annot.pdf";
    {
      std::ofstream out(path, std::ios::binary);
      // The page itself paints a black square and nothing else, so a colour verdict can come from
      // the annotation, object 5, alone. `annot` is spliced into its dictionary, so a row gives
      // entries and no surrounding brackets.
      out << RawPdf({std::string("<< /Type /Catalog /Pages 2 0 R ") +
                         (c.needAppearances ? "/AcroForm << /Fields [5 0 R] /NeedAppearances true >> " : "") + ">>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>",
                     Stream("", "0 g 10 10 20 20 re f"),
                     "<< /Type /Annot /Rect [20 20 180 40] /T (f) " + c.annot + " >>", greyLook});
    }
    auto input = OpenInput(path);
    ASSERT_TRUE(input.has_value());
    auto verdicts = DetectPageColors(*input, ColorOptions{});
    ASSERT_TRUE(verdicts.has_value());
    ASSERT_EQ(verdicts->size(), 1u);
    EXPECT_EQ((*verdicts)[0].Color, c.colour);
  }
}

// Each page is read when its turn comes and let go after: a page listed twice, a content
// stream two pages share, and what a page inherits from the nodes above it must all still
// be there for the pages that come later.
TEST(PageColorTest, PagesThatRepeatShareOrInheritTheirDrawingAreEachJudgedWhole) {
  TempDir dir;
  const std::string path = dir.path() + "/inherit.pdf";
  // This becomes object 12, which the node 7 names in its resources. The two pages below that node
  // reach it by inheritance, as they have no /Resources of their own.
  const std::string image = Stream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8",
      Pixels("\x10\xF0\x10"));
  {
    std::ofstream out(path, std::ios::binary);
    out << RawPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        // pages: 3 (listed twice), 5, 6 (sharing 4's drawing), the node 7 with 8 and 10
        "<< /Type /Pages /Kids [3 0 R 3 0 R 5 0 R 6 0 R 7 0 R] /Count 7 /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
        Stream("", "1 0 0 rg 10 10 50 50 re f"),
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 10 0 R] /Count 2 /CropBox [100 100 200 200] "
        "/Resources << /XObject << /Im0 12 0 R >> >> >>",
        "<< /Type /Page /Parent 7 0 R /Contents 9 0 R >>",
        Stream("", "q 50 0 0 50 120 120 cm /Im0 Do Q"),
        "<< /Type /Page /Parent 7 0 R /Contents 11 0 R >>",
        // colour, but outside the crop box 10 inherits
        Stream("", "q 50 0 0 50 10 10 cm /Im0 Do Q 0 0 1 rg 0 0 90 90 re f"),
        image,
    });
  }
  // The verdicts follow the page order 3, 3, 5, 6, 8, 10. A page object that has been judged may
  // be replaced by null, so the second listing of 3 comes out right only if repeated pages are
  // spared. Page 8 draws at 120 to 170 pt, inside the inherited crop box; page 10 stays below 100
  // pt and shows nothing.
  EXPECT_EQ(PageColours(path), (std::vector<bool>{true, true, true, true, true, false}));
}

// Annotations that print nothing are let go once a page is judged; one listed by more
// than one page must still count the same on each, and one that prints must still be
// there for the next page that lists it.
TEST(PageColorTest, AnnotationsListedByManyPagesCountTheSameOnEach) {
  TempDir dir;
  const std::string path = dir.path() + "/annots.pdf";
  {
    std::ofstream out(path, std::ios::binary);
    // The link is object 5 and is listed by all four pages, so from the second page on it may
    // already have been replaced by null. The printing square, object 6, is on the second and the
    // fourth page, and the hidden one, object 10, on the first and the third.
    out << RawPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 7 0 R 8 0 R 9 0 R] /Count 4 /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [5 0 R 10 0 R] >>",
        Stream("", "0 g 10 10 20 20 re f"),
        // a link in colour that does not print
        "<< /Type /Annot /Subtype /Link /Rect [20 20 180 40] /C [0 0 1] /Dest [3 0 R /Fit] >>",
        // a square that prints in colour
        "<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /F 4 /C [1 0 0] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [5 0 R 6 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [5 0 R 10 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [6 0 R 5 0 R] >>",
        // a hidden square in colour
        "<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /F 6 /C [1 0 0] >>",
    });
  }
  // The second and the fourth page list the square that prints, once behind the link and once in
  // front of it. The fourth would turn grey if judging the second had let go of the square as
  // well.
  EXPECT_EQ(PageColours(path), (std::vector<bool>{false, true, false, true}));
}

// A page is judged from its /Contents, /Annots and /Resources however the file writes
// them: read straight from where the page-tree walk found them when the page is plain,
// through the library when the page sits in an object stream, is a direct dictionary or
// the file is encrypted. Page 1 is colour only through its two content streams together
// with resources given by reference, page 2 only through annotations given by reference,
// page 3 is grey.
TEST(PageColorTest, EveryWayAPageIsWrittenGivesTheSameVerdicts) {
  // A strong green image, for page 1 alone. Its drawing is split between two streams, so it is
  // found only when both are read as one.
  const std::string image = Stream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8",
      Pixels("\x10\xF0\x10"));
  const std::string greyImage = Stream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8",
      Pixels("\x80\x80\x80"));
  // Covers an array of contents and resources given by reference. The first stream ends after
  // setting the matrix and the second starts with /Im0 Do, so neither paints the image correctly
  // by itself, and the name is resolved through object 6.
  const std::string page1 = "/MediaBox [0 0 200 200] /Resources 6 0 R /Contents [4 0 R 5 0 R]";
  // The content is grey, so the verdict rests on /Annots. That entry is a reference to an array,
  // object 7, which in turn refers to the link, object 13.
  const std::string page2 = "/MediaBox [0 0 200 200] /Contents 10 0 R /Annots 7 0 R";
  // The resources are a direct dictionary here. They hold a grey image that the content does not
  // draw, so the page stays grey on both counts.
  const std::string page3 =
      "/MediaBox [0 0 200 200] /Resources << /XObject << /Im0 12 0 R >> >> /Contents 10 0 R";
  // Gives the same thirteen objects for both layouts. With directPages the page dictionaries stand
  // inside /Kids, and objects 3, 9 and 11 stay in the list without being referred to, so that the
  // other numbers do not move.
  auto objects = [&](bool directPages) {
    // Gives one entry of /Kids: the dictionary itself or a reference to the page object. The id
    // must match the page's place in the list below.
    auto page = [&](const std::string& entries, int id) {
      return directPages ? "<< /Type /Page " + entries + " >>" : std::to_string(id) + " 0 R";
    };
    return std::vector<std::string>{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + page(page1, 3) + " " + page(page2, 9) + " " + page(page3, 11) +
            "] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R " + page1 + " >>",
        Stream("", "0 g 10 10 20 20 re f q 50 0 0 50 100 100 cm"),
        Stream("", "/Im0 Do Q"),
        "<< /XObject << /Im0 8 0 R >> >>",
        "[13 0 R]",
        image,
        "<< /Type /Page /Parent 2 0 R " + page2 + " >>",
        Stream("", "0.5 g 10 10 50 50 re f"),
        "<< /Type /Page /Parent 2 0 R " + page3 + " >>",
        greyImage,
        "<< /Type /Annot /Subtype /Link /F 4 /Rect [20 20 180 40] /C [0 0 1] >>",
    };
  };
  // The plain file rewritten by the library: its objects in object streams, or encrypted.
  auto rewritten = [](const std::string& plain, const std::string& path, bool encrypt) {
    QPDF pdf;
    // The library reads from the caller's memory instead of copying it, so `plain` has to stay
    // alive until write() has returned. As a reference to the test's own string, it does.
    pdf.processMemoryFile("plain", plain.data(), plain.size());
    QPDFWriter w(pdf, path.c_str());
    // Fixes the file identifier, which otherwise changes from run to run, so the written files do
    // not differ because of it.
    w.setStaticID(true);
    if (encrypt) {
      w.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    } else {
      // Puts eligible objects, page dictionaries among them, into compressed object streams. Such
      // a page has no place of its own in the file where its values could be read directly.
      w.setObjectStreamMode(qpdf_o_generate);
    }
    w.write();
  };
  TempDir dir;
  const std::string plain = RawPdf(objects(false));
  struct WayCase {
    const char* name;
    // Writes the file of one case to the given path. The lambdas below hold `plain`, `objects` and
    // `rewritten` by reference, so they may be called only while this test's locals exist.
    std::function<void(const std::string&)> write;
  };
  const WayCase cases[] = {
      {"plain objects", [&](const std::string& path) { std::ofstream(path, std::ios::binary) << plain; }},
      {"pages as direct dictionaries",
       [&](const std::string& path) { std::ofstream(path, std::ios::binary) << RawPdf(objects(true)); }},
      {"pages in object streams", [&](const std::string& path) { rewritten(plain, path, false); }},
      {"encrypted", [&](const std::string& path) { rewritten(plain, path, true); }},
  };
  for (const WayCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/way.pdf";
    c.write(path);
    // One expectation for the four ways of writing, since the pages mean the same in each. Should
    // one of them differ, SCOPED_TRACE names it.
    EXPECT_EQ(PageColours(path), (std::vector<bool>{true, true, false}));
  }
}

// An encrypted file's images are decrypted before they are decoded, and the decoding of a
// colour JPEG stops at its first colour rows: each kind of encryption, with JPEGs whose
// decoding stops early and with ones read to the end, and with a deflated image.
TEST(PageColorTest, EncryptedImagesAreJudgedAsTheirPlainFile) {
  // The filter entry and the data must belong together: DCTDecode with a JPEG, FlateDecode with
  // the output of `deflated`. Both have to hold 64 x 64 pixels.
  auto image = [](const std::string& filter, const std::string& data) {
    return Stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
                  "/BitsPerComponent 8 " + filter,
                  data);
  };
  auto deflated = [](const std::string& rgb) {
    std::string pixels;
    // 64 x 64 pixels of three bytes make 12,288 bytes before compression, just what the image
    // dictionary calls for.
    for (int i = 0; i < 64 * 64; ++i) pixels += rgb;
    Pl_Buffer out("deflated");
    Pl_Flate flate("flate", &out, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(pixels.data()), pixels.size());
    flate.finish();
    std::unique_ptr<Buffer> buf(out.getBuffer());
    // The bytes are copied into the returned string, since `buf` frees the library's buffer when
    // the lambda ends.
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
  };
  struct Picture {
    const char* name;
    std::string object;
    bool colour;
  };
  // A colour and a grey image for each filter. The grey ones matter as much as the others: showing
  // that no pixel has colour takes reading the image to its end.
  const Picture pictures[] = {
      {"colour jpeg", image("/Filter /DCTDecode", Jpeg(64, 64, true)), true},
      {"grey jpeg", image("/Filter /DCTDecode", Jpeg(64, 64, false)), false},
      {"colour deflated image", image("/Filter /FlateDecode", deflated("\xE0\x20\x20")), true},
      {"grey deflated image", image("/Filter /FlateDecode", deflated("\x80\x80\x80")), false},
  };
  using testing::Cipher;
  const std::pair<const char*, Cipher> ciphers[] = {
      {"RC4", Cipher::Rc4}, {"AES-128", Cipher::Aes128}, {"AES-256", Cipher::Aes256}};
  TempDir dir;
  // The plain file is rendered once for each picture, which settles what the picture shows. Its
  // encrypted forms are then held against the same value, giving 4 pictures x 3 ciphers x 2 rounds
  // = 24 judgements.
  for (const Picture& picture : pictures) {
    const std::string plain = OnePage("q 160 0 0 160 20 20 cm /Im0 Do Q", "/XObject << /Im0 5 0 R >>",
                                      {picture.object});
    const std::string plainPath = dir.path() + "/plain.pdf";
    std::ofstream(plainPath, std::ios::binary) << plain;
    std::optional<bool> rendered = RenderedColour(plainPath);
#ifndef _WIN32
    ASSERT_TRUE(rendered.has_value());
    ASSERT_EQ(*rendered, picture.colour) << picture.name << ": the rendering disagrees with the case";
#endif
    for (const auto& [cipherName, cipher] : ciphers) {
      SCOPED_TRACE(std::string(picture.name) + ", " + cipherName);
      const std::string path = dir.path() + "/encrypted.pdf";
      // Encrypts the very bytes that were rendered, so the encryption is the one difference
      // between the two files.
      std::ofstream(path, std::ios::binary) << testing::Encrypted(plain, cipher);
      // Twice in one process: a decoder stopped early must leave nothing behind that the
      // next decoding trips over.
      for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(PageColours(path), std::vector<bool>{picture.colour});
      }
    }
  }
}

// The calculator is the one place a file's program runs: each operator and each bound.
TEST(PostScriptFunctionTest, OperatorsAndBounds) {
  // A program, its single input and the result expected. An empty `want` means that the program is
  // well formed but must fail when it is run.
  struct Row {
    const char* program;
    double in;
    std::vector<double> want;  // empty: the evaluation must fail
  };
  // The input lies on the stack first, so programs that do not use it begin with pop. In "3 2 idiv
  // 7 3 mod add 10 div" the two steps give 1 and 1, and 2 / 10 is 0.2. "1 2 3 3 1 roll" turns the
  // three values into 3 1 2; two pops leave 3, and 3 / 4 is 0.75. "1 2 2 copy" gives 1 2 1 2,
  // whose sum of 6 over 10 is 0.6. The long row of dup leaves many values behind, and the topmost
  // is the output.
  const std::vector<Row> rows = {
      {"{ 2 mul }", 0.25, {0.5}},
      {"{ dup mul }", 0.5, {0.25}},
      {"{ 1 exch sub }", 0.25, {0.75}},
      {"{ 0.5 gt { 1 } { 0 } ifelse }", 0.7, {1}},
      {"{ 0.5 gt { 1 } { 0 } ifelse }", 0.3, {0}},
      {"{ pop 3 2 idiv 7 3 mod add 10 div }", 0, {0.2}},
      {"{ pop 1 2 3 3 1 roll pop pop 4 div }", 0, {0.75}},
      {"{ pop 1 2 2 copy add add add 10 div }", 0, {0.6}},
      {"{ pop 5 6 7 2 index 10 div exch pop exch pop exch pop }", 0, {0.5}},
      {"{ pop 90 sin }", 0, {1}},
      {"{ pop 16 sqrt 8 div }", 0, {0.5}},
      {"{ pop 1 2 bitshift 8 div }", 0, {0.5}},
      {"{ pop true false or { 1 } if }", 0, {1}},
      {"{ 3 mul }", 0.5, {1}},            // clipped to the range
      {"{ pop }", 0.5, {}},               // nothing left for the output
      {"{ pop pop }", 0.5, {}},           // stack underflow
      {"{ 0 div }", 0.5, {}},             // division by zero
      {"{ 1 idiv }", 0.5, {}},            // idiv of a real
      {"{ true add }", 0.5, {}},          // a boolean where a number belongs
      {"{ { dup } if }", 0.5, {}},        // if without a boolean
      {"{ dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup "
       "dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup dup }", 0.5, {0.5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program);
    // The two pairs are the domain and the range, one input and one output, both from 0 to 1. That
    // is why "3 mul" of 0.5 comes back as 1 and not as 1.5.
    FunctionPtr f = ReadPostScriptFunction(row.program, {0, 1}, {0, 1});
    // The rows that must fail are also read successfully: their errors, such as a division by
    // zero, appear only when the program is run.
    ASSERT_NE(f, nullptr);
    std::vector<double> got = Evaluate(*f, std::vector<double>{row.in});
    // For a failing row this is the whole check, 0 values against 0, and the loop below does not
    // run. It also has to come before the loop, which indexes both lists by the size of `got`.
    ASSERT_EQ(got.size(), row.want.size());
    // A small margin is allowed because results such as the sine of 90 degrees or 6 / 10 are not
    // exact in binary.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], row.want[i], 1e-9);
  }
  // Programs refused on reading: one without braces, one left open, one with an unknown operator,
  // a block that no if or ifelse takes, and an if with two blocks. A null function reports these,
  // whereas a failed run reports an empty result.
  for (const char* bad : {"2 mul", "{ 2 mul", "{ foo }", "{ { 1 } }", "{ 1 { 2 } { 3 } if }"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ReadPostScriptFunction(bad, {0, 1}, {0, 1}), nullptr);
  }
}

TEST(PostScriptFunctionTest, AProgramBeyondTheBoundsIsRefused) {
  // More values than the stack holds.
  std::string deep = "{";
  // With the input already on the stack, this many copies go beyond kMaxPsStack. The program is
  // well formed, so it must be accepted on reading and stopped while it runs.
  for (int i = 0; i < kMaxPsStack + 10; ++i) deep += " dup";
  deep += " }";
  FunctionPtr overflow = ReadPostScriptFunction(deep, {0, 1}, {0, 1});
  ASSERT_NE(overflow, nullptr);
  EXPECT_TRUE(Evaluate(*overflow, std::vector<double>{0.5}).empty());
  // Blocks nested deeper than the reader follows.
  std::string nested = "{";
  // Builds 200 blocks inside one another, each run by its own "true ... if". Braces and operators
  // match, so the depth is the one reason to refuse the program.
  for (int i = 0; i < 200; ++i) nested += " true {";
  for (int i = 0; i < 200; ++i) nested += " } if";
  nested += " }";
  // Here the refusal comes on reading, before anything is run, unlike the stack overflow above,
  // which gives a function that fails on evaluation.
  EXPECT_EQ(ReadPostScriptFunction(nested, {0, 1}, {0, 1}), nullptr);
}

}  // namespace
}  // namespace page_color_test
}  // namespace pdf
