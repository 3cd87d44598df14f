// The telnet input stream: whatever the socket brings is decoded the same
// whether it arrives at once or in pieces, and the decoder never holds on to
// bytes beyond a command in progress.
#include <cstdlib>
#include <string>

#include "platform/host/Telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const Telnet::Role role = static_cast<Telnet::Role>(data[0] % 3);
  const size_t piece = 1 + data[1] % 7;
  const std::string in(reinterpret_cast<const char*>(data) + 2, size - 2);

  Telnet whole(role);
  std::string wholeData, wholeReplies;
  (void)whole.Opening();
  whole.Decode(in, &wholeData, &wholeReplies);

  Telnet pieces(role);
  std::string pieceData, pieceReplies;
  (void)pieces.Opening();
  for (size_t at = 0; at < in.size(); at += piece) {
    pieces.Decode(in.substr(at, piece), &pieceData, &pieceReplies);
  }
  if (wholeData != pieceData || wholeReplies != pieceReplies) std::abort();
  if (wholeData.size() > in.size()) std::abort();
  return 0;
}
