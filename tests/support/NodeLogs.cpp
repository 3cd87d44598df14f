/*
 * Checks a file list and two logs shared by several nodes for torn, foreign, missing or misordered
 * entries. Upload names and descriptions are built from a node and an upload number, so a line
 * read back can be traced to its writer and compared with the exact text expected.
 * ExpectWholeAndInOrder splits each text with Lines, sorts the entries by node and compares each
 * node's sequence with the one worked out from the upload numbers. How the nodes' entries
 * interleave is not checked, only the order within each node.
 */
#include "support/NodeLogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace node_logs {

namespace {

// Pads to at least two digits, so 7 gives "07"; a longer number is not cut, and the fixed offsets
// in FindUpload would no longer fit it.
std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string Three(int n) {
  return std::string(n < 100 ? (n < 10 ? "00" : "0") : "") + std::to_string(n);
}

// Node and upload number of a name made by UploadName, found in a line.
bool FindUpload(const std::string& line, int nodes, int* node, int* i) {
  const std::size_t at = line.find(".ZIP");
  // Offsets count back from the dot: in "N07F012.ZIP" it is at 7, with N at 0, the node's digits
  // at 1, F at 3 and the upload's digits at 4. A failed find gives npos, which passes the first
  // test and is caught by the second before any indexing.
  if (at < 7 || at == std::string::npos || line[at - 7] != 'N' || line[at - 4] != 'F') return false;
  *node = std::atoi(line.substr(at - 6, 2).c_str());
  *i = std::atoi(line.substr(at - 3, 3).c_str());
  // atoi accepts partly numeric text, so the name is rebuilt and compared: "N1xF002.ZIP" reads as
  // node 1 but fails against "N01F002.ZIP".
  return *node >= 1 && *node <= nodes && *i >= 1 && *i <= kUploads &&
         line.substr(at - 7, 11) == UploadName(*node, *i);
}

// Reads the six-line sysop blocks and (in the caller log) the one-line
// events of a shared log, failing on anything that is neither; gives what
// it found for each node, in order: "e" + number for an event, "b" + number
// for a block.
std::map<int, std::vector<std::string>> ReadSysopLog(const std::string& text, int nodes,
                                                     bool withEvents, std::size_t skip) {
  std::map<int, std::vector<std::string>> found;
  bool whole = false;
  const std::vector<std::string> lines = Lines(text, &whole);
  EXPECT_TRUE(whole) << "a line of the log was torn";
  const std::string frame = withEvents ? "        " : "    ";
  // The step depends on what was matched: one line for an event, six for a block.
  for (std::size_t k = skip; k < lines.size();) {
    int node = 0, i = 0;
    if (withEvents && FindUpload(lines[k], nodes, &node, &i) &&
        lines[k] ==
            "        " + UploadName(node, i) + "  was successfully uploaded using Corvane") {
      found[node].push_back("e" + std::to_string(i));
      ++k;
      continue;
    }
    // The length test must come first, since it keeps the later indexes inside lines. FindUpload
    // must also precede Description, which uses the numbers it fills in.
    const bool block = k + 6 <= lines.size() && lines[k] == "  " &&
                       lines[k + 1] == frame + ">>>>> FILE UPLOADED FOR SYSOP ONLY <<<<<" &&
                       FindUpload(lines[k + 2], nodes, &node, &i) &&
                       lines[k + 3].find(Description(node, i)) != std::string::npos &&
                       lines[k + 4].find(">>>>>") == frame.size() &&
                       lines[k + 4].find("USING CORVANE") != std::string::npos &&
                       lines[k + 5] == "  ";
    if (!block) {
      ADD_FAILURE() << "line " << k + 1
                    << " is neither a whole event nor a whole block: " << lines[k];
      // There is no resuming after an unknown line, so the entries behind it also count as not
      // found.
      return found;
    }
    found[node].push_back("b" + std::to_string(i));
    k += 6;
  }
  return found;
}

template <typename T>
void ExpectNodeHas(const std::vector<T>& found, const std::vector<T>& expected, bool complete,
                   int node, const char* what) {
  // An incomplete run may have stopped anywhere, so a node's entries need only be a prefix of the
  // expected ones; none at all passes too.
  if (complete) {
    EXPECT_EQ(found, expected) << what << " of node " << node;
  } else {
    EXPECT_LE(found.size(), expected.size()) << what << " of node " << node;
    // EXPECT_LE does not stop the test, so the shorter length keeps the comparison within both
    // vectors.
    EXPECT_TRUE(std::equal(found.begin(), found.begin() + std::min(found.size(), expected.size()),
                           expected.begin()))
        << what << " of node " << node << " are not the first of its entries, in order";
  }
}

}  // namespace

std::string UploadName(int node, int i) { return "N" + Two(node) + "F" + Three(i) + ".ZIP"; }
bool ForSysop(int i) { return i % kSysopEvery == 0; }
std::string Description(int node, int i) {
  return (ForSysop(i) ? "\\Node " : "Node ") + Two(node) + " upload " + Three(i);
}

// An unterminated tail is still returned as a line: "a\r\nb" gives "a" and "b" with whole false. A
// lone CR or LF inside a line also clears whole.
std::vector<std::string> Lines(const std::string& text, bool* whole) {
  std::vector<std::string> lines;
  *whole = text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find("\r\n", from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    if (line.find_first_of("\r\n") != std::string::npos) *whole = false;
    lines.push_back(line);
    from = end + 2;
  }
  return lines;
}

void ExpectWholeAndInOrder(const SharedFiles& files, int nodes, bool complete) {
  // The file list: its old lines, then each node's ordinary uploads in its order.
  bool whole = false;
  const std::vector<std::string> list = Lines(files.fileList, &whole);
  EXPECT_TRUE(whole) << "a line of the file list was torn";
  const std::size_t head = Lines(files.fileListHead, &whole).size();
  ASSERT_EQ(files.fileList.compare(0, files.fileListHead.size(), files.fileListHead), 0)
      << "the file list's old lines";
  // Sysop uploads are not filtered out here; one that got listed shows up as a mismatch with
  // ordinary below.
  std::map<int, std::vector<int>> listed;
  for (std::size_t k = head; k < list.size(); ++k) {
    int node = 0, i = 0;
    ASSERT_TRUE(FindUpload(list[k], nodes, &node, &i))
        << "file list line " << k + 1 << ": " << list[k];
    EXPECT_EQ(list[k].substr(0, 12), UploadName(node, i) + " ") << list[k];
    // 33 columns before the description and 40 for the description, padded with spaces.
    EXPECT_EQ(list[k].size(), 73u) << list[k];
    EXPECT_EQ(list[k].substr(33),
              Description(node, i) + std::string(40 - Description(node, i).size(), ' '))
        << list[k];
    listed[node].push_back(i);
  }
  std::vector<int> ordinary;
  for (int i = 1; i <= kUploads; ++i) {
    if (!ForSysop(i)) ordinary.push_back(i);
  }

  // The caller log: each upload's event, a block before each sysop upload's.
  std::vector<std::string> logged, blocks;
  for (int i = 1; i <= kUploads; ++i) {
    if (ForSysop(i)) {
      logged.push_back("b" + std::to_string(i));
      blocks.push_back("b" + std::to_string(i));
    }
    logged.push_back("e" + std::to_string(i));
  }
  ASSERT_EQ(files.callers.compare(0, files.callersHead.size(), files.callersHead), 0)
      << "the caller log's old line";
  auto callerEntries =
      ReadSysopLog(files.callers, nodes, true, Lines(files.callersHead, &whole).size());
  auto sysopEntries = ReadSysopLog(files.sysop, nodes, false, 0);
  // Indexing the maps gives a node without entries an empty vector, which fails a complete run
  // instead of being passed over.
  for (int node = 1; node <= nodes; ++node) {
    ExpectNodeHas(listed[node], ordinary, complete, node, "file list lines");
    ExpectNodeHas(callerEntries[node], logged, complete, node, "caller log entries");
    ExpectNodeHas(sysopEntries[node], blocks, complete, node, "sysop log blocks");
  }
}

}  // namespace node_logs
