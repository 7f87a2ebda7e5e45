#pragma once

#include <QFont>

namespace quaddle {

// A font whose characters all have the same width, for output laid out in columns (the
// encoder's progress table and histogram): `proposed` when it really is fixed-pitch, otherwise a
// fixed-pitch family that is installed, at the same size. A desktop whose theme names no fixed
// font can hand out a proportional one as its "fixed" font.
QFont FixedPitchFont(const QFont& proposed);
// The same for the system's fixed font.
QFont FixedPitchFont();

}  // namespace quaddle
