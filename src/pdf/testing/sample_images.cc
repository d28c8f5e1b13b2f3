/*
 * Makes input for tests in memory: a JPEG computed pixel by pixel and compressed by the library's
 * DCT pipeline, and an encrypted copy of a given PDF. Both functions collect the output in a
 * memory buffer and return it as a string of bytes.
 */
#include "pdf/testing/sample_images.h"

#include <memory>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_DCT.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace pdf::testing {

std::string TestJpeg(int width, int height, bool colour) {
  Pl_Buffer out("jpeg");
  Pl_DCT dct("dct", &out, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), 3, JCS_RGB);
  std::string pixels;
  // A fixed start value gives the same noise on each run; the unsigned arithmetic below wraps by
  // definition.
  unsigned seed = 7;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int grey = 40 + (x * 170) / width;
      seed = seed * 1103515245u + 12345u;
      // A grey scan carries a few levels of colour noise.
      int noise = static_cast<int>((seed >> 16) % 9) - 4;
      // The ramp runs from 40 to at most 209 and the noise from -4 to 4, so the values stay within
      // 36 to 213 and fit a byte without clamping.
      int r = grey + noise, g = grey, b = grey - noise;
      if (colour && x > width / 2 && y > height / 2) {
        r = 220;
        g = 40;
        b = 30;
      }
      pixels += static_cast<char>(r);
      pixels += static_cast<char>(g);
      pixels += static_cast<char>(b);
    }
  }
  dct.write(reinterpret_cast<const unsigned char*>(pixels.data()), pixels.size());
  dct.finish();
  std::unique_ptr<Buffer> buf(out.getBuffer());
  return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

std::string Encrypted(const std::string& plain, Cipher cipher) {
  QPDF pdf;
  // The library reads from `plain` in place, so the string has to stay unchanged until the writer
  // is done.
  pdf.processMemoryFile("plain", plain.data(), plain.size());
  QPDFWriter w(pdf);
  w.setOutputMemory();
  w.setStaticID(true);
  switch (cipher) {
    case Cipher::Rc4:
      w.setR3EncryptionParametersInsecure("", "owner", true, true, true, true, true, true, qpdf_r3p_full);
      break;
    case Cipher::Aes128:
      w.setR4EncryptionParametersInsecure("", "owner", true, true, true, true, true, true, qpdf_r3p_full, true,
                                          true);
      break;
    case Cipher::Aes256:
      w.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
      break;
  }
  w.write();
  // getBuffer() hands over ownership, so the pointer is wrapped to be freed after the copy.
  std::unique_ptr<Buffer> buf(w.getBuffer());
  return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

}  // namespace pdf::testing
