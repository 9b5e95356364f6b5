#include "binding/formats/yaml_reader.h"

#include <yaml.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binding/formats/binding_tree_builder.h"
#include "binding/formats/reader_element_cap.h"
#include "binding/native_conversion.h"
#include "format_log/format.h"

namespace vek {

namespace {

constexpr char kMultiDocument[] = "Multi-document YAML is not supported.";
constexpr char kDuplicateAnchor[] = "Duplicate occurrence of anchor \"%1\". At line: %2 col: %3";
constexpr char kInvalidKey[] =
    "Invalid mapping key. Only string scalar keys are allowed. At line: %1 col: %2";
constexpr char kUnexpectedSequence[] = "Unexpected start of sequence. At line: %1 col: %2";
constexpr char kUnexpectedMapping[] = "Unexpected start of mapping. At line: %1 col: %2";
constexpr char kCyclicAlias[] =
    "Cannot deserialize cyclic aliases. Alias \"%1\". At line: %2 col: %3";
constexpr char kUndefinedAlias[] = "Undefined alias encountered: \"%1\". At line: %2 col: %3";
constexpr char kParserError[] = "YAML parser error: %1. At line: %2 col: %3";
constexpr char kUnsupportedTag[] = "Unsupported YAML tag '%1'.";
constexpr char kInvalidBool[] = "Invalid boolean value '%1'. At line: %2 col: %3";
constexpr char kTooDeep[] = "Nesting deeper than 1000 levels. At line: %1 col: %2";
constexpr char kFlowTooDeep[] = "Nesting deeper than 32 levels. At line: %1 col: %2";
constexpr char kAliasExpansion[] =
    "YAML alias expansion exceeds 100000 values. At line: %1 col: %2";
static_assert(kMaxNestingDepth == 1000 && kMaxYamlFlowDepth == 32 &&
                  kMaxYamlAliasValues == 100000,
              "the messages name the bounds");
constexpr char kTooManyElements[] = "More than %1 elements in one sequence. At line: %2 col: %3";

constexpr char kStrTag[] = "tag:yaml.org,2002:str";
constexpr char kIntTag[] = "tag:yaml.org,2002:int";
constexpr char kFloatTag[] = "tag:yaml.org,2002:float";
constexpr char kBoolTag[] = "tag:yaml.org,2002:bool";
// The field name under which tagged numbers are converted.
constexpr char kFieldName[] = "yaml";

constexpr std::string_view kNullWords[] = {"", "~", "null", "Null", "NULL"};
constexpr const char* kTrueWords[] = {"true", "True", "TRUE", "y",  "Y", "yes",
                                      "Yes",  "YES",  "on",   "On", "ON"};
constexpr const char* kFalseWords[] = {"false", "False", "FALSE", "n",   "N",  "no",
                                       "No",    "NO",    "off",   "Off", "OFF"};

bool IsNullWord(std::string_view text) {
  for (std::string_view word : kNullWords) {
    if (text == word) return true;
  }
  return false;
}

// A text with a NUL inside is none of the words (the words are compared as C texts).
bool HasInnerNul(const char* text, uint32_t length) {
  return std::memchr(text, '\0', length) != nullptr;
}

// An untagged plain scalar that strtod reads whole is a number: integral values within the
// 64-bit ranges become integers, every other number (beyond those ranges, fractional, NaN,
// negative infinity) a float. Positive infinity is not a number here.
bool TypeNumber(BindingProperty& target, const char* text, uint32_t length) {
  if (length == 0) return false;
  const std::string terminated(text, length);  // strtod must stop inside the text
  char* end = nullptr;
  const double number = std::strtod(terminated.c_str(), &end);
  if (end != terminated.c_str() + length) return false;
  if (number == std::numeric_limits<double>::infinity()) return false;
  double whole = 0;
  if (std::isnan(number) || std::modf(number, &whole) != 0.0) {
    target.SetFloat(number);
    return true;
  }
  // -2^63 and 2^64 are exact doubles; minus zero is not below 0 and becomes unsigned.
  if (number < 0) {
    if (number >= -9223372036854775808.0) {
      target.SetSigned(static_cast<int64_t>(number));
    } else {
      target.SetFloat(number);
    }
  } else if (number < 18446744073709551616.0) {
    target.SetUnsigned(static_cast<uint64_t>(number));
  } else {
    target.SetFloat(number);
  }
  return true;
}

uint32_t LineOf(const yaml_mark_t& mark) {
  return static_cast<uint32_t>(mark.line + 1);
}
uint32_t ColumnOf(const yaml_mark_t& mark) {
  return static_cast<uint32_t>(mark.column + 1);
}

// Releases the current event (when there is one) and parses the next. False when libyaml
// reports an error; there is no current event then.
bool YamlNextEvent(yaml_parser_t& parser, yaml_event_t& event, bool& haveEvent) {
  if (haveEvent) yaml_event_delete(&event);
  haveEvent = false;
  if (yaml_parser_parse(&parser, &event) == 0) return false;
  haveEvent = true;
  return true;
}

class YamlReader {
 public:
  YamlReader(BindingResult& result, std::string_view text, uint32_t elementCap);
  ~YamlReader();
  YamlReader(const YamlReader&) = delete;
  YamlReader& operator=(const YamlReader&) = delete;

  void Run();

 private:
  enum StepKind : uint32_t { kElementStep = 0, kMemberStep = 1, kRootStep = 2 };

  // One step from a node to one of its children. Steps live in a pool in which each names its
  // parent step, so an anchor keeps its node's path as one step index, shared with the paths of
  // other anchors, instead of a copy of every key on the way.
  struct PathStep {
    uint32_t kind;
    uint32_t index;   // element steps
    uint32_t parent;  // the enclosing node's step; the root step has none
    std::string key;  // member steps
    bool kept;        // an anchor's path runs through this step
  };

  struct Anchor {
    bool onKey;
    bool open;            // its node is still being built
    uint32_t step;        // a node's anchor: the node's step
    std::string keyText;  // a key's anchor: the key
    // The node's nearest ancestor-or-self that is a member or the root, as last found, and its
    // step. Appends move elements but never members, so only the elements below it are looked
    // up again while the generation holds.
    const BindingProperty* base;
    uint32_t baseStep;
    uint64_t generation;
  };

  struct Frame {
    BindingProperty* target;
    Anchor* anchor;     // null when the node has none
    bool flow = false;  // the node is a flow collection
  };

  void StartDocument();
  void HandleEvent();
  void HandleScalar(BindingProperty& node, bool keyDue);
  void HandleCollectionStart(BindingProperty& node, bool keyDue, bool mapping);
  void HandleAlias(BindingProperty& node, bool keyDue);
  void HandleParserError();

  void PushFrame(BindingProperty& target, uint32_t kind, uint32_t index, std::string&& key);
  void PopFrame();
  // Records an anchor on the current node, or fails on a duplicate; false once failed.
  bool RecordNodeAnchor(const char* anchor);
  bool RecordKeyAnchor(const char* anchor, const std::string& keyText);
  bool IsDuplicate(const char* anchor);
  const BindingProperty& NodeOf(Anchor& anchor);

  uint32_t Line() const { return LineOf(event_.start_mark); }
  uint32_t Column() const { return ColumnOf(event_.start_mark); }

  const std::string_view text_;
  const uint32_t elementCap_;
  yaml_parser_t parser_;
  bool parserReady_ = false;
  yaml_event_t event_;
  bool haveEvent_ = false;
  BindingResult& result_;
  BindingTreeBuilder builder_;  // in place: aliases look nodes up while the tree is read
  std::vector<Frame> frames_;
  uint32_t flowDepth_ = 0;  // open flow collections
  std::vector<PathStep> steps_;  // the pool; the current path is its prefix chain
  std::vector<uint32_t> path_;   // the step of each frame
  std::unordered_map<std::string, Anchor> anchors_;
  std::string pendingKey_;  // the innermost mapping's key; empty when a key is due
  uint32_t aliasValues_ = 0;
  // Changes after every write over a member that already held a value (a repeated key): the
  // write may have freed nodes that anchors found before. Nothing else frees or moves a
  // member, so a base found under the current generation is the one a walk would find.
  uint64_t generation_ = 1;
  std::vector<uint32_t> indices_;  // scratch of NodeOf
};

YamlReader::YamlReader(BindingResult& result, std::string_view text, uint32_t elementCap)
    : text_(text),
      elementCap_(elementCap),
      result_(result),
      builder_(result, {.elementCap = elementCap,
                        .inputSize = text.size(),
                        .placement = BindingTreeBuilder::Placement::kInPlace}) {
  std::memset(&parser_, 0, sizeof parser_);
  std::memset(&event_, 0, sizeof event_);
  parserReady_ = yaml_parser_initialize(&parser_) != 0;
  StartDocument();
}

YamlReader::~YamlReader() {
  if (haveEvent_) yaml_event_delete(&event_);
  if (parserReady_) yaml_parser_delete(&parser_);
}

void YamlReader::StartDocument() {
  builder_.Finish();
  frames_.clear();
  flowDepth_ = 0;
  steps_.clear();
  path_.clear();
  anchors_.clear();
  pendingKey_.clear();
  aliasValues_ = 0;
  frames_.push_back(Frame{&result_, nullptr});
  steps_.push_back(PathStep{kRootStep, 0, 0, {}, false});
  path_.push_back(0);
}

void YamlReader::Run() {
  if (!parserReady_) {
    HandleParserError();
    return;
  }
  yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text_.data()),
                               text_.size());
  bool parsed = YamlNextEvent(parser_, event_, haveEvent_);
  while (parsed && result_.Ok() && event_.type != YAML_STREAM_END_EVENT) {
    HandleEvent();
    parsed = YamlNextEvent(parser_, event_, haveEvent_);
  }
  if (result_.Ok() && parser_.error != YAML_NO_ERROR) HandleParserError();
}

void YamlReader::HandleParserError() {
  const char* problem = parser_.problem;
  if (problem == nullptr) problem = parser_.error == YAML_MEMORY_ERROR ? "out of memory" : "";
  YamlSetError(result_, kParserError, problem, LineOf(parser_.problem_mark),
               ColumnOf(parser_.problem_mark));
}

void YamlReader::HandleEvent() {
  switch (event_.type) {
    case YAML_DOCUMENT_START_EVENT:
      if (!result_.IsEmpty()) {
        result_.SetError(kMultiDocument);
        return;
      }
      StartDocument();
      return;
    case YAML_SCALAR_EVENT:
    case YAML_SEQUENCE_START_EVENT:
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_START_EVENT:
    case YAML_MAPPING_END_EVENT:
    case YAML_ALIAS_EVENT:
      break;
    default:  // stream start, document end
      return;
  }
  if (frames_.empty()) return;  // a document holds one node; libyaml sends nothing after it

  // Find the node the event fills: a new element, the member of the pending key, or (when a
  // key is due) the mapping itself.
  BindingProperty& top = *frames_.back().target;
  bool keyDue = false;
  bool overwrites = false;  // the event writes over a member that already holds a value
  if (top.Kind() == BindingPropertyKind::Collection && event_.type != YAML_SEQUENCE_END_EVENT) {
    const uint32_t index = top.Size();
    if (index == elementCap_) {
      result_.SetError(Format(kTooManyElements, elementCap_, Line(), Column()));
      return;
    }
    PushFrame(builder_.Place(), kElementStep, index, {});
  } else if (top.Kind() == BindingPropertyKind::Structure) {
    if (!pendingKey_.empty()) {
      builder_.Key(pendingKey_);
      BindingProperty& member = builder_.Place();
      if (event_.type == YAML_MAPPING_END_EVENT) {
        // A key left without a value (one read after a key with the empty text) ends as an
        // empty member, and the key stays inside its own mapping.
        pendingKey_.clear();
      } else {
        overwrites = !member.IsEmpty();
        PushFrame(member, kMemberStep, 0, std::move(pendingKey_));
        pendingKey_.clear();
      }
    } else if (event_.type != YAML_MAPPING_END_EVENT) {
      keyDue = true;
    }
  }
  BindingProperty& node = *frames_.back().target;

  switch (event_.type) {
    case YAML_SCALAR_EVENT:
      HandleScalar(node, keyDue);
      break;
    case YAML_SEQUENCE_START_EVENT:
      HandleCollectionStart(node, keyDue, false);
      break;
    case YAML_MAPPING_START_EVENT:
      HandleCollectionStart(node, keyDue, true);
      break;
    case YAML_ALIAS_EVENT:
      HandleAlias(node, keyDue);
      break;
    default:  // sequence and mapping end
      if (event_.type == YAML_MAPPING_END_EVENT) {
        builder_.EndStructure();
      } else {
        builder_.EndCollection();  // in place: the cap was checked element by element
      }
      PopFrame();
      return;
  }
  // Only once the write is done: an alias over the member looks its source up first, and the
  // nodes it finds below the member are freed by the copy.
  if (overwrites) ++generation_;
}

void YamlReader::HandleScalar(BindingProperty& node, bool keyDue) {
  const auto& scalar = event_.data.scalar;
  const char* tag = reinterpret_cast<const char*>(scalar.tag);
  const char* value = reinterpret_cast<const char*>(scalar.value);
  const char* anchor = reinterpret_cast<const char*>(scalar.anchor);
  if (keyDue) {
    if (tag != nullptr && std::strcmp(tag, kStrTag) != 0) {
      YamlSetError(result_, kInvalidKey, Line(), Column());
      return;
    }
    // A key's anchor marks no frame; an alias of it gives the key's text.
    pendingKey_.assign(value, scalar.length);
    if (anchor != nullptr) RecordKeyAnchor(anchor, pendingKey_);
    return;
  }
  const bool quoted = scalar.style == YAML_SINGLE_QUOTED_SCALAR_STYLE ||
                      scalar.style == YAML_DOUBLE_QUOTED_SCALAR_STYLE;
  YamlScalarToProperty(result_, node, tag, value, static_cast<uint32_t>(scalar.length), quoted,
                       Line(), Column());
  if (!result_.Ok()) return;
  if (anchor != nullptr && !RecordNodeAnchor(anchor)) return;
  PopFrame();
}

void YamlReader::HandleCollectionStart(BindingProperty& node, bool keyDue, bool mapping) {
  // A structure here is a mapping whose key is due, or a repeated key whose member is one.
  if (keyDue || node.Kind() == BindingPropertyKind::Structure) {
    YamlSetError(result_, mapping ? kUnexpectedMapping : kUnexpectedSequence, Line(), Column());
    return;
  }
  // The node opens the level below the builder's open containers.
  if (builder_.Depth() >= kMaxNestingDepth) {
    YamlSetError(result_, kTooDeep, Line(), Column());
    return;
  }
  // libyaml's scanner does work for every open flow level on each token, so deep flow
  // nesting is refused here, before the scanner reads far into it.
  const bool flow = mapping ? event_.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE
                            : event_.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE;
  if (flow && flowDepth_ == kMaxYamlFlowDepth) {
    YamlSetError(result_, kFlowTooDeep, Line(), Column());
    return;
  }
  if (flow) {
    frames_.back().flow = true;
    ++flowDepth_;
  }
  if (mapping) {
    builder_.OpenStructure(node);
  } else {
    builder_.OpenCollection(node);
  }
  const char* anchor = reinterpret_cast<const char*>(mapping ? event_.data.mapping_start.anchor
                                                             : event_.data.sequence_start.anchor);
  if (anchor != nullptr && RecordNodeAnchor(anchor)) {
    Anchor& recorded = anchors_.find(anchor)->second;
    recorded.open = true;
    frames_.back().anchor = &recorded;
  }
}

void YamlReader::HandleAlias(BindingProperty& node, bool keyDue) {
  const char* name = reinterpret_cast<const char*>(event_.data.alias.anchor);
  // Copying the aliased node over the mapping being built could copy a node into its own
  // ancestor: an alias is no string key.
  if (keyDue) {
    YamlSetError(result_, kInvalidKey, Line(), Column());
    return;
  }
  // Anchors are unique, so the anchor of an open frame is the recorded one, marked open.
  const auto found = anchors_.find(name);
  if (found != anchors_.end() && found->second.open) {
    YamlSetError(result_, kCyclicAlias, name, Line(), Column());
    return;
  }
  if (found == anchors_.end()) {
    YamlSetError(result_, kUndefinedAlias, name, Line(), Column());
    return;
  }
  Anchor& anchor = found->second;
  if (anchor.onKey) {
    if (aliasValues_ >= kMaxYamlAliasValues) {
      YamlSetError(result_, kAliasExpansion, Line(), Column());
      return;
    }
    ++aliasValues_;
    node.SetString(anchor.keyText);
    PopFrame();
    return;
  }
  const BindingProperty& source = NodeOf(anchor);
  // A path may lead to an open node that carries no anchor of its own (a repeated key reaching
  // an anchored member again): that copy would also land inside its source.
  for (size_t i = 0; i + 1 < frames_.size(); ++i) {
    if (frames_[i].target == &source) {
      YamlSetError(result_, kCyclicAlias, name, Line(), Column());
      return;
    }
  }
  // Count the values the copy creates, and how deep its containers reach, before copying: a
  // few lines of anchors that alias each other can otherwise expand exponentially.
  const uint32_t budget = kMaxYamlAliasValues - aliasValues_;
  uint32_t values = 1;
  uint32_t height = 0;
  std::vector<std::pair<const BindingProperty*, uint32_t>> pending{{&source, 0}};
  while (!pending.empty()) {
    const auto [value, depth] = pending.back();
    pending.pop_back();
    const BindingPropertyKind kind = value->Kind();
    if (kind != BindingPropertyKind::Collection && kind != BindingPropertyKind::Structure) {
      continue;
    }
    if (depth + 1 > height) height = depth + 1;
    const uint32_t children = value->Size();
    if (values > budget || children > budget - values) {
      values = budget + 1;
      break;
    }
    values += children;
    if (kind == BindingPropertyKind::Collection) {
      for (uint32_t i = 0; i < children; ++i) pending.emplace_back(&value->Get(i), depth + 1);
    } else {
      for (const auto& member : Members(*value)) pending.emplace_back(&member.Value(), depth + 1);
    }
  }
  if (values > budget) {
    YamlSetError(result_, kAliasExpansion, Line(), Column());
    return;
  }
  // The node sits at level size() when it is a container; the copy's deepest container lands
  // height - 1 levels further down.
  if (height > 0 && frames_.size() + height - 1 > kMaxNestingDepth) {
    YamlSetError(result_, kTooDeep, Line(), Column());
    return;
  }
  aliasValues_ += values;
  node.CopyAssign(source);
  PopFrame();
}

void YamlReader::PushFrame(BindingProperty& target, uint32_t kind, uint32_t index,
                           std::string&& key) {
  steps_.push_back(PathStep{kind, index, path_.back(), std::move(key), false});
  path_.push_back(static_cast<uint32_t>(steps_.size() - 1));
  frames_.push_back(Frame{&target, nullptr});
}

void YamlReader::PopFrame() {
  if (frames_.back().anchor != nullptr) frames_.back().anchor->open = false;
  if (frames_.back().flow) --flowDepth_;
  frames_.pop_back();
  const uint32_t step = path_.back();
  path_.pop_back();
  // A step that no anchor keeps has no kept step after it in the pool: its descendants were
  // popped before it, and an anchor below it would have kept it too.
  if (!steps_[step].kept && step + 1 == steps_.size()) steps_.pop_back();
}

bool YamlReader::IsDuplicate(const char* anchor) {
  if (anchors_.find(anchor) == anchors_.end()) return false;
  YamlSetError(result_, kDuplicateAnchor, anchor, Line(), Column());
  return true;
}

bool YamlReader::RecordNodeAnchor(const char* anchor) {
  if (IsDuplicate(anchor)) return false;
  const uint32_t step = path_.back();
  for (uint32_t at = step; !steps_[at].kept; at = steps_[at].parent) {
    steps_[at].kept = true;
    if (steps_[at].kind == kRootStep) break;
  }
  anchors_.emplace(anchor, Anchor{false, false, step, {}, nullptr, 0, 0});
  return true;
}

bool YamlReader::RecordKeyAnchor(const char* anchor, const std::string& keyText) {
  if (IsDuplicate(anchor)) return false;
  anchors_.emplace(anchor, Anchor{true, false, 0, keyText, nullptr, 0, 0});
  return true;
}

const BindingProperty& YamlReader::NodeOf(Anchor& anchor) {
  if (anchor.base != nullptr && anchor.generation == generation_) {
    // Only element steps lie below the base.
    indices_.clear();
    for (uint32_t at = anchor.step; at != anchor.baseStep; at = steps_[at].parent) {
      indices_.push_back(steps_[at].index);
    }
    const BindingProperty* node = anchor.base;
    for (auto index = indices_.rbegin(); index != indices_.rend(); ++index)
      node = &node->Get(*index);
    return *node;
  }
  // Walk the path from the root.
  indices_.clear();
  for (uint32_t at = anchor.step; steps_[at].kind != kRootStep; at = steps_[at].parent) {
    indices_.push_back(at);
  }
  const BindingProperty* node = &result_;
  const BindingProperty* base = node;
  uint32_t baseStep = 0;  // the root's step is the first of the pool
  for (auto at = indices_.rbegin(); at != indices_.rend(); ++at) {
    const PathStep& path = steps_[*at];
    if (path.kind == kElementStep) {
      node = &node->Get(path.index);
    } else {
      node = &node->Get(path.key);
      base = node;
      baseStep = *at;
    }
  }
  // A path that leads nowhere now is looked up again next time.
  if (node != &BindingProperty::SharedEmpty()) {
    anchor.base = base;
    anchor.baseStep = baseStep;
    anchor.generation = generation_;
  }
  return *node;
}

}  // namespace

void YamlSetError(BindingResult& result, const char* format, const char* text, uint32_t line,
                  uint32_t column) {
  result.SetError(Format(format, text, line, column));
}

void YamlSetError(BindingResult& result, const char* format, const std::string& text, uint32_t line,
                  uint32_t column) {
  result.SetError(Format(format, text, line, column));
}

void YamlSetError(BindingResult& result, const char* format, uint32_t line, uint32_t column) {
  result.SetError(Format(format, line, column));
}

bool ParseYamlBool(BindingProperty& target, const char* text) {
  for (const char* word : kTrueWords) {
    if (std::strcmp(text, word) == 0) {
      target.SetBool(true);
      return true;
    }
  }
  for (const char* word : kFalseWords) {
    if (std::strcmp(text, word) == 0) {
      target.SetBool(false);
      return true;
    }
  }
  return false;
}

void YamlScalarToProperty(BindingResult& result, BindingProperty& target, const char* tag,
                          const char* text, uint32_t length, bool quoted, uint32_t line,
                          uint32_t column) {
  if (tag != nullptr) {
    if (std::strcmp(tag, kStrTag) == 0) {
      target.SetString(text, length);
      return;
    }
    if (std::strcmp(tag, kIntTag) == 0 || std::strcmp(tag, kFloatTag) == 0) {
      // The conversions read a string value; their failures are the reader's.
      BindingProperty input;
      input.SetString(text, length);
      BindingResult sink;
      if (std::strcmp(tag, kFloatTag) == 0) {
        const double number = BindingToFloat(sink, input, kFieldName, -DBL_MAX, DBL_MAX, "double");
        if (sink.Ok()) target.SetFloat(number);
      } else if (length > 0 && text[0] == '-') {
        const int64_t number =
            BindingToSigned(sink, input, kFieldName, std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int64_t>::max(), "int64_t");
        if (sink.Ok()) target.SetSigned(number);
      } else {
        const uint64_t number = BindingToUnsigned(sink, input, kFieldName,
                                                  std::numeric_limits<uint64_t>::max(), "uint64_t");
        if (sink.Ok()) target.SetUnsigned(number);
      }
      if (!sink.Ok()) result.SetError(sink.ErrorText());
      return;
    }
    if (std::strcmp(tag, kBoolTag) == 0) {
      if (HasInnerNul(text, length) || !ParseYamlBool(target, text)) {
        YamlSetError(result, kInvalidBool, std::string(text, length), line, column);
      }
      return;
    }
    result.SetError(Format(kUnsupportedTag, tag));
    return;
  }
  if (quoted) {
    target.SetString(text, length);
    return;
  }
  if (IsNullWord(std::string_view(text, length))) return;
  if (TypeNumber(target, text, length)) return;
  if (!HasInnerNul(text, length) && ParseYamlBool(target, text)) return;
  target.SetString(text, length);
}

void YamlToProperty(BindingResult& out, std::string_view text) {
  YamlToPropertyWithElementCap(out, text, kMaxReaderElements);
}

void YamlToPropertyWithElementCap(BindingResult& out, std::string_view text,
                                  uint32_t elementCap) {
  BindingResult result;
  {
    // Gone before the result moves: the builder holds names of its tree.
    YamlReader reader(result, text, elementCap);
    reader.Run();
  }
  out.MoveAssign(std::move(result));
}

}  // namespace vek
