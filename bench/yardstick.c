/* The reading loop written plainly, as a yardstick for kuti's speed: one
 * scanf per number and one printf per piece, through the C library's
 * buffered streams. Its output is the same as kuti's for values within the
 * 64-bit range (the C library saturates where kuti wraps). */
#include <stdio.h>

static const long long divisors[4] = {10000000, 100000, 1000, 100};
static const char* const words[4] = {"kuti", "lakh", "hajar", "shata"};

static void print_lower_units(long long value)
{
    for (int row = 1; row < 4; ++row) {
        if (value >= divisors[row]) {
            printf(" %lld %s", value / divisors[row], words[row]);
            value %= divisors[row];
        }
    }
    if (value > 0)
        printf(" %lld", value);
}

int main(void)
{
    long long value;
    unsigned long long counter = 0;
    while (scanf("%lld", &value) == 1) {
        printf("%3llu.", ++counter);
        if (value >= divisors[0]) {
            print_lower_units(value / divisors[0]);
            printf(" %s", words[0]);
        }
        print_lower_units(value % divisors[0]);
        printf("\n");
    }
    return 0;
}
