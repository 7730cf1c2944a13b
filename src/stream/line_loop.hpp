// The one-thread loop: one number at a time from the input, one line for
// each, with its label, the kuti split and the units below one kuti. The
// library's spell_stream runs it alone; the program's stream_speller
// (engine/stream_speller.hpp) runs it for every input that its workers do not take.
#pragma once

#include "kuti/kuti.hpp"
#include "output.hpp"
#include "stream_types.hpp"

namespace kuti {

// Reads numbers with `read` until the input holds no further number, and
// puts their lines, after `label`, into `out`; `label` becomes the last
// line's. For an input whose reads may wait, every line spelt so far is
// written before each read; after a failed write nothing more is read, and
// after a failed read the lines before it are written before it is
// reported. What `read` or `write` throws goes on to the caller.
//
// At a token that is not a number, the outcome carries the token: its
// offset and the first bytes of it that were read already, or, with
// `read_on_for_token`, those up to its end or its most_bytes, reading on
// for them (after every line is written).
input_outcome spell_line_by_line(const read_function& read, input_kind kind, output_buffer& out,
                                 line_label& label, bool read_on_for_token);

}  // namespace kuti
