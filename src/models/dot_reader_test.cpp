/*
 * Checks the DOT reader by feeding it small graphs held in strings and comparing the nodes, edges,
 * labels, byte spans or error it returns. Texts that should parse go through one helper, which
 * turns a parse error into a test failure; tables of cases then compare the edges flattened to
 * strings. Malformed texts go to read_dot directly, because there the error's line and exact
 * message are the expected result. The last tests cover writing: a quoted string must read back as
 * the same text, and bare IDs must be told from those that need quotes.
 */
#include "models/dot_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A parse error is recorded as a failure but does not end the calling test: the caller gets an
// empty graph. A test that indexes nodes or edges should therefore assert their number first, or
// it reads past the end of an empty vector.
DotGraph read_ok(const std::string& text) {
  std::variant<DotGraph, DotError> result = read_dot(text);
  if (const DotError* error = std::get_if<DotError>(&result)) {
    ADD_FAILURE() << "line " << error->line << ": " << error->message << "\nin:\n" << text;
    return {};
  }
  return std::get<DotGraph>(result);
}

// "source -> target: label" for each edge, "(none)" for an edge without label.
std::vector<std::string> edges_of(const DotGraph& graph) {
  std::vector<std::string> edges;
  for (const DotEdge& edge : graph.edges) {
    // An empty label and a missing one stay distinct: has_label with "" gives "a -> b: ", while no
    // label gives "a -> b: (none)".
    edges.push_back(graph.nodes[edge.source].name + " -> " + graph.nodes[edge.target].name + ": " +
                    (edge.has_label ? edge.label : "(none)"));
  }
  return edges;
}

TEST(DotReader, ReadsAGraphAsAalpyWritesIt) {
  // Kept in a variable because the spans are byte offsets into exactly this text; the checks below
  // cut it with them.
  const std::string text =
      "digraph \"cc2650\" {\n"
      "s0 [label=s0];\n"
      "s1 [label=s1];\n"
      "s0 -> s0  [label=\"scan_req/Adv\"];\n"
      "s0 -> s1  [label=\"connection_req/BTLE|BTLE_DATA\"];\n"
      "__start0 [label=\"\", shape=none];\n"
      "__start0 -> s0  [label=\"\"];\n"
      "}\n";
  DotGraph graph = read_ok(text);
  ASSERT_EQ(graph.nodes.size(), 3u);
  EXPECT_EQ(graph.nodes[0].name, "s0");
  EXPECT_EQ(graph.nodes[1].name, "s1");
  EXPECT_EQ(graph.nodes[2].name, "__start0");
  EXPECT_EQ(graph.nodes[2].line, 6u);
  EXPECT_EQ(edges_of(graph), (std::vector<std::string>{"s0 -> s0: scan_req/Adv",
                                                       "s0 -> s1: connection_req/BTLE|BTLE_DATA",
                                                       "__start0 -> s0: "}));
  const DotEdge& second = graph.edges[1];
  EXPECT_EQ(second.line, 5u);
  EXPECT_EQ(second.label_line, 5u);
  // The span covers the value as written, quotes included, whereas the label itself has them
  // removed.
  EXPECT_EQ(text.substr(second.label_span.offset, second.label_span.length),
            "\"connection_req/BTLE|BTLE_DATA\"");
  EXPECT_EQ(text.substr(second.target_span.offset, second.target_span.length), "s1");
  EXPECT_FALSE(second.chained);
  EXPECT_EQ(graph.last_line, 8u);
}

// Three results are easy to misread. In the HTML case the run of two blanks and the newline each
// come out as one space, and &#65; and &#x42; are decimal and hexadecimal for "A" and "B". In a
// quoted string, backslash-n stays two characters and a double backslash stays double. In the
// defaults case, "c -> a" gets d/1 again because e/2 ended with its subgraph, while the unnamed
// braces inherit d/1.
TEST(DotReader, ReadsTheDotLanguage) {
  const struct {
    const char* what;
    std::string text;
    // Expected edges in the form edges_of gives, in file order.
    std::vector<std::string> edges;
  } cases[] = {
      {"quoted and bare names are one node",
       "digraph { \"a\" -> b [label=\"x/y\"]; a -> \"b\" }",
       {"a -> b: x/y", "a -> b: (none)"}},
      {"numerals and names beyond ASCII",
       "digraph { -1.5 -> \xC3\xA9t\xC3\xA9 [label=1] }",
       {"-1.5 -> \xC3\xA9t\xC3\xA9: 1"}},
      {"escaped quotes, continued lines, concatenation",
       "digraph { a -> b [label=\"say \\\"hi\\\"/o\\\nk\" + \"!\"] }",
       {"a -> b: say \"hi\"/ok!"}},
      {"other backslashes stay",
       "digraph { a -> b [label=\"a\\\\b\\n/c\"] }",
       {"a -> b: a\\\\b\\n/c"}},
      {"HTML labels lose tags and entities",
       "digraph { a -> b [label=<<b>in</b> &amp;  &lt;x&gt;\n / &#65;&#x42;>] }",
       {"a -> b: in & <x> / AB"}},
      {"a lone ampersand in HTML stays",
       "digraph { a -> b [label=<a & b / c>] }",
       {"a -> b: a & b / c"}},
      {"comments and preprocessor lines",
       "# 1 \"x.dot\"\n// a\ndigraph /* b */ { a -> b // c\n [label=\"x\"] }\n",
       {"a -> b: x"}},
      {"ports are read and dropped", "digraph { a:n -> b:p:sw [label=x] }", {"a -> b: x"}},
      {"attribute lists: several, commas, semicolons, last label wins",
       "digraph { a -> b [color=red, label=x; style=bold][label=y] }",
       {"a -> b: y"}},
      {"graph attributes and defaults",
       "strict digraph G { rankdir=LR; graph [a=b]; node [shape=circle]; a -> b }",
       {"a -> b: (none)"}},
      {"edge defaults hold in their subgraph",
       "digraph { edge [label=\"d/1\"]; a -> b; subgraph s { edge [label=\"e/2\"]; b -> c }; c -> "
       "a; { a -> c } }",
       {"a -> b: d/1", "b -> c: e/2", "c -> a: d/1", "a -> c: d/1"}},
      {"chains are several edges", "digraph { a -> b -> c [label=x] }", {"a -> b: x", "b -> c: x"}},
      {"keywords in any letter case", "DiGraph { EDGE [label=z]; a -> b }", {"a -> b: z"}},
      {"a byte order mark",
       "\xEF\xBB\xBF"
       "digraph { a -> b }",
       {"a -> b: (none)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(edges_of(read_ok(c.text)), c.edges);
  }
}

TEST(DotReader, MarksChainedEdgesAndDefaultLabels) {
  DotGraph graph = read_ok("digraph {\n edge [label=\"a/b\"]\n x -> y -> z\n y -> x }");
  ASSERT_EQ(graph.edges.size(), 3u);
  EXPECT_TRUE(graph.edges[0].chained);
  EXPECT_TRUE(graph.edges[1].chained);
  EXPECT_FALSE(graph.edges[2].chained);
  EXPECT_EQ(graph.edges[2].label_span.length, 0u) << "a default label was not written there";
  EXPECT_EQ(graph.edges[2].label_line, 4u);
}

TEST(DotReader, KeepsTheLinesOfHtmlLabelsWithLineBreaks) {
  const struct {
    const char* what;
    std::string label;
    std::vector<std::string> lines;  // empty: no line break
  } cases[] = {
      {"<br />", "<a | b<br />x / y>", {"a | b", "x / y"}},
      {"<br/> with blanks around it", "< a <br/>  x >", {"a", "x"}},
      {"<BR>, and attributes", "<a<BR>x<br align=\"left\"/>y>", {"a", "x", "y"}},
      {"entities and other tags on each line",
       "<<b>a&lt;1&gt;</b><br/>&amp;x&#33;>",
       {"a<1>", "&x!"}},
      {"empty lines", "<<br/>a<br/>>", {"", "a", ""}},
      {"tags that only begin like br", "<a<bri>b<brx/>c>", {}},
      {"a quoted label keeps its text", "\"a<br/>b\"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DotGraph graph = read_ok("digraph { a -> b [label=" + c.label + "] }");
    ASSERT_EQ(graph.edges.size(), 1u);
    // Also compared when no break is expected: label_lines must then be empty, even for a tag such
    // as <brx/> or a quoted "<br/>".
    EXPECT_EQ(graph.edges[0].label_lines, c.lines);
    if (!c.lines.empty()) {
      std::string text;
      // The first line is recognised by its address, not by the text still being empty. For the
      // lines "", "a", "" this gives "\na\n"; a test for empty text would lose the leading
      // newline.
      for (const std::string& line : c.lines) text += (&line == &c.lines[0] ? "" : "\n") + line;
      EXPECT_EQ(graph.edges[0].label, text) << "the label text joins the lines";
    }
  }
  DotGraph graph = read_ok("digraph { edge [label=<d<br/>e>]; a -> b }");
  EXPECT_EQ(graph.edges[0].label_lines, (std::vector<std::string>{"d", "e"})) << "edge default";
}

TEST(DotReader, TellsWhereAnEdgeStatementEnds) {
  const std::string text = "digraph {\n a -> b [label=x] [color=red]; c -> d\n e -> f -> g; }";
  DotGraph graph = read_ok(text);
  ASSERT_EQ(graph.edges.size(), 4u);
  // The end lies after the last of several attribute lists, not after the one that holds the
  // label.
  EXPECT_EQ(text.substr(0, graph.edges[0].statement_end),
            "digraph {\n a -> b [label=x] [color=red]");
  // Cutting from the first edge's end to the second's leaves "; c -> d": the semicolon belongs to
  // neither statement, and without attributes the target ID is the last token.
  EXPECT_EQ(text.substr(0, graph.edges[1].statement_end).substr(graph.edges[0].statement_end),
            "; c -> d");
  // Both edges of the chain "e -> f -> g" come from one statement, so they share its end.
  EXPECT_EQ(graph.edges[2].statement_end, graph.edges[3].statement_end);
  EXPECT_EQ(text.substr(graph.edges[3].statement_end), "; }");
}

TEST(DotReader, RefusesMalformedGraphsWithTheLine) {
  const struct {
    const char* what;
    // The NUL case passes its length, 18, since construction from a plain literal would stop at
    // the NUL; the 18th byte is the NUL itself.
    std::string text;
    std::size_t line;
    // Compared in full, numbers included: the long label counts 1048576 bytes of 'x' plus "/y",
    // hence 1048578, without its quotes.
    std::string message;
  } cases[] = {
      {"empty file", " \n\t\n", 1, "empty file: expected a graph 'digraph { ... }'"},
      {"no graph", "des (0, 1, 2)\n", 1,
       "expected 'digraph' at the start of the graph, found 'des'"},
      {"undirected graph", "graph { a -- b }", 1,
       "an undirected graph ('graph') is no state machine: write 'digraph'"},
      {"undirected edge", "digraph {\n a -- b }", 2,
       "'--' joins nodes of undirected graphs: write '->'"},
      {"unclosed brace", "digraph {\n a -> b\n", 3, "'{' on line 1 is never closed: '}' missing"},
      {"unclosed subgraph", "digraph {\n {\n a -> b }\n", 4,
       "'{' on line 1 is never closed: '}' missing"},
      {"extra closing brace", "digraph { a -> b }\n}\n", 2, "text after the end of the graph: '}'"},
      {"unclosed bracket", "digraph { a -> b [label=x\n}", 2,
       "expected an attribute name, found '}'"},
      {"unclosed string", "digraph {\n a -> b [label=\"x/y]\n}\n", 2,
       "string is never closed: '\"' missing"},
      {"unclosed comment", "digraph {\n /* a -> b\n}", 2, "comment '/*' is never closed"},
      {"unclosed HTML", "digraph { a -> b [label=<x/y] }", 1,
       "HTML string is never closed: '>' missing"},
      {"edge without target", "digraph { a -> ; }", 1, "expected a node after '->', found ';'"},
      {"attribute without value", "digraph { a -> b [label] }", 1,
       "expected '=' after the attribute name, found ']'"},
      {"edge to a subgraph", "digraph { a -> { b c } }", 1,
       "an edge to a subgraph is not read: write each edge on its own"},
      {"edge from a subgraph", "digraph { { b c } -> a }", 1,
       "an edge from a subgraph is not read: write each edge on its own"},
      {"a stray character", "digraph {\n a -> b; ! }", 2, "unexpected character '!'"},
      {"unknown entity", "digraph { a -> b [label=<x &foo; /y>] }", 1,
       "unknown character entity '&foo;' in an HTML label"},
      {"NUL byte", std::string("digraph {\n a -> b\0 }", 18), 2,
       "NUL byte in the line: this is not a text file"},
      {"not UTF-8", "digraph {\n a -> b [label=\"\xE9/x\"] }", 2,
       "byte 0xE9 is not UTF-8: a DOT file is UTF-8 text"},
      {"an overlong form", "digraph { a -> b [label=\"\xC0\xAF\"] }", 1,
       "byte 0xC0 is not UTF-8: a DOT file is UTF-8 text"},
      {"a 1 MB label", "digraph {\n a -> b [label=\"" + std::string(1 << 20, 'x') + "/y\"] }", 2,
       "label of 1048578 bytes is too long (at most 4096)"},
      {"a long node name", "digraph {\n" + std::string(5000, 'n') + " -> b }", 2,
       "node name of 5000 bytes is too long (at most 4096)"},
      {"deep subgraphs", "digraph {" + std::string(70, '{') + std::string(70, '}') + "}", 1,
       "subgraphs nested more than 64 deep"},
      {"65 nested subgraphs", "digraph {" + std::string(65, '{') + std::string(65, '}') + "}", 1,
       "subgraphs nested more than 64 deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::variant<DotGraph, DotError> result = read_dot(c.text);
    // Ends the whole test if a malformed text is accepted, as the std::get calls below would
    // throw; the trace names the case.
    ASSERT_TRUE(std::holds_alternative<DotError>(result));
    EXPECT_EQ(std::get<DotError>(result).line, c.line);
    EXPECT_EQ(std::get<DotError>(result).message, c.message);
  }
}

// The limit the message names is the one that holds: 64 nested subgraphs
// read.
TEST(DotReader, ReadsSubgraphsNestedAsDeepAsTheLimit) {
  // Named and unnamed subgraphs must count alike towards the limit; each form is closed by one
  // '}'.
  for (const std::string open : {"{", "subgraph s {"}) {
    std::string text = "digraph {";
    for (int i = 0; i < 64; ++i) text += open;
    text += " a -> b [label=\"x/y\"] ";
    // 64 braces for the subgraphs and one for the graph, whose own brace does not count as
    // nesting.
    text += std::string(64, '}') + "}";
    SCOPED_TRACE(open);
    EXPECT_EQ(read_ok(text).edges.size(), 1u);
  }
}

// The hard texts are those with backslashes. Written unchanged, one at the end would escape the
// closing quote, and one before a newline would be read as a continuation and vanish. Doubling it
// does not help, since the reader keeps both.
TEST(DotReader, QuotedStringsReadBackAsWritten) {
  for (const std::string text : {"plain", "", "with \"quotes\"", "back\\slash", "ends in \\",
                                 "\\\"", "two\\\nlines", "a\\\\\"b", "tab\there"}) {
    SCOPED_TRACE(text);
    DotGraph graph = read_ok("digraph { a -> b [label=" + quoted_dot_string(text) + "] }");
    ASSERT_EQ(graph.edges.size(), 1u);
    EXPECT_EQ(graph.edges[0].label, text);
  }
}

TEST(DotReader, TellsBareIds) {
  EXPECT_TRUE(is_bare_dot_id("s0"));
  EXPECT_TRUE(is_bare_dot_id("_x"));
  // Starts like a numeral but continues with a letter, so it is not one bare ID.
  EXPECT_FALSE(is_bare_dot_id("0s"));
  EXPECT_FALSE(is_bare_dot_id("a b"));
  EXPECT_FALSE(is_bare_dot_id(""));
  // A keyword in any letter case, here "node", has to be quoted to serve as a name.
  EXPECT_FALSE(is_bare_dot_id("Node"));
}

}  // namespace
