#pragma once
// The window's captions use the Song face "宋体" (SimSun), which Linux systems do not have
// under that name and fontconfig does not map to a Chinese face. The family name is kept
// in the fonts and Qt is told which installed Song-style faces stand in for it.

namespace vantrel {

void installFontSubstitutions();

} // namespace vantrel
