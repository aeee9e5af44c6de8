// Localized strings: string tables per locale, the selected locale, and a signal raised when the
// language changes. One per engine (application state), filled by content at registration.
// A LocalizedString names a table entry and reads it in the selected locale, falling back to the
// default locale and then to the entry's key, so a missing translation shows something readable.
// Main-thread only.
#pragma once

#include "engine/core/signal.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Localization {
 public:
  /// The locale code every table is written in first; lookups fall back to it.
  static constexpr std::string_view kDefaultLocale = "en";

  /// The current engine's localization.
  static Localization& Get();

  /// Adds or replaces the entries of `table` in `locale`.
  void AddEntries(const std::string& locale, const std::string& table,
                  const std::map<std::string, std::string>& entries);
  /// The text of `key` in `table` in the selected locale, else in the default locale; nullopt
  /// when neither has it.
  std::optional<std::string> Lookup(std::string_view table, std::string_view key) const;

  const std::string& selectedLocale() const { return mSelected; }
  /// Selects `locale` and raises languageChanged with its code when it differs from the current.
  void SetSelectedLocale(const std::string& locale);

  /// Raised on the main thread after the selected locale changed, with the new code.
  Signal<const std::string&> languageChanged;

 private:
  using Table = std::map<std::string, std::string, std::less<>>;
  // locale -> table -> entries
  std::map<std::string, std::map<std::string, Table, std::less<>>, std::less<>> mTables;
  std::string mSelected{kDefaultLocale};
};

/// A reference to one entry of a string table, as configured on a component.
struct LocalizedString {
  std::string table;
  std::string entry;

  bool IsEmpty() const { return entry.empty(); }
  /// The entry's text in the selected locale; the entry key itself when no locale has it, and
  /// the empty string for an empty reference.
  std::string GetLocalizedString() const;
};

}  // namespace engine
