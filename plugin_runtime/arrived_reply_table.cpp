/*
 * Keeps replies in a list by arrival, with a map from key to list node for lookup.
 */
#include "plugin_runtime/arrived_reply_table.h"

namespace vek {

// With capacity 2, storing a, b, a, c drops b and keeps a, c.
void ArrivedReplyTable::Store(const std::string& key, const PluginServiceProxyResponse& reply) {
  if (auto stored = byKey_.find(key); stored != byKey_.end()) {
    entries_.erase(stored->second);
    byKey_.erase(stored);
  }
  entries_.emplace_back(key, reply);
  byKey_.emplace(key, std::prev(entries_.end()));
  while (entries_.size() > capacity_) Erase(entries_.begin());
}

void ArrivedReplyTable::Erase(const_iterator entry) {
  // The key lives in the list node, so the map entry goes first.
  byKey_.erase(entry->first);
  entries_.erase(entry);
}

const PluginServiceProxyResponse* ArrivedReplyTable::Find(const std::string& key) const {
  auto stored = byKey_.find(key);
  return stored != byKey_.end() ? &stored->second->second : nullptr;
}

void ArrivedReplyTable::clear() {
  byKey_.clear();
  entries_.clear();
}

}  // namespace vek
