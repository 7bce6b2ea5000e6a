// docs/json-lines.md against the lines marovin-log writes: every field the
// reference lists for a kind of line is in every such line, with its JSON
// type, and no line has a field that the reference leaves out; likewise for
// the statistics lines and their profile entries. A line of a TUIO 2.0
// source has the fields of its kind and those listed for "2.0" and its kind.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/HeldUdpPort.h"
#include "support/JsonValue.h"

using namespace std::chrono_literals;

namespace {

const std::string reference = std::string(MAROVIN_SOURCE_DIR) + "/docs/json-lines.md";

struct DocumentedField {
    std::set<std::string> kinds;  // object, cursor, blob, refresh
    std::string jsonType;         // as the reference's table says it
};

std::string trimmed(const std::string& text) {
    std::size_t start = text.find_first_not_of(' '), end = text.find_last_not_of(' ');
    return start == std::string::npos ? "" : text.substr(start, end - start + 1);
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> result;
    std::istringstream in(row.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) result.push_back(trimmed(cell));
    return result;
}

// The rows of the table whose head begins as given: "| Field | Lines | JSON
// type |" for the event lines, "| Field | In | JSON type |" for the
// statistics lines.
std::map<std::string, DocumentedField> documentedFields(const std::string& head = "| Field | Lines | JSON type |") {
    std::ifstream in(reference);
    std::map<std::string, DocumentedField> fields;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(head, 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        if (line.rfind("| `", 0) != 0) break;
        std::vector<std::string> row = cells(line);
        std::string name = row.at(0).substr(1, row.at(0).size() - 2);
        DocumentedField field;
        std::istringstream kinds(row.at(1));
        for (std::string kind; std::getline(kinds, kind, ',');) field.kinds.insert(trimmed(kind));
        field.jsonType = row.at(2);
        fields[name] = field;
    }
    return fields;
}

bool hasType(const JsonValue& value, const std::string& jsonType) {
    using Type = JsonValue::Type;
    bool isInteger = value.type() == Type::Number && value.number() == double(int64_t(value.number()));
    if (jsonType == "string") return value.type() == Type::String;
    if (jsonType == "string or null") return value.type() == Type::String || value.isNull();
    if (jsonType == "integer") return isInteger;
    if (jsonType == "number") return value.type() == Type::Number;
    if (jsonType == "number or null") return value.type() == Type::Number || value.isNull();
    if (jsonType == "boolean") return value.type() == Type::Boolean;
    if (jsonType == "array") return value.type() == Type::Array;
    ADD_FAILURE() << "the reference names an unknown type: " << jsonType;
    return false;
}

const std::string version2Source = "reference2";

// "cursor", "refresh", ...; "2.0 cursor" for a line of the 2.0 feed.
std::string kindOf(const JsonValue& line) {
    std::string kind = line["event"].string() == "refresh" ? "refresh" : line["type"].string();
    bool version2 = kind == "refresh" ? line["profile"].string() == "tuio2"
                                      : !line["source"].isNull() &&
                                            line["source"].string().rfind(version2Source, 0) == 0;
    return version2 ? "2.0 " + kind : kind;
}

// The fields of a kind: a 2.0 kind's are those of its 1.1 kind too.
std::set<std::string> fieldsOf(const std::string& kind, const std::map<std::string, DocumentedField>& fields) {
    const std::string base = kind.rfind("2.0 ", 0) == 0 ? kind.substr(4) : kind;
    std::set<std::string> names;
    for (const auto& [name, field] : fields)
        if (field.kinds.count(kind) || field.kinds.count(base)) names.insert(name);
    return names;
}

// The log's lines for two seconds of the feed's scene, with blobs, from a
// feed that names itself, one that does not and one that sends TUIO 2.0.
std::vector<std::string> linesOfTheLog(std::vector<std::string> options = {"--json"}) {
    int port;
    {
        HeldUdpPort free;
        port = free.port();
    }
    options.insert(options.begin(), MAROVIN_LOG);
    options.push_back(std::to_string(port));
    ChildProcess log(options, {});
    waitUntilBound(port, 30s);
    // An unnamed feed beside it: lines of the default source too.
    ChildProcess unnamed({MAROVIN_FEED, "--port", std::to_string(port), "--duration", "2", "--objects", "1",
                          "--cursors", "1"},
                         {});
    ChildProcess version2({MAROVIN_FEED, "--port", std::to_string(port), "--duration", "2", "--blobs", "1",
                           "--source", version2Source, "--out-version", "2"},
                          {});
    ChildProcess::Result feed = ChildProcess::run(
        {MAROVIN_FEED, "--port", std::to_string(port), "--duration", "2", "--fps", "60", "--blobs", "2", "--source",
         "reference"},
        {}, 60s);
    EXPECT_EQ(feed.status, 0) << feed.err;
    EXPECT_EQ(unnamed.waitForExit(30s), 0);
    EXPECT_EQ(version2.waitForExit(30s), 0);
    kill(log.pid(), SIGINT);
    EXPECT_EQ(log.waitForExit(15s), 0);
    std::vector<std::string> lines;
    std::istringstream in(log.restOfOutput());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(JsonReference, EveryLineHasExactlyTheFieldsTheReferenceListsWithTheirTypes) {
    std::map<std::string, DocumentedField> fields = documentedFields();
    ASSERT_GE(fields.size(), 20u) << "the field table of " << reference;

    std::vector<std::string> lines = linesOfTheLog();
    std::map<std::string, int> linesOfKind;
    std::set<std::string> profiles, sources;
    for (const std::string& text : lines) {
        JsonValue line = JsonValue::parse(text);
        std::string kind = kindOf(line);
        ++linesOfKind[kind];
        bool refresh = line["event"].string() == "refresh";
        if (refresh) profiles.insert(line["profile"].string());
        if (!refresh) sources.insert(line["source"].isNull() ? "(null)" : line["source"].string());
        std::set<std::string> expected = fieldsOf(kind, fields), present;
        for (const auto& [name, value] : line.object()) {
            present.insert(name);
            auto documented = fields.find(name);
            if (documented != fields.end()) {
                EXPECT_TRUE(hasType(value, documented->second.jsonType)) << name << " in " << text;
            }
        }
        EXPECT_EQ(present, expected) << text;
        if (present != expected) break;
    }
    for (const char* kind :
         {"object", "cursor", "blob", "refresh", "2.0 object", "2.0 cursor", "2.0 blob", "2.0 refresh"})
        EXPECT_GT(linesOfKind[kind], 0) << "no " << kind << " line to compare";
    EXPECT_EQ(profiles, (std::set<std::string>{"2Dobj", "2Dcur", "2Dblb", "tuio2"}));
    EXPECT_EQ(sources, (std::set<std::string>{"(null)", "reference@127.0.0.1", version2Source + ":0@127.0.0.1"}));
}

// Exactly the documented fields, with their types; name the object for messages.
void expectDocumentedFields(const JsonValue& object, const std::string& kind,
                            const std::map<std::string, DocumentedField>& fields, const std::string& text) {
    std::set<std::string> expected, present;
    for (const auto& [name, field] : fields)
        if (field.kinds.count(kind)) expected.insert(name);
    for (const auto& [name, value] : object.object()) {
        present.insert(name);
        auto documented = fields.find(name);
        if (documented != fields.end()) {
            EXPECT_TRUE(hasType(value, documented->second.jsonType)) << name << " in " << text;
        }
    }
    EXPECT_EQ(present, expected) << kind << " in " << text;
}

TEST(JsonReference, EveryStatisticsLineAndEntryHasExactlyTheDocumentedFields) {
    std::map<std::string, DocumentedField> fields = documentedFields("| Field | In | JSON type |");
    ASSERT_GE(fields.size(), 15u) << "the statistics table of " << reference;

    std::vector<std::string> lines = linesOfTheLog({"--stats", "--json", "--interval", "0.5"});
    ASSERT_GE(lines.size(), 2u);
    int entries = 0;
    for (const std::string& text : lines) {
        JsonValue line = JsonValue::parse(text);
        expectDocumentedFields(line, "stats", fields, text);
        for (const JsonValue& entry : line["profiles"].array()) {
            expectDocumentedFields(entry, "profile", fields, text);
            ++entries;
        }
    }
    EXPECT_GT(entries, 0) << "no profile entry to compare";
}
