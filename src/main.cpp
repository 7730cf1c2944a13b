// kuti: reads signed decimal integers on standard input and writes each as a
// numbered line spelt in kuti, lakh, hajar and shata. Arguments are ignored.
#include "units.hpp"

int main()
{
    return kuti::run_on_standard_streams();
}
