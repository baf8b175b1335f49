#include "toolkit/key_forms.h"

#include <final/final.h>

#include <cstring>

namespace stirpex::toolkit {

namespace {

struct KeyForm {
  finalcut::FKey key;
  const char* sequence;
};

constexpr KeyForm kHomeEndForms[] = {
    {finalcut::FKey::Home, "\033[H"},  {finalcut::FKey::End, "\033[F"},  {finalcut::FKey::Home, "\033OH"},
    {finalcut::FKey::End, "\033OF"},   {finalcut::FKey::Home, "\033[1~"}, {finalcut::FKey::End, "\033[4~"},
    {finalcut::FKey::Home, "\033[7~"}, {finalcut::FKey::End, "\033[8~"},
};

}  // namespace

void readEveryHomeEndForm() {
  using Table = finalcut::FKeyMap::KeyCapMapType;
  // The keyboard keeps a pointer into the table it is given: it lives as long as the program.
  static Table table;
  table = finalcut::FKeyMap::getKeyCapMap();
  for (const KeyForm& form : kHomeEndForms) {
    bool known = false;
    for (auto& entry : table) {
      // A sequence the description names otherwise (Find and Select for "\e[1~" and "\e[4~").
      if (entry.length == 0 || !entry.string || std::strcmp(entry.string, form.sequence) != 0) continue;
      entry.num = form.key;
      known = true;
    }
    if (known) continue;
    for (auto& entry : table) {
      if (entry.length != 0) continue;
      entry = finalcut::FKeyMap::KeyCapMap{form.key, form.sequence, std::strlen(form.sequence), {}};
      break;
    }
  }
  // The keyboard reads the whole table it is given: the keys the terminal lacks repeat a form.
  const auto form = finalcut::FKeyMap::KeyCapMap{finalcut::FKey::Home, kHomeEndForms[0].sequence,
                                                 std::strlen(kHomeEndForms[0].sequence), {}};
  for (auto& entry : table)
    if (entry.length == 0 || !entry.string) entry = form;
  finalcut::FKeyboard::getInstance().setTermcapMap(table);
}

}  // namespace stirpex::toolkit
