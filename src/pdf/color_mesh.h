#pragma once

#include <optional>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf/color_function.h"
#include "pdf/color_space.h"

namespace pdf {

// The colours of a mesh shading (types 4 to 7: triangle meshes and patch meshes), read
// from its stream: each vertex or patch corner carries its colour (or, with /Function, a
// parameter t the function turns into a colour), packed in BitsPerComponent bits and
// scaled by /Decode. A mesh is colour when a corner colour, or the colour half way to
// the corner read before it, is colour; with a function, when the function shows colour
// anywhere between the smallest and the largest t the corners use. The half-way colours
// stand for what is drawn between corners: between greys of DeviceCMYK that differ in
// their cyan, magenta and yellow under full black, say.
//
// At most kMaxMeshCorners corners are read. Nothing when the data leaves any doubt (bits
// of a size the format does not allow, a /Decode of the wrong length, data that cannot be
// decoded or ends inside the first corner, a mesh larger than the bound): the caller then
// judges by the colour space alone.

inline constexpr long kMaxMeshCorners = 200'000;

/// Whether the mesh `shading` (a stream) paints colour in `space`, its colours given
/// through `function` when it has one. See above for when there is no answer.
std::optional<bool> MeshIsColor(QPDFObjectHandle shading, const ColorSpace& space,
                                const FunctionPtr& function, double tolerance);

}  // namespace pdf
