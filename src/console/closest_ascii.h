// The ASCII a character falls back to where the terminal's character set lacks it: the
// locales without UTF-8 and the Linux console show every CP437 glyph this way.
#pragma once

namespace mirto {

// The ASCII character closest to `character` (itself when ASCII; '?' when nothing is close).
char closestAscii(char32_t character);

// The letter that stands for `character` in the DEC line-drawing set; 0 where it has none.
char lineDrawingLetter(char32_t character);

}  // namespace mirto
