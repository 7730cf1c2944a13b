// Runs the reading loop on input held in memory, handed over in pieces of a
// chosen size, and collects what it writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kuti/kuti.hpp"

namespace kuti::testing {

struct memory_run {
    std::string output;
    run_outcome outcome;
};

// Feeds `input` in pieces of the sizes in `pieces`, taken in turn and from the
// start again when they run out; a size of 0 hands over as much as fits.
inline memory_run spell_in_pieces(std::string_view input, const std::vector<std::size_t>& pieces)
{
    memory_run run;
    std::size_t turn = 0;
    const read_function read = [&input, &pieces, &turn](std::span<char> buffer) {
        std::size_t size = std::min(input.size(), buffer.size());
        if (!pieces.empty()) {
            const std::size_t piece = pieces[turn++ % pieces.size()];
            if (piece != 0)
                size = std::min(size, piece);
        }
        input.copy(buffer.data(), size);
        input.remove_prefix(size);
        return io_result{size, 0};
    };
    const write_function write = [&run](std::span<const char> bytes) {
        run.output.append(bytes.data(), bytes.size());
        return 0;
    };
    run.outcome = spell_stream(read, write);
    return run;
}

// Feeds `input` in pieces of at most `piece` bytes, never more than the
// reader asks for; a `piece` of 0 hands over as much as fits each time.
inline memory_run spell_in_pieces(std::string_view input, std::size_t piece = 0)
{
    return spell_in_pieces(input, std::vector<std::size_t>{piece});
}

}  // namespace kuti::testing
