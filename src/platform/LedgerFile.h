#pragma once
// The ledger of Machine.cfg ("ledger = PATH"): the door's own count of each
// caller's transfers, one file for every node and every machine that shares
// it, for hosts that keep no counts of their own. A text file, one caller a
// line, tab-separated:
//
//   USER NAME DAY FILES-TODAY BYTES-TODAY UPLOADS DOWNLOADS K-UP K-DOWN
//
// USER is the host's user number ("-" where the drop file has none), NAME
// the caller's name as the drop file gave it, DAY the door's date of the
// day counters (YYYY-MM-DD); "#" starts a comment line. Every change is made
// under an fcntl lock on PATH.lck, read and written whole, the new file put
// in place by a rename: a reader sees the old ledger or the new one.
#include <cstdint>
#include <string>

struct LedgerKey {
  std::string name;         // control bytes and tabs are kept as "?" (LedgerName)
  int64_t userNumber = -1;  // -1: the drop file gives none
};

struct LedgerCounts {
  int64_t filesToday = 0;
  int64_t bytesToday = 0;
  int64_t uploads = 0;
  int64_t downloads = 0;
  int64_t uploadK = 0;
  int64_t downloadK = 0;
};

// Why a ledger could not be used: read, damaged, written, or access to it
// refused by the file's permissions.
enum class LedgerFault { kNone, kUnreadable, kDamaged, kUnwritable, kRefused };

// The caller's counts on day `today` (YYYY-MM-DD): zeros for a caller not in
// the ledger (or a ledger not made yet), today's counters zero when the
// entry's day is another. False with *error (naming the file, and the line
// of a damaged one) when the ledger cannot be read or is damaged.
bool LedgerRead(const std::string& path, const LedgerKey& key, const std::string& today,
                LedgerCounts* counts, std::string* error, LedgerFault* fault);

// Adds delta to the caller's entry under the lock, making the entry (and the
// file) when there is none; the day counters start again from 0 on a new
// day. Nothing changes when it fails: false with *error and *fault.
bool LedgerAdd(const std::string& path, const LedgerKey& key, const std::string& today,
               const LedgerCounts& delta, std::string* error, LedgerFault* fault);

// The name as the ledger keeps it (an empty one as "-").
std::string LedgerName(const std::string& name);
