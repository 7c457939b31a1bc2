#pragma once
// Option values as the command-line tools read them: a whole number, a finite
// number and a WxH size. Shared by ffglrender and ffglpreview so that the
// options the two have in common accept exactly the same texts.
//
// Each answers false, leaving *out alone, for an empty text, trailing
// characters, an out-of-range number or (sizes) a side outside 1..16384.

namespace ffglrender
{

bool ParseLong(const char* s, long* out);
bool ParseDouble(const char* s, double* out);
bool ParseSize(const char* s, int* w, int* h);

} // namespace ffglrender
