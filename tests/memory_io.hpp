// Runs the reading loop on input held in memory, handed over in reads of a
// chosen size, and collects what it writes; through the library's
// spell_stream, or through the stream engine with its threads and with
// failing reads and writes.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kuti/kuti.hpp"
#include "stream_speller.hpp"

namespace kuti::testing {

struct memory_run {
    std::string output;
    run_outcome outcome;
};

// Feeds `input` in reads of the sizes in `read_sizes`, taken in turn and from the
// start again when they run out; a size of 0 hands over as much as fits.
inline memory_run spell_in_reads(std::string_view input, const std::vector<std::size_t>& read_sizes)
{
    memory_run run;
    std::size_t turn = 0;
    const read_function read = [&input, &read_sizes, &turn](std::span<char> buffer) {
        std::size_t size = std::min(input.size(), buffer.size());
        if (!read_sizes.empty()) {
            const std::size_t read_size = read_sizes[turn++ % read_sizes.size()];
            if (read_size != 0)
                size = std::min(size, read_size);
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

// Feeds `input` in reads of at most `read_size` bytes, never more than the
// reader asks for; a `read_size` of 0 hands over as much as fits each time.
inline memory_run spell_in_reads(std::string_view input, std::size_t read_size = 0)
{
    return spell_in_reads(input, std::vector<std::size_t>{read_size});
}

// How the engine is run: its options, the kind of input it is told it has,
// and the faults of the reader and the writer.
struct engine_setup {
    stream_options options;
    input_kind kind = input_kind::regular_file;
    std::vector<std::size_t> read_sizes;          // as for spell_in_reads
    std::optional<std::size_t> read_fails_after;  // bytes; then EIO
    // With read_fails_after: the input ends there instead, as a file cut
    // shorter while it is read does.
    bool ends_early = false;
    // A regular file read by position as well (read_at_function): the
    // read_sizes are then those of the reads from each offset, in turn by
    // the offset, as the workers read at once.
    bool by_position = false;
    std::optional<std::size_t> failing_write;  // counted from 0; ENOSPC
    // For an input whose reads may wait: a probe that says every n-th read
    // would wait, and the others not.
    std::optional<std::size_t> wait_every;
};

inline engine_setup setup_for(const stream_options& options,
                              std::vector<std::size_t> read_sizes = {})
{
    engine_setup setup;
    setup.options = options;
    setup.read_sizes = std::move(read_sizes);
    return setup;
}

struct engine_run {
    std::string output;
    input_outcome outcome;
    int flushed;             // what flush() returned
    std::size_t writes = 0;  // calls of the writer
    bool misused = false;    // a read after the input was over, or a write after a failure
};

// Spells `input` with a stream_speller set up as `setup` says.
inline engine_run spell_with_engine(std::string_view input, const engine_setup& setup)
{
    engine_run run{};
    std::size_t turn = 0;
    std::size_t handed = 0;
    bool over = false;
    // Reads and writes come from different threads: each has its own flag.
    bool read_after_end = false;
    bool wrote_after_failure = false;
    const std::string_view whole = input;
    // The failure of a read at `offset` that gives nothing.
    const auto failure_at = [&setup](std::size_t offset) {
        return setup.read_fails_after && offset == *setup.read_fails_after && !setup.ends_early
                   ? EIO
                   : 0;
    };
    const read_at_function read_at = [&](std::span<char> buffer, std::uint64_t at) {
        const std::size_t offset =
            static_cast<std::size_t>(std::min<std::uint64_t>(at, whole.size()));
        std::size_t end = std::min(whole.size(), setup.read_fails_after.value_or(whole.size()));
        end = std::max(end, offset);
        std::size_t size = std::min(buffer.size(), end - offset);
        if (!setup.read_sizes.empty()) {
            const std::size_t read_size = setup.read_sizes[offset % setup.read_sizes.size()];
            if (read_size != 0)
                size = std::min(size, read_size);
        }
        if (size == 0)
            return io_result{0, failure_at(offset)};
        whole.copy(buffer.data(), size, offset);
        return io_result{size, 0};
    };
    const read_function read = [&](std::span<char> buffer) {
        read_after_end = read_after_end || over;
        std::size_t size = std::min(input.size(), buffer.size());
        // Every read is a turn, which the probe below counts too.
        const std::size_t this_turn = turn++;
        if (!setup.read_sizes.empty()) {
            const std::size_t read_size = setup.read_sizes[this_turn % setup.read_sizes.size()];
            if (read_size != 0)
                size = std::min(size, read_size);
        }
        if (setup.read_fails_after)
            size =
                std::min(size, *setup.read_fails_after - std::min(handed, *setup.read_fails_after));
        if (size == 0) {
            over = true;
            return io_result{0, failure_at(handed)};
        }
        input.copy(buffer.data(), size);
        input.remove_prefix(size);
        handed += size;
        return io_result{size, 0};
    };
    std::size_t writes = 0;
    bool failed = false;
    const write_function write = [&](std::span<const char> bytes) {
        wrote_after_failure = wrote_after_failure || failed;
        ++run.writes;
        if (setup.failing_write && writes++ == *setup.failing_write) {
            failed = true;
            return ENOSPC;
        }
        run.output.append(bytes.data(), bytes.size());
        return 0;
    };
    {
        stream_speller speller(write, setup.options);
        const ready_function ready = [&turn, &setup] {
            return (turn + 1) % *setup.wait_every != 0;
        };
        run.outcome = speller.spell(
            read, setup.kind, setup.wait_every ? ready : ready_function{},
            file_by_position{setup.by_position ? read_at : read_at_function{}, std::nullopt});
        run.flushed = speller.flush();
    }
    run.misused = read_after_end || wrote_after_failure;
    return run;
}

}  // namespace kuti::testing
