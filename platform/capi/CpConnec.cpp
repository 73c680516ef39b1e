/*
 * Keeps the list of connections and hands out raw pointers into it. These stay good until their
 * entry is removed, because the list owns each object through a unique_ptr and growth moves only
 * the owners. Remove and IsValid compare addresses without reading through the caller's pointer.
 */
#include "CpConnec.h"

#include <algorithm>

TConnection* TConnections::Add() {
  uint32_t highest = 0;
  for (const auto& c : FItems) highest = std::max(highest, c->Id);
  auto connection = std::unique_ptr<TConnection>(new TConnection());
  // Gaps are not filled: ids 1 and 3 in the list give 4.
  connection->Id = highest == 0x7FFFFFFE ? 1 : highest + 1;
  FItems.push_back(std::move(connection));
  return FItems.back().get();
}

void TConnections::Remove(TConnection*& connection) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& c) { return c.get() == connection; });
  if (it != FItems.end()) FItems.erase(it);
  // Cleared even when nothing was found.
  connection = nullptr;
}

bool TConnections::IsValid(TConnection*& connection) const {
  const bool valid =
      connection && std::any_of(FItems.begin(), FItems.end(), [&](const auto& c) { return c.get() == connection; });
  if (!valid) connection = nullptr;
  return valid;
}

namespace {

// The earliest added match wins, null when there is none. New connections start with NCCI 0, so a
// search for 0 finds the first one still without an NCCI.
template <typename Items, typename Match>
TConnection* FindFirst(const Items& items, Match match) {
  auto it = std::find_if(items.begin(), items.end(), [&](const auto& c) { return match(*c); });
  return it != items.end() ? it->get() : nullptr;
}

}  // namespace

TConnection* TConnections::FindByPLCI(uint32_t plci) const {
  return FindFirst(FItems, [&](const TConnection& c) { return c.PLCI() == plci; });
}

TConnection* TConnections::FindByNCCI(uint32_t ncci) const {
  return FindFirst(FItems, [&](const TConnection& c) { return c.NCCI == ncci; });
}

TConnection* TConnections::FindById(uint32_t id) const {
  return FindFirst(FItems, [&](const TConnection& c) { return c.Id == id; });
}

TConnection* TConnections::FindByOwner(const void* owner) const {
  return FindFirst(FItems, [&](const TConnection& c) { return c.Owner == owner; });
}
