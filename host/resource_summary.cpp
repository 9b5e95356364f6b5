/*
 * Turns a JSON-like value into one short line for a reader. Summarize recognises the kind of
 * resource by the keys present, since it is given no path or type name, and hands larger ones to
 * Lobby, Matchmaking, ChampSelectSession or Trades; unknown maps fall through to Scalars. The
 * helpers read through Member, which stands in nil for a missing key, and join their parts with
 * Add. SummarizeValue applies the length limit at the end, so the helpers need not keep to it
 * exactly.
 */
#include "host/resource_summary.h"

#include <cstdio>
#include <vector>

#include "host/dev_value_json.h"

namespace vek {
namespace {

constexpr size_t kMaxSummary = 160;

// A missing key gives a reference to one shared nil that lives as long as the program, so callers
// can nest lookups without null checks. They also call AsString, AsArray and AsBool on the result
// directly, so these have to accept nil.
const DevValue& Member(const DevValue& value, const char* key) {
  static const DevValue kNil;
  const DevValue* member = value.Find(key);
  return member != nullptr ? *member : kNil;
}

bool Has(const DevValue& value, const char* key) {
  return value.Find(key) != nullptr;
}

// A scalar as it reads: texts without quotes, numbers as written.
std::string Text(const DevValue& value) {
  switch (value.kind()) {
    case DevValue::Kind::kString:
      return value.AsString();
    case DevValue::Kind::kFloat: {
      char number[32];
      // One decimal is kept: 12.34 reads "12.3", and a whole 5 stored as a float reads "5.0".
      snprintf(number, sizeof number, "%.1f", value.AsFloat());
      return number;
    }
    default:
      // Nil comes out as the JSON text "null", which is why callers compare with "null" to detect
      // a missing member.
      return DevValueToJson(value);
  }
}

std::string Count(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The separator goes in only between two non-empty parts, so callers may pass a part that turned
// out empty, as ChampSelectSession does with next.
void Add(std::string& summary, const std::string& part) {
  if (part.empty()) return;
  if (!summary.empty()) summary += ", ";
  summary += part;
}

// Counts every trade but details only those in a state other than AVAILABLE. With two trades, one
// AVAILABLE and one with id 3, cell 4 and state SENT, the text is "2 trades (trade 3 with cell 4
// SENT)".
std::string Trades(const DevValue::Array& trades) {
  std::string summary = Count(trades.size(), "trade", "trades");
  std::string offered;
  for (const DevValue& trade : trades) {
    const std::string state = Text(Member(trade, "state"));
    if (state == "AVAILABLE") continue;
    Add(offered, "trade " + Text(Member(trade, "id")) + " with cell " +
                     Text(Member(trade, "cellId")) + " " + state);
  }
  return offered.empty() ? summary : summary + " (" + offered + ")";
}

std::string Lobby(const DevValue& lobby) {
  std::string summary = "lobby";
  const std::string& id = Member(lobby, "invitationId").AsString();
  if (!id.empty()) summary += " " + id;
  summary += ": queue " + Text(Member(lobby, "queueId"));
  const DevValue::Array& members = Member(lobby, "members").AsArray();
  Add(summary, Count(members.size(), "member", "members"));
  for (const DevValue& member : members) {
    if (Member(member, "isOwner").AsBool()) Add(summary, "captain " + Text(Member(member, "id")));
  }
  const DevValue& preferences = Member(Member(lobby, "localMember"), "positionPreferences");
  const std::string first = Text(Member(preferences, "firstPreference"));
  const std::string second = Text(Member(preferences, "secondPreference"));
  // The first preference decides for both: if it is unset, the second is not shown either.
  if (!first.empty() && first != "null" && first != "UNSELECTED") {
    Add(summary, "my positions " + first + "/" + second);
  }
  const DevValue& removal = Member(lobby, "removalReason");
  // The kind is tested first, so a missing or null reason adds nothing.
  if (removal.kind() == DevValue::Kind::kString && removal.AsString() != "None") {
    Add(summary, "removed: " + removal.AsString());
  }
  return summary;
}

std::string Matchmaking(const DevValue& search) {
  std::string summary = "search " + Text(Member(search, "searchState"));
  const std::string queueId = Text(Member(search, "queueId"));
  // The comparison is on text, so an integer -1 and a missing id both drop the part.
  if (queueId != "-1" && queueId != "null") Add(summary, "queue " + queueId);
  if (Member(search, "isCurrentlyInQueue").AsBool()) {
    Add(summary, Text(Member(search, "timeInQueue")) + " s in queue");
  }
  const DevValue& readyCheck = Member(search, "readyCheck");
  const std::string readyState = Text(Member(readyCheck, "state"));
  // An absent check, an empty state and "Invalid" all mean there is nothing to show, and the
  // response and decliners are then skipped as well.
  if (!readyState.empty() && readyState != "Invalid" && readyState != "null") {
    std::string part = "ready check " + readyState;
    const std::string response = Text(Member(readyCheck, "playerResponse"));
    if (response != "None" && response != "null") part += " (I " + response + ")";
    const DevValue::Array& decliners = Member(readyCheck, "declinerIds").AsArray();
    if (!decliners.empty()) {
      // Decliners are separated by spaces because commas already divide the parts: ids 5 and 9
      // read "declined by 5 9".
      part += ", declined by";
      for (const DevValue& id : decliners) part += " " + Text(id);
    }
    Add(summary, part);
  }
  const DevValue& dodge = Member(search, "dodgeData");
  const std::string dodgeState = Text(Member(dodge, "state"));
  if (!dodgeState.empty() && dodgeState != "Invalid" && dodgeState != "null") {
    Add(summary, "dodge " + dodgeState + " by " + Text(Member(dodge, "dodgerId")));
  }
  const size_t errors = Member(search, "errors").AsArray().size();
  if (errors != 0) Add(summary, Count(errors, "error", "errors"));
  return summary;
}

std::string ChampSelectSession(const DevValue& session) {
  std::string summary = "phase " + Text(Member(Member(session, "timer"), "phase"));
  Add(summary, std::to_string(Member(session, "myTeam").AsArray().size()) + " vs " +
                   std::to_string(Member(session, "theirTeam").AsArray().size()));
  size_t total = 0;
  size_t completed = 0;
  std::string next;
  // Actions is an array of sets, each an array itself. The totals run across the sets, and next
  // keeps the first action not completed in that order: two done and then an open ban by cell 3
  // read "actions 2/3 done, next ban by cell 3".
  for (const DevValue& set : Member(session, "actions").AsArray()) {
    for (const DevValue& action : set.AsArray()) {
      ++total;
      if (Member(action, "completed").AsBool()) {
        ++completed;
      } else if (next.empty()) {
        next = "next " + Text(Member(action, "type")) + " by cell " +
               Text(Member(action, "actorCellId"));
      }
    }
  }
  Add(summary, "actions " + std::to_string(completed) + "/" + std::to_string(total) + " done");
  Add(summary, next);
  const DevValue& localCell = Member(session, "localPlayerCellId");
  for (const DevValue& player : Member(session, "myTeam").AsArray()) {
    if (!(Member(player, "cellId") == localCell)) continue;
    std::string mine = "me: champion " + Text(Member(player, "championId")) + ", skin " +
                       Text(Member(player, "selectedSkinId")) + ", spells " +
                       Text(Member(player, "spell1Id")) + "/" + Text(Member(player, "spell2Id")) +
                       ", ward skin " + Text(Member(player, "wardSkinId"));
    Add(summary, mine);
  }
  const DevValue::Array& trades = Member(session, "trades").AsArray();
  // Trades would say "0 trades" for an empty list, so it is left out here.
  if (!trades.empty()) Add(summary, Trades(trades));
  return summary;
}

std::string Scalars(const DevValue& map) {
  std::string summary;
  for (const auto& [key, member] : map.AsMap()) {
    // Checked before a member is added, so the text may pass the limit by one member; this spares
    // the work on large maps and leaves the exact cut to SummarizeValue.
    if (summary.size() > kMaxSummary) break;
    if (member.kind() == DevValue::Kind::kArray) {
      // Arrays appear as a count, while nested maps match neither branch and are left out.
      Add(summary, key + " " + Count(member.AsArray().size(), "item", "items"));
    } else if (member.kind() != DevValue::Kind::kMap) {
      Add(summary, key + " " + Text(member));
    }
  }
  return summary;
}

// The first matching test wins, so the order of the key checks matters when a map carries the keys
// of several. A new kind of resource belongs before the call to Scalars and needs keys that no
// earlier test accepts.
std::string Summarize(const DevValue& value) {
  switch (value.kind()) {
    case DevValue::Kind::kNil:
      return "";
    case DevValue::Kind::kArray: {
      const DevValue::Array& elements = value.AsArray();
      // The first element alone decides whether the array is a list of trades; an empty array
      // reads "0 items".
      if (!elements.empty() && Has(elements.front(), "cellId") && Has(elements.front(), "state")) {
        return Trades(elements);
      }
      return Count(elements.size(), "item", "items");
    }
    case DevValue::Kind::kMap:
      break;
    default:
      return Text(value);
  }
  if (Has(value, "members") && Has(value, "invitationId")) return Lobby(value);
  if (Has(value, "searchState")) return Matchmaking(value);
  if (Has(value, "myTeam") && Has(value, "timer")) return ChampSelectSession(value);
  if (Has(value, "phaseName") && Has(value, "counter")) {
    return "phase " + Text(Member(value, "phaseName")) + ", counter " +
           Text(Member(value, "counter"));
  }
  if (Has(value, "timeLeftInPhase") && Has(value, "phase")) {
    return "phase " + Text(Member(value, "phase")) + ", " +
           Text(Member(value, "timeLeftInPhaseInSec")) + " s left";
  }
  // The size test keeps a larger map that happens to hold championIds from being reduced to a
  // count; the skinIds test does the same.
  if (Has(value, "championIds") && value.AsMap().size() == 1) {
    return Count(Member(value, "championIds").AsArray().size(), "champion", "champions");
  }
  if (Has(value, "skinIds") && value.AsMap().size() == 1) {
    return Count(Member(value, "skinIds").AsArray().size(), "skin", "skins");
  }
  if (Has(value, "enabledFeatures")) {
    std::string summary = "features";
    for (const DevValue& feature : Member(value, "enabledFeatures").AsArray()) {
      summary += " " + Text(feature);
    }
    return summary;
  }
  if (Has(value, "price") && Has(value, "unlocked")) {
    std::string summary = "team boost: price " + Text(Member(value, "price"));
    Add(summary, Member(value, "unlocked").AsBool() ? "unlocked" : "locked");
    const std::string& by = Member(value, "summonerName").AsString();
    if (!by.empty()) Add(summary, "by " + by);
    return summary;
  }
  if (Has(value, "gameClient")) {
    return Member(Member(value, "gameClient"), "running").AsBool()
               ? "game launched, the game client runs"
               : "no game client runs";
  }
  if (Has(value, "connected") && Has(value, "summonerId")) {
    return "login " + Text(Member(value, "state")) + ", summoner " +
           Text(Member(value, "summonerId")) +
           (Member(value, "connected").AsBool() ? ", connected" : ", disconnected");
  }
  if (Has(value, "cellId") && Has(value, "state") && Has(value, "id")) {
    return "trade " + Text(Member(value, "id")) + " with cell " + Text(Member(value, "cellId")) +
           ": " + Text(Member(value, "state"));
  }
  return Scalars(value);
}

}  // namespace

std::string SummarizeValue(const DevValue& value) {
  std::string summary = Summarize(value);
  // The limit includes the dots: 200 bytes become 157 plus "...", 160 in all, while a summary of
  // exactly 160 stays whole.
  if (summary.size() > kMaxSummary) summary = summary.substr(0, kMaxSummary - 3) + "...";
  return summary;
}

}  // namespace vek
