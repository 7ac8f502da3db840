/*
 * Parses a text with libxml2 in the constructor and answers schema and XPath questions from the
 * tree that results. Parse errors are gathered while the constructor runs, schema errors per call.
 * The libxml2 objects sit in unique_ptrs with their own free functions, so early returns release
 * them.
 */
#include "report/junit_reader.h"

#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>

namespace report {
namespace {

// A missing error or message still adds an entry, "?", because callers take an empty list to mean
// no errors.
void collect_error(void* errors, xmlErrorPtr error) {
  static_cast<std::vector<std::string>*>(errors)->push_back(error && error->message ? error->message
                                                                                    : "?");
}

}  // namespace

JunitReader::JunitReader(std::string text) : text_(std::move(text)) {
  xmlSetStructuredErrorFunc(&errors_, collect_error);
  doc_.reset(xmlReadMemory(text_.data(), static_cast<int>(text_.size()), "junit.xml", nullptr,
                           XML_PARSE_NONET));
  // The handler outlives the call and holds the address of errors_, so it is taken off before
  // later libxml2 errors can write there.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

std::vector<std::string> JunitReader::schema_errors(const std::string& schema_path) const {
  std::vector<std::string> errors;
  if (!doc_) return {"the file was not read"};
  std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
      xmlSchemaNewParserCtxt(schema_path.c_str()), xmlSchemaFreeParserCtxt);
  std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> schema(xmlSchemaParse(parser.get()),
                                                              xmlSchemaFree);
  if (!schema) return {"the schema " + schema_path + " cannot be read"};
  std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> validator(
      xmlSchemaNewValidCtxt(schema.get()), xmlSchemaFreeValidCtxt);
  xmlSchemaSetValidStructuredErrors(validator.get(), collect_error, &errors);
  // A nonzero result without a reported error still has to leave the list non-empty.
  if (xmlSchemaValidateDoc(validator.get(), doc_.get()) != 0 && errors.empty())
    errors.push_back("invalid");
  return errors;
}

std::string JunitReader::string(const std::string& expression) const {
  if (!doc_) return "<no result>";
  std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
      xmlXPathNewContext(doc_.get()), xmlXPathFreeContext);
  // XPath's string() takes the first node in document order and gives "" for an empty node set, so
  // "<no result>" means a missing document or a failed evaluation.
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
      xmlXPathEvalExpression(
          reinterpret_cast<const xmlChar*>(("string(" + expression + ")").c_str()), context.get()),
      xmlXPathFreeObject);
  if (!result || !result->stringval) return "<no result>";
  return reinterpret_cast<const char*>(result->stringval);
}

long JunitReader::count(const std::string& expression) const {
  // Evaluates string(count(...)). On "<no result>" std::stol throws std::invalid_argument, so a
  // bad expression is not mistaken for zero nodes.
  return std::stol(string("count(" + expression + ")"));
}

}  // namespace report
