// Drawing decoded pictures on the composition's 24-bit canvas: copies,
// blends, tiles and the preview's unsmoothed stretch, all clipped to the
// canvas.
#pragma once

#include "picture/Picture.h"

namespace tokinoe {

// Draws `picture` at natural size with its top-left corner at (x, y): a
// 24-bit picture is copied, a premultiplied one is laid over the canvas
// (source over, rounded as MultiplyByAlpha).
void DrawNatural(TPicture& canvas, const TPicture& picture, int x, int y);

// Tiles the 24-bit `tile` from the top-left corner over the whole canvas.
void DrawTiled(TPicture& canvas, const TPicture& tile);

// Stretches the 24-bit `picture` over the area (x, y, width, height) without
// smoothing: each canvas pixel takes the picture pixel its centre falls on,
// found in the 16.16 fixed-point steps (recomputed every 2048 pixels of a
// row) that give the values the Qt front end drew before.
void DrawStretched(TPicture& canvas, const TPicture& picture, int x, int y, int width, int height);

// A new 24-bit picture: `picture` laid on a plain `colorRef` background.
TPicture OnBackground(const TPicture& picture, std::uint32_t colorRef);

}  // namespace tokinoe
