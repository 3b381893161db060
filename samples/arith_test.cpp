// Tests of the sample arithmetic modules, called the way an outside program
// would: the names are declared here, not taken from a header.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
// Symbols with C linkage carry no parameter types, so the linker would accept a declaration here
// that disagrees with the definition. Keep these in step with the modules by hand.
int return_five(void);
// As the tables below require, the result is the power's low 32 bits, and 1 for any exponent of 0
// or below.
int my_pow(int base, int exp);
void triple(int *xp);
extern int global_int;
extern char an_array[6];

void quintuple(int *xp);
int sum10(void);
// The result takes the sign of x, and a divisor of 0 gives back x unchanged.
int modulo(int x, int y);
}

namespace {

// Low 32 bits of a 64-bit value read as a signed int (defined in C++20).
int low32(std::int64_t v)
{
    // The unsigned cast reduces the value modulo 2^32 and the signed one reads the same bits as
    // two's complement: 2147483649 becomes INT_MIN + 1.
    return static_cast<int>(static_cast<std::uint32_t>(v));
}

// Reference power by repeated squaring, in unsigned 32-bit arithmetic where
// wrap-around is defined: another algorithm than the module's loop, with the
// same result modulo 2^32. 1 for an exponent of 0 or below.
int pow_by_squaring(int base, int exp)
{
    // Before each round, result times square to the power e equals the wanted power modulo 2^32.
    // For 3^5, e runs 5, 2, 1: result becomes 3, stays 3 while square goes from 9 to 81, then
    // becomes 243.
    std::uint32_t result = 1;
    // A negative base turns into its value modulo 2^32, which leaves the low 32 bits of every
    // product right.
    std::uint32_t square = static_cast<std::uint32_t>(base);
    // An exponent of 0 or below gives e = 0, so the loop is skipped and the result stays 1, even
    // for base 0.
    for (std::uint32_t e = exp > 0 ? static_cast<std::uint32_t>(exp) : 0; e != 0; e >>= 1) {
        if ((e & 1u) != 0) {
            result *= square;
        }
        square *= square;
    }
    return static_cast<int>(result);
}

// Values around every boundary where wrap-around or sign handling can go wrong.
// clang-format off
const std::vector<int> kEdgeValues = {
    INT_MIN, INT_MIN + 1, INT_MIN / 3, INT_MIN / 3 - 1, INT_MIN / 5, INT_MIN / 5 - 1,
    -65536,  -7,          -3,          -2,              -1,          0,
    1,       2,           3,           7,               65536,       INT_MAX / 5,
    INT_MAX / 5 + 1,      INT_MAX / 3, INT_MAX / 3 + 1, INT_MAX - 1, INT_MAX,
};
// clang-format on

// Whether they are writable, initialised data is checked on the object file
// (the test arith.data_sections).
TEST(ArithGlobals, HoldTheirInitialValues)
{
    EXPECT_EQ(global_int, 2);
    const char want[6] = {'a', 'b', 'c', 'd', 'e', '\0'};
    // Compares all six bytes, the terminator included.
    EXPECT_EQ(std::memcmp(an_array, want, sizeof want), 0);
    EXPECT_STREQ(an_array, "abcde");
    EXPECT_EQ(sizeof an_array, 6u);
}

TEST(ArithConstants, ReturnFiveAndSum10OnEveryCall)
{
    // Repeated calls would reveal a result that depends on state left by an earlier one.
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(return_five(), 5);
        EXPECT_EQ(sum10(), 55);
    }
}

TEST(ArithPow, Table)
{
    struct Row {
        const char *what;
        int base, exp, want;
    };
    // The wrapped rows can be worked out by hand: 3^20 is 3486784401, and subtracting 2^32 gives
    // -808182895; 10^10 less twice 2^32 is 1410065408. INT_MAX squared is 2^62 - 2^32 + 1, whose
    // low 32 bits are 1.
    const Row rows[] = {
        {"plain power", 2, 10, 1024},
        {"odd power of a negative base", -3, 3, -27},
        {"even power of a negative base", -3, 4, 81},
        {"first power", 7, 1, 7},
        {"exponent 0", 5, 0, 1},
        {"zero to the zero", 0, 0, 1},
        {"zero to a positive power", 0, 5, 0},
        {"negative exponent", 5, -3, 1},
        {"most negative exponent", 0, INT_MIN, 1},
        {"one to a large power", 1, 1000000, 1},
        {"minus one to an odd power", -1, 999999, -1},
        {"2^30 still fits", 2, 30, 1 << 30},
        {"2^31 wraps into the sign bit", 2, 31, INT_MIN},
        {"2^32 wraps to zero", 2, 32, 0},
        {"2^40 stays zero", 2, 40, 0},
        {"(-2)^31 is INT_MIN as well", -2, 31, INT_MIN},
        {"(-2)^32 wraps to zero", -2, 32, 0},
        {"3^20 keeps the low 32 bits", 3, 20, -808182895},
        {"10^10 keeps the low 32 bits", 10, 10, 1410065408},
        {"INT_MAX squared is 1", INT_MAX, 2, 1},
        {"INT_MIN squared is 0", INT_MIN, 2, 0},
        {"65536 squared is 0", 65536, 2, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(my_pow(r.base, r.exp), r.want) << r.base << "^" << r.exp;
        // The reference is held to the same literals, so the comparison test below rests on a
        // function that has itself been checked.
        EXPECT_EQ(pow_by_squaring(r.base, r.exp), r.want) << "reference disagrees with the table";
    }
}

TEST(ArithPow, MatchesExponentiationBySquaring)
{
    for (int base : kEdgeValues) {
        // Goes well past 32, the exponent by which the power of any even base has lost all its low
        // 32 bits and become 0.
        for (int exp = -2; exp <= 66; ++exp) {
            EXPECT_EQ(my_pow(base, exp), pow_by_squaring(base, exp)) << base << "^" << exp;
        }
    }
    // Long exponents, odd and even, for bases whose powers never reach zero.
    for (int base : {3, -3, 7, INT_MAX, INT_MIN + 1}) {
        for (int exp : {999999, 1000000, 1048577}) {
            EXPECT_EQ(my_pow(base, exp), pow_by_squaring(base, exp)) << base << "^" << exp;
        }
    }
}

using Scale = void (*)(int *);

// Scales x in place with fn and checks the result and that nothing next to
// it was touched.
void expect_scaled(Scale fn, int x, int want)
{
    // The target sits between two guard cells with different patterns, so a write one int too low
    // or too high changes a value that is checked.
    int cells[3] = {0x5a5a5a5a, x, 0x3c3c3c3c};
    fn(&cells[1]);
    EXPECT_EQ(cells[1], want) << "input " << x;
    EXPECT_EQ(cells[0], 0x5a5a5a5a) << "cell before the target changed";
    EXPECT_EQ(cells[2], 0x3c3c3c3c) << "cell after the target changed";
}

TEST(ArithScale, Table)
{
    struct Row {
        const char *what;
        Scale fn;
        int factor;  // what fn multiplies by
        int x, want;
    };
    // The overflow rows sit one step past the last input that fits. INT_MAX / 3 + 1 is 715827883,
    // and three times that is 2147483649, which wraps to INT_MIN + 1. INT_MIN is its own multiple
    // for any odd factor, since only the top bit survives.
    const Row rows[] = {
        {"triple zero", triple, 3, 0, 0},
        {"triple small positive", triple, 3, 14, 42},
        {"triple minus one", triple, 3, -1, -3},
        {"triple largest without overflow", triple, 3, INT_MAX / 3, INT_MAX / 3 * 3},
        {"triple first overflow", triple, 3, INT_MAX / 3 + 1, INT_MIN + 1},
        {"triple INT_MAX", triple, 3, INT_MAX, INT_MAX - 2},
        {"triple INT_MIN", triple, 3, INT_MIN, INT_MIN},
        {"triple INT_MIN + 1", triple, 3, INT_MIN + 1, INT_MIN + 3},
        {"triple first negative overflow", triple, 3, INT_MIN / 3 - 1, INT_MAX},
        {"quintuple zero", quintuple, 5, 0, 0},
        {"quintuple small positive", quintuple, 5, 9, 45},
        {"quintuple minus one", quintuple, 5, -1, -5},
        {"quintuple largest without overflow", quintuple, 5, INT_MAX / 5, INT_MAX / 5 * 5},
        {"quintuple first overflow", quintuple, 5, INT_MAX / 5 + 1, INT_MIN + 2},
        {"quintuple INT_MAX", quintuple, 5, INT_MAX, INT_MAX - 4},
        {"quintuple INT_MIN", quintuple, 5, INT_MIN, INT_MIN},
        {"quintuple INT_MIN + 1", quintuple, 5, INT_MIN + 1, INT_MIN + 5},
        {"quintuple first negative overflow", quintuple, 5, INT_MIN / 5 - 1, INT_MAX - 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        expect_scaled(r.fn, r.x, r.want);
        // Checks the expected value itself: the product is formed in 64 bits, where it cannot
        // overflow, and then cut to 32.
        EXPECT_EQ(low32(std::int64_t{r.x} * r.factor), r.want)
            << "reference disagrees with the table";
    }
}

TEST(ArithScale, MatchTruncated64BitProducts)
{
    for (int x : kEdgeValues) {
        // x is widened before the multiplication; multiplying as int would overflow for the larger
        // edge values, which is undefined.
        expect_scaled(triple, x, low32(std::int64_t{x} * 3));
        expect_scaled(quintuple, x, low32(std::int64_t{x} * 5));
    }
}

TEST(ArithModulo, Table)
{
    struct Row {
        const char *what;
        int x, y, want;
    };
    // Division truncates towards zero, so -7 by 3 has quotient -2 and remainder -1. Two groups of
    // rows go beyond what the built-in % defines: a divisor of 0, and INT_MIN by -1, whose
    // quotient does not fit in an int.
    const Row rows[] = {
        {"both positive", 7, 3, 1},
        {"negative dividend takes its sign", -7, 3, -1},
        {"negative divisor does not", 7, -3, 1},
        {"both negative", -7, -3, -1},
        {"exact division", 6, 3, 0},
        {"exact with negative dividend", -6, 3, 0},
        {"dividend smaller than divisor", 2, 5, 2},
        {"negative dividend smaller", -2, 5, -2},
        {"zero dividend", 0, 7, 0},
        {"divisor 1", 12345, 1, 0},
        {"divisor -1", 12345, -1, 0},
        {"divisor 0 leaves x", 7, 0, 7},
        {"divisor 0 leaves negative x", -7, 0, -7},
        {"divisor 0 leaves zero", 0, 0, 0},
        {"divisor 0 leaves INT_MIN", INT_MIN, 0, INT_MIN},
        {"divisor 0 leaves INT_MAX", INT_MAX, 0, INT_MAX},
        {"INT_MIN by -1 is exact", INT_MIN, -1, 0},
        {"INT_MIN by 1", INT_MIN, 1, 0},
        {"INT_MIN by 2", INT_MIN, 2, 0},
        {"INT_MIN by 3", INT_MIN, 3, -2},
        {"INT_MIN by -3", INT_MIN, -3, -2},
        {"INT_MIN by 10", INT_MIN, 10, -8},
        {"INT_MIN by INT_MAX", INT_MIN, INT_MAX, -1},
        {"INT_MIN by itself", INT_MIN, INT_MIN, 0},
        {"INT_MAX by INT_MIN", INT_MAX, INT_MIN, INT_MAX},
        {"INT_MIN + 1 by INT_MIN", INT_MIN + 1, INT_MIN, INT_MIN + 1},
        {"INT_MAX by -1", INT_MAX, -1, 0},
        {"INT_MAX by INT_MAX", INT_MAX, INT_MAX, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(modulo(r.x, r.y), r.want) << r.x << " mod " << r.y;
    }
}

// Across every pair of edge values: the truncating-division remainder taken
// in 64 bits (where INT_MIN / -1 fits), with the remainder's defining
// properties checked as well.
TEST(ArithModulo, MatchesWideRemainder)
{
    for (int x : kEdgeValues) {
        for (int y : kEdgeValues) {
            // The 64-bit remainder below is undefined for a zero divisor too; the table above
            // covers that case.
            if (y == 0) {
                continue;
            }
            const std::int64_t wide = std::int64_t{x} % std::int64_t{y};
            const int r = modulo(x, y);
            EXPECT_EQ(r, wide) << x << " mod " << y;
            // A remainder of 0 has no sign, so it is accepted for either sign of x.
            EXPECT_TRUE(r == 0 || (r < 0) == (x < 0)) << x << " mod " << y << " has the wrong sign";
            const std::int64_t mag_r = r < 0 ? -std::int64_t{r} : r;
            // Widened before negating, because -INT_MIN does not fit in an int, while 2147483648
            // fits easily in 64 bits.
            const std::int64_t mag_y = y < 0 ? -std::int64_t{y} : y;
            // Strictly less: a remainder as large as the divisor would mean the quotient was one
            // too small in magnitude.
            EXPECT_LT(mag_r, mag_y) << x << " mod " << y;
        }
    }
}

}  // namespace
