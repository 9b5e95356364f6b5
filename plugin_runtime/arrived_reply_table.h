// Service-proxy replies that arrived before (or without) a request under their key. A reply
// waits here for the request that is still being registered; a later reply under the same key
// replaces it. Replies that never find a request would otherwise pile up for the life of the
// module, so the table keeps the newest kMaxArrivedServiceProxyResponses and drops the oldest.
// Not synchronised: the module guards it with its service-proxy mutex.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "plugin_runtime/plugin_manager_types.h"

namespace vek {

inline constexpr size_t kMaxArrivedServiceProxyResponses = 4096;

class ArrivedReplyTable {
 public:
  using Entry = std::pair<std::string, PluginServiceProxyResponse>;
  using const_iterator = std::list<Entry>::const_iterator;

  explicit ArrivedReplyTable(size_t capacity = kMaxArrivedServiceProxyResponses)
      : capacity_(capacity) {}

  // Stores reply under key, replacing (and counting as new) a reply stored under it before.
  void Store(const std::string& key, const PluginServiceProxyResponse& reply);
  // Oldest first.
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  void Erase(const_iterator entry);
  const PluginServiceProxyResponse* Find(const std::string& key) const;
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear();

 private:
  size_t capacity_;
  std::list<Entry> entries_;
  std::unordered_map<std::string, std::list<Entry>::iterator> byKey_;
};

}  // namespace vek
