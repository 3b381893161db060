/*
 * The quiz's number reader: one decimal int from a stream, accepted as the
 * "%d" conversion of formatted input accepts it, but total: a value beyond
 * the range of int saturates instead of being undefined. Kept apart from the
 * program so that it can be tested and fuzzed on its own.
 */
#ifndef NUMBER_READER_H
#define NUMBER_READER_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads one decimal int from in: white space (line ends included) is
 * skipped, then an optional sign, then the digits up to the first other
 * character, which is put back so that nothing after the number is consumed.
 * Returns 1 after storing the value in *value, saturated to INT_MAX or
 * INT_MIN when it is beyond the range of int. Returns 0, storing nothing,
 * when no digit follows (end of input, a letter, a lone sign); the white
 * space and the sign are consumed then and the offending character put back.
 * A read error counts as the end of input. in must be an open stream and
 * value valid. */
int read_int(FILE *in, int *value);

#ifdef __cplusplus
}
#endif

#endif /* NUMBER_READER_H */
