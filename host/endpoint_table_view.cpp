#include "host/endpoint_table_view.h"

#include <iterator>

#include "host/dev_request.h"
#include "plugin_runtime/local_api/endpoint_records.h"

namespace vek {

namespace {

// Endpoint tables are small; a count beyond this is a broken table, not one to walk.
constexpr uint32_t kMaxRecords = 1u << 16;

// Reads raw records and notes what is wrong with them. It holds a reference to the caller's
// problem list, so that list must outlive it; the where texts passed down build the location named
// in a problem.
class Reader {
 public:
  explicit Reader(std::vector<std::string>& problems) : problems_(problems) {}

  // A null text is noted and read as an empty string, so callers can copy the result without a
  // check of their own.
  std::string Text(const char* text, const std::string& where) {
    if (text != nullptr) return text;
    problems_.push_back(where + ": null text");
    return "";
  }

  // Walks count records of an array starting at first, checking each link.
  template <typename Record, typename Visit>
  void Walk(const Record* first, uint32_t count, const std::string& where, Visit visit) {
    // An empty array may have a null pointer; that is no problem. The order matters, since the
    // next test would report it.
    if (count == 0) return;
    // The whole array is skipped here, because a count this large, or a null start, gives no
    // record that could be read. A count of exactly kMaxRecords is still walked.
    if (first == nullptr || count > kMaxRecords) {
      problems_.push_back(where + ": " + std::to_string(count) + " records at " +
                          (first == nullptr ? "null" : "a count too large to read"));
      return;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const Record& record = first[i];
      // Records lie side by side, so each link must hold the address of the following element and
      // the last one must be null. With a count of 3, record 0 links to record 1, record 1 to
      // record 2, and record 2 to null.
      const Record* expected = i + 1 < count ? &first[i + 1] : nullptr;
      if (record.next != expected) {
        problems_.push_back(where + " record " + std::to_string(i) +
                            (expected == nullptr ? ": the last link is not null"
                                                 : ": the link does not lead to the next record"));
      }
      // The visit goes by index and not by link, so a wrong link is reported but cannot lead the
      // walk astray or cut it short. Nested walks extend the text, giving for example "endpoint
      // record 2 argument record 0 name: null text".
      visit(record, where + " record " + std::to_string(i));
    }
  }

  // Tags are a bare array of texts without links, so Walk cannot read them. A null entry still
  // adds an empty text, which keeps the number of tags equal to the count.
  std::vector<std::string> Tags(const char* const* tags, uint32_t count, const std::string& where) {
    std::vector<std::string> texts;
    if (count == 0) return texts;
    if (tags == nullptr || count > kMaxRecords) {
      problems_.push_back(where + ": tags missing");
      return texts;
    }
    for (uint32_t i = 0; i < count; ++i) texts.push_back(Text(tags[i], where + " tag"));
    return texts;
  }

 private:
  std::vector<std::string>& problems_;
};

std::string Qualified(const std::string& nameSpace, const std::string& name) {
  return nameSpace.empty() ? name : nameSpace + "::" + name;
}

}  // namespace

DevEndpointTableView ReadEndpointTable(const EndpointTable& table) {
  DevEndpointTableView view;
  // The reader writes straight into the view being built, so problems appear in the order in which
  // the records are read.
  Reader reader(view.problems);

  reader.Walk(table.endpoints, table.endpointCount, "endpoint",
              [&](const EndpointRecord& record, const std::string& where) {
                DevEndpointView endpoint;
                endpoint.name = reader.Text(record.name, where + " name");
                endpoint.method = record.method;
                endpoint.path = reader.Text(record.path, where + " path");
                endpoint.resultKind = record.resultKind;
                endpoint.resultElementKind = record.resultElementKind;
                endpoint.resultTypeName = reader.Text(record.resultTypeName, where + " result");
                endpoint.tags = reader.Tags(record.tags, record.tagCount, where);
                endpoint.function = record.endpoint;
                endpoint.context = record.context;
                // The nested walks fill the local endpoint by reference, so they must finish
                // before it is moved into the view below.
                reader.Walk(record.arguments, record.argumentCount, where + " argument",
                            [&](const ArgumentDescriptor& argument, const std::string& at) {
                              DevArgumentView copy;
                              copy.name = reader.Text(argument.name, at + " name");
                              copy.description = reader.Text(argument.description, at);
                              copy.kind = argument.kind;
                              copy.elementKind = argument.elementKind;
                              copy.typeName = reader.Text(argument.typeName, at + " type");
                              copy.optional = argument.optional != 0;
                              endpoint.arguments.push_back(copy);
                            });
                size_t index = 0;
                // Locations are a second array parallel to the arguments and share their count;
                // the running index pairs location i with argument i. This walk must follow the
                // one that fills the arguments.
                reader.Walk(record.locations, record.argumentCount, where + " location",
                            [&](const LocationDescriptor& location, const std::string&) {
                              // If the argument array was refused, no arguments exist to receive a
                              // location, although the locations themselves may be readable.
                              if (index < endpoint.arguments.size()) {
                                endpoint.arguments[index].location = location.location;
                              }
                              ++index;
                            });
                view.endpoints.push_back(std::move(endpoint));
              });

  reader.Walk(static_cast<const TypeDescriptor*>(table.typeDescriptors), table.typeCount, "type",
              [&](const TypeDescriptor& record, const std::string& where) {
                DevTypeView type;
                type.name = reader.Text(record.name, where + " name");
                type.nameSpace = reader.Text(record.nameSpace, where + " namespace");
                type.size = record.size;
                type.description = reader.Text(record.description, where + " description");
                // One count serves both kinds of type: a non-null field array makes it a
                // structure, otherwise the count belongs to the enum values. When both arrays are
                // null and the count is not zero, the problem is reported under "value".
                if (record.fields != nullptr) {
                  reader.Walk(record.fields, record.count, where + " field",
                              [&](const FieldDescriptor& field, const std::string& at) {
                                // Braced initialisation evaluates its parts from left to right, so
                                // a missing field name is reported before a missing type name.
                                type.fields.push_back({reader.Text(field.name, at + " name"),
                                                       field.offset, field.kind, field.elementKind,
                                                       reader.Text(field.typeName, at + " type"),
                                                       field.optional != 0});
                              });
                } else {
                  reader.Walk(
                      record.enumValues, record.count, where + " value",
                      [&](const EnumValueDescriptor& value, const std::string& at) {
                        type.values.push_back({reader.Text(value.name, at + " name"), value.value});
                      });
                }
                view.types.push_back(std::move(type));
              });

  reader.Walk(static_cast<const EventDescriptor*>(table.eventDescriptors), table.eventCount,
              "event", [&](const EventDescriptor& record, const std::string& where) {
                view.events.push_back({reader.Text(record.name, where + " name"),
                                       reader.Text(record.nameSpace, where + " namespace"),
                                       reader.Text(record.typeName, where + " type"),
                                       reader.Text(record.description, where + " description")});
              });
  return view;
}

// Compares the template text byte for byte, placeholders included, and does not fit a concrete
// path to it. The result points into endpoints and is valid only while that vector stays
// unchanged.
const DevEndpointView* DevEndpointTableView::FindEndpoint(uint32_t method,
                                                          const std::string& path) const {
  for (const DevEndpointView& endpoint : endpoints) {
    if (endpoint.method == method && endpoint.path == path) return &endpoint;
  }
  return nullptr;
}

// The namespace plays no part in the search: of two types with the same name in different
// namespaces, the first in table order is returned. FindEvent works the same way.
const DevTypeView* DevEndpointTableView::FindType(const std::string& name) const {
  for (const DevTypeView& type : types) {
    if (type.name == name) return &type;
  }
  return nullptr;
}

const DevEventView* DevEndpointTableView::FindEvent(const std::string& name) const {
  for (const DevEventView& event : events) {
    if (event.name == name) return &event;
  }
  return nullptr;
}

const char* DevTypeKindName(uint32_t kind) {
  static constexpr const char* kNames[] = {"",       "bool",   "int8",   "uint8",    "int16",
                                           "uint16", "int32",  "uint32", "int64",    "uint64",
                                           "float",  "double", "string", "object",   "blob",
                                           "vector", "enum",   "struct", "callback", "map"};
  return kind < std::size(kNames) ? kNames[kind] : "";
}

namespace {

constexpr uint32_t kVectorKind = 15;
constexpr uint32_t kEnumKind = 16;
constexpr uint32_t kStructKind = 17;
constexpr uint32_t kMapKind = 19;

// "int32", "struct Name", "enum Name (A, B)": one kind, with the type it names.
std::string DescribeKind(const DevEndpointTableView& view, uint32_t kind,
                         const std::string& typeName) {
  std::string text = DevTypeKindName(kind);
  if (text.empty()) text = "kind " + std::to_string(kind);
  if ((kind != kEnumKind && kind != kStructKind) || typeName.empty()) return text;
  text += " " + typeName;
  const DevTypeView* type = view.FindType(typeName);
  if (kind == kEnumKind && type != nullptr && !type->values.empty()) {
    text += " (";
    for (size_t i = 0; i < type->values.size(); ++i) {
      text += (i == 0 ? "" : ", ") + type->values[i].name;
    }
    text += ")";
  }
  return text;
}

}  // namespace

std::string DescribeTypeRef(const DevEndpointTableView& view, uint32_t kind, uint32_t elementKind,
                            const std::string& typeName) {
  if (kind == kVectorKind || kind == kMapKind) {
    return std::string(DevTypeKindName(kind)) + " of " + DescribeKind(view, elementKind, typeName);
  }
  return DescribeKind(view, kind, typeName);
}

std::vector<std::string> DescribeTypeMembers(const DevEndpointTableView& view,
                                             const std::string& typeName) {
  std::vector<std::string> lines;
  const DevTypeView* type = view.FindType(typeName);
  if (type == nullptr) return lines;
  for (const DevFieldView& field : type->fields) {
    lines.push_back(field.name + ": " +
                    DescribeTypeRef(view, field.kind, field.elementKind, field.typeName) +
                    (field.optional ? " (optional)" : ""));
  }
  return lines;
}

std::vector<std::string> DescribeEndpointTable(const DevEndpointTableView& view) {
  std::vector<std::string> lines;
  for (const DevEndpointView& endpoint : view.endpoints) {
    std::string line =
        "route " + DevMethodName(endpoint.method) + " " + endpoint.path + " -> " + endpoint.name;
    // Argument names follow the function's name in table order, separated by blanks.
    for (const DevArgumentView& argument : endpoint.arguments) line += " " + argument.name;
    lines.push_back(std::move(line));
  }
  for (const DevTypeView& type : view.types) {
    std::string line = "type " + Qualified(type.nameSpace, type.name) + " (" +
                       std::to_string(type.size) + " bytes):";
    // ReadEndpointTable fills either fields or values for a type, so for its views at most one of
    // these two loops adds text.
    for (const DevFieldView& field : type.fields) line += " " + field.name;
    for (const DevEnumValueView& value : type.values) {
      line += " " + value.name + "=" + std::to_string(value.value);
    }
    lines.push_back(std::move(line));
  }
  for (const DevEventView& event : view.events) {
    lines.push_back("event " + Qualified(event.nameSpace, event.name) + " (" + event.typeName +
                    "): " + event.description);
  }
  // Problems come last, after the lines for whatever could still be read.
  for (const std::string& problem : view.problems) lines.push_back("problem: " + problem);
  return lines;
}

}  // namespace vek
