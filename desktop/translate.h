#pragma once
// The game's texts in the player's language, looked up where the window draws them: the scenes
// keep their English texts (the names tests and tools use), and the drawer shows each one
// through the catalogue. Catalogues are gettext .po files, <data>/locale/<language>.po; the
// language comes from LANGUAGE (a colon list), then LC_ALL, LC_MESSAGES and LANG, as gettext
// chooses it ("de_DE.UTF-8" tries de_DE, then de). English needs no catalogue.
//
// Texts with figures ("Level 12", "Coins: 300") are looked up with each run of digits as "{}"
// ("Level {}") and the figures put back in order. A text in another case (capitals, title
// case) is found through the entry of its ordinary spelling; one in capitals is shown so.
#include <map>
#include <string>
#include <vector>

namespace bl::desktop {

class Catalogue {
 public:
  // Reads a .po file's text; false (with the line) when it is not one.
  bool ParsePo(const std::string& text, std::string& error);
  const std::string* Find(const std::string& msgid) const;
  // The translation of `english`, or `english` itself.
  std::string Translate(const std::string& english) const;
  size_t size() const { return messages_.size(); }
  const std::string& language() const { return language_; }
  void SetLanguage(std::string l) { language_ = std::move(l); }

 private:
  std::map<std::string, std::string, std::less<>> messages_;
  std::map<std::string, std::string, std::less<>> lower_;  // lower-case msgid to msgid
  std::string language_;
};

// The languages asked for, most wanted first ("de_DE", "de", ...), from the variables above;
// "C" and "POSIX" end the list (they ask for the program's own texts).
std::vector<std::string> WantedLanguages(const char* language, const char* lcAll,
                                         const char* lcMessages, const char* lang);

// Loads the first catalogue of the wanted languages found under <dataDir>/locale as the
// process's catalogue (none: English). Returns the language chosen, empty for English.
std::string LoadCatalogue(const std::string& dataDir);
void SetCatalogue(Catalogue c);
const Catalogue& CurrentCatalogue();

// The player-facing text in the chosen language.
std::string Tr(const std::string& english);

}  // namespace bl::desktop
