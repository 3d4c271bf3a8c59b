// --figure: a figure to hand out, drawn from the words that shape it and written as PNG, SVG,
// PDF or a table of its samples, each file carrying those words so that --from and --check
// take them back.
#pragma once

#include "render/Options.h"
#include "render/Run.h"
#include "render/StoredFile.h"

// Draws the figure the options give (and the file read for --from, `from`, whose words the
// command line's override) and writes its files.
int RenderFigure(TOptions& options, TRun& run, const TStoredFile* from);

// Draws again the figure `stored` holds and compares: a PNG's pixels, any other file's bytes.
int CheckFigure(TOptions& options, TRun& run, const TStoredFile& stored);

// The words a figure's file stores (its texts after FigureKeyword).
TFigureWords FigureWordsOf(const TStoredTexts& texts);

// A file's words with the command line's over them: a figure-wide option given wins, a
// curve's option given before any --formula wins over every stored curve's own, and curves
// given replace the stored ones.
TFigureWords MergedFigureWords(const TFigureWords& stored, const TFigureWords& given);

// The words in the order a file stores them, each option once.
TStoredTexts FigureTexts(const TFigureWords& words);
