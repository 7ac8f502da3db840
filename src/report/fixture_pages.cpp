// Writes the pages and JUnit files of the made-up reports into a folder:
//   report_fixture_pages DIR
// makes DIR/failing.html, DIR/passing.html, DIR/million.html and the same
// names ending in .xml. The browser check loads the pages.
#include <fstream>
#include <iostream>
#include <string>

#include "report/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: report_fixture_pages DIR\n";
    return 2;
  }
  const std::string folder = argv[1];
  const std::pair<const char*, report::TestReport (*)()> fixtures[] = {
      {"failing", report::fixtures::failing},
      {"passing", report::fixtures::passing},
      {"million", report::fixtures::million_steps},
  };
  for (const auto& fixture : fixtures) {
    const report::TestReport data = fixture.second();
    for (const bool html : {true, false}) {
      const std::string path = folder + "/" + fixture.first + (html ? ".html" : ".xml");
      std::ofstream out(path, std::ios::binary);
      if (html) {
        report::write_html(out, data);
      } else {
        report::write_junit(out, data);
      }
      out.close();
      if (!out) {
        std::cerr << "report_fixture_pages: cannot write " << path << "\n";
        return 1;
      }
    }
  }
  return 0;
}
