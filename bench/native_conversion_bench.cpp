// JSON text to a native game-state record (about 20 KB, a champion select): through binding
// values and the declared type, against nlohmann::json's parse followed by get<T>() of a
// record of the same shape.
#include <benchmark/benchmark.h>

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
// Defined only when the header is found. The second half of the benchmarks, from the nlohmann
// records on, compiles under it; without it the three benchmarks that use binding values alone are
// still built.
#define VEK_BENCH_HAS_NLOHMANN 1
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_iterations.h"
#include "bench/bench_ratio.h"
#include "binding/binding_registry.h"
#include "binding/formats/json_reader.h"
#include "binding/native_conversion.h"
#include "binding/type_declaration.h"

namespace vek::bench {
namespace {

// Records of the game state's shape; Object stands for the untyped members.
template <typename Object>
struct Game {
  // Nested in the template, so Game<BindingProperty>::Slot and Game<nlohmann::json>::Slot are
  // unrelated types although their members match. The type identities and field declarations below
  // are written for the first, the from_json overloads for the second.
  struct Slot {
    int32_t slotId = -1;
    std::string summonerName;
    uint64_t summonerId = 0;
    std::vector<std::string> draftPositionPreferences;
    // Empty when the text lacks the member or holds null, a state that a plain string could not
    // tell apart from an empty preference.
    std::optional<std::string> excludedPositionPreference;
    bool showPositionExcluder = false;
    bool autoFillEligible = false;
    bool autoFillProtectedForStreaking = false;
    bool autoFillProtectedForPromos = false;
    bool autoFillProtectedForSoloing = false;
  };
  struct Transition {
    std::string backwardsTransitionReason;
    std::vector<int32_t> slotIds;
  };
  struct Ready {
    bool readyToMatchmake = false;
    // Starts out true, as does the next member, so a text that leaves both out reads as allowed
    // and covered, while readyToMatchmake falls back to false.
    bool premadeSizeAllowed = true;
    bool requiredPositionCoverageMet = true;
    std::vector<int32_t> allowablePremadeSizes;
  };
  struct Premade {
    int64_t timer = 0;
    std::string draftPremadeId;
    std::string premadeChatRoomId;
    int32_t captainSlotId = -1;
    bool showPositionSelector = false;
    bool showPositionExcluder = false;
    bool readyToMatchmake = false;
    std::vector<Slot> draftSlots;
    std::vector<std::string> playableDraftPositions;
    int32_t localPlayerSlotId = -1;
    // Held by value, so a Premade has a Transition even when the text names none; it then has an
    // empty reason and no slot ids.
    Transition backwardsToPremadeTransitionReason;
    bool autoFillEligible = false;
    bool autoFillProtectedForStreaking = false;
    bool autoFillProtectedForPromos = false;
    Ready readyState;
  };
  struct Matchmaking {
    int64_t estimatedMatchmakingTimeMillis = 0;
    int64_t timeInMatchmakingMillis = 0;
    std::string backwardsTransitionReason;
  };
  struct Inventory {
    // Keyed by string because the member names of a JSON object are text: {"103": 5} gives the key
    // "103" with the value 5, and the key is not parsed as a number.
    std::unordered_map<std::string, int32_t> lastSelectedSkinIdByChampionId;
    std::vector<int32_t> skinIds;
    std::vector<int32_t> spellIds;
    std::vector<int32_t> initialSpellIds;
    std::vector<int32_t> allChampionIds;
    std::vector<int32_t> disabledChampionIds;
  };
  struct AfkCheck {
    uint32_t maxAfkMillis = 0;
    // Signed, unlike maxAfkMillis above, so a remaining time below zero can still be held.
    int32_t remainingAfkMillis = 0;
    bool afkReady = false;
    Inventory inventoryDraft;
  };
  struct Cell {
    int32_t teamId = 0;
    int32_t cellId = 0;
    std::string summonerName;
    int32_t championPickIntent = 0;
    int32_t championId = 0;
    int32_t skinId = 0;
    std::string assignedPosition;
    int32_t spell1Id = 0;
    int32_t spell2Id = 0;
    uint64_t summonerId = 0;
  };
  struct Cells {
    std::vector<Cell> alliedTeam;
    std::vector<Cell> enemyTeam;
  };
  struct Trade {
    int32_t id = 0;
    int32_t cellId = 0;
    std::string state;
  };
  struct Reroll {
    bool allowRerolling = false;
    uint32_t rerollsRemaining = 0;
  };
  struct Boost {
    bool allowBattleBoost = false;
    int64_t activatorCellId = 0;
    bool battleBoostActivated = false;
    int64_t cost = 0;
    std::vector<int64_t> unlockedSkinIds;
  };
  struct ChampionSelect {
    std::string teamId;
    std::string teamChatRoomId;
    std::string subphase;
    // The elements stay in the library's own tree form, BindingProperty or nlohmann::json. This
    // member and the values of the next one are the only uses of Object in Game; the other members
    // have the same types in both instantiations.
    std::vector<Object> actionSetList;
    std::unordered_map<std::string, Object> ceremoniesByActionSetIndex;
    int32_t currentActionSetIndex = 0;
    Cells cells;
    int32_t localPlayerCellId = 0;
    int64_t currentTotalTimeMillis = 0;
    int64_t currentTimeRemainingMillis = 0;
    std::vector<Trade> trades;
    std::string pickIntentClearedReason;
    bool allowOptingOutOfBanning = false;
    bool allowSkinSelection = false;
    Reroll rerollState;
    Boost battleBoostState;
  };
  struct State {
    int32_t counter = 0;
    std::string phaseName;
    int32_t queueId = -1;
    // The four parts from here on are optional, so a part missing from the text is distinct from
    // one that is present with default members.
    std::optional<Premade> premadeState;
    std::optional<Matchmaking> matchmakingState;
    std::optional<AfkCheck> afkCheckState;
    std::optional<ChampionSelect> championSelectState;
  };
};

using G = Game<BindingProperty>;

}  // namespace
}  // namespace vek::bench

namespace vek {

// Identities of the benchmark's own records.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<bench::G::Slot> = 0xBE4C0001;
// The identities run from 0xBE4C0001 to 0xBE4C000E, one value for each record, in the order in
// which DeclareGameState declares them. A new record needs a value not yet used here.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<bench::G::Transition> = 0xBE4C0002;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<bench::G::Ready> = 0xBE4C0003;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<bench::G::Premade> = 0xBE4C0004;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<bench::G::Matchmaking> = 0xBE4C0005;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<bench::G::Inventory> = 0xBE4C0006;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<bench::G::AfkCheck> = 0xBE4C0007;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<bench::G::Cell> = 0xBE4C0008;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<bench::G::Cells> = 0xBE4C0009;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<bench::G::Trade> = 0xBE4C000A;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<bench::G::Reroll> = 0xBE4C000B;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<bench::G::Boost> = 0xBE4C000C;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<bench::G::ChampionSelect> = 0xBE4C000D;
// The fourteen specialisations stand ahead of DeclareGameState because C++ requires an explicit
// specialisation to be declared before the first use that would instantiate the general template.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<bench::G::State> = 0xBE4C000E;

namespace bench {
namespace {

// The game state's types, declared leaves first as the plugin declares its own.
void DeclareGameState(BindingRegistry& registry) {
  // Each Field pairs a member name in the text with a member pointer, which carries the C++ type.
  // The names are the ones from_json passes to Take for N::Slot, so both libraries look for the
  // same ten members; a change on one side alone would make them do different work.
  DeclareStructure<G::Slot>(registry, "Slot")
      .Field("slotId", &G::Slot::slotId)
      .Field("summonerName", &G::Slot::summonerName)
      .Field("summonerId", &G::Slot::summonerId)
      .Field("draftPositionPreferences", &G::Slot::draftPositionPreferences)
      .Field("excludedPositionPreference", &G::Slot::excludedPositionPreference)
      .Field("showPositionExcluder", &G::Slot::showPositionExcluder)
      .Field("autoFillEligible", &G::Slot::autoFillEligible)
      .Field("autoFillProtectedForStreaking", &G::Slot::autoFillProtectedForStreaking)
      .Field("autoFillProtectedForPromos", &G::Slot::autoFillProtectedForPromos)
      .Field("autoFillProtectedForSoloing", &G::Slot::autoFillProtectedForSoloing);
  DeclareStructure<G::Transition>(registry, "Transition")
      .Field("backwardsTransitionReason", &G::Transition::backwardsTransitionReason)
      .Field("slotIds", &G::Transition::slotIds);
  DeclareStructure<G::Ready>(registry, "Ready")
      .Field("readyToMatchmake", &G::Ready::readyToMatchmake)
      .Field("premadeSizeAllowed", &G::Ready::premadeSizeAllowed)
      .Field("requiredPositionCoverageMet", &G::Ready::requiredPositionCoverageMet)
      .Field("allowablePremadeSizes", &G::Ready::allowablePremadeSizes);
  // Builds on the three records above: Slot as the element of draftSlots, Transition and Ready as
  // members held by value.
  DeclareStructure<G::Premade>(registry, "Premade")
      .Field("timer", &G::Premade::timer)
      .Field("draftPremadeId", &G::Premade::draftPremadeId)
      .Field("premadeChatRoomId", &G::Premade::premadeChatRoomId)
      .Field("captainSlotId", &G::Premade::captainSlotId)
      .Field("showPositionSelector", &G::Premade::showPositionSelector)
      .Field("showPositionExcluder", &G::Premade::showPositionExcluder)
      .Field("readyToMatchmake", &G::Premade::readyToMatchmake)
      .Field("draftSlots", &G::Premade::draftSlots)
      .Field("playableDraftPositions", &G::Premade::playableDraftPositions)
      .Field("localPlayerSlotId", &G::Premade::localPlayerSlotId)
      .Field("backwardsToPremadeTransitionReason", &G::Premade::backwardsToPremadeTransitionReason)
      .Field("autoFillEligible", &G::Premade::autoFillEligible)
      .Field("autoFillProtectedForStreaking", &G::Premade::autoFillProtectedForStreaking)
      .Field("autoFillProtectedForPromos", &G::Premade::autoFillProtectedForPromos)
      .Field("readyState", &G::Premade::readyState);
  DeclareStructure<G::Matchmaking>(registry, "Matchmaking")
      .Field("estimatedMatchmakingTimeMillis", &G::Matchmaking::estimatedMatchmakingTimeMillis)
      .Field("timeInMatchmakingMillis", &G::Matchmaking::timeInMatchmakingMillis)
      .Field("backwardsTransitionReason", &G::Matchmaking::backwardsTransitionReason);
  // Declared ahead of AfkCheck, which holds an Inventory by value.
  DeclareStructure<G::Inventory>(registry, "Inventory")
      .Field("lastSelectedSkinIdByChampionId", &G::Inventory::lastSelectedSkinIdByChampionId)
      .Field("skinIds", &G::Inventory::skinIds)
      .Field("spellIds", &G::Inventory::spellIds)
      .Field("initialSpellIds", &G::Inventory::initialSpellIds)
      .Field("allChampionIds", &G::Inventory::allChampionIds)
      .Field("disabledChampionIds", &G::Inventory::disabledChampionIds);
  DeclareStructure<G::AfkCheck>(registry, "AfkCheck")
      .Field("maxAfkMillis", &G::AfkCheck::maxAfkMillis)
      .Field("remainingAfkMillis", &G::AfkCheck::remainingAfkMillis)
      .Field("afkReady", &G::AfkCheck::afkReady)
      .Field("inventoryDraft", &G::AfkCheck::inventoryDraft);
  DeclareStructure<G::Cell>(registry, "Cell")
      .Field("teamId", &G::Cell::teamId)
      .Field("cellId", &G::Cell::cellId)
      .Field("summonerName", &G::Cell::summonerName)
      .Field("championPickIntent", &G::Cell::championPickIntent)
      .Field("championId", &G::Cell::championId)
      .Field("skinId", &G::Cell::skinId)
      .Field("assignedPosition", &G::Cell::assignedPosition)
      .Field("spell1Id", &G::Cell::spell1Id)
      .Field("spell2Id", &G::Cell::spell2Id)
      .Field("summonerId", &G::Cell::summonerId);
  // Both teams are vectors of Cell, the record declared just before.
  DeclareStructure<G::Cells>(registry, "Cells")
      .Field("alliedTeam", &G::Cells::alliedTeam)
      .Field("enemyTeam", &G::Cells::enemyTeam);
  DeclareStructure<G::Trade>(registry, "Trade")
      .Field("id", &G::Trade::id)
      .Field("cellId", &G::Trade::cellId)
      .Field("state", &G::Trade::state);
  DeclareStructure<G::Reroll>(registry, "Reroll")
      .Field("allowRerolling", &G::Reroll::allowRerolling)
      .Field("rerollsRemaining", &G::Reroll::rerollsRemaining);
  DeclareStructure<G::Boost>(registry, "Boost")
      .Field("allowBattleBoost", &G::Boost::allowBattleBoost)
      .Field("activatorCellId", &G::Boost::activatorCellId)
      .Field("battleBoostActivated", &G::Boost::battleBoostActivated)
      .Field("cost", &G::Boost::cost)
      .Field("unlockedSkinIds", &G::Boost::unlockedSkinIds);
  // Draws on Cells, Trade, Reroll and Boost, declared above. actionSetList and
  // ceremoniesByActionSetIndex hold BindingProperty values, so no record stands behind them.
  DeclareStructure<G::ChampionSelect>(registry, "ChampionSelect")
      .Field("teamId", &G::ChampionSelect::teamId)
      .Field("teamChatRoomId", &G::ChampionSelect::teamChatRoomId)
      .Field("subphase", &G::ChampionSelect::subphase)
      .Field("actionSetList", &G::ChampionSelect::actionSetList)
      .Field("ceremoniesByActionSetIndex", &G::ChampionSelect::ceremoniesByActionSetIndex)
      .Field("currentActionSetIndex", &G::ChampionSelect::currentActionSetIndex)
      .Field("cells", &G::ChampionSelect::cells)
      .Field("localPlayerCellId", &G::ChampionSelect::localPlayerCellId)
      .Field("currentTotalTimeMillis", &G::ChampionSelect::currentTotalTimeMillis)
      .Field("currentTimeRemainingMillis", &G::ChampionSelect::currentTimeRemainingMillis)
      .Field("trades", &G::ChampionSelect::trades)
      .Field("pickIntentClearedReason", &G::ChampionSelect::pickIntentClearedReason)
      .Field("allowOptingOutOfBanning", &G::ChampionSelect::allowOptingOutOfBanning)
      .Field("allowSkinSelection", &G::ChampionSelect::allowSkinSelection)
      .Field("rerollState", &G::ChampionSelect::rerollState)
      .Field("battleBoostState", &G::ChampionSelect::battleBoostState);
  // The root of the tree and the type the benchmarks convert to and from. Its last four members
  // wrap Premade, Matchmaking, AfkCheck and ChampionSelect in optionals, so those come earlier.
  DeclareStructure<G::State>(registry, "State")
      .Field("counter", &G::State::counter)
      .Field("phaseName", &G::State::phaseName)
      .Field("queueId", &G::State::queueId)
      .Field("premadeState", &G::State::premadeState)
      .Field("matchmakingState", &G::State::matchmakingState)
      .Field("afkCheckState", &G::State::afkCheckState)
      .Field("championSelectState", &G::State::championSelectState);
}

// The file is read on the first call and the string lives until the program ends, so the reference
// stays valid. The benchmarks call this before their timed loops, which keeps the file access out
// of the measurement.
const std::string& GameStateText() {
  static const std::string text = ReadBenchData("champ_select_game_state.json");
  return text;
}

// Times the whole path from text to record. The registry and its declarations are made once before
// the loop and are not measured; the binding value and the record are created and destroyed inside
// it, so their allocation and release count.
void NativeConversion_JsonToRecord(benchmark::State& state) {
  BindingRegistry registry;
  // Initialise comes before DeclareGameState in each benchmark that owns a registry; keep that
  // order when adding another.
  registry.Initialise();
  DeclareGameState(registry);
  const std::string& text = GameStateText();
  for (auto _ : state) {
    BindingResult value = JsonToProperty(text);
    G::State record;
    // The parse is tested first, so a failed one short-circuits and its value is not handed to the
    // conversion.
    if (!value.Ok() || !FromBindingProperty(&registry, record, value)) {
      // SkipWithError marks the run as failed but returns normally, so the break is what ends the
      // loop.
      state.SkipWithError("conversion failed");
      break;
    }
    // Makes the record count as used; otherwise the compiler could drop work whose result nobody
    // reads.
    benchmark::DoNotOptimize(record);
  }
  // The rate is counted in input text, not in record size: 1,000 iterations over 20,000 bytes
  // report 20,000,000 bytes. NativeConversion_NlohmannParseAndGet counts the same way, so the two
  // rates can be compared directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(NativeConversion_JsonToRecord)->Apply(bench::IterationsFromEnvironment);

// The conversion alone, from a value read once.
void NativeConversion_ValueToRecord(benchmark::State& state) {
  BindingRegistry registry;
  registry.Initialise();
  DeclareGameState(registry);
  // Parsed ahead of the loop and const, so the iterations convert the same tree and no parsing
  // time is included.
  const BindingResult value = JsonToProperty(GameStateText());
  for (auto _ : state) {
    // A new record each time. One kept across iterations would hold on to its vector and string
    // capacity, and later conversions would look cheaper than the first.
    G::State record;
    if (!FromBindingProperty(&registry, record, value)) {
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(NativeConversion_ValueToRecord);

// The way back: the record to a binding value.
void NativeConversion_RecordToValue(benchmark::State& state) {
  BindingRegistry registry;
  registry.Initialise();
  DeclareGameState(registry);
  const BindingResult value = JsonToProperty(GameStateText());
  // Filled once before the loop and only read inside it, so the timed part is the building of the
  // binding value alone.
  G::State record;
  FromBindingProperty(&registry, record, value);
  for (auto _ : state) {
    // Declared inside the loop so that each iteration starts from an unused value and also pays
    // for its destruction.
    BindingProperty out;
    if (!ToBindingProperty(&registry, out, record)) {
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(NativeConversion_RecordToValue);

}  // namespace
}  // namespace bench
}  // namespace vek

#ifdef VEK_BENCH_HAS_NLOHMANN
namespace vek::bench {
namespace {

using N = Game<nlohmann::json>;

// Members missing from the text or null keep their defaults, as in the declared conversion.
template <typename T>
void Take(const nlohmann::json& object, const char* name, T& member) {
  // For JSON that is not an object, find returns end(), so the member keeps its default there too.
  // With slotId as the example, a missing or null value leaves -1, 3 stores 3, and the text "3"
  // makes get_to throw a type error.
  const auto position = object.find(name);
  // The end() test has to come first, because is_null() dereferences the iterator.
  if (position == object.end() || position->is_null()) return;
  position->get_to(member);
}

// Overload resolution prefers this template for optional members, being the more specialised of
// the two. It converts to T and then fills the optional, so nlohmann::json needs no conversion for
// std::optional itself.
template <typename T>
void Take(const nlohmann::json& object, const char* name, std::optional<T>& member) {
  const auto position = object.find(name);
  if (position == object.end() || position->is_null()) return;
  // For a record type, get<T>() default-constructs a T and calls its from_json, so members missing
  // from the nested object start from their in-class defaults.
  member.emplace(position->template get<T>());
}

// nlohmann::json finds these by argument-dependent lookup in the records' namespace.
void from_json(const nlohmann::json& j, N::Slot& v) {
  // Same names and order as DeclareStructure<G::Slot>; keep the two lists in step. Of these
  // members only excludedPositionPreference goes through the optional overload.
  Take(j, "slotId", v.slotId);
  Take(j, "summonerName", v.summonerName);
  Take(j, "summonerId", v.summonerId);
  Take(j, "draftPositionPreferences", v.draftPositionPreferences);
  Take(j, "excludedPositionPreference", v.excludedPositionPreference);
  Take(j, "showPositionExcluder", v.showPositionExcluder);
  Take(j, "autoFillEligible", v.autoFillEligible);
  Take(j, "autoFillProtectedForStreaking", v.autoFillProtectedForStreaking);
  Take(j, "autoFillProtectedForPromos", v.autoFillProtectedForPromos);
  Take(j, "autoFillProtectedForSoloing", v.autoFillProtectedForSoloing);
}
void from_json(const nlohmann::json& j, N::Transition& v) {
  Take(j, "backwardsTransitionReason", v.backwardsTransitionReason);
  Take(j, "slotIds", v.slotIds);
}
void from_json(const nlohmann::json& j, N::Ready& v) {
  Take(j, "readyToMatchmake", v.readyToMatchmake);
  // If absent, this and the next member stay true, the defaults set in Ready.
  Take(j, "premadeSizeAllowed", v.premadeSizeAllowed);
  Take(j, "requiredPositionCoverageMet", v.requiredPositionCoverageMet);
  Take(j, "allowablePremadeSizes", v.allowablePremadeSizes);
}
void from_json(const nlohmann::json& j, N::Premade& v) {
  Take(j, "timer", v.timer);
  Take(j, "draftPremadeId", v.draftPremadeId);
  Take(j, "premadeChatRoomId", v.premadeChatRoomId);
  Take(j, "captainSlotId", v.captainSlotId);
  Take(j, "showPositionSelector", v.showPositionSelector);
  Take(j, "showPositionExcluder", v.showPositionExcluder);
  Take(j, "readyToMatchmake", v.readyToMatchmake);
  // get_to on the vector calls from_json for N::Slot once per array element. The overloads stand
  // leaves first, so those for Slot, Transition and Ready are already declared here.
  Take(j, "draftSlots", v.draftSlots);
  Take(j, "playableDraftPositions", v.playableDraftPositions);
  Take(j, "localPlayerSlotId", v.localPlayerSlotId);
  Take(j, "backwardsToPremadeTransitionReason", v.backwardsToPremadeTransitionReason);
  Take(j, "autoFillEligible", v.autoFillEligible);
  Take(j, "autoFillProtectedForStreaking", v.autoFillProtectedForStreaking);
  Take(j, "autoFillProtectedForPromos", v.autoFillProtectedForPromos);
  Take(j, "readyState", v.readyState);
}
void from_json(const nlohmann::json& j, N::Matchmaking& v) {
  Take(j, "estimatedMatchmakingTimeMillis", v.estimatedMatchmakingTimeMillis);
  Take(j, "timeInMatchmakingMillis", v.timeInMatchmakingMillis);
  Take(j, "backwardsTransitionReason", v.backwardsTransitionReason);
}
void from_json(const nlohmann::json& j, N::Inventory& v) {
  // The JSON object becomes the map directly, one entry per member, because the key type is
  // std::string.
  Take(j, "lastSelectedSkinIdByChampionId", v.lastSelectedSkinIdByChampionId);
  Take(j, "skinIds", v.skinIds);
  Take(j, "spellIds", v.spellIds);
  Take(j, "initialSpellIds", v.initialSpellIds);
  Take(j, "allChampionIds", v.allChampionIds);
  Take(j, "disabledChampionIds", v.disabledChampionIds);
}
void from_json(const nlohmann::json& j, N::AfkCheck& v) {
  Take(j, "maxAfkMillis", v.maxAfkMillis);
  Take(j, "remainingAfkMillis", v.remainingAfkMillis);
  Take(j, "afkReady", v.afkReady);
  // Recurses into from_json for N::Inventory; when the member is missing the five vectors and the
  // map stay empty.
  Take(j, "inventoryDraft", v.inventoryDraft);
}
void from_json(const nlohmann::json& j, N::Cell& v) {
  Take(j, "teamId", v.teamId);
  Take(j, "cellId", v.cellId);
  Take(j, "summonerName", v.summonerName);
  Take(j, "championPickIntent", v.championPickIntent);
  Take(j, "championId", v.championId);
  Take(j, "skinId", v.skinId);
  Take(j, "assignedPosition", v.assignedPosition);
  Take(j, "spell1Id", v.spell1Id);
  Take(j, "spell2Id", v.spell2Id);
  Take(j, "summonerId", v.summonerId);
}
void from_json(const nlohmann::json& j, N::Cells& v) {
  // Each array element passes through from_json for N::Cell, and a missing team leaves an empty
  // vector.
  Take(j, "alliedTeam", v.alliedTeam);
  Take(j, "enemyTeam", v.enemyTeam);
}
void from_json(const nlohmann::json& j, N::Trade& v) {
  Take(j, "id", v.id);
  Take(j, "cellId", v.cellId);
  Take(j, "state", v.state);
}
void from_json(const nlohmann::json& j, N::Reroll& v) {
  Take(j, "allowRerolling", v.allowRerolling);
  Take(j, "rerollsRemaining", v.rerollsRemaining);
}
void from_json(const nlohmann::json& j, N::Boost& v) {
  Take(j, "allowBattleBoost", v.allowBattleBoost);
  Take(j, "activatorCellId", v.activatorCellId);
  Take(j, "battleBoostActivated", v.battleBoostActivated);
  Take(j, "cost", v.cost);
  Take(j, "unlockedSkinIds", v.unlockedSkinIds);
}
void from_json(const nlohmann::json& j, N::ChampionSelect& v) {
  Take(j, "teamId", v.teamId);
  Take(j, "teamChatRoomId", v.teamChatRoomId);
  Take(j, "subphase", v.subphase);
  // The elements are nlohmann::json themselves, so this copies whole subtrees out of the const
  // document, as does the next line for the map's values.
  Take(j, "actionSetList", v.actionSetList);
  Take(j, "ceremoniesByActionSetIndex", v.ceremoniesByActionSetIndex);
  Take(j, "currentActionSetIndex", v.currentActionSetIndex);
  Take(j, "cells", v.cells);
  Take(j, "localPlayerCellId", v.localPlayerCellId);
  Take(j, "currentTotalTimeMillis", v.currentTotalTimeMillis);
  Take(j, "currentTimeRemainingMillis", v.currentTimeRemainingMillis);
  Take(j, "trades", v.trades);
  Take(j, "pickIntentClearedReason", v.pickIntentClearedReason);
  Take(j, "allowOptingOutOfBanning", v.allowOptingOutOfBanning);
  Take(j, "allowSkinSelection", v.allowSkinSelection);
  Take(j, "rerollState", v.rerollState);
  Take(j, "battleBoostState", v.battleBoostState);
}
// The root overload, reached from document.get<N::State>(). A part that is present leads to
// get<T>() of its record and so down the tree; a null or missing one leaves its optional empty and
// costs just the lookup.
void from_json(const nlohmann::json& j, N::State& v) {
  Take(j, "counter", v.counter);
  Take(j, "phaseName", v.phaseName);
  Take(j, "queueId", v.queueId);
  Take(j, "premadeState", v.premadeState);
  Take(j, "matchmakingState", v.matchmakingState);
  Take(j, "afkCheckState", v.afkCheckState);
  Take(j, "championSelectState", v.championSelectState);
}

// The counterpart of NativeConversion_JsonToRecord: parse, conversion and the release of both
// results lie inside the loop. Failures need no test here, since parse and get report them by
// throwing.
void NativeConversion_NlohmannParseAndGet(benchmark::State& state) {
  const std::string& text = GameStateText();
  for (auto _ : state) {
    const nlohmann::json document = nlohmann::json::parse(text);
    N::State record = document.get<N::State>();
    benchmark::DoNotOptimize(record);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(NativeConversion_NlohmannParseAndGet)->Apply(bench::IterationsFromEnvironment);

// get<T>() alone, from a document parsed once: the twin of NativeConversion_ValueToRecord.
void NativeConversion_NlohmannGetOnly(benchmark::State& state) {
  // Stays alive and unchanged across the loop, so the timed part is the conversion and the
  // record's lifetime.
  const nlohmann::json document = nlohmann::json::parse(GameStateText());
  for (auto _ : state) {
    N::State record = document.get<N::State>();
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(NativeConversion_NlohmannGetOnly);

// Both in step; ours_per_peer is the time of ours over nlohmann's.
void NativeConversion_RatioToNlohmann(benchmark::State& state) {
  // Registry and text are prepared before MeasureRatio is called, so neither side's lambda
  // contains any setup.
  BindingRegistry registry;
  registry.Initialise();
  DeclareGameState(registry);
  const std::string& text = GameStateText();
  bench::MeasureRatio(
      state,
      [&] {
        // The same steps as in NativeConversion_JsonToRecord. The value and the record are local
        // to the lambda, so their destruction belongs to our side's work, as it does for the peer
        // below.
        BindingResult value = JsonToProperty(text);
        G::State record;
        // Passing the returned flag as well as the record keeps both results of the conversion
        // from being optimised away.
        benchmark::DoNotOptimize(FromBindingProperty(&registry, record, value));
        benchmark::DoNotOptimize(record);
      },
      [&] {
        // Mirrors our side step for step: text to tree, tree to record, then both released on
        // return.
        const nlohmann::json document = nlohmann::json::parse(text);
        N::State record = document.get<N::State>();
        benchmark::DoNotOptimize(record);
      });
}
// A fixed count, so the library does not choose one from the running time, and the environment
// setting used by the two full-path benchmarks does not apply.
BENCHMARK(NativeConversion_RatioToNlohmann)->Iterations(1000);

}  // namespace
}  // namespace vek::bench
#endif
