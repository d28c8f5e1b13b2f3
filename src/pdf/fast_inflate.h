#pragma once

#include <optional>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

namespace pdf {

/// The decoded data of `stream` when Flate alone compresses it (no other filter, no
/// decode parameters: nearly every content stream) and its data inflates cleanly, within
/// `most` bytes; nothing otherwise. It is the data the library would decode, read several
/// times faster than the library's zlib pipeline: libdeflate inflates the raw data in one
/// call. The caller decodes every other stream, and data this refuses (damaged, cut short,
/// a wrong checksum), through the library, which repairs or reports what it can.
std::optional<std::string> InflateFlateAlone(QPDFObjectHandle stream, size_t most);

}  // namespace pdf
