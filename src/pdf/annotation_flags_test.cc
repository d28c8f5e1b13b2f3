/*
 * Runs the flag skimmer and the qpdf library over the same small PDFs held in memory. An empty
 * skim is an expected outcome, meaning the object is left to the library; where the skimmer does
 * answer, its value must equal the library's. The last two tests cover a table entry that points
 * at the wrong object and an annotation packed in an object stream.
 */
#include "pdf/annotation_flags.h"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/test_util.h"

namespace pdf {
namespace annotation_flags_test {
namespace {

struct Flags {
  std::optional<int> skimmed;
  int library = 0;  ///< /F as the walk reads it through the library: 0 unless an integer
};

// /F of object 2 of a PDF whose object 2 is `annotation`, skimmed and as the library reads it.
Flags FlagsOf(const std::string& pdf) {
  // One source serves both readers, because the table's offsets count from the start of these
  // bytes.
  auto file = std::make_shared<BufferInputSource>("case.pdf", pdf);
  QPDF doc;
  // Several cases are malformed on purpose.
  doc.setSuppressWarnings(true);
  doc.processInputSource(file);
  Flags out;
  QPDFTokenizer tokenizer;
  // Runs after processInputSource, which loads the table, and before the library is asked for
  // object 2.
  out.skimmed = SkimAnnotationFlags(file, tokenizer, doc.getXRefTable(), QPDFObjGen(2, 0));
  QPDFObjectHandle f = doc.getObject(2, 0).getKey("/F");
  out.library = f.isInteger() ? f.getIntValueAsInt() : 0;
  return out;
}

TEST(AnnotationFlagsTest, SkimsWhatTheLibraryReadsOrLeavesItToTheLibrary) {
  struct Case {
    const char* name;
    std::string annotation;
    std::optional<int> skimmed;
  };
  // The /F inside the nested /A dictionary must be skipped, so that case yields 6. In the
  // unbalanced array the closing ">>" meets an open "[" and skipping fails. The stream has a good
  // /F 4, but "stream" stands where endobj must be.
  const Case cases[] = {
      {"no flags", "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 1] >>", 0},
      {"print", "<< /Subtype /Link /F 4 /Rect [0 0 10 10] >>", 4},
      {"flags among references, strings and nested values",
       "<< /P 1 0 R /Subtype /Link /A << /S /Launch /F (other.pdf) /D [1 0 R /Fit] >> /F 6 "
       "/Contents <FEFF0041> /C [1 0 0] /Dest [1 0 R /XYZ null null 0] >>",
       6},
      {"flags first, a reference after", "<< /F 2 /P 1 0 R >>", 2},
      {"flags given twice", "<< /F 4 /Subtype /Link /F 2 >>", std::nullopt},
      {"flags as a real", "<< /F 4.0 >>", std::nullopt},
      {"flags by reference", "<< /F 1 0 R >>", std::nullopt},
      {"flags beyond the int range", "<< /F 4294967300 >>", std::nullopt},
      {"an unbalanced array", "<< /Rect [0 0 10 10 /F 4 >>", std::nullopt},
      {"a stream", "<< /F 4 /Length 2 >>\nstream\nxx\nendstream", std::nullopt},
      {"not a dictionary", "[/F 4]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flags flags = FlagsOf(testing::RawPdf({"<< /Type /Catalog >>", c.annotation}));
    EXPECT_EQ(flags.skimmed, c.skimmed);
    // Only a given answer is compared; an empty one makes no claim about the flags.
    if (flags.skimmed) {
      EXPECT_EQ(*flags.skimmed, flags.library);
    }
  }
}

TEST(AnnotationFlagsTest, AnObjectThatIsNotWhereTheTableSaysIsLeftToTheLibrary) {
  std::string pdf = testing::RawPdf({"<< /Type /Catalog >>", "<< /F 4 >>"});
  // Object 2 renumbered in place: the table still points there.
  pdf.replace(pdf.find("2 0 obj"), 7, "3 0 obj");
  EXPECT_EQ(FlagsOf(pdf).skimmed, std::nullopt);
}

TEST(AnnotationFlagsTest, AnObjectInAnObjectStreamIsLeftToTheLibrary) {
  const std::string plain = testing::RawPdf(
      {"<< /Type /Catalog /Pages 3 0 R >>", "<< /Subtype /Link /F 4 >>",
       "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 10 10] /Annots [2 0 R] >>"});
  // `plain` has to outlive `in`, which reads from its memory without copying it.
  QPDF in;
  in.processMemoryFile("plain.pdf", plain.data(), plain.size());
  QPDFWriter writer(in);
  writer.setOutputMemory();
  // Makes the writer pack eligible objects into object streams.
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.setPreserveUnreferencedObjects(true);
  writer.write();
  std::shared_ptr<Buffer> written(writer.getBufferSharedPointer());
  const std::string packed(reinterpret_cast<const char*>(written->getBuffer()), written->getSize());
  auto file = std::make_shared<BufferInputSource>("packed.pdf", packed);
  QPDF doc;
  doc.processInputSource(file);
  // The writer renumbers objects, so the annotation is reached through the page tree and not as
  // object 2.
  QPDFObjectHandle annot = doc.getRoot().getKey("/Pages").getKey("/Kids").getArrayItem(0).getKey("/Annots").getArrayItem(0);
  // Confirms the annotation really was packed; otherwise the empty result below could have another
  // cause.
  ASSERT_EQ(doc.getXRefTable().at(annot.getObjGen()).getType(), 2);
  QPDFTokenizer tokenizer;
  EXPECT_EQ(SkimAnnotationFlags(file, tokenizer, doc.getXRefTable(), annot.getObjGen()), std::nullopt);
}

}  // namespace
}  // namespace annotation_flags_test
}  // namespace pdf
