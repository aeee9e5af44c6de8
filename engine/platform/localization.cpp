/*
 * Looks up texts by locale, table and key, and announces a change of locale.
 */
#include "engine/platform/localization.h"

#include "engine/core/engine.h"

namespace engine {

Localization& Localization::Get() { return Engine::current().App<Localization>(); }

void Localization::AddEntries(const std::string& locale, const std::string& table,
                              const std::map<std::string, std::string>& entries) {
  Table& t = mTables[locale][table];
  // Merges into the table: keys that `entries` does not mention keep their text.
  for (const auto& [key, text] : entries) t.insert_or_assign(key, text);
}

std::optional<std::string> Localization::Lookup(std::string_view table,
                                                std::string_view key) const {
  // A missing locale, table or key moves on to the default: with "fr" selected, a key only in "en"
  // gives the "en" text.
  for (std::string_view locale : {std::string_view(mSelected), kDefaultLocale}) {
    auto l = mTables.find(locale);
    if (l == mTables.end()) continue;
    auto t = l->second.find(table);
    if (t == l->second.end()) continue;
    auto e = t->second.find(key);
    if (e != t->second.end()) return e->second;
  }
  return std::nullopt;
}

void Localization::SetSelectedLocale(const std::string& locale) {
  if (locale == mSelected) return;
  mSelected = locale;
  // Emitted after the assignment, so handlers that look up texts already get the new locale.
  languageChanged.Emit(mSelected);
}

std::string LocalizedString::GetLocalizedString() const {
  if (IsEmpty()) return {};
  if (auto text = Localization::Get().Lookup(table, entry)) return *text;
  return entry;
}

}  // namespace engine
