// kuti: reads signed decimal integers on standard input and writes each as a
// numbered line spelt in kuti, lakh, hajar and shata. Arguments are ignored.
#include <cstring>
#include <string>
#include <string_view>

#include "platform.hpp"
#include "stream.hpp"

namespace {

// "kuti: <what>: <reason>" on standard error.
void report_error(std::string_view what, int error)
{
    std::string line = "kuti: ";
    line += what;
    line += ": ";
    line += std::strerror(error);
    line += '\n';
    kuti::write_standard_error(line);
}

}  // namespace

int main()
{
    kuti::stream_speller speller(kuti::write_standard_output, {.threads = kuti::usable_cores()});
    const kuti::input_outcome outcome =
        speller.spell(kuti::read_standard_input, kuti::standard_input_kind());
    int error = speller.flush();
    if (error == 0 && outcome.end == kuti::input_outcome::ending::read_error) {
        report_error("read error", outcome.error);
        return 1;
    }
    if (error == 0 && outcome.end == kuti::input_outcome::ending::write_error)
        error = outcome.error;
    if (error != 0) {
        report_error("write error", error);
        return 1;
    }
    return 0;
}
