/*
 * Builds small PDFs in memory and checks which streams InflateFlateAlone decodes and which it
 * declines. Each payload becomes the stream of object 2, is parsed by QPDF and is handed over as a
 * stream handle. Where a result is expected it must equal the library's own decoding byte for
 * byte, and a second test pins the size limit to the exact byte.
 */
#include "pdf/fast_inflate.h"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>

#include "pdf/test_util.h"

namespace pdf {
namespace fast_inflate_test {
namespace {

std::string Deflated(const std::string& data) {
  Pl_Buffer out("deflated");
  Pl_Flate flate("flate", &out, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // Writes out the last deflated bytes and the checksum and ends `out` as well, which gives up its
  // buffer only once it is finished.
  flate.finish();
  std::unique_ptr<Buffer> buf(out.getBuffer());
  return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

// A page's worth of drawing instructions, `lines` lines of them.
std::string Drawing(int lines) {
  std::string out;
  for (int i = 0; i < lines; ++i) {
    out += "BT /F1 " + std::to_string(8 + i % 5) + " Tf 20 " + std::to_string(i % 700) +
           " Td (line " + std::to_string(i) + ") Tj ET\n";
  }
  return out;
}

struct Case {
  const char* name;
  std::string entries;  ///< besides /Length
  std::string data;
  bool inflatedHere;    ///< else left to the library
};

TEST(FastInflateTest, InflatesFlateAloneAsTheLibraryDoesAndLeavesEverythingElseToIt) {
  const std::string drawing = Drawing(300);
  const std::string deflated = Deflated(drawing);
  std::string cutShort = deflated.substr(0, deflated.size() / 2);
  std::string wrongChecksum = deflated;
  // The last byte belongs to the checksum that ends zlib data, so the deflated data itself stays
  // intact and only the final comparison fails.
  wrongChecksum.back() = static_cast<char>(wrongChecksum.back() ^ 0x55);
  // Two megabytes of spaces deflate to about two kilobytes: far beyond the first guess.
  const std::string spaces(2 << 20, ' ');
  // An empty result still counts as one: "nothing deflated" is a complete zlib stream of no bytes.
  // For the spaces, the first room of about 16 KB grows fourfold on each try until it holds the 2
  // MB.
  const Case cases[] = {
      {"flate alone", "/Filter /FlateDecode", deflated, true},
      {"flate as the one filter of a list", "/Filter [/FlateDecode] /DecodeParms [null]", deflated, true},
      {"a thousand times smaller than its data", "/Filter /FlateDecode", Deflated(spaces), true},
      {"nothing deflated", "/Filter /FlateDecode", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8), true},
      {"decode parameters", "/Filter /FlateDecode /DecodeParms << /Predictor 1 >>", deflated, false},
      {"flate after another filter", "/Filter [/FlateDecode /FlateDecode]", Deflated(deflated), false},
      {"no filter", "", drawing, false},
      {"cut short", "/Filter /FlateDecode", cutShort, false},
      {"a wrong checksum", "/Filter /FlateDecode", wrongChecksum, false},
      {"not deflated at all", "/Filter /FlateDecode", "this is not deflated data", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = testing::RawPdf(
        {"<< /Type /Catalog >>", "<< /Length " + std::to_string(c.data.size()) + " " + c.entries +
                                     " >>\nstream\n" + c.data + "\nendstream"});
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processMemoryFile("case.pdf", pdf.data(), pdf.size());
    QPDFObjectHandle stream = doc.getObject(2, 0);
    // The limit of 64 MB is far above the largest case, so it decides none of them.
    std::optional<std::string> here = InflateFlateAlone(stream, size_t{64} << 20);
    ASSERT_EQ(here.has_value(), c.inflatedHere);
    if (!here) continue;
    std::shared_ptr<Buffer> library = stream.getStreamData(qpdf_dl_generalized);
    EXPECT_EQ(*here, std::string(reinterpret_cast<const char*>(library->getBuffer()), library->getSize()));
  }
}

TEST(FastInflateTest, DataThatWouldInflateBeyondTheLimitIsLeftToTheLibrary) {
  const std::string data = Deflated(std::string(100000, 'q'));
  const std::string pdf = testing::RawPdf(
      {"<< /Type /Catalog >>", "<< /Length " + std::to_string(data.size()) +
                                   " /Filter /FlateDecode >>\nstream\n" + data + "\nendstream"});
  QPDF doc;
  doc.processMemoryFile("limit.pdf", pdf.data(), pdf.size());
  // One byte short of the data: the room goes 4096, 16384, 65536, then is capped at 99999, where
  // lack of space ends the tries.
  std::optional<std::string> beyond = InflateFlateAlone(doc.getObject(2, 0), 99999);
  // The message is evaluated only when the expectation fails, so size() is not asked of an empty
  // optional.
  EXPECT_FALSE(beyond.has_value()) << beyond->size();
  std::optional<std::string> whole = InflateFlateAlone(doc.getObject(2, 0), 100000);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->size(), 100000u);
}

}  // namespace
}  // namespace fast_inflate_test
}  // namespace pdf
