// The terminal asked which pictures it shows, and its answers read.
#pragma once

#include <string>
#include <string_view>

namespace mirto {

// The sixel area, the terminal's name and the kitty query, then DA1, which every terminal
// answers last.
inline constexpr std::string_view GRAPHICS_QUERY =
    "\x1b[?2;1;0S\x1b[>0q\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";

// What the terminal answered to GRAPHICS_QUERY.
struct GraphicsReplies {
  bool deviceAttributesSeen = false;  // the DA1 reply has come: nothing more to wait for
  bool sixel = false;                 // DA1 lists attribute 4
  bool kitty = false;                 // the kitty graphics query was answered "OK"
  int areaWidth = 0, areaHeight = 0;  // the XTSMGRAPHICS sixel area, 0 when not given
  std::string terminalName;           // the XTVERSION reply, such as "XTerm(379)"
  std::string otherBytes;             // everything else read meanwhile: typed keys
  bool operator==(const GraphicsReplies&) const = default;
};
GraphicsReplies parseGraphicsReplies(std::string_view input);

}  // namespace mirto
