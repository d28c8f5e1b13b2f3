#pragma once

#include <string>

namespace pdf::testing {

// Image data and rewritten files for the colour tests, made through the PDF library.

/// A baseline JPEG (YCbCr) of `width` x `height` pixels: a grey ramp with a few levels of
/// colour noise, as a grey scan carries, and with `colour` its lower right quarter red.
std::string TestJpeg(int width, int height, bool colour);

enum class Cipher { Rc4, Aes128, Aes256 };

/// The PDF `plain` written again by the PDF library, encrypted with `cipher` and an empty
/// user password (anyone opens it), with static IDs.
std::string Encrypted(const std::string& plain, Cipher cipher);

}  // namespace pdf::testing
