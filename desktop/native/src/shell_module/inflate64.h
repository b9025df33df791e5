#pragma once
// Our own inflater for the Deflate family. Deflate64 ("enhanced deflate",
// ZIP method 9) is Deflate with a 64 KiB window, length code 285 carrying 16
// extra bits (lengths 3 to 65538) and distance codes 30 and 31; zlib does not
// decode it, so this does. The classic variant is kept for testing the same
// code against zlib's streams.
#include "shell_module/byte_stream.h"

namespace tarnwick_desktop_lib::shell_module {

enum class DeflateVariant { Classic, Deflate64 };

// Decodes one raw stream (no zlib or gzip wrapper) up to its final block.
webshell::Status inflate_stream(DeflateVariant variant, ByteSource& source, const ByteSink& sink);

}  // namespace tarnwick_desktop_lib::shell_module
