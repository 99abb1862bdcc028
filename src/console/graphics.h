// Line drawing on the 640x200 graphics screen.
#pragma once

#include "console/console.h"

namespace mirto {

// Rounds each coordinate half to even, clips to the screen and sets every pixel of the
// incremental line between the rounded ends, both included. Error 5 in text mode.
void drawLine(Console& console, float x1, float y1, float x2, float y2, Place where = Place::DrawLine);

}  // namespace mirto
