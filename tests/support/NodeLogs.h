#pragma once
// Many nodes of one BBS crediting uploads into the same file list and sysop
// logs: the names and descriptions each node uploads, and the checks that
// every line and six-line block in the shared files is whole, there once,
// and in its node's order.
#include <string>
#include <vector>

namespace node_logs {

constexpr int kNodes = 16;
constexpr int kUploads = 100;
constexpr int kSysopEvery = 10;  // every tenth upload is for the sysop only

std::string UploadName(int node, int i);  // N01F001.ZIP
bool ForSysop(int i);
std::string Description(int node, int i);  // a sysop upload's starts with a backslash

// The lines of a CR LF text; whole is false when a CR or LF stands anywhere
// else or the text does not end with CR LF.
std::vector<std::string> Lines(const std::string& text, bool* whole);

// What the shared files held afterwards, and the text each started with.
struct SharedFiles {
  std::string fileList, fileListHead;
  std::string callers, callersHead;
  std::string sysop;
};

// Checks (with gtest failures) that every line and block is whole and
// there once, in its node's order, for nodes 1 to nodes. With complete,
// each node's entries are all there; without, each node has a beginning of
// them (the nodes were stopped part way).
void ExpectWholeAndInOrder(const SharedFiles& files, int nodes, bool complete);

}  // namespace node_logs
