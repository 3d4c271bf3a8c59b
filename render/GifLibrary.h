// giflib, opened when a GIF is written or read: see platform/core/SharedLibrary.h.
#pragma once

#include "platform/core/SharedLibrary.h"

#include <gif_lib.h>

#define POLARCURVE_GIF_FUNCTIONS(F, P)                                                             \
    F(P, DGifCloseFile)                                                                            \
    F(P, DGifGetExtension)                                                                         \
    F(P, DGifGetExtensionNext)                                                                     \
    F(P, DGifGetImageDesc)                                                                         \
    F(P, DGifGetLine)                                                                              \
    F(P, DGifGetRecordType)                                                                        \
    F(P, DGifOpen)                                                                                 \
    F(P, EGifCloseFile)                                                                            \
    F(P, EGifGCBToExtension)                                                                       \
    F(P, EGifOpen)                                                                                 \
    F(P, EGifPutExtension)                                                                         \
    F(P, EGifPutExtensionBlock)                                                                    \
    F(P, EGifPutExtensionLeader)                                                                   \
    F(P, EGifPutExtensionTrailer)                                                                  \
    F(P, EGifPutImageDesc)                                                                         \
    F(P, EGifPutLine)                                                                              \
    F(P, EGifPutScreenDesc)                                                                        \
    F(P, EGifSetGifVersion)                                                                        \
    F(P, GifErrorString)

// The functions this program calls, by their own names.
POLARCURVE_LIBRARY_TABLE(TGif, , POLARCURVE_GIF_FUNCTIONS);

// Opens the library on the first call; throws std::runtime_error saying what is missing when
// it cannot be opened or lacks a function.
const TGif& Gif();
