/*
 * Turns the text of a generations field into a number, or into the message that refuses it.
 */
#include "trees/requests.h"

#include <strings.h>

#include <charconv>
#include <cstring>

namespace stirpex::trees {

std::optional<int32_t> parseGenerations(std::string_view text) {
  // Equal lengths are required first, so "Al" does not match and the comparison stays inside the
  // view.
  if (text.size() == std::strlen(GENERATIONS_ALL_TEXT) &&
      strncasecmp(text.data(), GENERATIONS_ALL_TEXT, text.size()) == 0)
    return GENERATIONS_ALL;
  // from_chars takes no blank or "+"; a "-" is refused with the digits after it.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses 2147483648 by the error, "50x" by the unread rest and "0" by its value.
  if (error != std::errc{} || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

std::string badGenerationsText(std::string_view text) {
  return std::string("Bad \"Number of Generations\" Field: ").append(text);
}

}  // namespace stirpex::trees
