#pragma once
// The caller's counts in the ledger Machine.cfg names ("ledger = PATH"), for
// hosts whose drop file keeps no counts: taken at start-up where they are
// higher than the drop file's, and raised by every credit of the run. A
// ledger that cannot be read or written ends the door with its reason and
// the run-time error report; it never counts as zero.

// After the drop file is read, and again before each transfer's checks:
// the counters the daily limit and the ratio use (downloads and bytes
// today, uploads and downloads in all) become the higher of the drop
// file's and the ledger's, this run's own credits counted once, so what
// another node of the caller credited meanwhile counts too.
void TakeLedgerCounts();

// With each write-back of the drop file: what the run credited since the
// last one goes into the caller's ledger entry, under the ledger's lock.
void CreditLedger();
