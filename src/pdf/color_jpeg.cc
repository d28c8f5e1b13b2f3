#include "pdf/color_jpeg.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace pdf {

namespace {

// The most pixels a JPEG may have to be decoded here: past that, the decoder's buffers
// (a progressive image keeps all its coefficients) would take more than the machine has.
constexpr double kMostPixels = 400'000'000;

// Progressive data may hold any number of scans, each a pass over the whole image; real
// images have about ten.
constexpr int kMostScans = 1000;

// The library reports through these: an error jumps back to the decoding below, a
// warning (damaged data it can go on from) is counted, and nothing is printed.
struct Errors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr info, int level) {
  if (level < 0) ++info->err->num_warnings;
}

void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (info->is_decompressor && d->input_scan_number > kMostScans) onError(info);
}

// Everything between the jump point and a jump back is C, or this function's own
// plain values: a jump skips no destructor.
JpegOutcome decode(jpeg_decompress_struct* info, Errors* errors, std::string_view data,
                   std::optional<int> colorTransform, const std::function<bool(const JpegHeader&)>& start,
                   const std::function<bool(const unsigned char*)>& row) {
  jpeg_progress_mgr progress{};
  progress.progress_monitor = onProgress;
  // What was handed over before a jump back is kept: volatile, as it changes after setjmp.
  volatile bool begun = false;
  if (setjmp(errors->jump) != 0) return begun ? JpegOutcome::Damaged : JpegOutcome::Refused;
  jpeg_create_decompress(info);
  info->progress = &progress;
  jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return JpegOutcome::Refused;
  switch (info->num_components) {
    case 1:
      info->out_color_space = JCS_GRAYSCALE;
      break;
    case 3:
      if (colorTransform) info->jpeg_color_space = *colorTransform != 0 ? JCS_YCbCr : JCS_RGB;
      info->out_color_space = JCS_RGB;
      break;
    case 4:
      if (colorTransform) info->jpeg_color_space = *colorTransform != 0 ? JCS_YCCK : JCS_CMYK;
      info->out_color_space = JCS_CMYK;
      break;
    default:
      return JpegOutcome::Refused;
  }
  if (static_cast<double>(info->image_width) * static_cast<double>(info->image_height) > kMostPixels) {
    return JpegOutcome::Refused;
  }
  jpeg_start_decompress(info);
  JpegHeader header;
  header.width = static_cast<int>(info->output_width);
  header.height = static_cast<int>(info->output_height);
  header.components = info->output_components;
  begun = true;
  if (!start(header)) return JpegOutcome::Decoded;
  const auto rowBytes = static_cast<JDIMENSION>(info->output_width * static_cast<JDIMENSION>(info->output_components));
  JSAMPARRAY rows = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, rowBytes, 1);
  while (info->output_scanline < info->output_height) {
    if (jpeg_read_scanlines(info, rows, 1) != 1) break;
    if (!row(rows[0])) return JpegOutcome::Decoded;
  }
  return info->err->num_warnings != 0 ? JpegOutcome::Damaged : JpegOutcome::Decoded;
}

}  // namespace

JpegOutcome DecodeJpeg(std::string_view data, std::optional<int> colorTransform,
                       const std::function<bool(const JpegHeader&)>& start,
                       const std::function<bool(const unsigned char*)>& row) {
  // Readers find the data's start marker past a few stray bytes (an inline image's data
  // may begin after a second end of line).
  const size_t soi = data.substr(0, 16).find("\xFF\xD8");
  if (soi == std::string_view::npos) return JpegOutcome::Refused;
  data.remove_prefix(soi);
  jpeg_decompress_struct info{};
  Errors errors{};
  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = onError;
  errors.pub.emit_message = onMessage;
  errors.pub.output_message = onOutput;
  JpegOutcome outcome = decode(&info, &errors, data, colorTransform, start, row);
  // Frees every buffer, also after a jump back from the middle of a row (safe on a
  // struct that jpeg_create_decompress never reached: its memory manager is null).
  jpeg_destroy_decompress(&info);
  return outcome;
}

}  // namespace pdf
