#pragma once
// Lenient UTF-8 decoding for text typed by a performer into a host: every step
// yields one code point and nothing is ever rejected.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace nuv::text
{

// Decodes from the start; continuation bytes are not validated, so malformed
// input still gives one code point per step. A lead byte without enough bytes
// after it decodes as a shorter sequence or as its own value (a lone 0xC3 at
// the end is U+00C3). Stops after maxCodePoints code points.
std::vector<std::uint32_t> DecodeUtf8(std::string_view text, std::size_t maxCodePoints = SIZE_MAX);

} // namespace nuv::text
