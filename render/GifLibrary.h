// giflib, opened when a GIF is written or read: see platform/core/SharedLibrary.h.
#pragma once

#include <gif_lib.h>

#define POLARCURVE_GIF_FUNCTIONS(F)                                                                \
    F(DGifCloseFile)                                                                               \
    F(DGifGetExtension)                                                                            \
    F(DGifGetExtensionNext)                                                                        \
    F(DGifGetImageDesc)                                                                            \
    F(DGifGetLine)                                                                                 \
    F(DGifGetRecordType)                                                                           \
    F(DGifOpen)                                                                                    \
    F(EGifCloseFile)                                                                               \
    F(EGifGCBToExtension)                                                                          \
    F(EGifOpen)                                                                                    \
    F(EGifPutExtension)                                                                            \
    F(EGifPutExtensionBlock)                                                                       \
    F(EGifPutExtensionLeader)                                                                      \
    F(EGifPutExtensionTrailer)                                                                     \
    F(EGifPutImageDesc)                                                                            \
    F(EGifPutLine)                                                                                 \
    F(EGifPutScreenDesc)                                                                           \
    F(EGifSetGifVersion)                                                                           \
    F(GifErrorString)

// The functions this program calls, by their own names.
struct TGif {
#define POLARCURVE_GIF_POINTER(name) decltype(&::name) name = nullptr;
    POLARCURVE_GIF_FUNCTIONS(POLARCURVE_GIF_POINTER)
#undef POLARCURVE_GIF_POINTER
};

// Opens the library on the first call; throws std::runtime_error saying what is missing when
// it cannot be opened or lacks a function.
const TGif& Gif();
