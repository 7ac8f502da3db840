// A JUnit file read back by libxml2, for tests: its parse errors, its errors
// against a schema, and XPath queries on it. Used by the tests of the JUnit
// writer and by those of the programs that write JUnit files.
#pragma once

#include <libxml/parser.h>

#include <memory>
#include <string>
#include <vector>

namespace report {

class JunitReader {
 public:
  explicit JunitReader(std::string text);

  const std::string& text() const { return text_; }
  bool parsed() const { return doc_ != nullptr && errors_.empty(); }
  const std::vector<std::string>& parse_errors() const { return errors_; }

  /// The schema's complaints, none when the file is valid against the schema
  /// in the file `schema`.
  std::vector<std::string> schema_errors(const std::string& schema) const;

  /// The XPath expression's value as a string.
  std::string string(const std::string& expression) const;
  /// The number of nodes the XPath expression selects.
  long count(const std::string& expression) const;

 private:
  std::string text_;
  std::vector<std::string> errors_;
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc_{nullptr, xmlFreeDoc};
};

}  // namespace report
