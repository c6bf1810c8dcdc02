#pragma once

// League Spartan SemiBold, glyphs 32..255, in JUCE's serialised custom-typeface format. The font is
// under the SIL Open Font License 1.1 (LeagueSpartanSemiBold-OFL.txt beside this file).
// Regenerate with the kestrune-typeface tool (CMake option KESTRUNE_TYPEFACE_TOOL), from Debian's
// fonts-league-spartan, in shared/ui:
//   kestrune-typeface /usr/share/fonts/opentype/league-spartan/LeagueSpartan-SemiBold.otf
//       "League Spartan SemiBold" league_spartan_semibold_data LeagueSpartanSemiBold.cpp
//       LeagueSpartanSemiBold.h

namespace kestrune
{
extern const unsigned char league_spartan_semibold_data[];
extern const int league_spartan_semibold_dataSize;
} // namespace kestrune
