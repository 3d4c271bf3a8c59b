// The Qt side of TFont, for the controls' own text (the plane's text is the picture core's):
// which installed family stands in for a font name, and the QFont that draws a TFont the same
// way on every machine. Private to the Qt backend.
#pragma once

#include "platform/core/Graphics.h"

#include <QFont>
#include <QString>

// The family Qt is asked for in place of a platform font name: the picture core's stand-in.
QString FontFamilyFor(const std::string& name);

// A QFont that draws `font` without antialiasing and with full hinting, sized as the
// platform sizes it (see TFont::Height). Needs a QGuiApplication for a positive height.
QFont ToQFont(const TFont& font);

// The Unicode text that `text` shows in `font`, as the picture core reads it: Latin-1 bytes,
// except in the symbol character set, where Latin letters stand for Greek ones (r is rho).
QString FontText(const TFont& font, const std::string& text);
