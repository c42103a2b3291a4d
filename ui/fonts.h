#pragma once
// The window's captions use the Song face "宋体" (SimSun), which Linux systems do not have
// under that name and fontconfig does not map to a Chinese face. The family name is kept
// in the fonts and Qt is told which installed Song-style faces stand in for it. The Latin
// letters and digits of every text come from one readable Latin face, whatever the locale.
// Called once the application exists.

namespace vantrel {

void installFontSubstitutions();

} // namespace vantrel
