// Reader of Graphviz DOT graphs, the format in which automata-learning tools
// (AALpy, LearnLib, flexfringe) write learned machines:
//
//   digraph g {
//     __start0 [label="" shape="none"];
//     s0 [shape="circle" label="s0"];
//     s0 -> s1 [label="connect/ConnAck"];
//     __start0 -> s0;
//   }
//
// It reads the DOT language: a directed graph ("strict" allowed) of node,
// edge and attribute statements, subgraphs (flattened), graph attributes
// ("rankdir=LR"), ports ("s0:n", ignored), IDs that are bare names, numerals,
// double-quoted strings (with "\"" escapes, backslash-newline continuations and
// "+" concatenation) or HTML strings ("<a / b>"), and comments ("//", "/* */",
// and lines starting with "#"). Edge defaults ("edge [label=x]") hold in
// their subgraph. Of the attributes only an edge's label is kept; an HTML label
// is decoded (tags dropped, character entities replaced), and one with line
// breaks ("<br/>", "<br />", "<BR>") is also kept line by line.
//
// Refused with the line: text that is not UTF-8, NUL bytes, an undirected
// graph, unbalanced braces or brackets, an unclosed string or comment, an edge
// to or from a subgraph, subgraphs nested more than 64 deep, and a node name or
// edge label longer than kDotMaxTextBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

/// The longest node name or edge label, in bytes.
constexpr std::size_t kDotMaxTextBytes = 4096;

/// Bytes of the text: where a token was written.
struct DotSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};

struct DotNode {
  std::string name;  // the ID, quotes removed
  std::size_t line;  // where the node first appears
};

struct DotEdge {
  uint32_t source;  // index into DotGraph::nodes
  uint32_t target;
  std::size_t line;  // of the source node's ID
  bool has_label = false;
  std::string label;           // decoded; an HTML label's line breaks as '\n'
  std::size_t label_line = 0;  // of the label value; the edge's line for a default label
  DotSpan label_span;          // the label value as written; empty for a default label
  DotSpan target_span;         // the target node's ID as written
  bool chained = false;        // one of the edges of one statement "a -> b -> c"
  // An HTML label with line breaks: its lines, each decoded with the blanks at
  // its ends dropped. Empty for any other label.
  std::vector<std::string> label_lines;
  // The offset just after the statement's last token.
  std::size_t statement_end = 0;
};

struct DotGraph {
  std::vector<DotNode> nodes;  // in order of first appearance
  std::vector<DotEdge> edges;  // in file order
  std::size_t last_line = 1;   // the line of the graph's closing brace
};

/// A malformed graph: the 1-based line of the fault, and what is wrong.
struct DotError {
  std::size_t line;
  std::string message;
};

/// Reads a whole graph held in memory; stops at the first fault.
std::variant<DotGraph, DotError> read_dot(std::string_view text);

/// True for text that the DOT language reads as one bare ID, so that it can be
/// written without quotes.
bool is_bare_dot_id(std::string_view text);

/// The text as a double-quoted DOT string.
std::string quoted_dot_string(std::string_view text);
