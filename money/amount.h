/*
 * The amount argument of changemaker: the text-to-int conversion of atoi,
 * made total. Kept apart from the program so that it can be tested and
 * fuzzed on its own.
 */
#ifndef AMOUNT_H
#define AMOUNT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Returns the int at the front of text, read as atoi reads it: white space
 * (as isspace sees it in the C locale) skipped, an optional sign, then
 * decimal digits up to the first other character; text with no digits there
 * gives 0. Never fails: a value beyond the range of int saturates to INT_MAX
 * or INT_MIN. text must be a terminated text; it is only read. */
int parse_amount(const char *text);

#ifdef __cplusplus
}
#endif

#endif /* AMOUNT_H */
