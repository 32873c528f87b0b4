#include "davud/video/h264/error.hpp"

namespace davud_video::h264::error {

std::string Error::display() const {
  switch (kind) {
    case Kind::Bitstream: return "bitstream error: " + text;
    case Kind::Invalid: return "invalid bitstream: " + text;
    case Kind::Unsupported: return "unsupported: " + text;
    case Kind::MissingParameterSet: return "missing parameter set: " + text;
  }
  return text;
}

std::unexpected<Error> invalid(std::string_view text) {
  return std::unexpected(Error{Kind::Invalid, std::string(text)});
}
std::unexpected<Error> unsupported(std::string_view text) {
  return std::unexpected(Error{Kind::Unsupported, std::string(text)});
}
std::unexpected<Error> missing(std::string_view text) {
  return std::unexpected(Error{Kind::MissingParameterSet, std::string(text)});
}
Error end_of_data() { return Error{Kind::Bitstream, "unexpected end of bitstream"}; }
Error bad_exp_golomb() { return Error{Kind::Bitstream, "invalid Exp-Golomb code"}; }

}  // namespace davud_video::h264::error
