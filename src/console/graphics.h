// Line drawing on the 640x200 graphics screen.
#pragma once

#include "console/console.h"

namespace mirto {

// The ink and the dash pattern of the lines drawn from now on (see Pen), counted from step 0.
void setPen(Console& console, std::uint8_t ink, std::uint32_t pattern = 0, int length = 0);

// Rounds each coordinate half to even, clips to the screen and sets every pixel of the
// incremental line between the rounded ends, both included. Error 5 in text mode.
void drawLine(Console& console, float x1, float y1, float x2, float y2, Place where = Place::DrawLine);

}  // namespace mirto
