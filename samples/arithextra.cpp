// More sample integer routines for a linking program; no data.
//
// There is no header: a caller declares what it uses itself, for example
//   extern "C" int modulo(int x, int y);
// The module calls nothing, not even the C library.

extern "C" {

// Replaces *xp by 5 * *xp, wrapping in 32-bit two's complement on overflow
// (the product is taken in unsigned arithmetic, where overflow is defined).
// xp must point to an int.
void quintuple(int *xp)
{
    *xp = static_cast<int>(static_cast<unsigned>(*xp) * 5u);
}

// 1 + 2 + ... + 10, added up in a loop: always 55.
int sum10(void)
{
    int sum = 0;
    for (int i = 1; i <= 10; ++i) {
        sum += i;
    }
    return sum;
}

// Remainder of truncating division: 0 or the sign of x, smaller than y in
// magnitude.  Never traps: modulo(x, 0) is x (nothing was taken away), and
// modulo(INT_MIN, -1) is 0, the true remainder, whose quotient would not fit
// in an int.  Any y of -1 divides every x exactly, so it is answered without
// dividing.
int modulo(int x, int y)
{
    if (y == 0) {
        return x;
    }
    if (y == -1) {
        return 0;
    }
    return x % y;
}

}  // extern "C"
