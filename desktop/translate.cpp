/*
 * Turns the program's English texts into the player's language from gettext .po text.
 * LoadCatalogue asks WantedLanguages for an ordered list, parses the first usable file with
 * ParsePo and puts it in the one process-wide catalogue held by Current(). Tr then sends each text
 * to Translate, which tries the exact entry, then the one with figures replaced, then one that
 * differs only in case. Until a catalogue is set, and for a text without an entry, Tr returns the
 * English it was given.
 */
#include "desktop/translate.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bl::desktop {

namespace {

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Needs at least one capital: a text without letters, such as "12:30", is not in capitals, so its
// translation keeps its own case.
bool AllCapitals(const std::string& s) {
  bool letter = false;
  for (unsigned char c : s) {
    if (std::islower(c)) return false;
    letter |= std::isupper(c) != 0;
  }
  return letter;
}

// Capitals of a UTF-8 text: ASCII letters, and the accented letters of the shipped languages
// (two-byte Latin-1 range: U+00E0..U+00FE less U+00F7); ß stays, as German capitals allow.
std::string Upper(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Both letters share the lead byte C3, so only the second byte moves: ä is C3 A4 and becomes
    // C3 84, Ä. The pair is consumed together, so toupper never sees half a letter.
    if (c == 0xC3 && i + 1 < s.size()) {
      unsigned char d = static_cast<unsigned char>(s[i + 1]);
      if (d >= 0xA0 && d <= 0xBE && d != 0xB7) d = static_cast<unsigned char>(d - 0x20);
      out += static_cast<char>(c);
      out += static_cast<char>(d);
      ++i;
    } else {
      out += static_cast<char>(std::toupper(c));
    }
  }
  return out;
}

// "Level 12 of 30" -> "Level {} of {}", with {"12", "30"}.
std::string Template(const std::string& s, std::vector<std::string>& figures) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (std::isdigit(static_cast<unsigned char>(s[i]))) {
      size_t j = i;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      // Figures are kept as text, so "007" comes back from Fill with its zeros.
      figures.push_back(s.substr(i, j - i));
      out += "{}";
      i = j;
    } else {
      out += s[i++];
    }
  }
  return out;
}

// Pairs placeholders with figures by position, so a translation cannot reorder them. With more
// "{}" than figures the extra ones stay as written; with fewer, the last figures are dropped.
std::string Fill(const std::string& t, const std::vector<std::string>& figures) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t.compare(i, 2, "{}") == 0 && next < figures.size()) {
      out += figures[next++];
      ++i;
    } else {
      out += t[i];
    }
  }
  return out;
}

// The text of a "..." string of a .po line, escapes undone.
bool Unquote(const std::string& line, size_t from, std::string& out) {
  size_t q = line.find('"', from);
  if (q == std::string::npos) return false;
  // Searching for the closing quote from the end of the line lets escaped quotes stand inside the
  // text. A lone quote fails, while "" succeeds and adds nothing.
  size_t end = line.rfind('"');
  if (end == q) return false;
  for (size_t i = q + 1; i < end; ++i) {
    char c = line[i];
    if (c == '\\' && i + 1 < end) {
      char n = line[++i];
      // Only \n and \t change meaning; after a backslash another character stands for itself,
      // which covers \" and \\.
      out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
    } else {
      out += c;
    }
  }
  return true;
}

// Built on first use. SetCatalogue assigns into this same object, so a reference from
// CurrentCatalogue stays valid but shows the new contents.
Catalogue& Current() {
  static Catalogue c;
  return c;
}

}  // namespace

bool Catalogue::ParsePo(const std::string& text, std::string& error) {
  std::stringstream ss(text);
  std::string line, id, str;
  enum { None, Id, Str } part = None;
  bool fuzzy = false, nextFuzzy = false;
  int number = 0;
  // An entry is complete only when the next msgid or the end of the text arrives, so storing
  // happens here. The header (empty msgid), untranslated entries and fuzzy ones are dropped, and
  // the program falls back to English for them.
  auto flush = [&] {
    if (part == Str && !id.empty() && !str.empty() && !fuzzy) {
      lower_[Lower(id)] = id;
      messages_[id] = str;
    }
    id.clear();
    str.clear();
    part = None;
    // The "#, fuzzy" line stands before its msgid, while the previous entry is still open. The
    // flag therefore waits in nextFuzzy and takes effect only after that previous entry is stored.
    fuzzy = nextFuzzy;
    nextFuzzy = false;
  };
  while (std::getline(ss, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string::npos) nextFuzzy = true;
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("msgid ", 0) == 0) {
      flush();
      part = Id;
      if (!Unquote(line, 5, id)) return error = "line " + std::to_string(number), false;
    } else if (line.rfind("msgstr ", 0) == 0) {
      if (part != Id)
        return error = "line " + std::to_string(number) + ": msgstr without msgid", false;
      part = Str;
      if (!Unquote(line, 6, str)) return error = "line " + std::to_string(number), false;
    } else if (line[0] == '"') {
      // A long text is split over lines: msgid "" followed by "Level " and "{}" gives the id
      // "Level {}".
      std::string more;
      if (!Unquote(line, 0, more)) return error = "line " + std::to_string(number), false;
      (part == Str ? str : id) += more;
    } else {
      // Plural forms and contexts (msgid_plural, msgstr[0], msgctxt) end here too, so a file using
      // them is rejected whole. Entries stored before the error remain in this object;
      // LoadCatalogue discards it.
      return error = "line " + std::to_string(number) + ": not a .po line", false;
    }
  }
  nextFuzzy = false;
  flush();
  return true;
}

const std::string* Catalogue::Find(const std::string& msgid) const {
  auto it = messages_.find(msgid);
  return it == messages_.end() ? nullptr : &it->second;
}

// Example with an entry "Level {}" translated as "Stufe {}": "LEVEL 12" has no exact entry, and
// neither has "LEVEL {}". Its lower case "level {}" leads to "Level {}", Fill gives "Stufe 12",
// and as the input was in capitals the result is "STUFE 12".
std::string Catalogue::Translate(const std::string& english) const {
  if (messages_.empty() || english.empty()) return english;
  if (const std::string* t = Find(english)) return *t;
  std::vector<std::string> figures;
  const std::string tmpl = Template(english, figures);
  if (!figures.empty())
    if (const std::string* t = Find(tmpl)) return Fill(*t, figures);
  // The scenes spell some texts in capitals or title case: the catalogue's entry of another
  // case serves, in capitals when the text is.
  auto it = lower_.find(Lower(tmpl));
  if (it != lower_.end()) {
    const std::string t = Fill(messages_.at(it->second), figures);
    return AllCapitals(english) ? Upper(t) : t;
  }
  return english;
}

std::vector<std::string> WantedLanguages(const char* language, const char* lcAll,
                                         const char* lcMessages, const char* lang) {
  // The locale in effect: the first of LC_ALL, LC_MESSAGES, LANG that is set.
  std::string locale;
  for (const char* v : {lcAll, lcMessages, lang})
    if (v && *v) {
      locale = v;
      break;
    }
  std::vector<std::string> wanted;
  auto add = [&](std::string l) {
    // Cut before the duplicate test, so "de_DE.UTF-8" and "de_DE@euro" count as one language.
    const size_t cut = l.find_first_of(".@");
    if (cut != std::string::npos) l.erase(cut);
    if (l.empty()) return;
    for (const std::string& w : wanted)
      if (w == l) return;
    wanted.push_back(l);
    const size_t underscore = l.find('_');
    if (underscore != std::string::npos) {
      std::string base = l.substr(0, underscore);
      for (const std::string& w : wanted)
        if (w == base) return;
      wanted.push_back(base);
    }
  };
  // As with gettext, the LANGUAGE list comes first and the C locale asks for the program's own
  // texts; a locale left unset (or C.UTF-8) does not cancel LANGUAGE.
  const bool cLocale = locale == "C" || locale == "POSIX";
  // LANGUAGE "fr:de" with LANG "de_DE.UTF-8" gives fr, de, de_DE: the base "de" of the last is
  // already listed and is not added twice.
  if (language && *language && !cLocale) {
    std::stringstream ss(language);
    std::string item;
    while (std::getline(ss, item, ':')) add(item);
  }
  if (!cLocale) add(locale);
  return wanted;
}

std::string LoadCatalogue(const std::string& dataDir) {
  for (const std::string& l : WantedLanguages(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                              std::getenv("LC_MESSAGES"), std::getenv("LANG"))) {
    // English ends the search even when other languages follow: "en:de" never opens de.po.
    if (l == "en" || l.rfind("en_", 0) == 0) break;  // the game's own texts
    std::ifstream in(dataDir + "/locale/" + l + ".po", std::ios::binary);
    if (!in) continue;
    std::ostringstream ss;
    ss << in.rdbuf();
    Catalogue c;
    std::string error;
    // A malformed file is treated like an absent one, and the next language gets its turn.
    if (!c.ParsePo(ss.str(), error)) continue;
    c.SetLanguage(l);
    SetCatalogue(std::move(c));
    return l;
  }
  // Replaces whatever an earlier call loaded, so calling again after a change of language can
  // return to English.
  SetCatalogue(Catalogue{});
  return {};
}

void SetCatalogue(Catalogue c) { Current() = std::move(c); }
const Catalogue& CurrentCatalogue() { return Current(); }

std::string Tr(const std::string& english) { return Current().Translate(english); }

}  // namespace bl::desktop
