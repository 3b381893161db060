// Sample integer routines and sample global data for a linking program.
//
// There is no header: a caller declares what it uses itself, for example
//   extern "C" int my_pow(int base, int exp);
//   extern "C" int global_int;
//   extern "C" char an_array[6];
// The module calls nothing, not even the C library, and never touches its
// own globals.
//
// Products wrap around in 32-bit two's complement: they are computed in
// unsigned arithmetic, where overflow is defined, and converted back to int,
// which C++20 defines as keeping the low 32 bits.

extern "C" {

// Writable, initialised at load time; only a linking program reads or writes them.
int global_int = 2;
char an_array[6] = "abcde";

// Always 5.
int return_five(void)
{
    return 5;
}

// base multiplied into 1 exactly exp times, wrapping on overflow; 1 when exp
// is 0 or negative, whatever base is.  Cannot fail.
int my_pow(int base, int exp)
{
    unsigned result = 1u;
    const unsigned factor = static_cast<unsigned>(base);
    for (int step = 0; step < exp; ++step) {
        result *= factor;
    }
    return static_cast<int>(result);
}

// Replaces *xp by 3 * *xp, wrapping on overflow.  xp must point to an int.
void triple(int *xp)
{
    *xp = static_cast<int>(static_cast<unsigned>(*xp) * 3u);
}

}  // extern "C"
